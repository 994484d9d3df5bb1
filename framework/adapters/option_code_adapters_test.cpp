// The adapters that translate options into fixed codes: each one's reads,
// writes and enumerations, with values at and beyond its table.
#include "framework/adapters/option_code_adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/adapters/testing/adapter_fixture.h"

namespace Qzpf {
namespace {

using qztest::Answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OptionCodeTest : public qztest::AdapterTest {};

// Values far outside every code table, used to show what a setter does with codes it does not
// know: some refuse them, others store a default.
constexpr LONG kExtremes[] = {-1, INT32_MIN, INT32_MAX};

// Writes each job type by code and reads it back through both IDs. Form jobs stay out of the table
// because they share code 0 with "NormalPrint"; the first row also proves that writing 0 picks
// "NormalPrint".
TEST_F(OptionCodeTest, JobType) {
    Use<CDdmAdpt_PrintType>();
    const std::pair<const char*, LONG> rows[] = {
        {"NormalPrint", 0},  {"SecurePrint", 1}, {"SamplePrint", 2},    {"SaveToMailBox", 3},
        {"DelayedPrint", 4}, {"Fax", 5},         {"PrivateMailBox", 7}, {"PublicMailBox", 8},
    };
    for (const auto& [option, code] : rows) {
        EXPECT_EQ(Set(334, code), S_OK) << option;
        EXPECT_EQ(Option("JobType"), option);
        EXPECT_EQ(Get(334), Answer(S_OK, code));
        EXPECT_EQ(Get(336), Answer(S_OK, 0));
    }
    EXPECT_EQ(Set(336, 1), S_OK);
    EXPECT_EQ(Option("JobType"), "Form");
    EXPECT_EQ(Get(334), Answer(S_OK, 0));
    EXPECT_EQ(Get(336), Answer(S_OK, 1));
    // The write count is taken here so that the calls below, both the ignored 0 and the refused
    // codes, can be shown to leave the settings alone. Comparing only the option would miss a
    // rewrite of the same text.
    const size_t before = Writes();
    EXPECT_EQ(Set(336, 0), S_OK);
    EXPECT_EQ(Writes(), before);
    // 6 is the gap in the job type table and 9 lies just past its end.
    for (LONG v : {6, 9, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Set(334, v), E_FAIL) << v;
    for (LONG v : {2, -1, INT32_MAX}) EXPECT_EQ(Set(336, v), E_FAIL) << v;
    EXPECT_EQ(Writes(), before);
    // An unknown option fails for the form ID too, since the lookup comes before the ID is
    // examined. kUntouched shows that no code was stored.
    Options()["JobType"] = "Unknown";
    EXPECT_EQ(Get(334), Answer(E_FAIL, kUntouched));
    EXPECT_EQ(Get(336), Answer(E_FAIL, kUntouched));

    EXPECT_THAT(Enum(334), ElementsAre(0, 1, 2, 3, 4));
    // Allowing "Fax" adds 5 to the list, but dropping the other names from the allowed options
    // does not remove 0 to 4, which are fixed.
    owner_.settings.optionLists["JobType"] = {"NormalPrint", "Fax"};
    EXPECT_THAT(Enum(334), ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_THAT(Enum(336), ElementsAre(0, 1));
}

// Both IDs write "JobType", so refusing that one feature must make each of them fail and keep the
// old option.
TEST_F(OptionCodeTest, JobTypeReportsARefusedWrite) {
    Use<CDdmAdpt_PrintType>();
    Options()["JobType"] = "NormalPrint";
    owner_.refusedDevmodeFeatures.insert("JobType");
    EXPECT_EQ(Set(334, 1), E_FAIL);
    EXPECT_EQ(Set(336, 1), E_FAIL);
    EXPECT_EQ(Option("JobType"), "NormalPrint");
}

// Both adapters are installed together because they share "PunchHoleInMenu", and writing punch
// code 3 reads ID 1360 from the other one.
TEST_F(OptionCodeTest, PunchHolesAndTabCoatPaper) {
    Use<CDdmAdpt_PunchHoleSetting, CDdmAdpt_UseTabCoatPaper>();
    const std::pair<const char*, LONG> reads[] = {
        {"None", 0},  {"2Hole", 0},     {"4Hole", 1},
        {"3Hole", 2}, {"CoilPunch", 3}, {"CoilPunchTab", 3},
    };
    for (const auto& [option, code] : reads) {
        Options()["PunchHoleInMenu"] = option;
        EXPECT_EQ(Get(445), Answer(S_OK, code)) << option;
        EXPECT_EQ(Get(1360), Answer(S_OK, std::string(option) == "CoilPunchTab" ? 1 : 0));
    }
    // From here the steps build on each other: coil punching without tab paper, tab paper on, coil
    // punching again, tab paper off. Each expectation depends on the option left by the step
    // before.
    Options()["PunchHoleInMenu"] = "2Hole";
    EXPECT_EQ(Set(445, 3), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "CoilPunch");
    EXPECT_EQ(Set(1360, 1), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "CoilPunchTab");
    EXPECT_EQ(Set(445, 3), S_OK);  // the tab paper is kept
    EXPECT_EQ(Option("PunchHoleInMenu"), "CoilPunchTab");
    EXPECT_EQ(Set(1360, 0), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "CoilPunch");
    // Switching tab paper off when it is not on must not write at all, and any value except 1
    // counts as off.
    const size_t before = Writes();
    EXPECT_EQ(Set(1360, 0), S_OK);  // already without tab paper
    EXPECT_EQ(Set(1360, INT32_MIN), S_OK);
    EXPECT_EQ(Writes(), before);
    EXPECT_EQ(Set(445, 1), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "4Hole");
    EXPECT_EQ(Set(445, 2), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "3Hole");
    EXPECT_EQ(Set(445, 0), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "2Hole");
    for (LONG v : {4, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Set(445, v), E_FAIL);
    // An option outside the table fails for punching. The option is then removed entirely, because
    // tab paper treats unknown text as 0 and fails only when there is nothing to read.
    Options()["PunchHoleInMenu"] = "8Hole";
    EXPECT_EQ(Get(445), Answer(E_FAIL, kUntouched));
    Options().erase("PunchHoleInMenu");
    EXPECT_EQ(Get(1360), Answer(E_FAIL, kUntouched));
    EXPECT_EQ(Set(445, 3), E_FAIL);  // 1360 unreadable
    EXPECT_EQ(Set(1360, 0), E_FAIL);
    EXPECT_THAT(Enum(445), ElementsAre(0, 2, 1));
    EXPECT_THAT(Enum(1360), ElementsAre(0, 1));
}

// Reads depend on page count and order together, while writes change the order alone, so the two
// directions are checked with separate tables.
TEST_F(OptionCodeTest, NupOrder) {
    Use<CDdmAdpt_NupType>();
    struct Case {
        const char* nup;
        const char* order;
        LONG code;
    };
    // The first row shows that the order is ignored when no pages are combined. "Converse_Horz"
    // appears with three page counts and gives 0, 5 and 2.
    const Case reads[] = {
        {"None", "Converse_Horz", 0}, {"2Up", "Regular_Horz", 3},  {"2Up", "Regular_Vert", 4},
        {"2Up", "Converse_Horz", 5},  {"2Up", "Converse_Vert", 6}, {"4Up", "Converse_Horz", 2},
        {"4Up", "Regular_Vert", 1},
    };
    for (const Case& c : reads) {
        Options()["MultipleUp"] = c.nup;
        Options()["ImageOrder"] = c.order;
        EXPECT_EQ(Get(264), Answer(S_OK, c.code)) << c.nup << " " << c.order;
    }
    const char* writes[] = {"Regular_Horz", "Regular_Horz",  "Converse_Horz", "Regular_Horz",
                            "Regular_Vert", "Converse_Horz", "Converse_Vert"};
    for (LONG v = 0; v <= 6; ++v) {
        EXPECT_EQ(Set(264, v), S_OK);
        EXPECT_EQ(Option("ImageOrder"), writes[v]) << v;
    }
    // The last read case left "4Up" behind; all seven writes must have kept it.
    EXPECT_EQ(Option("MultipleUp"), "4Up");
    for (LONG v : {7, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Set(264, v), E_FAIL);
    Options().erase("ImageOrder");
    EXPECT_EQ(Get(264), Answer(E_FAIL, kUntouched));
    EXPECT_THAT(Enum(264), ElementsAre(0, 1, 2, 3, 4, 5, 6));
}

// The same codes have to land in different features depending on "PDLKind", so the language is
// switched between the two blocks of writes.
TEST_F(OptionCodeTest, ColourFeaturesFollowTheLanguage) {
    Use<CDdmAdpt_ColorTemperature, CDdmAdpt_GammaCorrection>();
    EXPECT_EQ(Get(287), Answer(E_FAIL, kUntouched));  // no PDL kind
    EXPECT_EQ(Set(287, 0), E_FAIL);
    Options()["PDLKind"] = "PS";
    EXPECT_EQ(Set(287, 2), S_OK);
    EXPECT_EQ(Option("RGBColorTemperature"), "9300K");
    EXPECT_EQ(Set(288, 5), S_OK);
    EXPECT_EQ(Option("RGBGammaCorrection"), "Off");
    // Any language other than "PS" uses the "Pro" features. Every code is now written and read
    // back, so the table is covered in both directions.
    Options()["PDLKind"] = "PCL";
    const char* gammas[] = {"Lightest", "Light", "Standard", "Dark", "Darkest", "Off"};
    for (LONG v = 0; v <= 5; ++v) {
        EXPECT_EQ(Set(288, v), S_OK);
        EXPECT_EQ(Option("ProGammaCorrection"), gammas[v]);
        EXPECT_EQ(Get(288), Answer(S_OK, v));
    }
    const char* temperatures[] = {"5000K", "6500K", "9300K"};
    for (LONG v = 0; v <= 2; ++v) {
        EXPECT_EQ(Set(287, v), S_OK);
        EXPECT_EQ(Option("ProColorTemperature"), temperatures[v]);
        EXPECT_EQ(Get(287), Answer(S_OK, v));
    }
    for (LONG v : kExtremes) {
        EXPECT_EQ(Set(287, v), E_FAIL);
        EXPECT_EQ(Set(288, v), E_FAIL);
    }
    // 3 and 6 are the first codes past the end of the two tables.
    EXPECT_EQ(Set(287, 3), E_FAIL);
    EXPECT_EQ(Set(288, 6), E_FAIL);
    Options()["ProColorTemperature"] = "7000K";
    EXPECT_EQ(Get(287), Answer(E_FAIL, kUntouched));
    EXPECT_THAT(Enum(287), ElementsAre(0, 1, 2));
    EXPECT_THAT(Enum(288), ElementsAre(0, 1, 2, 3, 4, 5));
}

TEST_F(OptionCodeTest, NegativeImageIsListedForMonochromeImagersOnly) {
    // The adapter is created directly instead of through Use, because its list of IDs changes with
    // the imager and has to be asked for again after each change.
    CDdmAdpt_NegativeImage adapter(&owner_);
    std::vector<WORD> ids;
    adapter.GetFunctionIds(ids);
    EXPECT_THAT(ids, IsEmpty());
    for (const char* imager : {"Mono", "MonoBrillenLM1"}) {
        Options()["pfsst_ImagerType"] = imager;
        ids.clear();
        adapter.GetFunctionIds(ids);
        EXPECT_THAT(ids, ElementsAre(29215));
        EXPECT_TRUE(adapter.ServesFunctionID(29215));
    }
    Options()["pfsst_ImagerType"] = "Color";
    // Whether the ID is served follows the current imager, not the answer given earlier for
    // "Mono".
    EXPECT_FALSE(adapter.ServesFunctionID(29215));

    LONG value = kUntouched;
    Options()["NegativeImage"] = "True";
    // With a null DEVMODE the fixture still answers from Options(), which is enough here. Reading
    // also works while the imager is "Color", since only the listing is restricted.
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 29215, &value), S_OK);
    EXPECT_EQ(value, 1);
    // Writing 1 after each other value puts "True" back, so the next round really has to change
    // the option to pass.
    for (LONG v : {0, 2, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 29215, v), S_OK);
        EXPECT_EQ(Option("NegativeImage"), "False");
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 29215, 1), S_OK);
        EXPECT_EQ(Option("NegativeImage"), "True");
    }
    Options()["NegativeImage"] = "Maybe";
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 29215, &value), S_OK);
    EXPECT_EQ(value, 0);
    std::vector<LONG> values;
    EXPECT_TRUE(adapter.EnumValues(29215, values));
    EXPECT_THAT(values, ElementsAre(1, 0));
}

TEST_F(OptionCodeTest, ColourAdjustmentMode) {
    Use<CDdmAdpt_ICMMode>();
    Options()["GraphicsMode"] = "General";
    EXPECT_EQ(Get(293), Answer(S_OK, 2));
    const std::pair<LONG, const char*> modes[] = {
        {1, "CMSAdjustment"}, {3, "ICMAdjustment"}, {4, "ComplementaryColorConversion"}};
    for (const auto& [code, adjustment] : modes) {
        EXPECT_EQ(Set(293, code), S_OK);
        EXPECT_EQ(Option("GraphicsMode"), "Expert");
        EXPECT_EQ(Option("ImageAdjustmentMode"), adjustment);
        EXPECT_EQ(Get(293), Answer(S_OK, code));
    }
    // 2 is the proper code for "General"; the other values have no meaning of their own and end up
    // in the same mode without an error.
    for (LONG v : {0, 2, 5, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(293, v), S_OK);
        EXPECT_EQ(Option("GraphicsMode"), "General");
    }
    Options()["GraphicsMode"] = "Expert";
    Options()["ImageAdjustmentMode"] = "Other";
    // S_OK together with kUntouched is the expected result for an unknown adjustment or mode: the
    // read succeeds but no code is stored.
    EXPECT_EQ(Get(293), Answer(S_OK, kUntouched));
    Options()["GraphicsMode"] = "Custom";
    EXPECT_EQ(Get(293), Answer(S_OK, kUntouched));
    Options().erase("GraphicsMode");
    EXPECT_EQ(Get(293), Answer(E_FAIL, kUntouched));
    // The second write failing is not hidden by the first succeeding.
    owner_.refusedDevmodeFeatures.insert("ImageAdjustmentMode");
    EXPECT_EQ(Set(293, 1), E_FAIL);
    EXPECT_THAT(Enum(293), ElementsAre(1, 2, 3, 4));
}

// An unreadable feature set is handled differently in the two directions: the write goes to
// "GetTrayInfomation", while the read fails.
TEST_F(OptionCodeTest, BidirectionalCommunication) {
    Use<CDdmAdpt_ConfigEnableBidi>();
    EXPECT_EQ(Set(5199, 1), S_OK);  // an unreadable feature set is not "KD"
    EXPECT_EQ(Option("GetTrayInfomation"), "On");
    EXPECT_EQ(Get(5199), Answer(E_FAIL, kUntouched));
    Options()["pfsst_FeatureSet"] = "KD";
    EXPECT_EQ(Set(5199, 1), S_OK);
    EXPECT_EQ(Option("BiDirectionalCommunication"), "On");
    EXPECT_EQ(Get(5199), Answer(S_OK, 1));
    EXPECT_EQ(Set(5199, 0), S_OK);
    EXPECT_EQ(Option("BiDirectionalCommunication"), "Off");
    EXPECT_EQ(Get(5199), Answer(S_OK, 0));
    for (LONG v : {2, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(Set(5199, v), E_FAIL);
    // This read proves the switch of feature: "GetTrayInfomation" still holds "On" from the first
    // write, whereas "BiDirectionalCommunication" was last set to "Off".
    Options()["pfsst_FeatureSet"] = "QZ";
    EXPECT_EQ(Get(5199), Answer(S_OK, 1));
    EXPECT_THAT(Enum(5199), ElementsAre(0, 1));
}

TEST_F(OptionCodeTest, TonerSaving) {
    Use<CDdmAdpt_TonerSave>();
    // Each row holds the stored option, the on/off answer and the level. "Other" shows that the
    // two can disagree: it is on, but at level 0.
    const std::tuple<const char*, LONG, LONG> reads[] = {
        {"Off", 0, 0},     {"On", 1, 2},       {"Light", 1, 1},
        {"Lighter", 1, 2}, {"Lightest", 1, 3}, {"Other", 1, 0},
    };
    for (const auto& [option, on, level] : reads) {
        Options()["TonerSave"] = option;
        EXPECT_EQ(Get(1320), Answer(S_OK, on)) << option;
        EXPECT_EQ(Get(29199), Answer(S_OK, level)) << option;
    }
    // Without toner levels on the device: on is "Lighter" from off, else no change.
    Options()["TonerSave"] = "Off";
    EXPECT_EQ(Set(1320, 1), S_OK);
    EXPECT_EQ(Option("TonerSave"), "Lighter");
    // Any nonzero value means on. Saving is already on at this point, so "Lighter" has to stay.
    EXPECT_EQ(Set(1320, INT32_MIN), S_OK);
    EXPECT_EQ(Option("TonerSave"), "Lighter");
    EXPECT_EQ(Set(29199, 3), S_OK);  // levels are not the device's
    EXPECT_EQ(Option("TonerSave"), "Lighter");
    EXPECT_EQ(Set(1320, 0), S_OK);
    EXPECT_EQ(Option("TonerSave"), "Off");
    // The device now has levels, so turning saving on stores "On" itself, and level writes begin
    // to take effect.
    Options()["pfsst_TonerSave"] = "On";
    EXPECT_EQ(Set(1320, -1), S_OK);
    EXPECT_EQ(Option("TonerSave"), "On");
    const char* levels[] = {"Off", "Light", "Lighter", "Lightest"};
    for (LONG v = 0; v <= 3; ++v) {
        EXPECT_EQ(Set(29199, v), S_OK);
        EXPECT_EQ(Option("TonerSave"), levels[v]);
    }
    // Levels outside 1 to 3 are stored as "Off" and not refused.
    for (LONG v : {4, -1, INT32_MAX}) {
        EXPECT_EQ(Set(29199, v), S_OK);
        EXPECT_EQ(Option("TonerSave"), "Off");
    }
    owner_.refusedDevmodeFeatures.insert("TonerSave");
    EXPECT_EQ(Set(29199, 1), E_FAIL);
    CDdmAdpt_TonerSave adapter(&owner_);
    // 1321 is not one of the adapter's two IDs, so it must be turned away instead of being handled
    // as a level.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 1321, 0), E_FAIL);
    Options().erase("TonerSave");
    EXPECT_EQ(Get(1320), Answer(E_FAIL, kUntouched));
    EXPECT_THAT(Enum(1320), ElementsAre(0, 1));
    EXPECT_THAT(Enum(29199), ElementsAre(0, 1, 2, 3));
}

// The two adapters treat a missing option differently: stapling answers 0, while punching passes
// the failure on.
TEST_F(OptionCodeTest, MixedSizeFinishing) {
    Use<CDdmAdpt_MixStaple, CDdmAdpt_MixPunch>();
    EXPECT_EQ(Get(342), Answer(S_OK, 0));  // unreadable: 0
    EXPECT_EQ(Get(343), Answer(E_FAIL, kUntouched));
    Options()["EnableMixSizePrint"] = "False";
    Options()["StapleInMenu"] = "Staple1";
    EXPECT_EQ(Get(342), Answer(S_OK, 0));
    // The punch option is not set yet, and the read still succeeds, because it is not consulted
    // while mixed sizes are off. Once they are on, its absence makes the same read fail.
    EXPECT_EQ(Get(343), Answer(S_OK, 0));
    Options()["EnableMixSizePrint"] = "True";
    EXPECT_EQ(Get(342), Answer(S_OK, 1));
    EXPECT_EQ(Get(343), Answer(E_FAIL, kUntouched));
    Options()["PunchHoleInMenu"] = "None";
    EXPECT_EQ(Get(343), Answer(S_OK, 0));
    Options()["PunchHoleInMenu"] = "2Hole";
    EXPECT_EQ(Get(343), Answer(S_OK, 1));
    Options()["StapleInMenu"] = "Staple4";
    EXPECT_EQ(Get(342), Answer(S_OK, 2));
    Options().erase("StapleInMenu");
    EXPECT_EQ(Get(342), Answer(S_OK, 0));
    const std::pair<LONG, const char*> writes[] = {
        {1, "Staple1"}, {2, "Staple2"}, {0, "Off"}, {3, "Off"}, {-1, "Off"}, {INT32_MAX, "Off"}};
    for (const auto& [v, option] : writes) {
        EXPECT_EQ(Set(342, v), S_OK);
        EXPECT_EQ(Option("StapleInMenu"), option) << v;
    }
    // Writing the mixed punch value reports success, and the count proves that nothing was stored.
    const size_t before = Writes();
    EXPECT_EQ(Set(343, 1), S_OK);
    EXPECT_EQ(Writes(), before);
    EXPECT_THAT(Enum(342), ElementsAre(0, 1, 2));
    EXPECT_THAT(Enum(343), ElementsAre(0, 1));
}

// Poster needs a readable language other than "PS", so the first two attempts fail for different
// reasons before "ZLT" lets it through.
TEST_F(OptionCodeTest, PageComposition) {
    Use<CDdmAdpt_PageComposeType>();
    EXPECT_EQ(Set(321, 1), E_FAIL);  // PDL kind unreadable
    Options()["PDLKind"] = "PS";
    EXPECT_EQ(Set(321, 1), E_FAIL);
    Options()["PDLKind"] = "ZLT";
    EXPECT_EQ(Set(321, 1), S_OK);
    EXPECT_EQ(Option("PageLayout"), "Poster");
    EXPECT_EQ(Option("BookletLayout"), "Off");
    EXPECT_EQ(Get(321), Answer(S_OK, 1));
    EXPECT_EQ(Set(321, 2), S_OK);
    EXPECT_EQ(Option("PageLayout"), "Booklet");
    EXPECT_EQ(Option("BookletLayout"), "On");
    EXPECT_EQ(Get(321), Answer(S_OK, 2));
    // Each of these values must clear the booklet pair together. The first one does the real
    // change, from "Booklet" and "On"; the rest confirm that unknown codes are treated like 0.
    for (LONG v : {0, 3, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(321, v), S_OK);
        EXPECT_EQ(Option("PageLayout"), "None");
        EXPECT_EQ(Option("BookletLayout"), "Off");
    }
    EXPECT_EQ(Get(321), Answer(S_OK, 0));
    EXPECT_THAT(Enum(321), ElementsAre(0, 2, 1));
    Options()["PDLKind"] = "PCL";
    EXPECT_THAT(Enum(321), ElementsAre(0, 2));
    // Refusing the first of the two writes must surface as a failure, even though the second one
    // is accepted.
    owner_.refusedDevmodeFeatures.insert("BookletLayout");
    EXPECT_EQ(Set(321, 2), E_FAIL);
}

// The adapters learn the model from different places: gradation from ID 5137, mixed orientation
// from the "*ModelID:" attribute. The test therefore changes the two sources separately.
TEST_F(OptionCodeTest, GradationAndMixedOrientationByModelGroup) {
    Use<CDdmAdpt_GradationEnhance, CDdmAdpt_MixPageOrientation>();
    // A model of group A (0x07B0) and one of no known group.
    owner_.idValues[5137] = 0x07B3;
    Options()["GradationCorrection"] = "On";
    EXPECT_EQ(Get(1366), Answer(S_OK, 0));
    EXPECT_EQ(Set(1366, 1), S_OK);
    EXPECT_EQ(Option("GradationCorrection"), "Off");
    EXPECT_EQ(Get(1366), Answer(S_OK, 1));
    // Only the model changes here; the stored option is still "Off". The same option that read as
    // 1 for the known group now reads as 0.
    owner_.idValues[5137] = 0x0903;
    EXPECT_EQ(Get(1366), Answer(S_OK, 0));
    EXPECT_EQ(Set(1366, 1), S_OK);
    EXPECT_EQ(Option("GradationCorrection"), "On");
    for (LONG v : kExtremes) {
        EXPECT_EQ(Set(1366, v), S_OK);
        EXPECT_EQ(Option("GradationCorrection"), "Off");
    }
    owner_.failingIds.insert(5137);  // no model: not of a known group
    EXPECT_EQ(Set(1366, 1), S_OK);
    EXPECT_EQ(Option("GradationCorrection"), "On");
    EXPECT_THAT(Enum(1366), ElementsAre(0, 1));

    EXPECT_THAT(Enum(328), IsEmpty());  // "*ModelID:" unreadable
    Options()["MixPageOrientation"] = "Landscape";
    // An unreadable model still gives an answer for the current value, using the landscape code of
    // models outside the known groups, although the list above is empty.
    EXPECT_EQ(Get(328), Answer(S_OK, 2));
    owner_.settings.globals["*ModelID:"] = "0x07B3";
    EXPECT_EQ(Get(328), Answer(S_OK, 0));
    EXPECT_THAT(Enum(328), ElementsAre(0, 1));
    EXPECT_EQ(Set(328, 1), S_OK);
    EXPECT_EQ(Option("MixPageOrientation"), "Portrait");
    EXPECT_EQ(Get(328), Answer(S_OK, 1));
    EXPECT_EQ(Set(328, 0), S_OK);
    EXPECT_EQ(Option("MixPageOrientation"), "Landscape");
    // 2 means landscape only outside the known groups, so for this model it stores "Portrait".
    EXPECT_EQ(Set(328, 2), S_OK);
    EXPECT_EQ(Option("MixPageOrientation"), "Portrait");
    // The attribute may also be decimal: 2307 is 0x0903, which belongs to group 0x0900. That group
    // is not known, so the landscape code changes from 0 to 2.
    owner_.settings.globals["*ModelID:"] = "2307";
    EXPECT_THAT(Enum(328), ElementsAre(2, 1));
    EXPECT_EQ(Set(328, 2), S_OK);
    EXPECT_EQ(Option("MixPageOrientation"), "Landscape");
    for (LONG v : {0, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(328, v), S_OK);
        EXPECT_EQ(Option("MixPageOrientation"), "Portrait");
    }
}

// The fixed ID must answer 516 under every language, while the other ID changes between 0 and 1
// with it.
TEST_F(OptionCodeTest, FewColourPrinting) {
    Use<CDdmAdpt_FewColorPrint>();
    for (const char* pdl : {"PCL", "RXPL", "ZLT", ""}) {
        Options()["PDLKind"] = pdl;
        EXPECT_EQ(Get(5126), Answer(S_OK, 516)) << pdl;
        EXPECT_EQ(Get(5153),
                  Answer(S_OK, std::string(pdl) == "PCL" || std::string(pdl) == "RXPL" ? 0 : 1));
    }
    Options().erase("PDLKind");
    EXPECT_EQ(Get(5153), Answer(S_OK, 1));
    // Writes to either ID succeed for any value, and the count shows that they store nothing.
    const size_t before = Writes();
    EXPECT_EQ(Set(5153, 0), S_OK);
    EXPECT_EQ(Set(5126, INT32_MIN), S_OK);
    EXPECT_EQ(Writes(), before);
    // This adapter has no enumeration of its own, so the result comes from the base class and is
    // empty.
    EXPECT_THAT(Enum(5153), IsEmpty());
}

}  // namespace
}  // namespace Qzpf
