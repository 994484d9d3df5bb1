// A reader of PCL XL streams for the tests, written from the public format
// (binary stream header, data types, attributes, operators, embedded data)
// apart from the stream's writer: it splits a stream into its operators
// with their attributes and refuses anything that is not PCL XL.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qztest {

struct PclXlValue {
    uint8_t type = 0;            // the data type tag (0xC0 ubyte ... 0xE5 real32_box)
    std::vector<double> values;  // the numbers, in order (xy: x, y; box: 4)
    std::string Text() const {   // a ubyte array as text
        std::string t;
        for (const double v : values) t += static_cast<char>(static_cast<int>(v));
        return t;
    }
};

struct PclXlOperator {
    uint8_t code = 0;
    std::map<int, PclXlValue> attributes;
    std::string data;  // embedded data after the operator
    bool Has(int attribute) const { return attributes.count(attribute) != 0; }
    double Number(int attribute, size_t i = 0) const {
        auto it = attributes.find(attribute);
        return it == attributes.end() || i >= it->second.values.size() ? -1 : it->second.values[i];
    }
};

struct PclXlStream {
    bool ok = false;
    std::string error;
    std::string header;  // the stream header line, without its line end
    std::vector<PclXlOperator> operators;
    size_t end = 0;  // the offset just past the last operator read
};

namespace pclxl_detail {

inline bool Whitespace(uint8_t b) {
    return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D || b == 0x20;
}

// The element size of a data type's low three bits (ubyte, uint16, uint32,
// sint16, sint32, real32).
inline size_t ElementSize(uint8_t type) {
    static const size_t sizes[6] = {1, 2, 4, 2, 4, 4};
    return (type & 7) < 6 ? sizes[type & 7] : 0;
}

inline double Element(uint8_t type, const uint8_t* p) {
    switch (type & 7) {
        case 0:
            return p[0];
        case 1:
            return p[0] | (p[1] << 8);
        case 2:
            return static_cast<double>(static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                       (static_cast<uint32_t>(p[3]) << 24));
        case 3:
            return static_cast<int16_t>(p[0] | (p[1] << 8));
        case 4:
            return static_cast<int32_t>(static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                        (static_cast<uint32_t>(p[3]) << 24));
        default: {
            const uint32_t bits = static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                  (static_cast<uint32_t>(p[3]) << 24);
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
    }
}

}  // namespace pclxl_detail

// Reads the stream that starts at `bytes` (its header first) up to its
// EndSession or the end of `bytes`.
inline PclXlStream ReadPclXl(std::string_view bytes) {
    using namespace pclxl_detail;
    PclXlStream s;
    const size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos || bytes.substr(0, 12) != ") HP-PCL XL;") {
        s.error = "no binary (low byte first) PCL XL stream header";
        return s;
    }
    s.header = std::string(bytes.substr(0, lineEnd));
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t at = lineEnd + 1;
    std::vector<PclXlValue> pending;  // values not yet named by an attribute
    PclXlOperator current;
    auto fail = [&](const std::string& why) {
        s.error = why + " at byte " + std::to_string(at);
        s.end = at;
        return s;
    };
    while (at < n) {
        const uint8_t tag = p[at];
        if (Whitespace(tag)) {
            ++at;
            continue;
        }
        if (tag >= 0xC0 && tag <= 0xE5 && ElementSize(tag)) {
            const uint8_t group = tag & 0xF8;
            PclXlValue v;
            v.type = tag;
            ++at;
            size_t count = 1;
            if (group == 0xC8) {  // an array: its length first
                if (at >= n || (p[at] != 0xC0 && p[at] != 0xC1))
                    return fail("array without length");
                const size_t lengthBytes = p[at] == 0xC0 ? 1 : 2;
                if (at + 1 + lengthBytes > n) return fail("cut array length");
                count = lengthBytes == 1 ? p[at + 1] : (p[at + 1] | (p[at + 2] << 8));
                at += 1 + lengthBytes;
            } else if (group == 0xD0) {
                count = 2;
            } else if (group == 0xE0) {
                count = 4;
            } else if (group != 0xC0) {
                return fail("unknown data type");
            }
            const size_t size = ElementSize(tag);
            if (count > (n - at) / size) return fail("cut value");
            for (size_t i = 0; i < count; ++i) v.values.push_back(Element(tag, p + at + i * size));
            at += count * size;
            pending.push_back(v);
            continue;
        }
        if (tag == 0xF8 || tag == 0xF9) {
            const size_t idBytes = tag == 0xF8 ? 1 : 2;
            if (at + idBytes >= n) return fail("cut attribute");
            const int id = idBytes == 1 ? p[at + 1] : (p[at + 1] | (p[at + 2] << 8));
            if (pending.size() != 1) return fail("attribute without exactly one value");
            current.attributes[id] = pending.front();
            pending.clear();
            at += 1 + idBytes;
            continue;
        }
        if (tag == 0xFA || tag == 0xFB) {
            const size_t lengthBytes = tag == 0xFA ? 4 : 1;
            if (s.operators.empty() || at + lengthBytes >= n) return fail("stray embedded data");
            size_t length = 0;
            for (size_t i = 0; i < lengthBytes; ++i)
                length |= static_cast<size_t>(p[at + 1 + i]) << (8 * i);
            at += 1 + lengthBytes;
            if (length > n - at) return fail("cut embedded data");
            s.operators.back().data.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        if (tag >= 0x41 && tag <= 0xBF) {
            if (!pending.empty()) return fail("a value without an attribute");
            current.code = tag;
            s.operators.push_back(current);
            current = PclXlOperator{};
            ++at;
            if (tag == 0x42) {  // EndSession
                s.ok = true;
                s.end = at;
                return s;
            }
            continue;
        }
        return fail("not a PCL XL tag");
    }
    return fail("no EndSession");
}

}  // namespace qztest
