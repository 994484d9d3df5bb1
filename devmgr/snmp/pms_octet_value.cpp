// The byte-string kinds: OCTET STRING and Opaque, and the fixed-size address kinds built on
// them (IpAddress, IPv6 address, UDP and IPX transport addresses).
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_value_impl.h"

using namespace pms_detail;

namespace {

// Gives the byte count of an address kind; 0 doubles as the mark for variable length, which the
// class tests as fixed_ > 0. A new fixed-size kind needs an entry here and its own cases in
// accept, text_into and parse_text, and must fit the 16-byte buffer parse_text fills.
int fixed_size_of(int kind) {
    switch (kind) {
        case PMS_IP_ADDRESS:
            return 4;
        case PMS_IPV6_ADDRESS:
            return 16;
        case PMS_UDP_ADDRESS:
            return 6;
        case PMS_IPX_ADDRESS:
            return 12;
        default:
            return 0;  // any length
    }
}

// Reads an unsigned number in the given base from *p, at most max_digits digits (0: any).
bool read_number(const char*& p, int base, int max_digits, uint32_t limit, uint32_t* out) {
    // Since value is checked against a 32-bit limit after each digit, the next multiply and add
    // cannot overflow 64 bits, however long the digit run is. With limit 255, "256" goes 2, 25,
    // 256 and fails on the third digit.
    uint64_t value = 0;
    int digits = 0;
    while (max_digits == 0 || digits < max_digits) {
        int d;
        char c = *p;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            break;
        }
        if (d >= base) break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (value > limit) return false;
        ++p;
        ++digits;
    }
    // At least one digit is required, so "10..0.1" fails at the empty second part. On failure *out
    // is left alone, but p may already have moved.
    if (digits == 0) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// Steps over c only on a match; otherwise p stays where it was.
bool expect(const char*& p, char c) {
    if (*p != c) return false;
    ++p;
    return true;
}

// One class serves every kind here, with kind_ choosing the behaviour. The bytes are at data_,
// which points to inline_ or to the block owned by heap_, and size_ of them are in use. The
// writers check lengths so that a fixed-size kind, once init has run, keeps exactly fixed_ bytes;
// text_into and the number accessors index data_ relying on that.
class PmsOctetValue final : public PmsValueBase<IPmsValue>,
                            public pms_detail::Pooled<PmsOctetValue> {
  public:
    explicit PmsOctetValue(int kind) : kind_(kind), fixed_(fixed_size_of(kind)) {}
    ~PmsOctetValue() override = default;
    // data_ may point into the object's own inline_, so a memberwise copy would point into the
    // source object. Copies go through clone or assign.
    PmsOctetValue(const PmsOctetValue&) = delete;
    PmsOctetValue& operator=(const PmsOctetValue&) = delete;

    // Has to succeed before a fixed-size value is used, because the constructor leaves inline_
    // unset and size_ at 0. clone does without it, as its store call sets both.
    int init() {
        // The fixed-size kinds start as all-zero bytes of their size.
        return fixed_ > 0 ? store(nullptr, fixed_) : PMS_OK;
    }

    int accept(IPmsValueVisitor* visitor) override {
        if (visitor == nullptr) return PMS_E_ARG;
        switch (kind_) {
            case PMS_IP_ADDRESS:
                return visitor->visit_ip_address(this);
            case PMS_IPV6_ADDRESS:
                return visitor->visit_ipv6_address(this);
            case PMS_UDP_ADDRESS:
                return visitor->visit_udp_address(this);
            case PMS_IPX_ADDRESS:
                return visitor->visit_ipx_address(this);
            // Kinds without a case of their own, the variable-length ones, are visited as octet
            // strings.
            default:
                return visitor->visit_octet_string(this);
        }
    }
    void release() override { delete this; }
    IPmsValue* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsOctetValue(kind_);
        int rc = copy == nullptr ? PMS_E_MEMORY : copy->store(data_, size_);
        return finish_make(copy, rc, err);
    }
    int assign(const IPmsValue* other) override {
        if (other == nullptr || other->get_kind() != kind_) return PMS_E_ARG;
        int length = 0;
        const uint8_t* bytes = other->get_data(&length, nullptr);
        // An empty source gives null and length 0, which store takes as empty. Assigning a value
        // to itself also works, since store uses memmove for overlapping ranges.
        return store(bytes, length);
    }
    // A fixed-size kind goes back to all zeros and keeps its size; the others become empty but
    // keep their capacity for the next store.
    void clear() override {
        if (fixed_ > 0) {
            std::memset(data_, 0, static_cast<size_t>(fixed_));
        } else {
            size_ = 0;
        }
    }
    int get_kind() const override { return kind_; }
    bool equals(const IPmsValue* other) const override {
        if (other == nullptr || other->get_kind() != kind_) return false;
        int length = 0;
        const uint8_t* bytes = other->get_data(&length, nullptr);
        // The size test comes first because get_data returns null for an empty value, and memcmp
        // must not be given null.
        return length == size_ && (size_ == 0 || std::memcmp(bytes, data_, size_) == 0);
    }
    uint32_t get_uint32(int* err) const override {
        if (kind_ != PMS_IP_ADDRESS) return refuse<uint32_t>(err, 0xFFFFFFFFu);
        set_err(err, PMS_OK);
        const uint8_t* b = data_;
        return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    int set_uint32(uint32_t value) override {
        if (kind_ != PMS_IP_ADDRESS) return PMS_E_NOT_AVAILABLE;
        uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        return store(b, 4);
    }
    // The pointer leads into this object's storage, so it ends with the object or when a longer
    // store replaces the block. An empty value is a success with null and length 0, not an error.
    const uint8_t* get_data(int* length, int* err) const override {
        if (length == nullptr) return refuse<const uint8_t*>(err, nullptr, PMS_E_ARG);
        *length = size_;
        set_err(err, PMS_OK);
        return size_ == 0 ? nullptr : data_;
    }
    uint16_t get_uint16(int* err) const override {
        int at = port_offset();
        if (at < 0) return refuse<uint16_t>(err, 0xFFFF);
        set_err(err, PMS_OK);
        // The port is stored high byte first: bytes 31 and 144 give 31 * 256 + 144 = 8080.
        return static_cast<uint16_t>((data_[at] << 8) | data_[at + 1]);
    }
    int set_uint16(uint32_t value) override {
        int at = port_offset();
        if (at < 0) return PMS_E_NOT_AVAILABLE;
        // Only the low 16 bits of value are kept.
        data_[at] = static_cast<uint8_t>(value >> 8);
        data_[at + 1] = static_cast<uint8_t>(value);
        return PMS_OK;
    }
    int count() const override { return size_; }
    // Must agree with what append_to_oid writes: one sub-identifier per byte, one for the length
    // unless implied, and one for the domain if there is one. A UDP address that is not implied
    // takes 6 + 1 + 1 = 8.
    int index_length(bool implied) const override {
        int n = size_ + (implied ? 0 : 1);
        return domain() != 0 ? n + 1 : n;
    }
    uint32_t get_element(uint32_t index, int* err) const override {
        if (index >= static_cast<uint32_t>(size_))
            return refuse<uint32_t>(err, 0xFFFFFFFFu, PMS_E_ARG);
        set_err(err, PMS_OK);
        return data_[index];
    }
    int append_to_oid(IPmsOid* oid, bool implied) const override {
        if (oid == nullptr) return PMS_E_ARG;
        int rc = PMS_OK;
        if (domain() != 0) rc = oid->append_sub_id(domain());
        if (rc == PMS_OK && !implied) rc = oid->append_sub_id(static_cast<uint32_t>(size_));
        for (int i = 0; rc == PMS_OK && i < size_; ++i) rc = oid->append_sub_id(data_[i]);
        return rc;
    }
    // The reverse of append_to_oid. The value is cleared first, so a failed read leaves zeros or
    // an empty string, not the old contents. Sub-identifiers after the value are ignored, and
    // count matters only for an implied variable-length value.
    int from_oid(const IPmsOid* oid, bool implied, int count) override {
        clear();
        if (oid == nullptr) return PMS_E_ARG;
        std::vector<uint32_t> parts;
        if (!oid_components(oid, &parts)) return PMS_E_INDEX;
        size_t at = 0;
        size_t n;
        if (domain() != 0) {
            if (parts.empty() || parts[0] != domain()) return PMS_E_INDEX;
            at = 1;
        }
        if (!implied) {
            if (at >= parts.size()) return PMS_E_INDEX;
            n = parts[at++];
            if (fixed_ > 0 && n != static_cast<size_t>(fixed_)) return PMS_E_INDEX;
            // The length must leave room for its bytes in the OID.
            if (n > parts.size() - at) return PMS_E_INDEX;
        } else if (fixed_ > 0) {
            n = static_cast<size_t>(fixed_);
            if (n > parts.size() - at) return PMS_E_INDEX;
        } else {
            // at is still 0 here, because only fixed-size kinds have a domain. A negative count
            // takes everything; with 5 sub-identifiers a count of 3 takes 3, and a count of 9
            // takes 5.
            n = parts.size();
            if (count >= 0 && static_cast<size_t>(count) < n) n = static_cast<size_t>(count);
        }
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) {
            // A sub-identifier can hold 32 bits, but here each stands for one byte, so larger ones
            // are refused, not truncated.
            if (parts[at + i] > 255) return PMS_E_INDEX;
            bytes[i] = static_cast<uint8_t>(parts[at + i]);
        }
        return store(bytes.data(), static_cast<int>(n));
    }

  protected:
    int text_into(IPmsOctets& out) const override {
        const uint8_t* b = data_;
        // The longest text is a full IPv6 address, 8 * 4 digits and 7 colons, 39 characters, so
        // snprintf never cuts it and n is the true length.
        char text[64];
        int n;
        switch (kind_) {
            case PMS_IP_ADDRESS:
                n = std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
                break;
            case PMS_IPV6_ADDRESS:
                // Runs of zero groups are written out, as in fe80:0:0:0:0:0:0:1, which is the
                // eight-group form parse_text needs.
                n = std::snprintf(text, sizeof text, "%x:%x:%x:%x:%x:%x:%x:%x", group(0), group(1),
                                  group(2), group(3), group(4), group(5), group(6), group(7));
                break;
            case PMS_UDP_ADDRESS:
                n = std::snprintf(text, sizeof text, "%d.%d.%d.%d/%d", b[0], b[1], b[2], b[3],
                                  (b[4] << 8) | b[5]);
                break;
            case PMS_IPX_ADDRESS:
                n = std::snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x/%x",
                                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
                                  (b[10] << 8) | b[11]);
                break;
            default:
                return out.assign(b, size_);
        }
        return out.assign(text, n);
    }
    int data_into(IPmsOctets& out) const override { return out.assign(data_, size_); }
    // Reads the forms text_into writes. The value is cleared first and a fixed-size kind is parsed
    // into b, so bad text leaves zeros, never a half-read address.
    int parse_text(const char* text) override {
        clear();
        if (text == nullptr) return PMS_E_ARG;
        if (fixed_ == 0)
            return store(reinterpret_cast<const uint8_t*>(text),
                         static_cast<int>(std::strlen(text)));
        uint8_t b[16] = {};
        uint32_t v = 0;
        const char* p = text;
        switch (kind_) {
            case PMS_IP_ADDRESS:
            case PMS_UDP_ADDRESS:
                for (int i = 0; i < 4; ++i) {
                    if ((i > 0 && !expect(p, '.')) || !read_number(p, 10, 0, 255, &v)) {
                        return PMS_E_ARG;
                    }
                    b[i] = static_cast<uint8_t>(v);
                }
                if (kind_ == PMS_UDP_ADDRESS) {
                    if (!expect(p, '/') || !read_number(p, 10, 0, 65535, &v)) return PMS_E_ARG;
                    b[4] = static_cast<uint8_t>(v >> 8);
                    b[5] = static_cast<uint8_t>(v);
                }
                break;
            case PMS_IPV6_ADDRESS:
                // Exactly eight groups are needed; the shortened "::" form fails, as a group must
                // have a digit.
                for (int i = 0; i < 8; ++i) {
                    if ((i > 0 && !expect(p, ':')) || !read_number(p, 16, 4, 0xFFFF, &v)) {
                        return PMS_E_ARG;
                    }
                    b[2 * i] = static_cast<uint8_t>(v >> 8);
                    b[2 * i + 1] = static_cast<uint8_t>(v);
                }
                break;
            case PMS_IPX_ADDRESS:
                // Ten bytes of up to two hex digits each run together, with a colon only before
                // the fifth: four bytes of network, then six of node. The socket after the slash
                // is hex too.
                for (int i = 0; i < 10; ++i) {
                    if ((i == 4 && !expect(p, ':')) || !read_number(p, 16, 2, 255, &v)) {
                        return PMS_E_ARG;
                    }
                    b[i] = static_cast<uint8_t>(v);
                }
                if (!expect(p, '/') || !read_number(p, 16, 0, 0xFFFF, &v)) return PMS_E_ARG;
                b[10] = static_cast<uint8_t>(v >> 8);
                b[11] = static_cast<uint8_t>(v);
                break;
        }
        // Text left over after a complete address makes the whole parse fail.
        if (*p != '\0') return PMS_E_ARG;
        return store(b, fixed_);
    }
    int store_data(const uint8_t* bytes, int length) override {
        if (fixed_ > 0 && length != fixed_) return PMS_E_ARG;
        return store(bytes, length);
    }
    // An address also answers to the octet string id, so callers can handle it as plain bytes.
    bool answers_kind_iid(uint32_t id) const override {
        return id == PMS_IID_KIND_BASE + static_cast<uint32_t>(kind_) ||
               id == PMS_IID_KIND_BASE + PMS_OCTET_STRING;
    }

  private:
    // Copies the bytes (zeros for null). Short contents (addresses, most texts of a device) stay
    // inside the object; beyond that the capacity grows in multiples of 128 bytes.
    int store(const uint8_t* bytes, int length) {
        if (length > capacity_) {
            // Rounds up to a multiple of 128 strictly above length: 41 gives 128, and 128 gives
            // 256.
            size_t capacity = (static_cast<size_t>(length) / 128 + 1) * 128;
            std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[capacity]);
            if (!block) return PMS_E_MEMORY;
            // The old block is freed only once the new one exists, so running out of memory leaves
            // the value unchanged. A source inside this object is never longer than capacity_ and
            // so does not get here.
            heap_ = std::move(block);
            data_ = heap_.get();
            capacity_ = static_cast<int>(capacity);
        }
        if (length > 0) {
            const auto to = reinterpret_cast<uintptr_t>(data_);
            const auto from = reinterpret_cast<uintptr_t>(bytes);
            const auto n = static_cast<size_t>(length);
            // copy_short needs ranges that do not overlap. They are compared as integers because
            // ordering pointers into unrelated objects is not defined by the language.
            if (bytes != nullptr && n <= 32 && (from + n <= to || to + n <= from)) {
                copy_short(data_, bytes, n);
            } else if (bytes != nullptr) {
                std::memmove(data_, bytes, n);  // long, or part of its own bytes
            } else {
                std::memset(data_, 0, n);
            }
        }
        size_ = length;
        return PMS_OK;
    }
    // Index of the port's high byte, or -1 for kinds without a port.
    int port_offset() const {
        if (kind_ == PMS_UDP_ADDRESS) return 4;
        if (kind_ == PMS_IPX_ADDRESS) return 10;
        return -1;
    }
    // The leading domain sub-identifier of the transport-address index forms.
    uint32_t domain() const {
        // 0 means no domain, and callers test for it, so a real domain number must not be 0.
        if (kind_ == PMS_UDP_ADDRESS) return 1;
        if (kind_ == PMS_IPX_ADDRESS) return 5;
        return 0;
    }
    unsigned group(int i) const { return (unsigned{data_[2 * i]} << 8) | data_[2 * i + 1]; }

    int kind_;
    int fixed_;
    static constexpr int kInline = 40;
    uint8_t inline_[kInline];
    std::unique_ptr<uint8_t[]> heap_;
    uint8_t* data_ = inline_;
    int size_ = 0;
    int capacity_ = kInline;
};

}  // namespace

// Runs init so that a fixed-size value is handed out already zeroed at full size; if that fails,
// the object is released and null returned.
IPmsValue* pms_create_octet_value(int kind, int* err) {
    auto* value = new (std::nothrow) PmsOctetValue(kind);
    int rc = value == nullptr ? PMS_E_MEMORY : value->init();
    if (rc != PMS_OK && value != nullptr) {
        value->release();
        value = nullptr;
    }
    set_err(err, rc);
    return value;
}
