// The text and number work of the edit boxes: decimal numbers typed and shown
// with the user's decimal separator, integer input checks, the rounding of
// values shown with fewer decimals than they carry, and the formats whose
// texts come from descriptions and translations (their placeholders are
// checked before they are used).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// wcstol as a 32-bit long: leading blanks, a sign, the digits up to the first
// other character; out of range gives the largest or smallest 32-bit value.
LONG WideToLong(std::u16string_view text);

// A typed decimal number into `value` (in units of 1 / scale): "12,5" with
// scale 10 and the separator "," is 125. Without `allowMoreDecimals` more
// decimals than `decimals` refuse the text, and so do a text that starts with
// the separator or holds it twice. The fraction is read to exactly log10 of
// the scale digits (padded or cut). A value beyond 32 bits is held at the
// nearest end, as wcstol does.
bool ParseDecimalString(std::u16string_view text, LONG& value, LONG scale, int decimals,
                        std::u16string_view separator, bool allowMoreDecimals);
// `value` / scale with `decimals` (0 to 3) decimals after `separator`; digits
// beyond them are cut, not rounded. With `dropZeroFraction` a zero fraction
// is left out.
std::u16string FormatDecimalString(LONG value, LONG scale, int decimals,
                                   std::u16string_view separator, bool dropZeroFraction);

// The integer box's check of a typed text: digits with an optional leading
// "-". An empty text, "-" alone and any other character refuse it; "-0"
// becomes "-" and is refused; leading zeros vanish from a valid text. The
// number in `value`.
bool CheckIntegerText(std::u16string& text, LONG& value);
// The decimal box's check of its characters: digits, the separator's
// characters and a leading "-"; not empty and not "-" alone.
bool HasDecimalCharacters(std::u16string_view text, std::u16string_view separator);

// A value in [minimum, maximum] moved by half a unit of the first digit the
// display drops (`scale` a power of ten, `decimals` the digits shown), so
// that the cut shown value is the nearest one.
LONG AdjustForRounding(LONG value, LONG maximum, LONG minimum, LONG scale, int decimals);
// The digit below the `digits` shown snapped to 0 or 5.
LONG RoundToHalfStep(LONG value, LONG scale, int digits);

// True for a non-empty text of white space only.
bool IsBlankString(std::u16string_view text);
std::u16string ConvertLfToCrLf(std::u16string_view text);
std::u16string RemoveCommas(std::u16string_view text);

// `format` with each "%s" replaced by the next argument ("%%" is a percent
// sign), cut to `limit` - 1 units. A format with any other conversion, or
// with more "%s" than arguments, is not used as a format: the result is the
// text as it stands, so a description text can never read what it was not given.
std::u16string FormatWide(std::u16string_view format,
                          std::initializer_list<std::u16string_view> arguments, size_t limit = 256);

}  // namespace Qzpf
