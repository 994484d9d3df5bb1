// The texts the tools show from outside: listings escape what a terminal
// would act on, JSON stays valid for any bytes, secrets are never shown.
#include "tools/common/text_out.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using qztools::JsonString;
using qztools::Printable;

// One input with its two expected results. `printable` is compared with the escaped text itself,
// `json` with the value after parsing, so the JSON escapes do not appear in it.
struct Case {
    const char* name;
    std::string in;
    std::string printable;
    std::string json;  // what the JSON parser reads back (UTF-8)
};

// Where the input is not valid UTF-8, `json` holds the UTF-8 form of each byte's Latin-1
// character: E9 is read as U+00E9 and comes back as C3 A9. The row with a NUL gives its length,
// since a string made from the bare literal would end at the NUL.
const Case kCases[] = {
    {"plain text and a Windows path", "C:\\Users\\Ann", "C:\\Users\\Ann", "C:\\Users\\Ann"},
    {"line ends and a forged PJL line", "a\r\n@PJL SET COPIES=99", "a\\r\\n@PJL SET COPIES=99",
     "a\r\n@PJL SET COPIES=99"},
    {"escape and tab", "\x1B%-12345X\t", "\\x1B%-12345X\\t", "\x1B%-12345X\t"},
    {"delete", "a\x7F", "a\\x7F", "a\x7F"},
    {"valid UTF-8 kept", "J\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x96\xA8",
     "J\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x96\xA8", "J\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x96\xA8"},
    {"a Latin-1 byte", "Caf\xE9", "Caf\\xE9", "Caf\xC3\xA9"},
    {"a lone continuation byte", "\x80", "\\x80", "\xC2\x80"},
    {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF", "\xC3\x80\xC2\xAF"},
    {"a surrogate in UTF-8", "\xED\xA0\x80", "\\xED\\xA0\\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80",
     "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
    {"a sequence cut at the end", "ab\xE2\x82", "ab\\xE2\\x82", "ab\xC3\xA2\xC2\x82"},
    {"quotes and backslashes", "\"\\\"", "\"\\\"", "\"\\\""},
    {"a NUL inside", std::string("a\0b", 3), "a\\x00b", std::string("a\0b", 3)},
};

TEST(TextOut, ListingsEscapeAndJsonReadsBack) {
    for (const Case& c : kCases) {
        EXPECT_EQ(Printable(c.in), c.printable) << c.name;
        // The expected answer comes from the row itself: a text is printable exactly when its two
        // columns agree.
        EXPECT_EQ(qztools::IsPrintable(c.in), c.in == c.printable) << c.name;
        const std::string json = JsonString(c.in);
        const nlohmann::json parsed = nlohmann::json::parse(json);  // throws when invalid
        EXPECT_EQ(parsed.get<std::string>(), c.json) << c.name << ": " << json;
        // A listing line never holds a byte a terminal acts on.
        for (unsigned char b : Printable(c.in)) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << c.name;
    }
}

TEST(TextOut, MessagesOnOneLine) {
    // Two line ends and four blanks become one space, and line ends at the edges vanish. Two
    // spaces within a line stay, because only blanks next to a line end are joined.
    EXPECT_EQ(qztools::OneLine("Paper Size cannot be set.\r\n\r\n    2-Sided: On"),
              "Paper Size cannot be set. 2-Sided: On");
    EXPECT_EQ(qztools::OneLine("\nabc\n"), "abc");
    EXPECT_EQ(qztools::OneLine("a  b"), "a  b");
}

// The display names the pages show with their marks, as a list shows them.
TEST(TextOut, DisplayNamesLoseTheirPageMarks) {
    // "%s to %s %s" loses three marks and the spaces around them. "100%%" and "50% grey" keep
    // their percent sign, while a lone "&" at the end goes together with the space before it.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&Bold", "Bold"},
        {"Print &Position", "Print Position"},
        {"Bold (&B)", "Bold"},
        {"Black && White", "Black & White"},
        {"Head and Tail %s", "Head and Tail"},
        {"%s to %s %s", "to"},
        {"Favorite Files (%s)", "Favorite Files"},
        {"Page %ld of %d", "Page of"},
        {"100%% Zoom", "100% Zoom"},
        {"50% grey", "50% grey"},
        {"ends with &", "ends with"},
        {"ends with %", "ends with %"},
        {"2-Sided Printing", "2-Sided Printing"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qztools::CleanDisplayName(c.in), c.out) << c.in;
}

// Both answers are fixed texts, and the one for a set value holds no part of it.
TEST(TextOut, SecretsAreNeverShown) {
    EXPECT_EQ(qztools::MaskedSecret(""), "(not set)");
    EXPECT_EQ(qztools::MaskedSecret("hunter2"), "(set, not shown)");
}

}  // namespace
