// The mixed paper size dialog's pictures and hint for tables of settings:
// the plain picture's key, the "Second" pattern's code, the hint rule and
// the layers of the ZLT picture.
#include "config/finishing/mixed_size_pictures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/model/testing/fake_data_mgr.h"

namespace qztest {
namespace {

using Qzpf::PreviewLayer;

// A data manager whose size lists are the description's macros.
class MixData : public FakeDataMgr {
  public:
    // Legal stands in neither list, so the cases that use it reach the handling of a paper that is
    // neither small nor big.
    MixData() {
        macros["@CM_PaperSize_Small"] = {"A4", "B5", "Letter", "16KAI", "16KAI_GCO"};
        macros["@CM_PaperSize_Big"] = {"A3", "B4", "Tabloid", "8KAI", "8KAI_GCO"};
    }
    // Answers from the macros map alone. Another feature or an unknown macro gives false and
    // leaves options as it was. Both names are made into std::string here, so neither may be null.
    bool EvaluateMacro(const char* macro, const char* feature,
                       Qzpf::CstOptionSet& options) override {
        if (std::string(feature) != "PaperSize") return false;
        const auto found = macros.find(macro);
        if (found == macros.end()) return false;
        options = found->second;
        return true;
    }
    std::map<std::string, std::vector<std::string>> macros;
};

// Asks for the picture id of each row of settings, then checks the key lookup directly at the
// edges of its table. The ids for checked mixed sizes start at 55800 and end at 56567, and the
// next two are the portrait and landscape defaults.
TEST(MixBitmap, KeyPicksThePictureWhileMixedSizesAreChecked) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        bool checked;
        int id;
    };
    // An expected id is 55800 plus a mixed-radix index. A3 with four staples, all rotated and
    // landscape gives 384 + ((2 * 4 + 3) * 2 + 1) * 16 = 384 + 368 = 752, so 56552. Right bind
    // alone adds 1 and three holes alone add 4.
    const Case cases[] = {
        // Nothing readable: every default, A4 among them.
        {"defaults", {}, true, 55800},
        {"right-bound Z-fold, off", {{"ZFoldHalfSheetOrientation", "RightBind"}}, true, 55801},
        {"punched", {{"PunchHoleInMenu", "3Hole"}}, true, 55800 + 4},
        {"big paper, four staples, all rotated, landscape",
         {{"PaperSize", "A3"},
          {"StapleInMenu", "Staple4"},
          {"ImageRotation", "All"},
          {"Orientation", "Landscape"}},
         true,
         55800 + 384 + ((2 * 4 + 3) * 2 + 1) * 16},
        // A paper without a row, or a value the table lacks: the portrait
        // default whatever the orientation.
        {"legal", {{"PaperSize", "Legal"}, {"Orientation", "Landscape"}}, true, 56568},
        {"unknown staple",
         {{"StapleInMenu", "Staple3"}, {"Orientation", "Landscape"}},
         true,
         56568},
        // Not checked: by orientation.
        {"unchecked portrait", {{"Orientation", "Portrait"}}, false, 56568},
        {"unchecked landscape",
         {{"Orientation", "Landscape"}, {"PaperSize", "Legal"}},
         false,
         56569},
    };
    for (const Case& c : cases) {
        // A new manager for each case keeps the settings of one case out of the next. A feature
        // the case does not name stays unreadable.
        MixData data;
        for (const auto& [feature, option] : c.settings) data.options[feature] = option;
        EXPECT_EQ(Qzpf::GetMixBitmapId(&data, c.checked), c.id) << c.name;
    }
    // Keys are not consecutive although the ids are: 0x400 and 0x408 lie 8 apart and give
    // neighbouring pictures.
    EXPECT_EQ(Qzpf::LookUpMixBitmap(0x400), 55800);
    EXPECT_EQ(Qzpf::LookUpMixBitmap(0x408), 55801);
    // These two keys give the same ids that the unchecked cases above get from the orientation
    // alone.
    EXPECT_EQ(Qzpf::LookUpMixBitmap(0x1000), 56568);
    EXPECT_EQ(Qzpf::LookUpMixBitmap(0x1001), 56569);
    // The last id before the defaults: 55800 + 767 = 56567.
    EXPECT_EQ(Qzpf::LookUpMixBitmap(0xAFD), 56567);
    // Three staples is no digit.
    EXPECT_EQ(Qzpf::LookUpMixBitmap(0xBFF), 0);
    // This key lies below 0x400, the key of the first picture, and gets 0 rather than a default
    // picture.
    EXPECT_EQ(Qzpf::LookUpMixBitmap(0x300), 0);
}

// Checks the code built from the settings and the picture chosen from them side by side, because
// the two can part: with mixed sizes off the code is still 0x21111, but the picture is the
// portrait default 27264.
TEST(MixBitmapSecond, CodePicksThePictureOfTheSecondPattern) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        DWORD code;
        int id;
    };
    // The base settings that the cases vary. They give 0x21111, one hex digit for each of the five
    // settings that must be readable.
    const std::map<std::string, std::string> small = {
        {"EnableMixSizePrint", "True"},     {"PaperSize", "A4"},      {"Orientation", "Portrait"},
        {"MixPageOrientation", "Portrait"}, {"ImageRotation", "Off"}, {"FitToOrientation", "Off"}};
    // Copies the base settings and overlays the changes, so a case names only what differs from
    // them. A key that is already there is replaced, and a new one such as BindPosition is added.
    auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> s = small;
        for (auto& [k, v] : changes) s[k] = v;
        return s;
    };
    // Turning FitToOrientation on changes the fifth digit from 2 to 1, and BindPosition then adds
    // a sixth in front: 0x111111 or 0x211111. For the big landscape row the picture index is (((2
    // * 2 + 1) * 2 + 1) * 2 + 0 + 2) % 32 = 24, so the id is 27224.
    const Case cases[] = {
        {"small, no fitting", small, 0x21111, 27202},
        {"binding pattern 1", with({{"FitToOrientation", "On"}, {"BindPosition", "Pattern1"}}),
         0x111111, 27202},
        {"other binding", with({{"FitToOrientation", "On"}, {"BindPosition", "Pattern2"}}),
         0x211111, 27235},
        {"big landscape, rotated",
         with({{"PaperSize", "B4"}, {"Orientation", "Landscape"}, {"ImageRotation", "Landscape"}}),
         0x24122, 27200 + (((2 * 2 + 1) * 2 + 1) * 2 + 0 + 2) % 32},
        {"legal is in neither list", with({{"PaperSize", "Legal"}}), 0, 27264},
        {"legal landscape", with({{"PaperSize", "Legal"}, {"Orientation", "Landscape"}}), 0, 27265},
        {"mixed sizes off", with({{"EnableMixSizePrint", "False"}}), 0x21111, 27264},
    };
    for (const Case& c : cases) {
        MixData data;
        data.options = c.settings;
        EXPECT_EQ(Qzpf::GetMixSecondCode(&data), c.code) << c.name;
        EXPECT_EQ(Qzpf::GetMixSecondBitmapId(&data), c.id) << c.name;
    }
    // Any of the five settings unreadable: no code.
    for (const char* missing :
         {"PaperSize", "Orientation", "MixPageOrientation", "ImageRotation", "FitToOrientation"}) {
        MixData data;
        data.options = small;
        // Each round starts from the complete settings and removes one, so a code of 0 can only
        // come from that one setting.
        data.options.erase(missing);
        EXPECT_EQ(Qzpf::GetMixSecondCode(&data), 0u) << missing;
    }
}

// Which orientation decides depends on the paper. Without rotation the A4 rows follow
// MixPageOrientation and the A3 rows follow Orientation, and Landscape gives the second text. With
// ImageRotation at Portrait or Landscape the expected answer follows the rotation instead.
TEST(MixPageInfo, HintFollowsRotationAndTheTurnedPages) {
    struct Case {
        const char* paper;
        const char* rotation;
        const char* orientation;
        const char* mix;
        bool second;
    };
    const Case cases[] = {
        {"A4", "Off", "Portrait", "Landscape", true},
        {"A4", "Off", "Portrait", "Portrait", false},
        {"A4", "Portrait", "Portrait", "Landscape", false},
        {"A4", "Landscape", "Landscape", "Landscape", true},
        {"A3", "Off", "Landscape", "Portrait", true},
        {"A3", "Off", "Portrait", "Portrait", false},
        {"A3", "Portrait", "Landscape", "Portrait", false},
        {"A3", "Landscape", "Portrait", "Portrait", true},
        // "All" counts as not rotated; a paper in neither list gives the first text.
        {"A3", "All", "Landscape", "Portrait", true},
        {"Legal", "Portrait", "Portrait", "Portrait", false},
    };
    for (const Case& c : cases) {
        MixData data;
        data.options = {{"EnableMixSizePrint", "True"},
                        {"PaperSize", c.paper},
                        {"ImageRotation", c.rotation},
                        {"Orientation", c.orientation},
                        {"MixPageOrientation", c.mix}};
        EXPECT_EQ(Qzpf::IsMixInfoSecondText(&data), c.second)
            << c.paper << " " << c.rotation << " " << c.orientation << " " << c.mix;
        // The same settings with mixed sizes off must give the first text, also for the rows that
        // have just given the second.
        data.options["EnableMixSizePrint"] = "False";
        EXPECT_FALSE(Qzpf::IsMixInfoSecondText(&data));
    }
    // The second pattern with fitting: by rotation alone.
    MixData data;
    // Neither EnableMixSizePrint nor an orientation is set, and Legal is in neither size list, so
    // the answer can't come from those. "All" gives the second text here, unlike an unrotated A4
    // portrait pair in the table above.
    data.options = {{"pfsst_MixSizeSettingPattern", "Second"},
                    {"FitToOrientation", "On"},
                    {"ImageRotation", "All"},
                    {"PaperSize", "Legal"}};
    EXPECT_TRUE(Qzpf::IsMixInfoSecondText(&data));
    data.options["ImageRotation"] = "Off";
    EXPECT_FALSE(Qzpf::IsMixInfoSecondText(&data));
}

// Checks the number of rows and a sample of them. An entry is an id with two position numbers, and
// one id may stand at several places: 24036 is at 80, 27 for "lpu" and at 75, 31 for "rll".
TEST(MixBitmapZlt, PositionTableHoldsTheTellingRows) {
    EXPECT_EQ(Qzpf::ZltMixPositionCount(), 105u);
    struct Row {
        const char* code;
        PreviewLayer entry;
    };
    for (const Row& row : {Row{"lbp", {26113, 23, 44}},     Row{"rbl", {26179, 68, 14}},
                           Row{"lsl", {26112, 40, 44}},     Row{"lsp", {26178, 63, 31}},
                           Row{"lA3lpr", {26114, 96, -1}},  Row{"lL11ll", {26121, 96, -1}},
                           Row{"lA3lp", {26146, 96, -1}},   Row{"lL11llr", {26153, 96, -1}},
                           Row{"lA4plr", {26122, 101, 11}}, Row{"lA3ppr", {26130, 18, 87}},
                           Row{"rA4lpr", {26138, 31, 87}},  Row{"rA4lp", {26170, 31, 85}},
                           Row{"lpu", {24036, 80, 27}},     Row{"llu", {24037, 35, 62}},
                           Row{"rll", {24036, 75, 31}},     Row{"lpl", {24037, 40, 51}},
                           Row{"lA4p", {24140, 89, 53}},    Row{"lA4l", {24141, 52, 80}},
                           Row{"rA3l", {24148, 70, 41}},    Row{"lA3p", {24149, 41, 51}},
                           Row{"rl", {26180, 104, 41}}}) {
        PreviewLayer entry;
        // A missing code ends the test here, since there would be no entry worth comparing on the
        // next line.
        ASSERT_TRUE(Qzpf::FindZltMixPosition(row.code, entry)) << row.code;
        EXPECT_EQ(entry, row.entry) << row.code;
    }
    PreviewLayer entry;
    // The table is not symmetric: "lA3lpr" has a row, but its counterpart starting with "r" has
    // none, and the lookup must say so.
    EXPECT_FALSE(Qzpf::FindZltMixPosition("rA3lpr", entry));
}

// Reads the indexes from the settings, builds the layers from both and compares the ids in
// sequence, so a layer that is missing, added or out of order fails the case. Positions are left
// to the table test above.
TEST(MixBitmapZlt, LayersFollowTheSettings) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        std::vector<int> ids;
    };
    // The plain Z-fold case, which the other cases vary. Its fourth layer is 24120 + 132 / 4 =
    // 24153; for A3 with right bind the index is 148, which gives 24157.
    const std::map<std::string, std::string> folded = {{"EnableMixSizePrint", "True"},
                                                       {"PaperSize", "A4"},
                                                       {"Orientation", "Portrait"},
                                                       {"MixPageOrientation", "Landscape"},
                                                       {"ImageRotation", "Off"},
                                                       {"ZFoldHalfSheet", "On"},
                                                       {"ZFoldHalfSheetOrientation", "LeftBind"},
                                                       {"StapleInMenu", "Off"},
                                                       {"PunchHoleInMenu", "None"}};
    auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> s = folded;
        for (auto& [k, v] : changes) s[k] = v;
        return s;
    };
    // A4 portrait with landscape A3, Z-folded on the left: larger 0, L1 = L2 = 0,
    // L3 = 1; I2 = ((((1 * 4 + 0) * 2 + 0) * 2 + 0) * 2 + 1) * 4 = 132.
    const Case cases[] = {
        {"off: one layer by orientation", with({{"EnableMixSizePrint", "False"}}), {56568}},
        {"legal: one layer", with({{"PaperSize", "Legal"}, {"Orientation", "Landscape"}}), {56569}},
        {"plain Z-fold left", folded, {26178, 26166, 24036, 24120 + 132 / 4, 24140}},
        {"rotated to the partner's orientation",
         with({{"ImageRotation", "Landscape"}}),
         {26178, 26134, 24036, 24140}},
        // With a staple the codes give way to the indexed records, and the
        // staple and punch records follow.
        {"stapled and punched",
         with({{"StapleInMenu", "Staple1"}, {"PunchHoleInMenu", "2Hole"}}),
         {24030 + 4, 25000 + 132, 24020 + 4, 24120 + 33, 25300 + 132, 23804, 23822}},
        // Big paper folded on the right: the "rl" mark of step 6.
        {"A3 landscape, right bind",
         with({{"PaperSize", "A3"},
               {"Orientation", "Landscape"},
               {"ZFoldHalfSheetOrientation", "RightBind"},
               {"MixPageOrientation", "Portrait"}}),
         {24036, 26170, 26179, 24120 + 148 / 4, 24148, 26180}},
    };
    for (const Case& c : cases) {
        MixData data;
        data.options = c.settings;
        // The indexes are read from the same manager that the layers are built with, so both
        // describe the same settings.
        const Qzpf::ZltMixIndexes indexes = Qzpf::ReadZltMixIndexes(&data);
        std::vector<int> ids;
        for (const PreviewLayer& layer : Qzpf::BuildZltMixLayers(&data, indexes))
            ids.push_back(layer.id);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

}  // namespace
}  // namespace qztest
