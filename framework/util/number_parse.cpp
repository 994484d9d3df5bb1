/*
 * Converts text to 32-bit numbers and back. The strict narrow parsers share a digit reader that
 * takes an upper limit, and the base-choosing ones look for a hexadecimal prefix and pass the rest
 * on. ParseIntAutoBase instead relies on strtol and clamps, while the UTF-16 overload does its own
 * digit loop and refuses empty text.
 */
#include "framework/util/number_parse.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace Qzpf {

namespace {

// Reads decimal digits into a 64-bit value, stopping as soon as it exceeds `limit`.
bool ReadDecimal(const char* p, uint64_t limit, uint64_t* value) {
    uint64_t v = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        // `v` is at most `limit` before each step, and callers pass no more than 32 bits, so this
        // cannot overflow 64 bits.
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

bool IsHexPrefixed(const char* text) {
    // A bare "0x" does not count as a prefix; it goes to the decimal reader and fails at the 'x'.
    // The tests stop at the terminator, so short texts are not read past their end.
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2] != '\0';
}

}  // namespace

bool ParseUnsignedDecimal(const char* text, DWORD* out) {
    uint64_t v = 0;
    if (text != nullptr && !ReadDecimal(text, std::numeric_limits<DWORD>::max(), &v)) return false;
    if (out != nullptr) *out = static_cast<DWORD>(v);
    return true;
}

bool ParseSignedDecimal(const char* text, LONG* out) {
    if (text == nullptr) {
        if (out != nullptr) *out = 0;
        return true;
    }
    const bool negative = text[0] == '-';
    // The negative side reaches one further: 2147483648 is accepted only after a '-'.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t v = 0;
    if (!ReadDecimal(negative ? text + 1 : text, limit, &v)) return false;
    // Negating in 64 bits matters for 2147483648, which has no positive LONG form.
    if (out != nullptr)
        *out = negative ? static_cast<LONG>(-static_cast<int64_t>(v)) : static_cast<LONG>(v);
    return true;
}

bool ParseHexDigits(const char* text, DWORD* out) {
    DWORD v = 0;
    int digits = 0;
    for (const char* p = text == nullptr ? "" : text; *p != '\0'; ++p) {
        // Leading zeros count too, so nine digits fail whatever their value; eight fill the 32
        // bits exactly.
        if (++digits > 8) return false;
        const char c = *p;
        DWORD d;
        if (c >= '0' && c <= '9') {
            d = static_cast<DWORD>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<DWORD>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<DWORD>(c - 'A' + 10);
        } else {
            return false;
        }
        // "1aB" grows as 0x1, 0x1A, 0x1AB.
        v = (v << 4) | d;
    }
    if (out != nullptr) *out = v;
    return true;
}

bool ParseSignedNumber(const char* text, LONG* out) {
    if (text == nullptr || out == nullptr) return false;
    // The prefix must come first, so "-0x1" is read as decimal and fails.
    if (IsHexPrefixed(text)) {
        DWORD v = 0;
        if (!ParseHexDigits(text + 2, &v)) return false;
        *out = static_cast<LONG>(v);
        return true;
    }
    return ParseSignedDecimal(text, out);
}

bool ParseUnsignedNumber(const char* text, DWORD* out) {
    if (text == nullptr || out == nullptr) return false;
    if (IsHexPrefixed(text)) return ParseHexDigits(text + 2, out);
    return ParseUnsignedDecimal(text, out);
}

LONG ParseIntAutoBase(const char* text) {
    if (text == nullptr) return 0;
    // Naming the base keeps "010" at 10; base 0 would read it as octal 8.
    const int base = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
    errno = 0;
    const long v = std::strtol(text, nullptr, base);
    // The host's long may be 64 bits; a 32-bit strtol saturates at the LONG limits.
    if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v);
}

std::string IntToString(LONG value) {
    return std::to_string(value);
}

std::optional<DWORD> ParseUnsignedNumber(std::u16string_view text) {
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Checked after the prefix is removed, so that "0x" fails as well as an empty text.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char16_t c : text) {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Testing after each digit keeps the next multiplication well within 64 bits.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<DWORD>(value);
}

}  // namespace Qzpf
