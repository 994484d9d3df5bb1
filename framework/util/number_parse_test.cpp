/*
 * Checks the number parsers by tables of text and expected value, concentrating on the 32-bit
 * limits, empty and null input, signs and prefixes. In the tests of the strict narrow parsers,
 * `out` starts with a marker value, so one comparison covers both the parsed result and the rule
 * that a failure leaves `out` alone. The lenient parser and the UTF-16 overload return their
 * result directly and are compared with it.
 */
#include "framework/util/number_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "platform/base/text.h"

namespace Qzpf {
namespace {

struct UnsignedCase {
    const char* text;
    std::optional<DWORD> expected;  // nullopt: the parse fails
};

TEST(NumberParse, UnsignedDecimal) {
    // The twenty-digit row would not fit even 64 bits; the reader gives up as soon as the value
    // passes the 32-bit limit. "007" shows that leading zeros do not mean octal.
    const UnsignedCase cases[] = {
        {"0", 0u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"12a", std::nullopt},
        {"", 0u},
        {" 1", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"007", 7u},
    };
    for (const auto& c : cases) {
        DWORD out = 0xDEADBEEF;
        EXPECT_EQ(ParseUnsignedDecimal(c.text, &out), c.expected.has_value()) << c.text;
        EXPECT_EQ(out, c.expected.value_or(0xDEADBEEF)) << c.text;  // untouched on failure
    }
    DWORD out = 5;
    EXPECT_TRUE(ParseUnsignedDecimal(nullptr, &out));
    EXPECT_EQ(out, 0u);
}

// Signed counterpart of UnsignedCase; an empty `expected` again stands for a refused text.
struct SignedCase {
    const char* text;
    std::optional<LONG> expected;
};

TEST(NumberParse, SignedDecimal) {
    // The first four rows lie on and just past both LONG limits. In "--1" the first '-' is taken
    // as the sign and the second is refused as a non-digit.
    const SignedCase cases[] = {
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"-", 0},
        {"-0", 0},
        {"", 0},
        {"-x", std::nullopt},
        {"--1", std::nullopt},
        {"-12", -12},
        {"1-", std::nullopt},
    };
    for (const auto& c : cases) {
        LONG out = 1234;
        EXPECT_EQ(ParseSignedDecimal(c.text, &out), c.expected.has_value()) << c.text;
        EXPECT_EQ(out, c.expected.value_or(1234)) << c.text;
    }
    LONG out = 5;
    EXPECT_TRUE(ParseSignedDecimal(nullptr, &out));
    EXPECT_EQ(out, 0);
}

TEST(NumberParse, HexDigits) {
    // "123456789" fails on its ninth digit, and "0x1" fails because this parser takes no prefix
    // and 'x' is not a digit.
    const UnsignedCase cases[] = {
        {"", 0u},
        {"ffffffff", 0xFFFFFFFFu},
        {"1aB", 0x1ABu},
        {"123456789", std::nullopt},
        {"g", std::nullopt},
        {"0x1", std::nullopt},
        {"00000001", 1u},
    };
    for (const auto& c : cases) {
        DWORD out = 77;
        EXPECT_EQ(ParseHexDigits(c.text, &out), c.expected.has_value()) << c.text;
        EXPECT_EQ(out, c.expected.value_or(77)) << c.text;
    }
}

TEST(NumberParse, SignedAndUnsignedNumberChooseTheBase) {
    // "0xFFFFFFFF" gives -1 because hexadecimal input sets the bits directly, whereas decimal
    // input is held to the signed range.
    const SignedCase signedCases[] = {
        {"0X1f", 31},          {"0x", std::nullopt},  {"0x123456789", std::nullopt},
        {"0xFFFFFFFF", -1},    {"-17", -17},          {"0x80000000", INT32_MIN},
        {"0xg", std::nullopt}, {"x1f", std::nullopt},
    };
    for (const auto& c : signedCases) {
        LONG out = 99;
        EXPECT_EQ(ParseSignedNumber(c.text, &out), c.expected.has_value()) << c.text;
        EXPECT_EQ(out, c.expected.value_or(99)) << c.text;
    }
    const UnsignedCase unsignedCases[] = {
        {"0xFFFFFFFF", 0xFFFFFFFFu}, {"0X10", 16u}, {"0x", std::nullopt},
        {"-1", std::nullopt},        {"42", 42u},
    };
    for (const auto& c : unsignedCases) {
        DWORD out = 99;
        EXPECT_EQ(ParseUnsignedNumber(c.text, &out), c.expected.has_value()) << c.text;
        EXPECT_EQ(out, c.expected.value_or(99)) << c.text;
    }
    LONG s = 0;
    DWORD u = 0;
    // The base-choosing parsers refuse null on either side, unlike ParseUnsignedDecimal and
    // ParseSignedDecimal, which read a null text as 0.
    EXPECT_FALSE(ParseSignedNumber(nullptr, &s));
    EXPECT_FALSE(ParseSignedNumber("1", nullptr));
    EXPECT_FALSE(ParseUnsignedNumber(nullptr, &u));
    EXPECT_FALSE(ParseUnsignedNumber("1", nullptr));
}

TEST(NumberParse, IntAutoBaseIsLenientAndStaysWithin32Bits) {
    // "0xFFFFFFFF" clamps to INT32_MAX here, where ParseSignedNumber gives -1. Leading blanks and
    // trailing letters are tolerated, so "  42abc" gives 42.
    const struct {
        const char* text;
        LONG expected;
    } cases[] = {
        {"0x10000000", 0x10000000},
        {"0X1f", 31},
        {"  42abc", 42},
        {"junk", 0},
        {"", 0},
        {"-5", -5},
        {"0xFFFFFFFF", INT32_MAX},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"010", 10},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseIntAutoBase(c.text), c.expected) << c.text;
    EXPECT_EQ(ParseIntAutoBase(nullptr), 0);
}

// Numbers another program may have written as text: only the two plain forms.
TEST(NumberParse, WideUnsignedNumberTakesDecimalOrHexadecimalOnly) {
    // The empty text fails here although the narrow decimal parser reads it as 0. Both overflow
    // rows are exactly 2^32, one past the largest DWORD, and the last row is a full-width digit,
    // which is not accepted as '1'.
    const std::pair<std::u16string_view, std::optional<DWORD>> cases[] = {
        {u"0", 0u},
        {u"12", 12u},
        {u"007", 7u},
        {u"0x1F", 31u},
        {u"0X1f", 31u},
        {u"4294967295", 0xFFFFFFFFu},
        {u"", std::nullopt},
        {u"0x", std::nullopt},
        {u"-1", std::nullopt},
        {u" 1", std::nullopt},
        {u"1a", std::nullopt},
        {u"4294967296", std::nullopt},
        {u"0x100000000", std::nullopt},
        {u"\uff11", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseUnsignedNumber(text), expected) << qz::ToUtf8(text);
}

TEST(NumberParse, IntToString) {
    EXPECT_EQ(IntToString(0), "0");
    // The lowest value is the edge case, since its magnitude does not fit a positive LONG.
    EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(IntToString(1234), "1234");
}

}  // namespace
}  // namespace Qzpf
