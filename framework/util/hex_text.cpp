/*
 * Converts text and bytes to hexadecimal digits and back, and encodes text for URL queries.
 * DecodeHexName builds on HexStringToWide, which may return a partial result, and adds the check
 * that everything was decoded. HexPairsToBytes parses into its own buffer first, so the caller's
 * memory is written only on success.
 */
#include "framework/util/hex_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Qzpf {

namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

std::u16string WideToHexString(std::u16string_view text) {
    std::u16string hex;
    hex.reserve(text.size() * 4);
    for (const char16_t unit : text) {
        // The highest four bits come first, so U+00E9 is written as 00e9.
        for (int shift = 12; shift >= 0; shift -= 4)
            hex.push_back(static_cast<char16_t>(kLowerDigits[(unit >> shift) & 0xF]));
    }
    return hex;
}

std::u16string HexStringToWide(std::u16string_view hex) {
    std::u16string text;
    if (hex.size() % 4 != 0) return text;
    for (size_t i = 0; i < hex.size(); i += 4) {
        unsigned unit = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int d = HexValue(hex[i + k]);
            if (d < 0) return text;
            unit = (unit << 4) | static_cast<unsigned>(d);
        }
        text.push_back(static_cast<char16_t>(unit));
    }
    return text;
}

bool DecodeHexName(std::u16string_view hex, std::u16string& text) {
    text = HexStringToWide(hex);
    // Comparing lengths detects an early stop: "0041zz00" decodes to one unit, and 1 * 4 is not 8.
    // The output holds that partial text even when the result is false.
    return !hex.empty() && text.size() * 4 == hex.size();
}

std::string BytesToHexString(const BYTE* bytes, size_t count) {
    std::string hex;
    if (bytes == nullptr) return hex;
    hex.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        hex.push_back(kLowerDigits[bytes[i] >> 4]);
        hex.push_back(kLowerDigits[bytes[i] & 0xF]);
    }
    return hex;
}

HRESULT HexPairsToBytes(const char* hex, BYTE* out, DWORD* size) {
    if (hex == nullptr || size == nullptr) return E_INVALIDARG;
    const size_t length = std::strlen(hex);
    std::vector<BYTE> bytes;
    bytes.reserve((length + 1) / 2);
    for (size_t i = 0; i < length; i += 2) {
        // strtol needs a terminated text: copy the group into its own buffer.
        char group[3] = {hex[i], i + 1 < length ? hex[i + 1] : '\0', '\0'};
        char* end = nullptr;
        const long v = std::strtol(group, &end, 16);
        // strtol leaves end at the start when it finds no digit; a group such as "1z" passes and
        // gives 1.
        if (end == group) return E_FAIL;
        bytes.push_back(static_cast<BYTE>(v));
    }
    // The size is checked before the output pointer, so a caller can pass a null buffer with size
    // 0 to learn the size needed.
    if (bytes.size() > *size) {
        *size = static_cast<DWORD>(bytes.size());
        return E_OUTOFMEMORY;
    }
    // With nothing to copy, a null output pointer is accepted.
    if (bytes.empty()) return S_OK;
    if (out == nullptr) return E_INVALIDARG;
    std::memcpy(out, bytes.data(), bytes.size());
    return S_OK;
}

std::string UrlEncode(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        // As unsigned, a byte such as 0xC3 shifts to 12; a negative char would index outside the
        // digit table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            encoded.push_back(ch);
        } else if (c == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(kUpperDigits[c >> 4]);
            encoded.push_back(kUpperDigits[c & 0xF]);
        }
    }
    return encoded;
}

}  // namespace Qzpf
