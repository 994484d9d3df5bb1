// The number and text work of the edit boxes: decimal parsing and
// formatting with the user's separator, integer checks, the rounding of
// shown values and the formats whose texts come from descriptions.
#include "config/ui/controls/edit_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/text.h"

namespace Qzpf {
namespace {

// Each row gives the arguments of one call; more is allowMoreDecimals. The value column of a
// refused text is not compared.
TEST(EditText, DecimalTextsAreParsedWithTheirSeparator) {
    struct Case {
        std::u16string_view text;
        LONG scale;
        int decimals;
        std::u16string_view separator;
        bool more;
        bool ok;
        LONG value;
    };
    // "-3,25" with scale 100 reads the whole part -3 and the digits 25, adds 25 to 300 and negates
    // the sum to -325. The two long numbers check that the 64-bit product is held at the 32-bit
    // limits on both sides.
    const Case cases[] = {
        {u"12,5", 10, 1, u",", false, true, 125},
        {u"12", 10, 1, u",", false, true, 120},
        {u"12,55", 10, 1, u",", false, false, 0},
        {u"12,55", 10, 1, u",", true, true, 125},  // cut to the scale's digits
        {u",5", 10, 1, u",", false, false, 0},
        {u"1,2,3", 100, 2, u",", true, false, 0},
        {u"-0,5", 10, 1, u",", false, true, -5},
        {u"-3,25", 100, 2, u",", false, true, -325},
        {u"0.5", 100, 2, u".", false, true, 50},  // padded to the scale's digits
        {u"7", 1, 0, u".", false, true, 7},
        {u"99999999999", 10, 1, u".", false, true, 2147483647},  // held at the end
        {u"-99999999999,9", 10, 1, u",", false, true, -2147483647 - 1},
        {u"12.5", 10, 1, u"", false, true, 120},  // no separator: the digits up to the point
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows share the same two expectations.
        SCOPED_TRACE(qz::ToUtf8(c.text));
        LONG value = 0;
        EXPECT_EQ(ParseDecimalString(c.text, value, c.scale, c.decimals, c.separator, c.more),
                  c.ok);
        if (c.ok) EXPECT_EQ(value, c.value);
    }
}

TEST(EditText, DecimalsAreFormattedCutNotRounded) {
    struct Case {
        LONG value;
        LONG scale;
        int decimals;
        std::u16string_view separator;
        bool dropZero;
        std::u16string_view text;
    };
    // The rows cover the sign of a number whose whole part is 0, the zero fraction kept and
    // dropped, the padding of "07" and a separator longer than one character. 1239 is cut to 12.3,
    // although 12.4 would be nearer.
    const Case cases[] = {
        {-5, 10, 1, u",", false, u"-0,5"},
        {120, 10, 1, u".", true, u"12"},
        {120, 10, 1, u".", false, u"12.0"},
        {1239, 100, 1, u".", false, u"12.3"},
        {7, 100, 2, u",", false, u"0,07"},
        {1234, 1000, 3, u".", false, u"1.234"},
        {-1999, 10, 0, u".", false, u"-199"},
        {5, 1, 0, u".", false, u"5"},
        {12345, 10, 1, u" dec ", false, u"1234 dec 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDecimalString(c.value, c.scale, c.decimals, c.separator, c.dropZero),
                  c.text)
            << c.value;
}

// The after column is the text as the call leaves it, which can differ from the typed one even
// when it is refused, as "-0" shows.
TEST(EditText, IntegerTextsAreCheckedAndNormalised) {
    struct Case {
        std::u16string_view text;
        bool ok;
        std::u16string_view after;
        LONG value;
    };
    const Case cases[] = {
        {u"0007", true, u"7", 7},
        {u"-12", true, u"-12", -12},
        {u"-0", false, u"-", 0},
        {u"-", false, u"-", 0},
        {u"", false, u"", 0},
        {u"1,000", false, u"1,000", 0},
        {u"1-2", false, u"1-2", 0},
        {u" 5", false, u" 5", 0},
        {u"99999999999", true, u"2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.text));
        // CheckIntegerText rewrites its text, so each row works on its own copy.
        std::u16string text(c.text);
        LONG value = 0;
        EXPECT_EQ(CheckIntegerText(text, value), c.ok);
        EXPECT_EQ(text, c.after);
        if (c.ok) EXPECT_EQ(value, c.value);
    }
    EXPECT_TRUE(HasDecimalCharacters(u"-12,5", u","));
    // The point is refused because only the characters of the given separator are let through.
    EXPECT_FALSE(HasDecimalCharacters(u"12.5", u","));
    EXPECT_FALSE(HasDecimalCharacters(u"1-2", u","));
    EXPECT_FALSE(HasDecimalCharacters(u"-", u","));
}

TEST(EditText, RoundingMovesToTheNearestShownValue) {
    // Two digits are carried and one is shown, so half a shown step is 5 and 1234 moves to 1239.
    EXPECT_EQ(AdjustForRounding(1234, 5000, 0, 100, 1), 1239);
    EXPECT_EQ(AdjustForRounding(1234, 1236, 0, 100, 1), 1234);  // no room above
    EXPECT_EQ(AdjustForRounding(-1234, 0, -5000, 100, 1), -1239);
    EXPECT_EQ(AdjustForRounding(-1234, 0, -1236, 100, 1), -1234);
    EXPECT_EQ(AdjustForRounding(49, 197, 0, 100, 2), 49);       // every digit shown
    EXPECT_EQ(AdjustForRounding(9000, 5000, 0, 100, 1), 5000);  // clamped first
    // Zero stays zero even with room on both sides.
    EXPECT_EQ(AdjustForRounding(0, 5000, -5000, 100, 0), 0);
    // With three digits carried and one shown the half step is 5 * 10 = 50.
    EXPECT_EQ(AdjustForRounding(1234, 5000, 0, 1000, 1), 1284);

    EXPECT_EQ(RoundToHalfStep(123, 10, 1), 120);
    // The last digit 7 is brought to 5, not up to 130.
    EXPECT_EQ(RoundToHalfStep(127, 10, 1), 125);
    EXPECT_EQ(RoundToHalfStep(-127, 10, 1), -125);
    EXPECT_EQ(RoundToHalfStep(125, 10, 1), 125);
    // The step is 100 / 10 = 10, so the digit examined is the 7 of 1270 and two steps are taken
    // off.
    EXPECT_EQ(RoundToHalfStep(1270, 100, 1), 1250);
}

TEST(EditText, TextsAndFormatsFromDescriptionsAreCheckedFirst) {
    EXPECT_EQ(FormatWide(u"%s to %s %s", {u"0,0", u"50,0", u"mm"}), u"0,0 to 50,0 mm");
    EXPECT_EQ(FormatWide(u"Margin %s", {u"1 to 2"}), u"Margin 1 to 2");
    EXPECT_EQ(FormatWide(u"100%% of %s", {u"A4"}), u"100% of A4");
    // Conversions that are not "%s", or more of them than arguments: the text as it is.
    EXPECT_EQ(FormatWide(u"%n%s", {u"x"}), u"%n%s");
    EXPECT_EQ(FormatWide(u"%s %s", {u"x"}), u"%s %s");
    EXPECT_EQ(FormatWide(u"%d", {u"x"}), u"%d");
    // A "%" at the very end has no conversion letter, so the whole text is taken literally.
    EXPECT_EQ(FormatWide(u"ends with %", {}), u"ends with %");
    // The default limit of 256 leaves 255 units, room for a closing NUL; the next line checks that
    // inserted arguments count towards the limit too.
    EXPECT_EQ(FormatWide(std::u16string(300, u'a'), {}).size(), 255u);
    EXPECT_EQ(FormatWide(u"%s", {std::u16string(300, u'b')}, 128).size(), 127u);

    EXPECT_TRUE(IsBlankString(u" \t\u3000"));
    EXPECT_FALSE(IsBlankString(u""));
    EXPECT_FALSE(IsBlankString(u" a "));
    EXPECT_EQ(ConvertLfToCrLf(u"a\nb\n"), u"a\r\nb\r\n");
    EXPECT_EQ(RemoveCommas(u"1,000,000"), u"1000000");
    EXPECT_EQ(WideToLong(u"  -42abc"), -42);
    // The smallest value is written as a difference because 2147483648 alone does not fit a 32-bit
    // int.
    EXPECT_EQ(WideToLong(u"-99999999999"), -2147483647 - 1);
}

}  // namespace
}  // namespace Qzpf
