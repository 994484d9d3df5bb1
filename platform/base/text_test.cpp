/*
 * Checks the code page conversions, the Windows calls built on them and the small string helpers,
 * largely through tables of inputs and expected results. The tests that change the machine's ANSI
 * page run on a fixture and use its setAnsiCodePage; the last three depend on no machine setting
 * and are plain tests. SCOPED_TRACE identifies the table row when a check fails. GetLastError is
 * read right after the call it concerns, before another call can replace the value.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include "testing/machine_fixture.h"

namespace {

using TextTest = qztest::MachineTest;

// Each row is converted in both directions and must match exactly, so only characters that map
// one-to-one in the page belong in the table.
struct RoundTrip {
    UINT cp;
    std::string bytes;
    std::u16string text;
};

TEST_F(TextTest, CodePagesRoundTrip) {
    // The first row has sequences of one, two, three and four bytes; its ten bytes become five
    // units, since U+1F600 takes two. In the first 932 row B1 is a single-byte character after
    // three double-byte ones.
    const RoundTrip cases[] = {
        {CP_UTF8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"A\u00E9\u20AC\U0001F600"},
        {1252, "A\xE9\x80\x9F", u"A\u00E9\u20AC\u0178"},
        {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        {932, "\x82\xA0\x93\xFA\x96\x7B\xB1", u"\u3042\u65E5\u672C\uFF71"},
        {932, "abc\\", u"abc\\"},
        {CP_ACP, "caf\xE9", u"caf\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        // Starts false, so the first conversion has to set it to pass.
        bool ok = false;
        EXPECT_EQ(qz::FromCodePage(c.bytes, c.cp, &ok), c.text);
        EXPECT_TRUE(ok);
        EXPECT_EQ(qz::ToCodePage(c.text, c.cp, &ok), c.bytes);
        EXPECT_TRUE(ok);
    }
}

TEST_F(TextTest, AnsiCodePageFollowsTheMachine) {
    EXPECT_EQ(GetACP(), 1252u);
    setAnsiCodePage(932);
    EXPECT_EQ(GetACP(), 932u);
    // In 1252 these two bytes would be two characters; a single U+3042 shows that CP_ACP now means
    // 932.
    EXPECT_EQ(qz::FromCodePage("\x82\xA0", CP_ACP), u"\u3042");
}

TEST_F(TextTest, LeadBytesOfDoubleBytePages) {
    struct Case {
        UINT cp;
        BYTE byte;
        BOOL lead;
    };
    // Most rows sit on or just outside the edges of a lead range; A0 and DF are the ends of the
    // gap in 932. E3 starts a three-byte UTF-8 sequence, yet UTF-8 has no lead bytes in this
    // sense.
    const Case cases[] = {
        {932, 0x80, FALSE}, {932, 0x81, TRUE},   {932, 0x9F, TRUE},      {932, 0xA0, FALSE},
        {932, 0xDF, FALSE}, {932, 0xE0, TRUE},   {932, 0xFC, TRUE},      {932, 0xFD, FALSE},
        {936, 0x81, TRUE},  {936, 0xFE, TRUE},   {936, 0xFF, FALSE},     {949, 0xA1, TRUE},
        {950, 0x80, FALSE}, {1252, 0x81, FALSE}, {CP_UTF8, 0xE3, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << int(c.byte));
        EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.byte), c.lead);
    }
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
    setAnsiCodePage(932);
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
}

// C0 and AF cannot start a sequence, so each is replaced. ED does not accept A0 after it, so ED,
// A0 and 80 fail one by one. E2 82 is a good beginning cut short and counts once. The literals are
// split because a following b or c would be read as part of the hex escape.
TEST_F(TextTest, InvalidInputIsReplacedNeverCrashes) {
    bool ok = true;
    // Overlong, encoded surrogate, truncated sequence, stray continuation byte.
    EXPECT_EQ(qz::FromCodePage("a\xC0\xAF"
                               "b\xED\xA0\x80"
                               "c\xE2\x82",
                               CP_UTF8, &ok),
              u"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFDc\uFFFD");
    EXPECT_FALSE(ok);
    EXPECT_EQ(qz::ToUtf16("\x80x"), u"\uFFFDx");
    // Lone surrogates in UTF-16.
    EXPECT_EQ(qz::ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
              "a\xEF\xBF\xBD"
              "b");
    // Truncated double-byte character in 932.
    EXPECT_EQ(qz::FromCodePage("a\x82", 932, &ok), u"a\uFFFD");
    EXPECT_FALSE(ok);
    // Characters a page cannot hold; each unit of a surrogate pair on its own.
    EXPECT_EQ(qz::ToCodePage(u"a\u3042\U0001F600b", 1252, &ok), "a???b");
    EXPECT_FALSE(ok);
    // Unknown code page.
    EXPECT_EQ(qz::FromCodePage("abc", 12345, &ok), u"");
    EXPECT_FALSE(ok);
}

TEST_F(TextTest, MultiByteToWideCharSizeRules) {
    // Size query with -1 counts the NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
    // A length given by count covers no NUL, so the three bytes make just two units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", 3, nullptr, 0), 2);
    WCHAR buf[3] = {1, 1, 1};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, buf, 3), 3);
    EXPECT_EQ(std::u16string(buf), u"h\u00E9");
    // Too small.
    SetLastError(0);
    // "hello" and its NUL need six units, and the buffer has three.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "hello", -1, buf, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Invalid bytes: replaced, or refused with MB_ERR_INVALID_CHARS.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xFF", 1, nullptr, 0), 1);
    // Even a size query is refused, because validity is checked before the buffer is.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // Bad arguments.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, buf, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A length of zero is an error here, not an empty text.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, buf, 3), 0);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, buf, 3), 0);
}

TEST_F(TextTest, WideCharToMultiByteSizeRulesAndDefaultChar) {
    const WCHAR text[] = u"\u65E5x";
    // 932 takes two bytes for U+65E5, one for x and one for the NUL. UTF-8 takes three for the
    // first, hence 5 below.
    EXPECT_EQ(WideCharToMultiByte(932, 0, text, -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 5);
    char out[8] = {};
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, -1, out, 8, "#", &used), 3);
    EXPECT_STREQ(out, "#x");
    EXPECT_TRUE(used);
    // used is still TRUE from the call before, so this also shows that a successful call writes
    // FALSE.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"x", -1, out, 8, nullptr, &used), 2);
    EXPECT_FALSE(used);
    // UTF-8 refuses default-character arguments, as Windows does.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePageFlags, AreCheckedPerPageAsWindowsChecksThem) {
    struct Case {
        bool toWide;
        UINT cp;
        DWORD flags;
        bool accepted;
    };
    // The same flag can be right for one page and wrong for another, so UTF-8 and 1252 are both
    // tried in each direction. 0x100 is none of the four MB_ flags.
    const Case cases[] = {
        {true, CP_UTF8, 0, true},
        {true, CP_UTF8, MB_ERR_INVALID_CHARS, true},
        {true, CP_UTF8, MB_PRECOMPOSED, false},
        {true, CP_UTF8, MB_COMPOSITE, false},
        {true, CP_UTF8, MB_USEGLYPHCHARS, false},
        {true, 1252, MB_PRECOMPOSED, true},
        {true, 1252, MB_COMPOSITE, true},
        {true, 1252, MB_PRECOMPOSED | MB_COMPOSITE, false},
        {true, 1252, 0x100, false},
        {false, CP_UTF8, 0, true},
        {false, CP_UTF8, WC_ERR_INVALID_CHARS, true},
        {false, CP_UTF8, WC_NO_BEST_FIT_CHARS, false},
        {false, CP_UTF8, WC_COMPOSITECHECK, false},
        {false, CP_UTF8, WC_DEFAULTCHAR, false},
        {false, 1252, WC_COMPOSITECHECK, true},
        {false, 1252, WC_COMPOSITECHECK | WC_DISCARDNS, true},
        {false, 1252, WC_NO_BEST_FIT_CHARS, true},
        {false, 1252, WC_ERR_INVALID_CHARS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cp) + (c.toWide ? " to wide, flags " : " from wide, flags ") +
                     std::to_string(c.flags));
        // Clears what an earlier row left, so a refusal has to set the error itself.
        SetLastError(0);
        int n;
        if (c.toWide) {
            WCHAR out[8];
            n = MultiByteToWideChar(c.cp, c.flags, "ab", 2, out, 8);
        } else {
            char out[8];
            n = WideCharToMultiByte(c.cp, c.flags, u"ab", 2, out, 8, nullptr, nullptr);
        }
        // "ab" is one unit or byte per letter in both pages, so an accepted call returns 2.
        EXPECT_EQ(n, c.accepted ? 2 : 0);
        if (!c.accepted) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
        }
    }
}

TEST(CodePageBestFit, To1252MapsLettersTheWayWindowsDoes) {
    struct Case {
        std::u16string text;
        DWORD flags;
        std::string bytes;
        bool usedDefault;
    };
    // A best fit leaves usedDefault false, like a character the page holds itself; only a written
    // "?" sets it. The same U+0100 appears with and without WC_NO_BEST_FIT_CHARS to show both
    // outcomes.
    const Case cases[] = {
        {u"\u0100", 0, "A", false},                // A with macron
        {u"\u0107\u0142\u017C", 0, "clz", false},  // c acute, l stroke, z dot
        {u"\uFF21\uFF42", 0, "Ab", false},         // full-width letters
        {u"\u2010\u2003", 0, "- ", false},         // hyphen, em space
        {u"\u0100", WC_NO_BEST_FIT_CHARS, "?", true},
        {u"\u0152\u20AC", 0, "\x8C\x80", false},  // in the page itself
        {u"\u0132", 0, "?", true},                // a ligature has no best fit
        {u"a\U0001F600b", 0, "a??b", true},       // each unit of a pair on its own
        {u"\u4E00", 0, "?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        char out[16] = {};
        BOOL used = FALSE;
        // The explicit length leaves the NUL out, so n is exactly the number of expected bytes.
        const int n =
            WideCharToMultiByte(1252, c.flags, c.text.data(), static_cast<int>(c.text.size()), out,
                                sizeof out, nullptr, &used);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes);
        EXPECT_EQ(used != FALSE, c.usedDefault);
    }
}

TEST(TextHelpers, CaseInsensitiveComparisonAndStringCalls) {
    EXPECT_EQ(qz::CompareNoCase(u"PrinterDriverData", u"printerdriverDATA"), 0);
    EXPECT_EQ(qz::CompareNoCase(u"\u00E9t\u00E9", u"\u00C9T\u00C9"), 0);
    EXPECT_EQ(qz::CompareNoCase(u"\u0434", u"\u0414"), 0);
    // Latin Extended-A pairs the other way round from U+0139 to U+0148 (upper case odd).
    EXPECT_EQ(qz::ToUpper(u"\u0139\u013A\u0148\u0149\u0101"), u"\u0139\u0139\u0147\u0149\u0100");
    // Case is ignored before ordering, so c against D decides. By raw unit values "abc" would come
    // after "ABD".
    EXPECT_LT(qz::CompareNoCase(u"abc", u"ABD"), 0);
    EXPECT_GT(qz::CompareNoCase(u"abcd", u"ABC"), 0);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    WCHAR buf[4];
    // Room for four units leaves three letters and the NUL.
    lstrcpynW(buf, u"abcdef", 4);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(lstrcmpiW(u"ABC", u"abc"), 0);
    EXPECT_NE(lstrcmpW(u"ABC", u"abc"), 0);
    // Four letters need five units. The refusal must still leave an empty text, which replaces the
    // "abc" copied above.
    EXPECT_FALSE(qz::CopyToBuffer(u"abcd", buf, 4));
    EXPECT_EQ(buf[0], 0);
    EXPECT_TRUE(qz::CopyToBuffer(u"abc", buf, 4));
}

}  // namespace
