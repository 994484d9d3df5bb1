// Strict number parsing of narrow texts (attribute values, settings, switches):
// no blanks, no signs where none is allowed, and a clear false on overflow.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Decimal digits only; a null or empty text gives 0. `out` is written only on success.
bool ParseUnsignedDecimal(const char* text, DWORD* out);
// As ParseUnsignedDecimal with an optional leading '-'; '-' alone gives 0.
bool ParseSignedDecimal(const char* text, LONG* out);
// At most 8 hexadecimal digits of either case; an empty text gives 0.
bool ParseHexDigits(const char* text, DWORD* out);
// "0x"/"0X" followed by hexadecimal digits (the 32-bit pattern kept as is), else decimal.
bool ParseSignedNumber(const char* text, LONG* out);
bool ParseUnsignedNumber(const char* text, DWORD* out);
// A UTF-16 text of decimal digits, or "0x"/"0X" and hexadecimal digits, within
// 32 bits; nothing else (no blanks, no sign).
std::optional<DWORD> ParseUnsignedNumber(std::u16string_view text);
// Lenient reading in the C library's way: base 16 after "0x"/"0X", else base 10;
// an unreadable text gives 0, values beyond 32 bits are clamped as a 32-bit strtol does.
LONG ParseIntAutoBase(const char* text);
// Decimal text of a signed 32-bit value.
std::string IntToString(LONG value);

}  // namespace Qzpf
