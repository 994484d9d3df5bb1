// Punch and staple positions, the margin edge over the layout position code,
// and the adjustment summary.
#include "framework/adapters/finishing_edge_adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/adapters/option_code_adapters.h"
#include "framework/adapters/testing/adapter_fixture.h"

namespace Qzpf {
namespace {

using qztest::Answer;
using ::testing::ElementsAre;

class FinishingEdgeTest : public qztest::AdapterTest {};

TEST_F(FinishingEdgeTest, PunchPosition) {
    // The second adapter serves ID 343, which the punch adapter asks about mixed sizes.
    Use<CDdmAdpt_PunchEdge, CDdmAdpt_MixPunch>();
    Options()["PunchHoleInMenu"] = "None";
    EXPECT_EQ(Get(344), Answer(S_OK, 0));
    Options()["PunchHoleInMenu"] = "2Hole";
    EXPECT_EQ(Get(344), Answer(E_FAIL, kUntouched));  // "2Staple" unreadable
    const std::pair<LONG, const char*> positions[] = {
        {257, "P_T_L_R"}, {514, "P_B_L_L"}, {771, "P_L_L_T"}, {1028, "P_R_L_B"}};
    // The menu stays at "2Hole" through the loop. With "None" each read would return 0 and hide
    // the position just written.
    for (const auto& [value, position] : positions) {
        EXPECT_EQ(Set(344, value), S_OK);
        EXPECT_EQ(Option("2Staple"), position);
        EXPECT_EQ(Get(344), Answer(S_OK, value));
    }
    Options()["2Staple"] = "P_X";
    EXPECT_EQ(Get(344), Answer(E_FAIL, kUntouched));
    // Mixed sizes come from ID 343.
    Options()["EnableMixSizePrint"] = "True";
    // "2Staple" still holds the unknown "P_X", so success here shows that mixed sizes are answered
    // before the position is read.
    EXPECT_EQ(Get(344), Answer(S_OK, 1542));
    EXPECT_EQ(Set(344, 1542), S_OK);  // ID 343 takes and ignores it
    EXPECT_EQ(Set(344, 0), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "None");
    // 256 and 1543 are direct neighbours of valid values, so a range check in place of the exact
    // lookup would show up.
    for (LONG v : {1, 256, 1543, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Set(344, v), E_FAIL) << v;
    Options().erase("PunchHoleInMenu");
    EXPECT_EQ(Get(344), Answer(E_FAIL, kUntouched));
    EXPECT_THAT(Enum(344), ElementsAre(0, 257, 514, 771, 1028, 1542));
}

TEST_F(FinishingEdgeTest, StaplePositions) {
    Use<CDdmAdpt_StapleEdge, CDdmAdpt_MixStaple>();
    Options()["EnableMixSizePrint"] = "True";
    struct Row {
        LONG value;
        const char* menu;
        const char* feature;
        const char* position;
    };
    // Written out separately from the adapter's own rows, so a wrong entry there is not repeated
    // in the expectation.
    const Row rows[] = {
        {259, "Staple1", "1Staple", "P_TL_L_TR"}, {260, "Staple1", "1Staple", "P_TR_L_BR"},
        {515, "Staple1", "1Staple", "P_BL_L_TL"}, {516, "Staple1", "1Staple", "P_BR_L_BL"},
        {774, "Staple1", "1Staple", "P_TL_L_TL"}, {257, "Staple2", "2Staple", "P_T_L_R"},
        {514, "Staple2", "2Staple", "P_B_L_L"},   {771, "Staple2", "2Staple", "P_L_L_T"},
        {1028, "Staple2", "2Staple", "P_R_L_B"},  {2313, "Staple4", "2Staple", "P_T_L_R"},
        {2570, "Staple4", "2Staple", "P_B_L_L"},  {2827, "Staple4", "2Staple", "P_L_L_T"},
        {3084, "Staple4", "2Staple", "P_R_L_B"},
    };
    // The first pass checks what each set writes. Its reads show only the mixed-size answer, so
    // the position codes are left to the second pass.
    for (const Row& row : rows) {
        EXPECT_EQ(Set(326, row.value), S_OK) << row.value;
        EXPECT_EQ(Option("StapleInMenu"), row.menu);
        EXPECT_EQ(Option(row.feature), row.position);
        // With mixed sizes on, every staple reads back through ID 342.
        EXPECT_EQ(Get(326), Answer(S_OK, std::string(row.menu) == "Staple1" ? 1542 : 1799));
    }
    Options()["EnableMixSizePrint"] = "False";
    // The options are stored directly here, which tests the read without relying on SetValue.
    // "Staple4" with "P_T_L_R", for example, must give 257 + 2056 = 2313.
    for (const Row& row : rows) {
        Options()["StapleInMenu"] = row.menu;
        Options()[row.feature] = row.position;
        EXPECT_EQ(Get(326), Answer(S_OK, row.value)) << row.value;
    }
    // Staple4 with "P_B_L_L" while ID 342 reads 0.
    Options()["StapleInMenu"] = "Staple4";
    Options()["2Staple"] = "P_B_L_L";
    // Confirms the condition for the next read: with 1 or 2 in ID 342 the position code would be
    // hidden.
    EXPECT_EQ(Get(342), Answer(S_OK, 0));
    EXPECT_EQ(Get(326), Answer(S_OK, 2570));
    EXPECT_EQ(Set(326, 0), S_OK);
    EXPECT_EQ(Option("StapleInMenu"), "Off");
    EXPECT_EQ(Get(326), Answer(S_OK, 0));
    Options()["StapleInMenu"] = "Staple9";
    // An unknown menu option reads as no staple and is not an error.
    EXPECT_EQ(Get(326), Answer(S_OK, 0));
    Options()["StapleInMenu"] = "Staple1";
    Options().erase("1Staple");
    EXPECT_EQ(Get(326), Answer(E_FAIL, 0));  // the output starts at 0
    Options().erase("StapleInMenu");
    // A missing menu option succeeds with 0, in contrast to the missing position just before.
    EXPECT_EQ(Get(326), Answer(S_OK, 0));

    // Mixed sizes through ID 342.
    Options()["EnableMixSizePrint"] = "True";
    // 1542 and 1799 reach ID 342 as 1 and 2, and its adapter stores them as "Staple1" and
    // "Staple2".
    EXPECT_EQ(Set(326, 1542), S_OK);
    EXPECT_EQ(Option("StapleInMenu"), "Staple1");
    EXPECT_EQ(Get(326), Answer(S_OK, 1542));
    EXPECT_EQ(Set(326, 1799), S_OK);
    EXPECT_EQ(Option("StapleInMenu"), "Staple2");
    EXPECT_EQ(Get(326), Answer(S_OK, 1799));
    // 258 lies between valid codes and 3085 just above the highest one, so only exact matches may
    // pass.
    for (LONG v : {1, 258, 3085, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Set(326, v), E_FAIL) << v;

    // The position's failure outranks the menu's.
    owner_.refusedDevmodeFeatures.insert("2Staple");
    EXPECT_EQ(Set(326, 257), E_FAIL);
    // The assignment replaces the earlier refusal, so now the position can be written and the
    // failure comes from the menu alone.
    owner_.refusedDevmodeFeatures = {"StapleInMenu"};
    EXPECT_EQ(Set(326, 257), E_FAIL);
    owner_.refusedDevmodeFeatures.clear();

    // Without "Staple4" in the option list, the four-staple values are missing between 1028 and
    // 1542.
    EXPECT_THAT(Enum(326),
                ElementsAre(0, 774, 259, 260, 516, 515, 257, 514, 771, 1028, 1542, 1799));
    // This list lacks "Staple2", yet the two-staple values stay in the result: only "Staple4" is
    // checked.
    owner_.settings.optionLists["StapleInMenu"] = {"Off", "Staple1", "Staple4"};
    EXPECT_THAT(Enum(326), ElementsAre(0, 774, 259, 260, 516, 515, 257, 514, 771, 1028, 2313, 2570,
                                       2827, 3084, 1542, 1799));
}

TEST_F(FinishingEdgeTest, FourStaplesClearMixedSizesFirst) {
    // The adapter for ID 342 is left out on purpose, so the fixture holds that ID's value and
    // records the writes to it.
    Use<CDdmAdpt_StapleEdge>();
    owner_.idValues[342] = 1;
    EXPECT_EQ(Set(326, 2313), S_OK);
    EXPECT_THAT(owner_.idWrites, ElementsAre(std::pair<WORD, LONG>{342, 0}));
    EXPECT_EQ(Set(326, 257), S_OK);
    // The count is still 1, so a two-staple set did not touch ID 342.
    EXPECT_EQ(owner_.idWrites.size(), 1u);
    owner_.failingIds.insert(342);
    // The failed clearing is reported, but it does not stop the writes after it.
    EXPECT_EQ(Set(326, 2313), E_FAIL);
    EXPECT_EQ(Option("StapleInMenu"), "Staple4");  // the other writes are made
}

TEST_F(FinishingEdgeTest, MarginEdgeOverTheLayoutPosition) {
    Use<CDdmAdpt_MarginEdge>();
    // ID 267 has no value yet, so there is no position code to translate.
    EXPECT_EQ(Get(325), Answer(E_FAIL, kUntouched));
    const LONG edges[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
    for (LONG code = 0; code <= 8; ++code) {
        owner_.idValues[267] = code;
        EXPECT_EQ(Get(325), Answer(S_OK, edges[code])) << code;
    }
    // 9 and -1 sit just outside the table; the extremes would index far beyond it.
    for (LONG code : {9, -1, INT32_MIN, INT32_MAX}) {
        owner_.idValues[267] = code;
        EXPECT_EQ(Get(325), Answer(E_FAIL, kUntouched)) << code;
    }
    // ID 7 = 2 and ID 295 = 4: setting 1 writes 5; reading 5 gives 1.
    owner_.idValues[7] = 2;
    owner_.idValues[295] = 4;
    EXPECT_EQ(Set(325, 1), S_OK);
    EXPECT_EQ(owner_.idValues[267], 5);
    EXPECT_EQ(Get(325), Answer(S_OK, 1));
    struct Case {
        LONG key, layoutClass;
        LONG codes[4];
    };
    // The codes are listed for edges 1 to 4, that is, down one column of the adapter's table.
    // Class values 9 and 16 must act like 1, and 8 and 32 like 2.
    const Case cases[] = {
        {1, 1, {6, 8, 1, 2}},  {1, 2, {5, 4, 3, 7}},  {2, 1, {5, 4, 3, 7}}, {2, 2, {6, 8, 1, 2}},
        {1, 16, {6, 8, 1, 2}}, {2, 32, {6, 8, 1, 2}}, {1, 9, {6, 8, 1, 2}}, {2, 8, {6, 8, 1, 2}},
    };
    for (const Case& c : cases) {
        owner_.idValues[7] = c.key;
        owner_.idValues[295] = c.layoutClass;
        for (LONG edge = 1; edge <= 4; ++edge) {
            EXPECT_EQ(Set(325, edge), S_OK);
            EXPECT_EQ(owner_.idValues[267], c.codes[edge - 1])
                << "key " << c.key << " class " << c.layoutClass << " edge " << edge;
            // The two codes of an edge must read back as that same edge, whichever of them the key
            // and class selected.
            EXPECT_EQ(Get(325), Answer(S_OK, edge));
        }
    }
    EXPECT_EQ(Set(325, 0), S_OK);
    EXPECT_EQ(owner_.idValues[267], 0);
    for (LONG v : {5, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Set(325, v), E_FAIL);
    // 3 belongs to neither class group, so the set fails even though the key is still valid.
    owner_.idValues[295] = 3;  // no class
    EXPECT_EQ(Set(325, 1), E_FAIL);
    owner_.idValues[295] = 1;
    owner_.idValues[7] = 3;  // no key
    EXPECT_EQ(Set(325, 1), E_FAIL);
    // Unreadable key and class count as 1.
    owner_.idValues.erase(7);
    owner_.idValues.erase(295);
    EXPECT_EQ(Set(325, 2), S_OK);
    // Edge 2 with the defaults is row 1, column 0 of the table, which holds 8.
    EXPECT_EQ(owner_.idValues[267], 8);
    EXPECT_THAT(Enum(325), ElementsAre(0, 1, 2, 3, 4));
}

TEST_F(FinishingEdgeTest, AdjustmentSummary) {
    Use<CDdmAdpt_AdjustObject>();
    // Without a readable mode in ID 1314 the adapter cannot choose its groups and fails.
    EXPECT_EQ(Get(273), Answer(E_FAIL, kUntouched));
    // The twelve IDs need readable values first, since one unreadable ID would fail the whole
    // summary.
    for (WORD id = 274; id <= 285; ++id) owner_.idValues[id] = 0;
    owner_.idValues[1314] = 1;
    EXPECT_EQ(Get(273), Answer(S_OK, 0));
    // 283 is the last ID of the first group, and a negative value counts as in use.
    owner_.idValues[283] = -5;
    EXPECT_EQ(Get(273), Answer(S_OK, 1));
    owner_.idValues[280] = 1;
    owner_.idValues[277] = INT32_MIN;
    // One non-zero ID per group, 283, 280 and 277, adds up to 1 + 2 + 4 = 7.
    EXPECT_EQ(Get(273), Answer(S_OK, 7));
    owner_.idValues[274] = 1;  // group 3 counts only without mode 1
    EXPECT_EQ(Get(273), Answer(S_OK, 7));
    owner_.idValues[1314] = 0;
    // The same 7 by another path: outside mode 1 the single group holding ID 274 sets the three
    // bits at once.
    EXPECT_EQ(Get(273), Answer(S_OK, 7));
    owner_.idValues[274] = 0;
    // 283, 280 and 277 are still non-zero, so a result of 0 shows that they are ignored in this
    // mode.
    EXPECT_EQ(Get(273), Answer(S_OK, 0));
    // A group ends at its first value that is not 0: a later unreadable one is not read.
    owner_.idValues[274] = 1;
    owner_.failingIds.insert(282);
    EXPECT_EQ(Get(273), Answer(S_OK, 7));
    owner_.idValues[274] = 0;
    // With 274 and 278 at 0 the loop now gets as far as the failing 282.
    EXPECT_EQ(Get(273), Answer(E_FAIL, kUntouched));
    // The count is compared before and after, because the ignored set must not reach another ID.
    const size_t writes = owner_.idWrites.size();
    EXPECT_EQ(Set(273, 3), S_OK);
    EXPECT_EQ(owner_.idWrites.size(), writes);
    EXPECT_THAT(Enum(273), ElementsAre(0, 1, 2));
}

}  // namespace
}  // namespace Qzpf
