// The paper-source adapters: option positions, the fixed compositions by
// model group, and the properties of the input trays with the feeder
// remapping, the composition and the custom sizes.
#include "framework/adapters/tray_adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/adapters/testing/adapter_fixture.h"
#include "framework/adapters/user_forms_seams.h"

namespace Qzpf {
namespace {

using qztest::Answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TrayTest : public qztest::AdapterTest {
  protected:
    // The forms source is set outside the fixture object, so it is cleared after each test to keep
    // one test's forms out of the next.
    void TearDown() override { seams::SetUserFormsSource(nullptr); }
    void UseForms(std::vector<FormEntry> forms) {
        // The lambda holds its own copy of the forms, which outlives this call.
        seams::SetUserFormsSource([forms](IDeviceModelMgr*) { return forms; });
    }
};

// Both adapters share one implementation, so the same steps run for each ID and feature.
TEST_F(TrayTest, OptionPositions) {
    Use<CDdmAdpt_TrayModuleSelect, CDdmAdpt_MemorySelect>();
    const std::pair<WORD, const char*> kinds[] = {{4357, "TrayComposition"},
                                                  {4355, "InstalledMemory"}};
    for (const auto& [id, feature] : kinds) {
        owner_.settings.optionLists[feature] = {"A", "B", "C"};
        // "C" is the third option, hence position 2.
        Options()[feature] = "C";
        EXPECT_EQ(Get(id), Answer(S_OK, 2)) << feature;
        EXPECT_EQ(Set(id, 0), S_OK);
        EXPECT_EQ(Option(feature), "A");
        const size_t writes = Writes();
        // One past the end, negative, and both LONG extremes. The write count afterwards shows
        // that refused values leave the option alone.
        for (LONG outside : {3, -1, INT32_MAX, INT32_MIN}) EXPECT_EQ(Set(id, outside), E_FAIL);
        EXPECT_EQ(Writes(), writes);
        EXPECT_THAT(Enum(id), ElementsAre(0, 1, 2));
        Options()[feature] = "Z";  // not in the list
        // The value is 0 rather than untouched, because the adapter clears it before reading.
        EXPECT_EQ(Get(id), Answer(E_FAIL, 0));
        Options().erase(feature);
        EXPECT_EQ(Get(id), Answer(E_FAIL, 0));
        owner_.settings.optionLists.erase(feature);
        std::vector<LONG> values;
        // With the list gone the enumeration itself fails, which differs from succeeding with no
        // values.
        EXPECT_FALSE(owner_.DdmEnumValues(id, values));
    }
}

TEST_F(TrayTest, FixedCompositionsByModelGroup) {
    Use<CDdmAdpt_TrayModuleSelect_Zezed>();
    struct Case {
        LONG model;
        const char* current;
        LONG read;
        LONG written;  // the value set
        const char* result;
        std::vector<LONG> values;
    };
    // 0x07C5 and 0x0865 lose their low four bits and land in groups 1984 and 2144, so "4TrayHC"
    // reads as 1 and a written 2 becomes "4Tray". 0x07B3 gives 1968, which is in neither group.
    // The last row writes 7, which falls back to "4Tray".
    const Case cases[] = {
        {0x07C5, "4TrayHC", 1, 2, "4Tray", {1}},  // group 1984: four trays only
        {0x0865, "4TrayHC", 1, 2, "4Tray", {1}},  // group 2144
        {0x07B3, "4TrayHC", 2, 2, "4TrayHC", {1, 2}}, {0x07B3, "4Tray", 1, 1, "4Tray", {1, 2}},
        {0x07B3, "4Tray", 1, 7, "4Tray", {1, 2}},
    };
    for (const Case& c : cases) {
        owner_.idValues[5137] = c.model;
        Options()["TrayComposition"] = c.current;
        EXPECT_EQ(Get(4357), Answer(S_OK, c.read)) << c.model;
        EXPECT_EQ(Set(4357, c.written), S_OK);
        EXPECT_EQ(Option("TrayComposition"), c.result) << c.model;
        std::vector<LONG> values;
        EXPECT_TRUE(owner_.DdmEnumValues(4357, values));
        EXPECT_EQ(values, c.values);
    }
}

TEST(TrayTable, IdsPositionsAndKinds) {
    using A = CDdmAdpt_PaperInDevice;
    struct Row {
        int position;
        int kind;
        WORD id;
    };
    // Covers both sides of the block change: position 14 is 6159, the last of its row, and
    // position 15 jumps to 6220. Each row is checked in both directions, so IdOf and Locate must
    // stay inverse to each other.
    const Row rows[] = {
        {0, A::kPaperSize, 6145},  {14, A::kPaperSize, 6159}, {15, A::kPaperSize, 6220},
        {19, A::kPaperSize, 6224}, {2, A::kWidth, 6192},      {2, A::kLength, 6207},
        {0, A::kDirection, 6160},  {16, A::kLength, 6281},    {19, A::kLength, 6284},
        {0, A::kColor, 6295},      {19, A::kColor, 6314},     {10, A::kPaperType, 6185},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(A::IdOf(r.position, r.kind), r.id);
        int position = -1;
        int kind = -1;
        ASSERT_TRUE(A::Locate(r.id, &position, &kind)) << r.id;
        EXPECT_EQ(position, r.position);
        EXPECT_EQ(kind, r.kind);
    }
    int p = 0;
    int k = 0;
    // Just outside the blocks (6144 and 6315), and the first and last IDs of two gaps in the upper
    // rows: 6225 to 6234 after the paper sizes and 6285 to 6294 after the lengths.
    for (WORD id : {6144, 6225, 6234, 6285, 6294, 6315}) EXPECT_FALSE(A::Locate(id, &p, &k)) << id;
    // Position 20 and kind 7 are each one past the last valid value.
    EXPECT_EQ(A::IdOf(20, 1), 0);
    EXPECT_EQ(A::IdOf(0, 7), 0);
    qztest::DdmTestOwner owner;
    A adapter(&owner);
    std::vector<WORD> ids;
    adapter.GetFunctionIds(ids);
    // Twenty positions times six kinds; positions without a tray are listed too.
    ASSERT_EQ(ids.size(), 120u);
    // Pins the order within a position: width and length first, then paper size, direction, type
    // and colour.
    EXPECT_THAT(std::vector<WORD>(ids.begin(), ids.begin() + 6),
                ElementsAre(6190, 6205, 6145, 6160, 6175, 6295));
    EXPECT_THAT(std::vector<WORD>(ids.end() - 6, ids.end()),
                ElementsAre(6269, 6284, 6224, 6239, 6254, 6314));
    // Tray numbers run without a break up to position 6; position 10 is the single later one with
    // a tray.
    const std::pair<int, int> trays[] = {{0, 1}, {6, 7}, {7, 0}, {10, 8}, {11, 0}, {19, 0}};
    for (const auto& [position, number] : trays) EXPECT_EQ(A::TrayNumber(position), number);
}

class PaperInDeviceTest : public TrayTest {
  protected:
    void SetUp() override {
        Use<CDdmAdpt_PaperInDevice>();
        auto& s = owner_.settings;
        // The two QZL names get no "*DdmMap:" below, so their codes have to come from the user
        // form list. "SameAsPaperSize" stands first and shares code 9 with "A4", so a write of 9
        // shows whether it is passed over.
        s.optionLists["OutputPaperSize"] = {"SameAsPaperSize", "A4", "A3", "QZL_1", "QZL_2"};
        s.optionAttributes[{"OutputPaperSize", "A4", "*DdmMap:"}] = {"9"};
        s.optionAttributes[{"OutputPaperSize", "A3", "*DdmMap:"}] = {"8"};
        s.optionAttributes[{"OutputPaperSize", "SameAsPaperSize", "*DdmMap:"}] = {"9"};
        s.optionLists["PaperType"] = {"Plain", "Thick"};
        s.optionAttributes[{"PaperType", "Plain", "*DdmMap:"}] = {"1"};
        s.optionAttributes[{"PaperType", "Thick", "*DdmMap:"}] = {"5"};
        // "Film" is in the bypass list only, which separates the lookup of a write from that of a
        // read.
        s.optionLists["BypassPaperType"] = {"Film"};
        s.optionAttributes[{"BypassPaperType", "Film", "*DdmMap:"}] = {"40"};
        s.optionLists["PaperColor"] = {"White", "Blue"};
        s.optionAttributes[{"PaperColor", "White", "*DdmMap:"}] = {"1"};
        s.optionAttributes[{"PaperColor", "Blue", "*DdmMap:"}] = {"3"};
        for (int tray = 1; tray <= 8; ++tray) {
            const std::string n = std::to_string(tray);
            Options()["PaperSize_Tray" + n] = "A4";
            Options()["PaperWidth_Tray" + n] = "21000";
            Options()["PaperLength_Tray" + n] = "29700";
        }
        Options()["TrayComposition"] = "4Tray";
        // The order matters: QZL_1 is form 0 and has code 262, QZL_2 is form 1 and has code 263.
        UseForms({Form("QZL_1", 21000, 29700), Form("QZL_2", 10000, 15000)});
    }
    static FormEntry Form(const char* option, DWORD width, DWORD length) {
        FormEntry form;
        form.optionName = option;
        form.width = width;
        form.length = length;
        return form;
    }
};

TEST_F(PaperInDeviceTest, PaperSizeReads) {
    struct Case {
        const char* composition;
        WORD id;
        const char* option;  // of that tray
        LONG answer;
    };
    // No feeder list is set here, so the limit for unmatched sizes is 6151: "Postcard" is
    // unavailable at 6145 but 0 at 6151. IDs 6147 and 6149 are Tray3 and Tray5, which exchange
    // visibility with the composition.
    const Case cases[] = {
        {"4Tray", 6145, "A3", 8},
        {"4Tray", 6147, "A3", 8},
        {"4Tray", 6149, "A3", 273},  // Tray5 without the high-capacity composition
        {"4TrayHC", 6147, "A3", 273},
        {"4TrayHC", 6149, "A3", 8},
        {"4Tray", 6145, "QZL_2", 263},  // a user form without a code: its number
        {"4Tray", 6145, "*Size:1000,2000", 275},
        {"4Tray", 6145, "Postcard", 273},  // no output size: below 6151
        {"4Tray", 6151, "Postcard", 0},
        {"4Tray", 6155, "Postcard", 0},
        {"4Tray", 6146, "*Undefined", 273},
    };
    for (const Case& c : cases) {
        Options()["TrayComposition"] = c.composition;
        int position = 0;
        int kind = 0;
        ASSERT_TRUE(CDdmAdpt_PaperInDevice::Locate(c.id, &position, &kind));
        // The option goes to the tray behind the ID, as 6155 is position 10 and thus Tray8.
        Options()["PaperSize_Tray" + std::to_string(CDdmAdpt_PaperInDevice::TrayNumber(position))] =
            c.option;
        EXPECT_EQ(Get(c.id), Answer(S_OK, c.answer)) << c.id << " " << c.option;
    }
    // A position without a tray feature, and an unreadable tray: nothing changes.
    EXPECT_EQ(Get(6152), Answer(S_OK, kUntouched));
    Options()["TrayComposition"] = "4Tray";
    Options().erase("PaperSize_Tray1");
    // A missing paper size option still gives S_OK, unlike the other properties.
    EXPECT_EQ(Get(6145), Answer(S_OK, kUntouched));
    EXPECT_EQ(Get(6144).first, E_FAIL);
    // 6290 lies in a gap of the upper block: offset 10 in a row that holds five positions.
    EXPECT_EQ(Get(6290).first, E_FAIL);
}

TEST_F(PaperInDeviceTest, UnmatchedSizesByFeederClass) {
    struct Case {
        std::vector<std::string> feeders;
        WORD id;
        LONG answer;
    };
    // Steps through the three feeder classes. 6151 changes from 0 to 273 once a feeder is offered,
    // and 6155 does so only with "HCF2" or "HCF2A3".
    const Case cases[] = {
        {{}, 6150, 273},
        {{}, 6151, 0},
        {{"None", "HCF1"}, 6151, 273},
        {{"None", "HCF1"}, 6155, 0},
        {{"None", "HCF2"}, 6155, 273},
        {{"HCF2A3"}, 6155, 273},
    };
    for (const Case& c : cases) {
        if (c.feeders.empty())
            owner_.settings.optionLists.erase("HCFTray");
        else
            owner_.settings.optionLists["HCFTray"] = c.feeders;
        // Nothing is selected, so no positions are exchanged and the class comes from the offered
        // list alone.
        Options()["HCFTray"] = "None";
        for (int tray = 1; tray <= 8; ++tray)
            Options()["PaperSize_Tray" + std::to_string(tray)] = "Postcard";
        // Tray6 (6150) is visible only in this composition. Otherwise its 273 would come from the
        // hidden-tray rule and not from the feeder class.
        Options()["TrayComposition"] = "4TrayHC";
        EXPECT_EQ(Get(c.id), Answer(S_OK, c.answer)) << c.id;
    }
}

TEST_F(PaperInDeviceTest, HighCapacityFeederSwapsPositions) {
    owner_.settings.optionLists["HCFTray"] = {"None", "HCF2", "HCF1A3", "HCF2A3"};
    Options()["PaperSize_Tray7"] = "A3";
    Options()["PaperSize_Tray8"] = "A3";
    Options()["PaperWidth_Tray7"] = "12300";
    struct Case {
        const char* feeder;
        WORD id;
        LONG answer;
    };
    // With "HCF2", position 16 takes over Tray7, so 6221 reads its size and 6266 its width, while
    // 6151 is left without a tray. "HCF2A3" moves two trays: 6222 reaches Tray7 and 6223 reaches
    // Tray8, which empties 6155.
    const Case cases[] = {
        {"None", 6151, 8},          {"None", 6221, kUntouched}, {"HCF2", 6221, 8},
        {"HCF2", 6151, kUntouched}, {"HCF2", 6266, 123},        {"HCF1A3", 6220, 8},
        {"HCF2A3", 6222, 8},        {"HCF2A3", 6223, 8},        {"HCF2A3", 6155, kUntouched},
    };
    for (const Case& c : cases) {
        Options()["HCFTray"] = c.feeder;
        EXPECT_EQ(Get(c.id), Answer(S_OK, c.answer)) << c.feeder << " " << c.id;
    }
    // Writes go the same way.
    Options()["HCFTray"] = "HCF2";
    EXPECT_EQ(Set(6221, 9), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray7"), "A4");
    EXPECT_EQ(Set(6151, 8), S_OK);  // position 16: no feature
    // The earlier "A4" is still there, so the accepted write of 8 ("A3") did not reach Tray7.
    EXPECT_EQ(Option("PaperSize_Tray7"), "A4");
}

TEST_F(PaperInDeviceTest, PaperSizeWrites) {
    struct Case {
        LONG value;
        HRESULT result;
        const char* option;
    };
    owner_.idValues[6190] = 212;  // width and length of Tray1 through the manager
    owner_.idValues[6205] = 296;
    // The rows run in order on one tray. The last three expect the "A4" left by the row before
    // them, which shows that neither the refused code nor the two ignored values write. For 275
    // the sides 212 and 296 lie within the tolerance of QZL_1, 210 by 297.
    const Case cases[] = {
        {273, S_OK, "*Undefined"}, {263, S_OK, "QZL_2"}, {262, S_OK, "QZL_1"},
        {8, S_OK, "A3"},           {275, S_OK, "QZL_1"}, {9, S_OK, "A4"},
        {4444, E_FAIL, "A4"},      {264, S_OK, "A4"},    {0, S_OK, "A4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Set(6145, c.value), c.result) << c.value;
        EXPECT_EQ(Option("PaperSize_Tray1"), c.option) << c.value;
    }
    // No form near the size: the size itself; the other orientation matches too.
    owner_.idValues[6190] = 150;
    owner_.idValues[6205] = 100;
    EXPECT_EQ(Set(6145, 275), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray1"), "QZL_2");
    owner_.idValues[6190] = 500;
    EXPECT_EQ(Set(6145, 275), S_OK);
    // 500 is more than 100 away from every side of both forms, so no form matches and the sides
    // are stored times 100.
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Size:50000,10000");
    owner_.idValues[6205] = 0;  // a side of 0 is still a size
    EXPECT_EQ(Set(6145, 275), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Size:50000,0");
    owner_.idValues[6190] = INT32_MAX;
    owner_.idValues[6205] = INT32_MAX;
    EXPECT_EQ(Set(6145, 275), S_OK);
    // The largest LONG times 100 needs 12 digits, so this checks the 64-bit product and the
    // longest text: 6 + 12 + 1 + 12 = 31 characters.
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Size:214748364700,214748364700");
    owner_.idValues[6190] = -5;
    EXPECT_EQ(Set(6145, 275), E_INVALIDARG);
    owner_.failingIds.insert(6205);
    // The width is still -5, so E_FAIL shows that a failed read is returned before the signs are
    // checked.
    EXPECT_EQ(Set(6145, 275), E_FAIL);
}

TEST_F(PaperInDeviceTest, DirectionTypeSidesAndColour) {
    // Feed direction, plain and crossed.
    const std::tuple<const char*, const char*, LONG> directions[] = {
        {"", "SEF", 2}, {"", "LEF", 1}, {"QV", "SEF", 1}, {"QV", "LEF", 2}, {"", "Other", 0}};
    for (const auto& [feed, option, code] : directions) {
        Options()["pfsst_FeedDirection"] = feed;
        Options()["PaperDirection_Tray2"] = option;
        EXPECT_EQ(Get(6161), Answer(S_OK, code)) << feed << option;
        EXPECT_EQ(Set(6161, 5), S_OK);
        // The value 5 clears the option first, so the write that follows has to restore it by
        // itself.
        EXPECT_EQ(Option("PaperDirection_Tray2"), "*Undefined");
        // Code 0 stands for an unknown direction and has no option to write back.
        if (code != 0) {
            EXPECT_EQ(Set(6161, code), S_OK);
            EXPECT_EQ(Option("PaperDirection_Tray2"), option);
        }
    }
    Options().erase("PaperDirection_Tray2");
    EXPECT_EQ(Get(6161).first, E_FAIL);

    // Paper type.
    const std::pair<const char*, LONG> types[] = {{"Thick", 5}, {"Film", 28}, {"", 28}};
    for (const auto& [option, code] : types) {
        Options()["PaperType_Tray1"] = option;
        EXPECT_EQ(Get(6175), Answer(S_OK, code)) << option;
    }
    Options().erase("PaperType_Tray1");
    // The failure code comes together with 28, not with an untouched value.
    EXPECT_EQ(Get(6175), Answer(E_FAIL, 28));
    // 40 is found through the bypass list. 99 is in neither list, so it fails and the "*Undefined"
    // of the previous row stays.
    const std::tuple<LONG, HRESULT, const char*> typeWrites[] = {{1, S_OK, "Plain"},
                                                                 {40, S_OK, "Film"},
                                                                 {28, S_OK, "*Undefined"},
                                                                 {99, E_FAIL, "*Undefined"}};
    for (const auto& [value, result, option] : typeWrites) {
        EXPECT_EQ(Set(6175, value), result) << value;
        EXPECT_EQ(Option("PaperType_Tray1"), option);
    }

    // Width and length in hundredths; the composition hides trays.
    EXPECT_EQ(Get(6190), Answer(S_OK, 210));
    EXPECT_EQ(Get(6206), Answer(S_OK, 297));
    EXPECT_EQ(Get(6194), Answer(S_OK, 0));  // Tray5 without the composition
    Options()["TrayComposition"] = "4TrayHC";
    EXPECT_EQ(Get(6192), Answer(S_OK, 0));  // Tray3 with it
    EXPECT_EQ(Get(6194), Answer(S_OK, 210));
    Options()["TrayComposition"] = "4Tray";
    EXPECT_EQ(Set(6190, 100), S_OK);
    EXPECT_EQ(Option("PaperWidth_Tray1"), "10000");
    // The paper size ID does not read as custom at this point, so changing a side triggers no
    // second write.
    EXPECT_TRUE(owner_.idWrites.empty());
    // A custom size is rebuilt after a side changes.
    owner_.idValues[6145] = 275;
    EXPECT_EQ(Set(6205, 150), S_OK);
    EXPECT_EQ(Option("PaperLength_Tray1"), "15000");
    // 6205 - 60 = 6145: the custom code is written back to the paper size ID of the same tray.
    EXPECT_THAT(owner_.idWrites, ElementsAre(std::pair<WORD, LONG>{6145, 275}));
    Options().erase("PaperWidth_Tray2");
    // For a side the read failure is returned before *value is set.
    EXPECT_EQ(Get(6191), Answer(E_FAIL, kUntouched));

    // Colour.
    Options()["PaperColor_Tray1"] = "Blue";
    EXPECT_EQ(Get(6295), Answer(S_OK, 3));
    Options()["PaperColor_Tray1"] = "Pink";
    // An unknown colour reads as 0 with S_OK, because the option itself was readable.
    EXPECT_EQ(Get(6295), Answer(S_OK, 0));
    EXPECT_EQ(Set(6295, 1), S_OK);
    EXPECT_EQ(Option("PaperColor_Tray1"), "White");
    EXPECT_EQ(Set(6295, 2), E_FAIL);
    // Positions without a tray read nothing and write nothing.
    const size_t writes = Writes();
    // 6302 is the colour of position 7, which has no tray.
    EXPECT_EQ(Set(6302, 1), S_OK);
    EXPECT_EQ(Get(6302), Answer(S_OK, kUntouched));
    EXPECT_EQ(Writes(), writes);
    EXPECT_THAT(Enum(6145), IsEmpty());
}

}  // namespace
}  // namespace Qzpf
