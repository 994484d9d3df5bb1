/*
 * Checks the text conversions against literal byte sequences, including broken input, unknown code
 * pages and empty text. Each test calls the functions directly and shares no state with the
 * others. The ANSI cases expect the machine's ANSI page to be Windows-1252.
 */
#include "framework/util/text_convert.h"

#include <gtest/gtest.h>

#include <memory>

namespace Qzpf {
namespace {

TEST(TextConvert, RoundTripsThroughCodePages) {
    const std::u16string text = u"Caf\u00E9 \u20AC";
    EXPECT_EQ(WideToUtf8(text), "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf8ToWide("Caf\xC3\xA9 \xE2\x82\xAC"), text);
    EXPECT_EQ(WideToAnsi(text), "Caf\xE9 \x80");  // Windows-1252
    EXPECT_EQ(AnsiToWide("Caf\xE9 \x80"), text);
    EXPECT_EQ(AnsiToUtf8("\xE9"), "\xC3\xA9");
    // Page 932 uses two bytes for each of these characters, which tests a page that is neither
    // UTF-8 nor single-byte.
    EXPECT_EQ(WideToMultiByteString(u"\u65E5\u672C", 932), "\x93\xFA\x96\x7B");
    EXPECT_EQ(MultiByteToWideString("\x93\xFA\x96\x7B", 932), u"\u65E5\u672C");
    // The surrogate pair must become one four-byte sequence, not two of three bytes.
    EXPECT_EQ(WideToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(TextConvert, EmptyAndBrokenInputNeverFail) {
    EXPECT_EQ(Utf8ToWide(""), u"");
    EXPECT_EQ(WideToUtf8(u""), "");
    // Broken sequences come back as replacement characters, never as a crash.
    EXPECT_EQ(Utf8ToWide("a\xFF"), u"a\uFFFD");
    EXPECT_EQ(Utf8ToWide("\xE2\x82"), u"\uFFFD");
    // A high surrogate followed by a letter: only a non-empty result is asked for, not its exact
    // bytes.
    EXPECT_FALSE(WideToUtf8(u"\xD800x").empty());
    EXPECT_EQ(MultiByteToWideString("abc", 12345), u"");  // unknown page
    EXPECT_EQ(WideToMultiByteString(u"abc", 12345), "");
    // Characters the ANSI page has no place for become '?'.
    EXPECT_EQ(WideToAnsi(u"\u65E5"), "?");
}

TEST(TextConvert, MultiByteToNewWide) {
    WCHAR* raw = nullptr;
    // Four characters and the NUL, although the input has five bytes before its NUL.
    EXPECT_EQ(MultiByteToNewWide("Caf\xC3\xA9", &raw, CP_UTF8), 5);
    // Takes the buffer before the assertion below, so it is freed with delete[] even if that one
    // ends the test.
    std::unique_ptr<WCHAR[]> owned(raw);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::u16string(raw), u"Caf\u00E9");

    WCHAR* empty = nullptr;
    EXPECT_EQ(MultiByteToNewWide("", &empty, CP_UTF8), 1);  // just the NUL
    std::unique_ptr<WCHAR[]> ownedEmpty(empty);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);

    // A non-null start value that is never dereferenced; it proves that the failing call itself
    // writes null.
    WCHAR* none = reinterpret_cast<WCHAR*>(&owned);
    EXPECT_EQ(MultiByteToNewWide(nullptr, &none, CP_UTF8), 0);
    EXPECT_EQ(none, nullptr);
    // Set again, as the call before has already cleared it.
    none = reinterpret_cast<WCHAR*>(&owned);
    EXPECT_EQ(MultiByteToNewWide("abc", &none, 12345), 0);
    EXPECT_EQ(none, nullptr);
    // Without a place for the result the call must return 0 and not write.
    EXPECT_EQ(MultiByteToNewWide("abc", nullptr, CP_UTF8), 0);
}

TEST(TextConvert, TruncateToAnsiLength) {
    // `expected` is the text afterwards and `removed` the return value; both are checked, because
    // an unchanged text must also report false.
    const struct {
        std::u16string text;
        UINT codePage;
        size_t maxBytes;
        std::u16string expected;
        bool removed;
    } cases[] = {
        {u"abcdef", 1252, 4, u"abcd", true},
        {u"abcd", 1252, 4, u"abcd", false},
        {u"", 1252, 0, u"", false},
        {u"abc", 1252, 0, u"", true},
        {u"a\u65E5\u672C", 932, 4, u"a\u65E5", true},  // double-byte characters go whole
        {u"a\u65E5\u672C", 932, 2, u"a", true},
        {u"\u00E9\u00E9", CP_UTF8, 3, u"\u00E9", true},  // two bytes each in UTF-8
        {u"a\xD83D\xDE00", CP_UTF8, 4, u"a", true},      // a surrogate pair goes as one
        {u"abc", 12345, 1, u"abc", false},               // unknown page: unchanged
    };
    for (const auto& c : cases) {
        // A copy, since the function edits its argument and the table is const.
        std::u16string text = c.text;
        EXPECT_EQ(TruncateToAnsiLength(text, c.codePage, c.maxBytes), c.removed);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(TextConvert, UpperCaseAscii) {
    // The bytes above 0x7F must come back as they were, whichever code page they belong to.
    EXPECT_EQ(UpperCaseAscii("abz AZ09 \xE9\xC3\xA9"), "ABZ AZ09 \xE9\xC3\xA9");
    EXPECT_EQ(UpperCaseAscii(""), "");
}

}  // namespace
}  // namespace Qzpf
