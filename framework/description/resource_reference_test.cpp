/*
 * Runs both parsers over tables of texts and prints the offending text with each mismatch. Outputs
 * start from values no case expects, so a parser that returns true without writing them is caught.
 */
#include "framework/description/resource_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace Qzpf {
namespace {

// The first marker wins, so in "RESDLL.RESDLL.5" the second RESDLL is the option. Empty parts
// still count as a split, as "RESDLL.." shows.
TEST(ResourceReference, SplitsOptionAndIdText) {
    struct Case {
        const char* text;
        bool split;
        const char* option;
        const char* id;
    } cases[] = {
        {"RESDLL.StringRes.2001", true, "StringRes", "2001"},
        {"x.RESDLL.Icons.7", true, "Icons", "7"},
        {"RESDLL.A.1.2", true, "A", "1.2"},
        {"RESDLL..", true, "", ""},
        {"RESDLL.RESDLL.5", true, "RESDLL", "5"},
        {"RESDLL.StringRes", false, "", ""},
        {"RESDLL", false, "", ""},
        {"resdll.A.1", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string_view option = "unset", id = "unset";
        EXPECT_EQ(SplitResourceReference(c.text, option, id), c.split) << c.text;
        if (!c.split) continue;
        EXPECT_EQ(option, c.option) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
}

// The character cases "1/" and "1:" sit just outside '0' to '9' in ASCII; 4294967296 is one past
// the 32-bit limit.
TEST(ResourceReference, IdsArePlainDecimalNumbersOf32Bits) {
    struct Case {
        const char* text;
        bool parsed;
        UINT id;
    } cases[] = {
        {"0", true, 0},           {"2001", true, 2001},
        {"007", true, 7},         {"4294967295", true, 4294967295u},
        {"4294967296", false, 0}, {"99999999999999999999", false, 0},
        {"", false, 0},           {"-1", false, 0},
        {"+1", false, 0},         {" 1", false, 0},
        {"1 ", false, 0},         {"0x10", false, 0},
        {"1/", false, 0},         {"1:", false, 0},
    };
    for (const Case& c : cases) {
        UINT id = 12345;
        EXPECT_EQ(ParseResourceId(c.text, id), c.parsed) << c.text;
        // After a rejected text the preset 12345 must still be there.
        EXPECT_EQ(id, c.parsed ? c.id : 12345u) << c.text;
    }
}

}  // namespace
}  // namespace Qzpf
