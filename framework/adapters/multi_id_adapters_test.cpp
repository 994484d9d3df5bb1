// The table-driven settings adapters: reads and enumerations from their
// tables, and each one's set rule in front of the table.
#include "framework/adapters/multi_id_adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/adapters/testing/adapter_fixture.h"

namespace Qzpf {
namespace {

using qztest::Answer;
using ::testing::ElementsAre;

// Shared base of the tests below. Each one registers its adapter with Use, puts an option text in
// place, then works by function ID through Get, Set and Enum, so a result covers the ID lookup and
// the table together.
class MultiIdTest : public qztest::AdapterTest {};

TEST_F(MultiIdTest, OffsetStacking) {
    Use<CDdmAdpt_OffsetCatch>();
    Options()["OffsetStacking"] = "OffsetPerPage";
    // One option answers both IDs: the OffsetPerPage row holds 0 for 331 and 1 for 474.
    EXPECT_EQ(Get(331), Answer(S_OK, 0));
    EXPECT_EQ(Get(474), Answer(S_OK, 1));
    // Accepted because 331 reads 0 at this point; the same call is ignored further down, where 331
    // reads 2.
    EXPECT_EQ(Set(474, 2), S_OK);
    EXPECT_EQ(Option("OffsetStacking"), "OffsetPerCollate");
    // Per page and per collated copy only without a job or set offset.
    Options()["OffsetStacking"] = "OffsetPerSet";
    EXPECT_EQ(Get(331), Answer(S_OK, 2));
    // The write count is compared as well as the text, since writing the same option again would
    // leave the text unchanged.
    const size_t before = Writes();
    for (LONG v : {0, 1, 2}) EXPECT_EQ(Set(474, v), S_OK);
    EXPECT_EQ(Writes(), before);
    EXPECT_EQ(Option("OffsetStacking"), "OffsetPerSet");
    // 331 has no such condition and moves straight from one non-zero offset to another.
    EXPECT_EQ(Set(331, 1), S_OK);
    EXPECT_EQ(Option("OffsetStacking"), "OffsetPerJob");
    EXPECT_EQ(Set(331, 0), S_OK);
    EXPECT_EQ(Option("OffsetStacking"), "None");
    // Values outside the table change nothing.
    for (LONG v : {-1, 3, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(331, v), S_OK);
        EXPECT_EQ(Set(474, v), S_OK);
    }
    EXPECT_EQ(Option("OffsetStacking"), "None");
    // ElementsAre checks the order too: 2 comes before 1 because the values follow the rows and
    // are not sorted.
    EXPECT_THAT(Enum(331), ElementsAre(0, 2, 1));
    EXPECT_THAT(Enum(474), ElementsAre(0, 1, 2));
    // An option outside the table, or none, reads as a failure with the output untouched.
    Options()["OffsetStacking"] = "Sideways";
    EXPECT_EQ(Get(331), Answer(E_FAIL, kUntouched));
    Options().erase("OffsetStacking");
    EXPECT_EQ(Get(474), Answer(E_FAIL, kUntouched));
    EXPECT_EQ(Set(474, 1), S_OK);  // 331 unreadable: not "no offset"
    EXPECT_EQ(Option("OffsetStacking"), "<none>");
}

// Going to a non-zero value must not disturb an option that already reads that way, so the result
// of a set depends on the option before it.
TEST_F(MultiIdTest, SeparatorKeepsPrintedWhenSwitchedOnAgain) {
    Use<CDdmAdpt_SeparatorOptions>();
    Options()["SeparatorOptions"] = "Printed";
    // Printed already has 1 for 1313, so it stays. The same call from None, further down, gives
    // Blank instead.
    EXPECT_EQ(Set(1313, 1), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "Printed");
    EXPECT_EQ(Set(441, 0), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "None");  // the first row with 0 in that column
    EXPECT_EQ(Set(441, 1), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "Printed");
    EXPECT_EQ(Set(1313, 0), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "None");
    EXPECT_EQ(Set(1313, 1), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "Blank");
    // Values without a row fail here, whereas the offset adapter answers S_OK and ignores them.
    EXPECT_EQ(Set(1313, 2), E_FAIL);
    EXPECT_EQ(Set(441, INT32_MIN), E_FAIL);
    Options().erase("SeparatorOptions");
    // The current option is needed to decide whether anything changes, so a missing one makes the
    // set fail.
    EXPECT_EQ(Set(1313, 1), E_FAIL);
    EXPECT_THAT(Enum(1313), ElementsAre(0, 1));
}

TEST_F(MultiIdTest, CentringChangesOnlyBetweenZeroAndNotZero) {
    Use<CDdmAdpt_CenterMargin>();
    Options()["CenterMargin"] = "Auto";
    // Auto already reads as not zero and 7 is not zero either, so the set succeeds without looking
    // for a row that holds 7.
    EXPECT_EQ(Set(1291, 7), S_OK);
    EXPECT_EQ(Option("CenterMargin"), "Auto");
    EXPECT_EQ(Set(1291, 0), S_OK);
    EXPECT_EQ(Option("CenterMargin"), "Off");
    EXPECT_EQ(Set(1291, 1), S_OK);
    EXPECT_EQ(Option("CenterMargin"), "On");
    // From On, 1292 reads 0, so this is a real change and the table leads to Auto.
    EXPECT_EQ(Set(1292, 1), S_OK);
    EXPECT_EQ(Option("CenterMargin"), "Auto");
    EXPECT_EQ(Set(1292, -1), S_OK);
    Options()["CenterMargin"] = "Off";
    EXPECT_EQ(Set(1291, -1), E_FAIL);  // changes, but no row has -1
    EXPECT_THAT(Enum(1292), ElementsAre(0, 1));
}

// The two IDs act as nested switches over three options: 1304 turns the profile on or off, and
// 1305 chooses Monitor over FileName.
TEST_F(MultiIdTest, InputProfile) {
    Use<CDdmAdpt_ProfileInputImage>();
    struct Case {
        const char* before;
        WORD id;
        LONG value;
        const char* after;
    };
    // Switching 1305 off goes back one step, from Monitor to FileName, and leaves None alone.
    // Switching 1304 on keeps Monitor. The last two rows hold values other than 0 and 1, which
    // answer S_OK and change nothing.
    const Case cases[] = {
        {"None", 1304, 1, "FileName"},     {"Monitor", 1304, 0, "None"},
        {"FileName", 1304, 0, "None"},     {"None", 1305, 1, "Monitor"},
        {"FileName", 1305, 1, "Monitor"},  {"Monitor", 1305, 0, "FileName"},
        {"Monitor", 1304, 1, "Monitor"},   {"None", 1305, 0, "None"},
        {"None", 1304, INT32_MAX, "None"}, {"FileName", 1305, -1, "FileName"},
    };
    for (const Case& c : cases) {
        // Each case sets its own starting option, so the order of the rows does not matter.
        Options()["ProfileInputImage"] = c.before;
        EXPECT_EQ(Set(c.id, c.value), S_OK) << c.before << " " << c.id << "=" << c.value;
        EXPECT_EQ(Option("ProfileInputImage"), c.after) << c.before << " " << c.id;
    }
    Options()["ProfileInputImage"] = "Monitor";
    // Monitor reads 1 under both IDs, which is why setting 1304 to 1 has nothing to change there.
    EXPECT_EQ(Get(1304), Answer(S_OK, 1));
    EXPECT_EQ(Get(1305), Answer(S_OK, 1));
    Options().erase("ProfileInputImage");
    EXPECT_EQ(Set(1304, 1), E_FAIL);
}

// 5203 is the outer switch and 5186 the inner one: UseTool reads 1 for 5186, and clearing that ID
// falls back to Standard, not to None.
TEST_F(MultiIdTest, Accounting) {
    Use<CDdmAdpt_EnableRBQ>();
    Options()["AccountingSystem"] = "None";
    // Clearing the inner switch while accounting is off must not turn it on by choosing Standard.
    EXPECT_EQ(Set(5186, 0), S_OK);
    EXPECT_EQ(Option("AccountingSystem"), "None");
    EXPECT_EQ(Set(5203, 1), S_OK);
    EXPECT_EQ(Option("AccountingSystem"), "Standard");
    EXPECT_EQ(Set(5186, 1), S_OK);
    EXPECT_EQ(Option("AccountingSystem"), "UseTool");
    EXPECT_EQ(Set(5203, 1), S_OK);  // already on
    EXPECT_EQ(Option("AccountingSystem"), "UseTool");
    EXPECT_EQ(Get(5186), Answer(S_OK, 1));
    EXPECT_EQ(Set(5186, 0), S_OK);
    EXPECT_EQ(Option("AccountingSystem"), "Standard");
    EXPECT_EQ(Set(5203, 0), S_OK);
    EXPECT_EQ(Option("AccountingSystem"), "None");
    // The nearest values on both sides of 0 and 1 and the 32-bit limits are refused, unlike in the
    // input profile adapter.
    for (LONG v : {-1, 2, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(5203, v), E_FAIL);
        EXPECT_EQ(Set(5186, v), E_FAIL);
    }
    EXPECT_THAT(Enum(5203), ElementsAre(0, 1));
    EXPECT_THAT(Enum(5186), ElementsAre(0, 1));
}

TEST_F(MultiIdTest, FoldingMovesBetweenInsideAndOutside) {
    Use<CDdmAdpt_FoldingType>();
    // ID 465 belongs to another setting; the folding adapter asks the owner for it when fold type
    // 5 is set.
    owner_.idValues[465] = 0;
    Options()["FoldingType"] = "CTriFoldSingleOutside";
    EXPECT_EQ(Get(448), Answer(S_OK, 3));
    EXPECT_EQ(Get(450), Answer(S_OK, 1));
    // Changing the type keeps the side: from an outside fold, type 4 gives the outside row of that
    // type.
    EXPECT_EQ(Set(448, 4), S_OK);
    EXPECT_EQ(Option("FoldingType"), "BiFoldSingleOutside");
    Options()["FoldingType"] = "CTriFoldSingleOutside";
    EXPECT_EQ(Set(450, 0), S_OK);
    EXPECT_EQ(Option("FoldingType"), "CTriFoldSingleInside");
    EXPECT_EQ(Set(448, 2), S_OK);
    EXPECT_EQ(Option("FoldingType"), "ZTriFoldSingleInside");
    EXPECT_EQ(Set(450, 1), S_OK);
    EXPECT_EQ(Option("FoldingType"), "ZTriFoldSingleOutside");
    EXPECT_EQ(Set(448, 5), S_OK);
    EXPECT_EQ(Option("FoldingType"), "BiFoldMutiple");
    // With 465 at 2 instead of 0, the same type 5 selects the row that also staples.
    owner_.idValues[465] = 2;
    EXPECT_EQ(Set(448, 5), S_OK);
    EXPECT_EQ(Option("FoldingType"), "BiFoldAndStapleMultiple");
    // Not a single-sheet fold: the side is not written.
    EXPECT_EQ(Set(450, 1), S_OK);
    EXPECT_EQ(Option("FoldingType"), "BiFoldAndStapleMultiple");
    EXPECT_EQ(Set(448, 0), S_OK);
    EXPECT_EQ(Option("FoldingType"), "Off");
    // No row has fold type 1, as the enumeration below shows.
    EXPECT_EQ(Set(448, 1), E_FAIL);
    owner_.failingIds.insert(465);
    // Type 5 cannot choose between its two rows when 465 is unreadable, so it fails instead of
    // picking one.
    EXPECT_EQ(Set(448, 5), E_FAIL);
    EXPECT_THAT(Enum(448), ElementsAre(0, 4, 5, 3, 2));
    EXPECT_THAT(Enum(450), ElementsAre(0, 1));
    // An ID outside the header changes nothing.
    CDdmAdpt_FoldingType folding(&owner_);
    // The adapter is called directly here, because 999 is not one of its IDs.
    EXPECT_EQ(folding.SetValue(nullptr, 0, 999, 1), S_OK);
    LONG value = kUntouched;
    EXPECT_EQ(folding.GetValue(nullptr, 0, 999, &value), E_FAIL);
    EXPECT_EQ(value, kUntouched);
    std::vector<LONG> values;
    EXPECT_FALSE(folding.EnumValues(999, values));
}

TEST_F(MultiIdTest, FoldingSideOutsideInsideAndOutsideWritesNothing) {
    Use<CDdmAdpt_FoldingType>();
    // The last single-sheet row: one row further would leave the table.
    Options()["FoldingType"] = "ZTriFoldSingleInside";
    // The side is added to the first row of the fold type, so a value such as 2 or -1 would land
    // on another type's row or outside the table. It has to be refused before it is used as a
    // distance.
    for (LONG side : {2, 3, 8, 9, -1, -9, INT32_MIN, INT32_MAX}) {
        const size_t before = Writes();
        EXPECT_EQ(Set(450, side), E_FAIL) << side;
        EXPECT_EQ(Writes(), before) << side;
    }
    // A fold type set while the side reads as something else than 0 or 1.
    owner_.idValues[450] = 7;
    for (LONG type : {2, 3, 4}) {
        const size_t before = Writes();
        EXPECT_EQ(Set(448, type), E_FAIL);
        EXPECT_EQ(Writes(), before);
    }
    EXPECT_EQ(Option("FoldingType"), "ZTriFoldSingleInside");
    owner_.failingIds.insert(450);
    // Even type 0, which has no side, fails, because the side is read before the type is acted on.
    EXPECT_EQ(Set(448, 0), E_FAIL);
}

TEST_F(MultiIdTest, WatermarkBackgroundOnlyWhenOffered) {
    Use<CDdmAdpt_WatermarkOptions>();
    Options()["WatermarkOptions"] = "Foreground";
    // The list holds the options the feature offers, and Background is missing from it at first.
    owner_.settings.optionLists["WatermarkOptions"] = {"Foreground", "Transparency"};
    EXPECT_EQ(Set(1338, 0), S_OK);
    // Asking for a background that is not offered answers S_OK but leaves the option as it was.
    EXPECT_EQ(Set(1338, 1), S_OK);
    EXPECT_EQ(Option("WatermarkOptions"), "Foreground");
    EXPECT_EQ(Set(1287, 1), S_OK);
    EXPECT_EQ(Option("WatermarkOptions"), "Transparency");
    owner_.settings.optionLists["WatermarkOptions"].push_back("Background");
    EXPECT_EQ(Set(1338, 1), S_OK);
    EXPECT_EQ(Option("WatermarkOptions"), "Background");
    EXPECT_EQ(Get(1287), Answer(S_OK, 0));
    EXPECT_EQ(Set(1287, 5), E_FAIL);
    const size_t before = Writes();
    Options()["WatermarkOptions"] = "Foreground";
    // 1287 already reads 0 for Foreground, so no write takes place and the placement is not moved
    // to another row with 0.
    EXPECT_EQ(Set(1287, 0), S_OK);
    EXPECT_EQ(Writes(), before);
    Options().erase("WatermarkOptions");
    EXPECT_EQ(Set(1287, 1), E_FAIL);
    EXPECT_THAT(Enum(1338), ElementsAre(0, 1));
}

TEST_F(MultiIdTest, ACallersDevmodeIsReadAndWritten) {
    Use<CDdmAdpt_OffsetCatch>();
    DEVMODEW dm{};
    // Options of a caller's DEVMODEW are kept under its address, apart from the stored ones.
    // Different texts in the two places show which one a call used.
    owner_.devmodeOptions[&dm]["OffsetStacking"] = "OffsetPerJob";
    Options()["OffsetStacking"] = "None";
    EXPECT_EQ(Get(331, &dm, sizeof dm), Answer(S_OK, 1));
    EXPECT_EQ(Get(331), Answer(S_OK, 0));
    EXPECT_EQ(Set(331, 2, &dm, sizeof dm), S_OK);
    EXPECT_EQ(owner_.devmodeOptions[&dm]["OffsetStacking"], "OffsetPerSet");
    // The write went to the caller's DEVMODEW only.
    EXPECT_EQ(Option("OffsetStacking"), "None");
}

}  // namespace
}  // namespace Qzpf
