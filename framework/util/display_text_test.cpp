/*
 * Checks the text clean-up functions, mostly through tables of input and expected output that one
 * loop per table runs. The edge cases carry the rules: incomplete groups, doubled marks,
 * separators at the end, and characters just outside the folded or blank sets.
 */
#include "framework/util/display_text.h"

#include <gtest/gtest.h>

namespace Qzpf {
namespace {

struct TextCase {
    std::u16string in;
    std::u16string out;
};

// "(&&)x" shows that the group test runs before "&&" is read as an escaped mark: all four
// characters go and "x" is left.
TEST(DisplayText, RemoveMnemonics) {
    const TextCase cases[] = {
        {u"Print(&P)...", u"Print..."},
        {u"&File", u"File"},
        {u"A&&B", u"A&B"},
        {u"&&", u"&"},
        {u"&&&", u"&"},
        {u"", u""},
        {u"Save (&S)", u"Save "},
        {u"(&)", u"()"},
        {u"x(&Q", u"x(Q"},
        {u"a&", u"a"},
        {u"(&&)x", u"x"},
        {u"\u5370\u5237(&P)", u"\u5370\u5237"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoveMnemonics(c.in), c.out);
}

TEST(DisplayText, RemoveLineFeedsAndCutAtPlaceholder) {
    // Only the line feed goes; the carriage return of "\r\n" stays.
    EXPECT_EQ(RemoveLineFeeds(u"a\nb\r\nc\n"), u"ab\rc");
    // "First line\nsecond %s" passes all three cuts: the placeholder, then the line feed, then the
    // last blank, which leaves "First ".
    const TextCase cases[] = {
        {u"Set %s to On", u"Set "},
        {u"Unchanged", u"Unchanged"},
        {u"", u""},
        {u"Two words", u"Two "},  // cut after the last blank
        {u"First line\nsecond %s", u"First "},
        {u"%sTail", u""},
        {u"Head%s", u"Head"},
        {u"a b c%s d", u"a b "},
    };
    for (const auto& c : cases) EXPECT_EQ(CutTextAtPlaceholder(c.in), c.out);
}

// `name` is printed when a case fails, since the separators make the texts themselves hard to tell
// apart.
struct VariantCase {
    const char* name;
    std::u16string text;
    std::string key;
    std::u16string expected;
};

TEST(DisplayText, SelectTextVariant) {
    // In the fall-back case "fr" matches neither "de" nor the two empty keys, so the later empty
    // key wins with "Last". With an empty key asked for, the comparison itself succeeds at the
    // first one and gives "A".
    const VariantCase cases[] = {
        {"no variants", u"Plain", "de", u"Plain"},
        {"matching key", u"Default\rde\rDeutsch\rfr\rFran\u00E7ais", "fr", u"Fran\u00E7ais"},
        {"first match wins", u"D\rde\rOne\rde\rTwo", "de", u"One"},
        {"keys are case-sensitive", u"D\rde\rDeutsch", "DE", u"D"},
        {"last empty key is the fall-back", u"D\r\rFirst\rde\rX\r\rLast", "fr", u"Last"},
        {"empty text of the empty-key variant is whole", u"D\r\rAbc", "fr", u"Abc"},
        {"key compared as UTF-8", u"D\r\u65E5\u672C\rJapanese", "\xE6\x97\xA5\xE6\x9C\xAC",
         u"Japanese"},
        {"empty key matches the first empty-key variant", u"D\r\rA\r\rB", "", u"A"},
        {"trailing separator ends the scan", u"Default\rde\r", "de", u"Default"},
        {"a key without its text is no variant", u"Default\rde", "de", u"Default"},
        {"separator after a complete variant", u"Default\rde\rDeutsch\r", "de", u"Deutsch"},
        {"empty text in the middle is kept", u"D\rde\r\ren\rHello", "de", u""},
        {"only a separator", u"\r", "", u""},
        {"empty text", u"", "de", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectTextVariant(c.text, c.key), c.expected) << c.name;
}

TEST(DisplayText, BlankAndCompare) {
    EXPECT_TRUE(IsBlankText(u""));
    EXPECT_TRUE(IsBlankText(u" \u3000 "));
    // A tab does not count as blank here.
    EXPECT_FALSE(IsBlankText(u" \t"));
    EXPECT_FALSE(IsBlankText(u" a"));

    EXPECT_EQ(CompareNoCaseAscii(u"SYSTEM", u"system"), 0);
    EXPECT_EQ(CompareNoCaseAscii(u"", u""), 0);
    EXPECT_EQ(CompareNoCaseAscii(u"abc", u"abcd"), 1);
    EXPECT_EQ(CompareNoCaseAscii(u"\u00C9", u"\u00E9"), 1);  // only ASCII letters fold
    // '[' and '{' lie 32 apart, as 'A' and 'a' do, so folding by that distance without the range
    // check would make them equal.
    EXPECT_EQ(CompareNoCaseAscii(u"[", u"{"), 1);
}

}  // namespace
}  // namespace Qzpf
