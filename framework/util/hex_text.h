// Texts as hexadecimal digits (registry key names, INI keys, byte values) and
// URL query encoding.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Four lower-case hexadecimal digits per UTF-16 unit: u"AB" gives u"00410042".
std::u16string WideToHexString(std::u16string_view text);
// The reverse. A length that is not a multiple of 4 gives an empty text; at the
// first group with a non-hexadecimal character the units decoded so far are returned.
std::u16string HexStringToWide(std::u16string_view hex);
// The reverse of WideToHexString for a key name: true only when `hex` is not
// empty and wholly groups of four hexadecimal digits (either case).
bool DecodeHexName(std::u16string_view hex, std::u16string& text);
// Two lower-case hexadecimal digits per byte.
std::string BytesToHexString(const BYTE* bytes, size_t count);
// Reads `hex` two characters at a time (a last single character on its own), each
// group as strtol base 16 reads it. E_FAIL when a group yields no digit; when the
// bytes need more than `*size`, `*size` is set to the need and E_OUTOFMEMORY is
// returned; otherwise the bytes go to `out` and S_OK. E_INVALIDARG for a null
// `hex` or `size`, or a null `out` that would have to receive bytes.
HRESULT HexPairsToBytes(const char* hex, BYTE* out, DWORD* size);
// Letters and digits kept, blank as '+', every other byte as "%XX" (upper case).
std::string UrlEncode(std::string_view text);

}  // namespace Qzpf
