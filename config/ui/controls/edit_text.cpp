/*
 * Turns typed text into 32-bit numbers and back, and fills the "%s" formats of description texts.
 * A decimal number is held as an integer count of 1 / scale, so "12,5" with scale 10 is 125, and
 * parsing, rounding and formatting all work on that integer. Results that could leave 32 bits are
 * computed in 64 bits and brought back by Clamp32. The functions share no state; DigitsOf counts
 * the zeros of the scale, so the parsing and rounding that use it need a power of ten.
 */
#include "config/ui/controls/edit_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Qzpf {
namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsSpace(char16_t c) {
    // The range from tab to carriage return also covers line feed, vertical tab and form feed; the
    // others are Unicode spaces, the no-break space 0xA0 among them.
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

LONG Clamp32(int64_t value) {
    return static_cast<LONG>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::u16string Digits(int64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

int64_t PowerOfTen(int exponent) {
    int64_t p = 1;
    // Stops before p could overflow 64 bits; an exponent of zero or less gives 1.
    for (int i = 0; i < exponent && p < INT64_MAX / 10; ++i) p *= 10;
    return p;
}

// log10 of a power of ten (the number of its zeros).
int DigitsOf(int64_t scale) {
    int n = 0;
    for (; scale >= 10; scale /= 10) ++n;
    return n;
}

}  // namespace

LONG WideToLong(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - u'0');
        // Holding the value at 2147483648 after each digit keeps the next multiplication well
        // inside 64 bits, however long the text is. The extra 1 lets a negative number reach the
        // smallest value, while Clamp32 cuts a positive one to 2147483647.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    return Clamp32(negative ? -value : value);
}

bool ParseDecimalString(std::u16string_view text, LONG& value, LONG scale, int decimals,
                        std::u16string_view separator, bool allowMoreDecimals) {
    // Searching for an empty separator would match at position 0, so it counts as absent and the
    // text is read as a whole number: "12" with scale 10 gives 120.
    const size_t at = separator.empty() ? std::u16string_view::npos : text.find(separator);
    if (at == std::u16string_view::npos) {
        value = Clamp32(int64_t{scale} * WideToLong(text));
        return true;
    }
    const std::u16string_view fraction = text.substr(at + separator.size());
    if (!allowMoreDecimals && fraction.size() > static_cast<size_t>(std::max(decimals, 0)))
        return false;
    if (at == 0 || fraction.find(separator) != std::u16string_view::npos) return false;
    const int64_t whole = WideToLong(text.substr(0, at));
    // Cutting and padding make the digits count units of 1 / scale: with scale 100 "5" becomes
    // "50", with scale 10 "55" becomes "5".
    std::u16string digits(fraction.substr(0, static_cast<size_t>(DigitsOf(scale))));
    digits.resize(static_cast<size_t>(DigitsOf(scale)), u'0');
    const int64_t magnitude =
        (digits.empty() ? 0 : WideToLong(digits)) + int64_t{scale} * (whole < 0 ? -whole : whole);
    // The whole part of "-0,5" reads as 0 and has lost its sign, so the sign is taken from the
    // text itself.
    value = Clamp32(text.front() == u'-' ? -magnitude : magnitude);
    return true;
}

std::u16string FormatDecimalString(LONG value, LONG scale, int decimals,
                                   std::u16string_view separator, bool dropZeroFraction) {
    if (scale <= 0) scale = 1;
    // The division drops the fraction towards zero: -1999 with scale 10 gives "-199".
    if (decimals <= 0) return Digits(value / scale);
    decimals = std::min(decimals, 3);
    // Widened before the negation, because the smallest 32-bit value has no positive counterpart
    // in 32 bits.
    const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
    const int64_t whole = magnitude / scale;
    // One step of the last digit shown: 1239 with scale 100 and one decimal has unit 10, so the
    // rest 39 gives the digit 3 and the text "12.3".
    const int64_t unit = std::max<int64_t>(1, scale / PowerOfTen(decimals));
    const int64_t fraction = (magnitude % scale) / unit;
    std::u16string text = value < 0 ? u"-" : u"";
    text += Digits(whole);
    if (fraction == 0 && dropZeroFraction) return text;
    std::u16string part = Digits(fraction);
    // Leading zeros of the fraction are lost in the number: 7 with scale 100 needs "07" to read
    // 0.07.
    if (part.size() < static_cast<size_t>(decimals))
        part.insert(0, static_cast<size_t>(decimals) - part.size(), u'0');
    return text + std::u16string(separator) + part;
}

bool CheckIntegerText(std::u16string& text, LONG& value) {
    if (text.empty() || text == u"-") return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsDigit(text[i]) && !(i == 0 && text[i] == u'-')) return false;
    if (text == u"-0") {
        text = u"-";
        return false;
    }
    value = WideToLong(text);
    // Writing the number back drops leading zeros and also shows the limit when the typed number
    // was beyond it.
    if (const std::u16string plain = Digits(value); plain != text) text = plain;
    return true;
}

bool HasDecimalCharacters(std::u16string_view text, std::u16string_view separator) {
    if (text.empty() || text == u"-") return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Only the characters are checked, not their order or count; ParseDecimalString refuses a
        // repeated separator.
        if (IsDigit(c) || (i == 0 && c == u'-') || separator.find(c) != std::u16string_view::npos)
            continue;
        return false;
    }
    return true;
}

LONG AdjustForRounding(LONG value, LONG maximum, LONG minimum, LONG scale, int decimals) {
    // The limits may come in either order, but std::clamp needs the lower one first.
    value = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
    if (value == 0) return 0;
    const int digits = DigitsOf(scale);
    if (decimals >= digits) return value;
    // With scale 100 and one decimal half is 5: 1236 becomes 1241 and is cut to 12.4, 1234 becomes
    // 1239 and stays 12.3. Without room before the limit the value is left alone.
    const int64_t half = 5 * PowerOfTen(digits - decimals - 1);
    if (value > 0 && value + half <= maximum) return Clamp32(value + half);
    if (value < 0 && value - half >= minimum) return Clamp32(value - half);
    return value;
}

LONG RoundToHalfStep(LONG value, LONG scale, int digits) {
    if (scale <= 0) return value;
    const int64_t unit = std::max<int64_t>(1, scale / PowerOfTen(std::max(digits, 0)));
    const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
    const int64_t d = (magnitude % scale) / unit;
    int64_t result = magnitude;
    // For scale 10 and one digit, 123 goes down to 120 and 127 to 125; 6 to 9 fall back to 5 and
    // never rise to the next ten.
    if (d >= 1 && d <= 4) result = magnitude - d * unit;
    if (d >= 6 && d <= 9) result = magnitude + (5 - d) * unit;
    return Clamp32(value < 0 ? -result : result);
}

bool IsBlankString(std::u16string_view text) {
    // all_of is true for an empty range, hence the separate test.
    return !text.empty() && std::all_of(text.begin(), text.end(), IsSpace);
}

std::u16string ConvertLfToCrLf(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Expects bare line feeds: a carriage return already in front of one is kept and another
        // is added.
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

std::u16string RemoveCommas(std::u16string_view text) {
    std::u16string out(text);
    out.erase(std::remove(out.begin(), out.end(), u','), out.end());
    return out;
}

std::u16string FormatWide(std::u16string_view format,
                          std::initializer_list<std::u16string_view> arguments, size_t limit) {
    // The conversions first: only "%s" within the arguments given, and "%%".
    size_t needed = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') continue;
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u's') {
            ++needed;
            ++i;
            continue;
        }
        // No argument count reaches this value, so the format is taken literally below.
        needed = SIZE_MAX;  // any other conversion
        break;
    }
    std::u16string out;
    if (needed > arguments.size()) {
        out = format;
    } else {
        auto next = arguments.begin();
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] == u'%' && i + 1 < format.size()) {
                if (format[i + 1] == u'%') {
                    out += u'%';
                    ++i;
                    continue;
                }
                if (format[i + 1] == u's') {
                    // The count above guarantees an argument for each "%s" here.
                    out += *next++;
                    ++i;
                    continue;
                }
            }
            out += format[i];
        }
    }
    // A limit of 0 means no cut.
    if (limit > 0 && out.size() > limit - 1) out.resize(limit - 1);
    return out;
}

}  // namespace Qzpf
