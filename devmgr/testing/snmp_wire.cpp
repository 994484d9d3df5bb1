// Test-side BER reader and writer.
#include "devmgr/testing/snmp_wire.h"

#include <cstdlib>
#include <sstream>

namespace qztest::wire {
namespace {

// Lengths below 128 take one byte. Longer ones take a byte with the top bit set and the number of
// length bytes, then the length with its highest byte first: 300 becomes 82 01 2C.
void put_length(Bytes& out, size_t n) {
    if (n < 128) {
        out.push_back(static_cast<uint8_t>(n));
        return;
    }
    Bytes digits;
    while (n) {
        digits.insert(digits.begin(), static_cast<uint8_t>(n & 0xff));
        n >>= 8;
    }
    out.push_back(static_cast<uint8_t>(0x80 | digits.size()));
    out.insert(out.end(), digits.begin(), digits.end());
}

Bytes tlv(uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    put_length(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes int_content(int32_t v) {
    Bytes b;
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    // BER wants the shortest form, so a leading byte goes when it only repeats the sign bit of the
    // next one. 128 keeps two bytes, 00 80, because 80 alone would read as -128; 0 and -1 end as
    // one byte.
    while (b.size() > 1 && ((b[0] == 0 && !(b[1] & 0x80)) || (b[0] == 0xff && (b[1] & 0x80))))
        b.erase(b.begin());
    return b;
}

Bytes oid_content(const std::string& text) {
    std::vector<uint32_t> parts;
    std::stringstream ss(text);
    std::string item;
    // Empty parts are skipped, so ".1.3.6" and "1.3.6" encode alike.
    while (std::getline(ss, item, '.'))
        if (!item.empty())
            parts.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
    Bytes out;
    if (parts.size() < 2) return out;
    // The first two parts share one sub-identifier, first * 40 + second, so 1.3 becomes 43. The
    // loop below therefore starts at index 1.
    parts[1] += parts[0] * 40;
    for (size_t i = 1; i < parts.size(); ++i) {
        Bytes sub;
        uint32_t v = parts[i];
        // Seven bits go into each byte, built from the lowest group up, and all but the last byte
        // carry the top bit: 32473 becomes 81 FD 59.
        sub.insert(sub.begin(), static_cast<uint8_t>(v & 0x7f));
        while (v >>= 7) sub.insert(sub.begin(), static_cast<uint8_t>(0x80 | (v & 0x7f)));
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

// Walks the elements between `pos` and `end` of the whole buffer. Positions are offsets into that
// buffer, so a nested element is read by a new Reader over its content range.
struct Reader {
    const Bytes& b;
    size_t pos;
    size_t end;
    bool tlv(uint8_t* tag, size_t* start, size_t* length) {
        if (pos + 2 > end) return false;
        *tag = b[pos++];
        size_t n = b[pos++];
        if (n & 0x80) {
            const size_t k = n & 0x7f;
            // Refuses the indefinite form (no length bytes) and lengths of more than four bytes.
            if (k == 0 || k > 4 || pos + k > end) return false;
            n = 0;
            for (size_t i = 0; i < k; ++i) n = (n << 8) | b[pos++];
        }
        // Compares with what is left instead of adding `n` to `pos`, so a huge length cannot wrap
        // around and pass.
        if (n > end - pos) return false;
        *start = pos;
        *length = n;
        // Moves past the content, so the next call reads the following sibling.
        pos += n;
        return true;
    }
};

bool read_int(const Bytes& b, size_t start, size_t length, int32_t* v) {
    if (length == 0 || length > 4) return false;
    // Starting from all ones carries the sign of a short negative number: FF 7F becomes FFFFFF7F,
    // which is -129.
    uint32_t x = (b[start] & 0x80) ? 0xffffffffu : 0;
    for (size_t i = 0; i < length; ++i) x = (x << 8) | b[start + i];
    *v = static_cast<int32_t>(x);
    return true;
}

std::string read_oid(const Bytes& b, size_t start, size_t length) {
    std::string out;
    uint32_t v = 0;
    bool first = true;
    for (size_t i = 0; i < length; ++i) {
        v = (v << 7) | (b[start + i] & 0x7f);
        if (b[start + i] & 0x80) continue;
        if (first) {
            // Undoes the joining of the first two parts: 43 gives 1.3 and 120 gives 2.40. From 80
            // up the first part is 2, whose second part may exceed 39.
            const uint32_t a = v < 80 ? v / 40 : 2;
            out = std::to_string(a) + "." + std::to_string(v - 40 * a);
            first = false;
        } else {
            out += '.';
            out += std::to_string(v);
        }
        v = 0;
    }
    return out;
}

}  // namespace

// Goes down level by level, each Reader bounded by the element around it, so an inner length
// cannot reach outside its parent. A wrong tag or a bad length gives nullopt, never a partly
// filled message.
std::optional<Message> parse(const Bytes& bytes) {
    Message m;
    Reader top{bytes, 0, bytes.size()};
    uint8_t tag;
    size_t s, n;
    if (!top.tlv(&tag, &s, &n) || tag != 0x30) return std::nullopt;
    Reader r{bytes, s, s + n};
    int32_t v;
    if (!r.tlv(&tag, &s, &n) || tag != 0x02 || !read_int(bytes, s, n, &v)) return std::nullopt;
    m.version = v;
    if (!r.tlv(&tag, &s, &n) || tag != 0x04) return std::nullopt;
    m.community.assign(bytes.begin() + static_cast<long>(s),
                       bytes.begin() + static_cast<long>(s + n));
    if (!r.tlv(&tag, &s, &n)) return std::nullopt;
    // The tag is kept but not checked, so the caller can tell the kinds of PDU apart.
    m.pdu_tag = tag;
    Reader p{bytes, s, s + n};
    int32_t* fields[] = {&m.request_id, &m.error_status, &m.error_index};
    for (int32_t* f : fields)
        if (!p.tlv(&tag, &s, &n) || tag != 0x02 || !read_int(bytes, s, n, f)) return std::nullopt;
    if (!p.tlv(&tag, &s, &n) || tag != 0x30) return std::nullopt;
    Reader list{bytes, s, s + n};
    // An empty list is valid and gives a message without bindings.
    while (list.pos < list.end) {
        if (!list.tlv(&tag, &s, &n) || tag != 0x30) return std::nullopt;
        Reader vb{bytes, s, s + n};
        Binding b;
        if (!vb.tlv(&tag, &s, &n) || tag != 0x06) return std::nullopt;
        b.oid = read_oid(bytes, s, n);
        if (!vb.tlv(&tag, &s, &n)) return std::nullopt;
        b.tag = tag;
        // The value stays as raw content bytes beside its tag, which lets encode write it back
        // whatever its type.
        b.value.assign(bytes.begin() + static_cast<long>(s),
                       bytes.begin() + static_cast<long>(s + n));
        m.bindings.push_back(std::move(b));
    }
    return m;
}

// Builds from the inside out, because each header holds the length of its content: bindings, then
// the PDU, then the message.
Bytes encode(const Message& m) {
    Bytes list;
    for (const auto& b : m.bindings) {
        Bytes vb = tlv(0x06, oid_content(b.oid));
        const Bytes value = tlv(b.tag, b.value);
        vb.insert(vb.end(), value.begin(), value.end());
        const Bytes seq = tlv(0x30, vb);
        list.insert(list.end(), seq.begin(), seq.end());
    }
    Bytes pdu = tlv(0x02, int_content(m.request_id));
    for (int32_t f : {m.error_status, m.error_index}) {
        const Bytes i = tlv(0x02, int_content(f));
        pdu.insert(pdu.end(), i.begin(), i.end());
    }
    const Bytes l = tlv(0x30, list);
    pdu.insert(pdu.end(), l.begin(), l.end());
    Bytes msg = tlv(0x02, int_content(m.version));
    const Bytes c = tlv(0x04, Bytes(m.community.begin(), m.community.end()));
    msg.insert(msg.end(), c.begin(), c.end());
    const Bytes p = tlv(m.pdu_tag, pdu);
    msg.insert(msg.end(), p.begin(), p.end());
    return tlv(0x30, msg);
}

Bytes response(const Message& request, std::vector<Binding> bindings, int error_status,
               int error_index) {
    // Starting from a copy keeps the version, community and request id, by which a manager matches
    // the answer to its request.
    Message m = request;
    m.pdu_tag = 0xA2;
    m.bindings = std::move(bindings);
    m.error_status = error_status;
    m.error_index = error_index;
    return encode(m);
}

Binding octets(const std::string& oid, const std::string& text) {
    return {oid, 0x04, Bytes(text.begin(), text.end())};
}

Binding integer(const std::string& oid, int32_t value) {
    return {oid, 0x02, int_content(value)};
}

}  // namespace qztest::wire
