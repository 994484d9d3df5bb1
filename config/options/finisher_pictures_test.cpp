// The finisher summary pictures for tables of settings: which rule of
// picture A wins, the binding side of the Z-fold pictures (and the fit
// pattern that forces the left one), and the punch tables of picture B.
#include "config/options/finisher_pictures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/model/testing/fake_data_mgr.h"

namespace qztest {
namespace {

using FinisherSettings = std::map<std::string, std::string>;

// Nothing folded, bound in a booklet, stapled or punched: the base of each case.
FinisherSettings FinisherPlain(FinisherSettings changes) {
    // These values let picture A pass its fold, Z-fold, booklet and staple rules and end at
    // collation, so the unchanged base gives 10022. Settings not listed here, such as
    // "HolePunchingSettings" or "1Staple", are absent unless a case adds them.
    FinisherSettings settings = {{"FoldingType", "Off"},      {"ZFoldHalfSheet", "Off"},
                                 {"BookletFinishing", "Off"}, {"StapleInMenu", "Off"},
                                 {"PunchHoleInMenu", "None"}, {"Collate", "On"}};
    // Assignment through the index replaces a base value; an insert would keep the base one and
    // lose the case's change.
    for (const auto& [feature, option] : changes) settings[feature] = option;
    return settings;
}

// The fit pattern: the "Second" mixed-size pattern fitted to orientation.
FinisherSettings FinisherFit(FinisherSettings changes) {
    // Set after the caller's changes, so these three values win over any the case passed for the
    // same settings.
    changes["pfsst_MixSizeSettingPattern"] = "Second";
    changes["FitToOrientation"] = "On";
    changes["EnableMixSizePrint"] = "True";
    return FinisherPlain(std::move(changes));
}

// One table row: the full settings, not just the changes, and the ID expected for them, where 0
// means no picture.
struct FinisherCase {
    const char* name;
    FinisherSettings settings;
    int id;
};

// Taking the picture function as a parameter lets the tables of A and B share one loop; the row
// count comes from the array type.
template <size_t N>
void CheckFinisherTable(const FinisherCase (&cases)[N], int (*picture)(Qzpf::IDataMgr*)) {
    for (const FinisherCase& c : cases) {
        // A new data manager per row keeps the settings of one case from reaching the next.
        FakeDataMgr data;
        data.options = c.settings;
        // EXPECT rather than ASSERT, so a failing row is reported by its name and the remaining
        // rows still run.
        EXPECT_EQ(picture(&data), c.id) << c.name;
    }
}

TEST(FinisherSummaryPictures, PictureAFollowsTheFirstRuleThatApplies) {
    // The first row sets a fold and two staples: "FoldingType" is not "Off", so the fold table
    // answers 55685 before stapling is looked at. The rows with a foreign option, such as "Gate"
    // or "Perfect", check that a rule which applies but finds no picture ends in 0 instead of
    // passing on to the next rule.
    const FinisherCase cases[] = {
        {"Z-tri-fold outside whatever the stapling",
         FinisherPlain({{"FoldingType", "ZTriFoldSingleOutside"},
                        {"StapleInMenu", "Staple2"},
                        {"2Staple", "P_L_L_T"}}),
         55685},
        {"bi-fold inside", FinisherPlain({{"FoldingType", "BiFoldSingleInside"}}), 55678},
        {"bi-fold multiple", FinisherPlain({{"FoldingType", "BiFoldMutiple"}}), 55680},
        {"C-tri-fold inside", FinisherPlain({{"FoldingType", "CTriFoldSingleInside"}}), 55682},
        {"unknown fold shows nothing", FinisherPlain({{"FoldingType", "Gate"}}), 0},
        {"unreadable fold is not off: the fold table finds nothing",
         [] {
             // Two staples at "P_L_L_T" would give 55151 if a missing fold counted as "Off", so
             // the expected 0 proves that the stapling rule is not reached.
             FinisherSettings s =
                 FinisherPlain({{"StapleInMenu", "Staple2"}, {"2Staple", "P_L_L_T"}});
             // The base always fills in "FoldingType", so it has to be removed afterwards to make
             // it unreadable.
             s.erase("FoldingType");
             return s;
         }(),
         0},
        {"booklet fold and staple", FinisherPlain({{"BookletFinishing", "FoldAndStaple"}}), 55681},
        {"booklet fold", FinisherPlain({{"BookletFinishing", "Fold"}}), 55680},
        {"booklet other", FinisherPlain({{"BookletFinishing", "Perfect"}}), 0},
        {"one staple top left",
         FinisherPlain({{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}}), 58014},
        {"one staple bottom right",
         FinisherPlain({{"StapleInMenu", "Staple1"}, {"1Staple", "P_BR_L_BL"}}), 55121},
        {"one staple with a two-staple position",
         FinisherPlain({{"StapleInMenu", "Staple1"}, {"1Staple", "P_L_L_T"}}), 0},
        {"two staples right", FinisherPlain({{"StapleInMenu", "Staple2"}, {"2Staple", "P_R_L_B"}}),
         55154},
        {"four staples take the two-staple position",
         FinisherPlain({{"StapleInMenu", "Staple4"}, {"2Staple", "P_B_L_L"}}), 58004},
        {"three staples", FinisherPlain({{"StapleInMenu", "Staple3"}, {"2Staple", "P_B_L_L"}}), 0},
        {"collated", FinisherPlain({}), 10022},
        {"not collated", FinisherPlain({{"Collate", "Off"}}), 10023},
        {"collate unreadable",
         [] {
             FinisherSettings s = FinisherPlain({});
             // With everything else plain, the collation rule is reached but matches neither "On"
             // nor "Off", which gives 0 rather than the picture for uncollated output.
             s.erase("Collate");
             return s;
         }(),
         0},
        {"punched, nothing else", FinisherPlain({{"PunchHoleInMenu", "Punch"}}), 0},
    };
    CheckFinisherTable(cases, Qzpf::GetFinisherSummaryAId);
}

TEST(FinisherSummaryPictures, ZFoldPicturesTakeTheBindingSide) {
    // Holds only the differences from the plain base; the lambda below adds the row's changes and
    // then the base values.
    const FinisherSettings left = {{"ZFoldHalfSheet", "On"},
                                   {"ZFoldHalfSheetOrientation", "LeftBind"}};
    const FinisherSettings right = {{"ZFoldHalfSheet", "On"},
                                    {"ZFoldHalfSheetOrientation", "RightBind"}};
    // Both maps are taken by value, so the shared left and right settings stay unchanged from row
    // to row.
    auto with = [](FinisherSettings base, FinisherSettings more) {
        for (const auto& [f, o] : more) base[f] = o;
        return FinisherPlain(base);
    };
    // The mixed-size row sets no "1Staple" and still expects 55241, as the position is not read in
    // that case. The orientation "Top" matches neither side, so its row gives 0. The punched row
    // also expects 0: once the Z-fold is on, picture A does not fall back to the collation
    // picture. In the last row a booklet is set as well, but the Z-fold is tested earlier and
    // gives 55252.
    const FinisherCase cases[] = {
        {"no staple, left", with(left, {}), 55252},
        {"no staple, right", with(right, {}), 55239},
        {"no staple but punched", with(right, {{"PunchHoleInMenu", "Punch"}}), 0},
        {"fit pattern forces left",
         FinisherFit({{"ZFoldHalfSheet", "On"}, {"ZFoldHalfSheetOrientation", "RightBind"}}),
         55252},
        {"no side, no fit pattern",
         with({{"ZFoldHalfSheet", "On"}, {"ZFoldHalfSheetOrientation", "Top"}}, {}), 0},
        {"one staple with mixed sizes, right",
         with(right, {{"StapleInMenu", "Staple1"}, {"EnableMixSizePrint", "True"}}), 55241},
        {"one staple, left, top left",
         with(left, {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}}), 55240},
        {"one staple, left, bottom left",
         with(left, {{"StapleInMenu", "Staple1"}, {"1Staple", "P_BL_L_TL"}}), 55240},
        {"one staple, left, bottom right",
         with(left, {{"StapleInMenu", "Staple1"}, {"1Staple", "P_BR_L_BL"}}), 55243},
        {"one staple, left, top right",
         with(left, {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TR_L_BR"}}), 0},
        {"one staple, right, top left",
         with(right, {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}}), 55241},
        {"one staple, right, top right",
         with(right, {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TR"}}), 55241},
        {"one staple, right, right bottom",
         with(right, {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TR_L_BR"}}), 55242},
        {"one staple, right, bottom right",
         with(right, {{"StapleInMenu", "Staple1"}, {"1Staple", "P_BR_L_BL"}}), 0},
        {"two staples, left", with(left, {{"StapleInMenu", "Staple2"}}), 55244},
        {"two staples, right", with(right, {{"StapleInMenu", "Staple2"}}), 55245},
        {"four staples, left", with(left, {{"StapleInMenu", "Staple4"}}), 55246},
        {"four staples, right", with(right, {{"StapleInMenu", "Staple4"}}), 55247},
        {"other staple", with(right, {{"StapleInMenu", "Saddle"}}), 0},
        {"Z-fold wins over a booklet", with(left, {{"BookletFinishing", "Fold"}}), 55252},
    };
    CheckFinisherTable(cases, Qzpf::GetFinisherSummaryAId);
}

TEST(FinisherSummaryPictures, PictureBChoosesThePunchTable) {
    // Completes a row for picture B: punching is on and the position is "P_L_L_T" unless the row
    // says otherwise.
    auto punched = [](FinisherSettings more) {
        // Since C++17 the right side of an assignment is evaluated first, so count() looks before
        // the index on the left can insert an empty entry. A row's own value, such as "CoilPunch",
        // is kept.
        more["PunchHoleInMenu"] = more.count("PunchHoleInMenu") ? more["PunchHoleInMenu"] : "Punch";
        // emplace does nothing if the key exists, so a row's own position stays: "3_Holes" with
        // "P_T_L_R" gives 55190, not 55189.
        more.emplace("2Staple", "P_L_L_T");
        return FinisherPlain(more);
    };
    // Rows come in pairs that differ in one setting where a rule turns on it. "None" with
    // "CoilPunch" set to "True" takes the two-hole table and gives 55192 at "P_R_L_B", but 0 with
    // the "QZ" feature set. The fit-pattern row asks for "RightBind" and still expects the left
    // picture 55250 instead of 55251. The last row has no orientation at all, so the side is
    // unknown and the result is 0.
    const FinisherCase cases[] = {
        {"not punched",
         FinisherPlain({{"HolePunchingSettings", "2_Holes"}, {"2Staple", "P_L_L_T"}}), 0},
        {"two holes", punched({{"HolePunchingSettings", "2_Holes"}}), 55189},
        {"three holes, top", punched({{"HolePunchingSettings", "3_Holes"}, {"2Staple", "P_T_L_R"}}),
         55190},
        {"two or three, bottom",
         punched({{"HolePunchingSettings", "2_3_Holes"}, {"2Staple", "P_B_L_L"}}), 55191},
        {"two holes, other position",
         punched({{"HolePunchingSettings", "2_Holes"}, {"2Staple", "P_TL_L_TL"}}), 0},
        {"coil punch without holes",
         punched({{"HolePunchingSettings", "None"}, {"CoilPunch", "True"}, {"2Staple", "P_R_L_B"}}),
         55192},
        {"no holes, no coil", punched({{"HolePunchingSettings", "None"}}), 0},
        {"QZ model, coil without holes",
         punched(
             {{"HolePunchingSettings", "None"}, {"CoilPunch", "True"}, {"pfsst_FeatureSet", "QZ"}}),
         0},
        {"four holes", punched({{"HolePunchingSettings", "2_4_Holes"}}), 55193},
        {"four holes, coil punch",
         punched({{"HolePunchingSettings", "2_4_Holes"}, {"PunchHoleInMenu", "CoilPunch"}}), 55189},
        {"four holes, coil punch tab, right",
         punched({{"HolePunchingSettings", "2_4_Holes"},
                  {"PunchHoleInMenu", "CoilPunchTab"},
                  {"2Staple", "P_R_L_B"}}),
         55192},
        {"four holes on a QZ model even for coil punching",
         punched({{"HolePunchingSettings", "2_4_Holes"},
                  {"PunchHoleInMenu", "CoilPunch"},
                  {"pfsst_FeatureSet", "QZ"},
                  {"2Staple", "P_B_L_L"}}),
         55195},
        {"two holes on a QZ model",
         punched({{"HolePunchingSettings", "2_Holes"}, {"pfsst_FeatureSet", "QZ"}}), 55189},
        {"Z-fold, two holes, left",
         punched({{"ZFoldHalfSheet", "On"},
                  {"ZFoldHalfSheetOrientation", "LeftBind"},
                  {"HolePunchingSettings", "3_Holes"}}),
         55248},
        {"Z-fold, two holes, right",
         punched({{"ZFoldHalfSheet", "On"},
                  {"ZFoldHalfSheetOrientation", "RightBind"},
                  {"HolePunchingSettings", "2_Holes"}}),
         55249},
        {"Z-fold, four holes, right",
         punched({{"ZFoldHalfSheet", "On"},
                  {"ZFoldHalfSheetOrientation", "RightBind"},
                  {"HolePunchingSettings", "2_4_Holes"}}),
         55251},
        {"Z-fold, four holes, fit pattern",
         FinisherFit({{"ZFoldHalfSheet", "On"},
                      {"ZFoldHalfSheetOrientation", "RightBind"},
                      {"HolePunchingSettings", "2_4_Holes"},
                      {"PunchHoleInMenu", "Punch"}}),
         55250},
        {"Z-fold, not punched",
         FinisherPlain({{"ZFoldHalfSheet", "On"},
                        {"ZFoldHalfSheetOrientation", "LeftBind"},
                        {"HolePunchingSettings", "2_Holes"}}),
         0},
        {"Z-fold, other holes",
         punched({{"ZFoldHalfSheet", "On"},
                  {"ZFoldHalfSheetOrientation", "LeftBind"},
                  {"HolePunchingSettings", "None"}}),
         0},
        {"Z-fold without a side",
         punched({{"ZFoldHalfSheet", "On"}, {"HolePunchingSettings", "2_Holes"}}), 0},
    };
    CheckFinisherTable(cases, Qzpf::GetFinisherSummaryBId);
}

TEST(FinisherSummaryPictures, FitPatternNeedsAllThreeSettings) {
    FakeDataMgr data;
    // Checks that the full pattern holds first; without this, the failures expected below could
    // have another cause.
    data.options = FinisherFit({});
    EXPECT_TRUE(Qzpf::IsFinisherFitPattern(&data));
    for (const char* feature :
         {"pfsst_MixSizeSettingPattern", "FitToOrientation", "EnableMixSizePrint"}) {
        // Built anew in each round, so exactly one of the three settings is wrong at a time.
        FakeDataMgr one;
        one.options = FinisherFit({});
        // "Off" differs from all three required values, "Second", "On" and "True", so the same
        // replacement works for each setting.
        one.options[feature] = "Off";
        EXPECT_FALSE(Qzpf::IsFinisherFitPattern(&one)) << feature;
    }
}

}  // namespace
}  // namespace qztest
