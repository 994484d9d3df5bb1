/*
 * Exercises FormatMessageW through its results, its last error and both ways of delivering text.
 * Most tests go through the Format helper, which builds the null-terminated insert array, clears
 * the last error and captures the outcome. The allocating form, a missing array and the refused
 * flag combinations call the function directly, because the helper always supplies an array and
 * its own buffer.
 */
#include "platform/base/format_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/sysinfo.h"

namespace {

struct Result {
    DWORD length;
    DWORD error;
    std::u16string text;
};

// Fills `tmpl` with `inserts` (the array ends with a 0 entry, as the call asks).
Result Format(std::u16string_view tmpl, std::vector<LPCWSTR> inserts, DWORD flags = 0,
              DWORD units = 256) {
    // A string_view need not end in a NUL, but the template is read up to one, so it is copied
    // into a string first.
    std::u16string source(tmpl);
    std::vector<DWORD_PTR> args;
    for (LPCWSTR insert : inserts) args.push_back(reinterpret_cast<DWORD_PTR>(insert));
    args.push_back(0);
    std::vector<WCHAR> buffer(units + 1, u'#');
    // Cleared so that the error captured below comes from this call and not an earlier one.
    SetLastError(0);
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | flags,
                             source.c_str(), 0, 0, buffer.data(), units,
                             reinterpret_cast<va_list*>(args.data()));
    Result r{n, GetLastError(), {}};
    // The text is taken by returned length, and stays empty when the call returns 0.
    if (n != 0) r.text.assign(buffer.data(), n);
    return r;
}

TEST(FormatMessageTest, FillsInsertsAndEscapes) {
    struct Case {
        std::u16string_view tmpl;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {u"%1 (%2 x %3 mm)", u"A4 (210 x 297 mm)"},
        {u"%3/%2/%1", u"297/210/A4"},
        {u"%1!s!-%2!ws!-%3!ls!", u"A4-210-297"},
        {u"100%% %1", u"100% A4"},
        {u"a%nb%rc%td", u"a\r\nb\rc\td"},
        {u"%.%!% %q", u".! q"},
        {u"stop%0here %1", u"stop"},
        {u"no inserts", u"no inserts"},
    };
    for (const Case& c : cases) {
        // Every template gets the same three inserts, so those naming fewer also show that unused
        // inserts do no harm.
        Result r = Format(c.tmpl, {u"A4", u"210", u"297"});
        EXPECT_EQ(r.text, c.expected) << std::string(c.tmpl.begin(), c.tmpl.end());
        EXPECT_EQ(r.length, c.expected.size());
    }
}

TEST(FormatMessageTest, TwoDigitInsertNumbers) {
    std::vector<std::u16string> texts;
    std::vector<LPCWSTR> inserts;
    for (int i = 1; i <= 12; ++i) texts.push_back(u"v" + std::u16string(1, char16_t(u'a' + i - 1)));
    // The pointers are taken only after `texts` is complete, since growing the vector can move its
    // strings and leave earlier pointers dangling. Insert 1 is "va", 10 is "vj" and 12 is "vl".
    for (const auto& t : texts) inserts.push_back(t.c_str());
    // "%100" is insert 10 followed by "0".
    EXPECT_EQ(Format(u"%12%1%100", inserts).text, u"vlvavj0");
}

// The templates fail for different reasons: an insert beyond the two given, a specifier that is
// not for text, one without its closing '!', and a '%' with nothing after it.
TEST(FormatMessageTest, RefusesTemplatesNamingMissingInserts) {
    // Only two inserts given: %3 must not read the array's end marker or past it.
    for (std::u16string_view tmpl : {u"%1 %2 %3", u"%3", u"%99", u"%1!d!", u"%1!s", u"end %"}) {
        Result r = Format(tmpl, {u"A4", u"210"});
        EXPECT_EQ(r.length, 0u) << std::string(tmpl.begin(), tmpl.end());
        EXPECT_EQ(r.error, ERROR_INVALID_PARAMETER);
    }
    // No array at all counts as no inserts.
    WCHAR buffer[16];
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1", 0, 0, buffer, 16, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FormatMessageTest, IgnoreInsertsPassesThemThrough) {
    // Inserts keep their specifiers, but other escapes are still processed, so "%%" becomes a
    // single '%'.
    Result r = Format(u"%1!s! of %2 %%", {}, FORMAT_MESSAGE_IGNORE_INSERTS);
    EXPECT_EQ(r.text, u"%1!s! of %2 %");
}

TEST(FormatMessageTest, BufferSizeAndAllocation) {
    // "abc" needs four units with its NUL: a size of 4 just fits and 3 is refused.
    Result exact = Format(u"%1", {u"abc"}, 0, 4);
    EXPECT_EQ(exact.text, u"abc");
    Result small = Format(u"%1", {u"abc"}, 0, 3);
    EXPECT_EQ(small.length, 0u);
    EXPECT_EQ(small.error, ERROR_INSUFFICIENT_BUFFER);

    std::u16string source = u"%1-%2";
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(u"x"), reinterpret_cast<DWORD_PTR>(u"y"), 0};
    // Starts as null so the later check proves that the call stored a block.
    LPWSTR block = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        source.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&block), 0,
        reinterpret_cast<va_list*>(inserts));
    ASSERT_EQ(n, 3u);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::u16string(block), u"x-y");
    LocalFree(block);
}

// Buffer and inserts are valid throughout, which leaves the flags or the source as the cause of
// each refusal. The 40 falls within the line-width mask, so it asks for a width limit.
TEST(FormatMessageTest, RefusesWhatIsNotProvided) {
    WCHAR buffer[16];
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(u"x"), 0};
    auto* args = reinterpret_cast<va_list*>(inserts);
    const struct {
        DWORD flags;
        LPCVOID source;
    } cases[] = {
        {FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1"},
        {FORMAT_MESSAGE_FROM_STRING, u"%1"},  // a va_list
        {FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | 40, u"%1"},
        {FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(c.flags, c.source, 0, 0, buffer, 16, args), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

}  // namespace
