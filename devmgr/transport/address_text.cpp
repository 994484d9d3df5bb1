// Address text parsers.
#include "devmgr/transport/address_text.h"

#include <cstdio>
#include <vector>

namespace {

// Gives -1 for a character that is no hexadecimal digit, so callers test the sign before using the
// value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool pmc_parse_ipv4_text(std::string_view text, std::array<uint8_t, 4>* bytes) {
    std::array<uint8_t, 4> out{};
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            // Checked after each digit, so value never exceeds 2559 and cannot overflow however
            // long the run of digits is: "256" stops here, "0001" gives 1.
            if (value > 255) return false;
            ++pos;
            ++digits;
        }
        // Refuses an empty part, as in "1..2.3".
        if (digits == 0) return false;
        out[static_cast<size_t>(part)] = static_cast<uint8_t>(value);
    }
    if (pos != text.size()) return false;
    if (bytes) *bytes = out;
    return true;
}

std::string_view pmc_format_ipv4(const std::array<uint8_t, 4>& b, char (&buffer)[16]) {
    const int n = std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return {buffer, static_cast<size_t>(n)};
}

bool pmc_parse_ipx_text(std::string_view text, std::array<uint8_t, 10>* bytes) {
    if (text.size() != 21 || text[8] != ':') return false;
    std::array<uint8_t, 10> out{};
    size_t k = 0;
    for (size_t i = 0; i < 21; i += 2) {
        // Steps over the colon: i runs 0, 2, 4, 6, then 8 becomes 9 and it goes on from 11 to 19,
        // giving four network and six node bytes.
        if (i == 8) i = 9;
        const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[k++] = static_cast<uint8_t>(hi * 16 + lo);
    }
    if (bytes) *bytes = out;
    return true;
}

bool pmc_parse_ipv6_groups(std::string_view text, std::array<uint8_t, 16>* bytes) {
    // Split on "::" (at most once), then parse each side's groups.
    const size_t gap = text.find("::");
    // Searching from gap + 1 also finds an overlapping pair, so ":::" is refused.
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos)
        return false;
    auto parse_side = [](std::string_view side, std::vector<uint16_t>& groups) {
        // An empty side is fine next to "::"; a wholly empty text gets through here but then fails
        // the count of eight.
        if (side.empty()) return true;
        size_t pos = 0;
        while (true) {
            size_t digits = 0;
            unsigned v = 0;
            while (pos < side.size() && hex_value(side[pos]) >= 0) {
                v = v * 16 + static_cast<unsigned>(hex_value(side[pos]));
                ++pos;
                if (++digits > 4) return false;
            }
            // Catches a single colon at either end of a side, as in "1:" or ":1".
            if (digits == 0) return false;
            groups.push_back(static_cast<uint16_t>(v));
            if (groups.size() > 8) return false;
            if (pos == side.size()) return true;
            if (side[pos] != ':') return false;
            ++pos;
        }
    };
    std::vector<uint16_t> head, tail;
    if (gap == std::string_view::npos) {
        if (!parse_side(text, head) || head.size() != 8) return false;
    } else {
        if (!parse_side(text.substr(0, gap), head) || !parse_side(text.substr(gap + 2), tail))
            return false;
        // At most seven written groups, so "::" always stands for at least one zero group.
        if (head.size() + tail.size() > 7) return false;
    }
    std::array<uint8_t, 16> out{};
    for (size_t i = 0; i < head.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(head[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(head[i]);
    }
    // The tail is aligned to the end. For "1::2" start is 7, so the 2 lands in byte 15, the 1 in
    // byte 1, and all other bytes stay zero.
    const size_t start = 8 - tail.size();
    for (size_t i = 0; i < tail.size(); ++i) {
        out[2 * (start + i)] = static_cast<uint8_t>(tail[i] >> 8);
        out[2 * (start + i) + 1] = static_cast<uint8_t>(tail[i]);
    }
    if (bytes) *bytes = out;
    return true;
}
