/*
 * Checks the settings queries against in-memory fakes, mostly with tables whose rows pair input
 * settings with the expected answer. A test fills a fake manager or data manager, calls a query
 * and compares the result; for queries that write, it also looks at the calls the fake recorded or
 * at its changed options. Queries that depend on the locale or the ANSI code page run in fixtures
 * derived from MachineTest, where the test sets that value before it calls. Several tests change
 * one fake step by step, so their checks depend on the order of those changes.
 */
#include "framework/util/settings_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/constraints/cst_macro_seams.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/model/testing/small_description.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

using Settings = std::map<std::string, std::string>;

// A feature left out of `settings` stands for one that cannot be read, and many rows depend on
// that. Leaving out an entry therefore tests a fallback, not a neutral value. Attributes, globals
// and option lists are added by the test afterwards.
qztest::FakeDeviceModelMgr ManagerWith(const Settings& settings) {
    qztest::FakeDeviceModelMgr m;
    m.options = settings;
    return m;
}

// ---- finishing codes ------------------------------------------------------------

TEST(FinishingOrientation, TurnedForTwoSixAndEightUp) {
    // The answer is the page orientation, flipped once when the layout turns the sheet:
    // "Landscape" with "8Up" gives "Portrait". An orientation other than "Portrait" counts as
    // landscape, as "Rotated" shows. A layout that is neither a known keyword nor a known page
    // count, such as "3", turns the sheet as well.
    const struct {
        const char* orientation;
        const char* nup;
        const char* expected;
    } cases[] = {
        {"Portrait", "None", "Portrait"},
        {"Portrait", "4Up", "Portrait"},
        {"Portrait", "9Up", "Portrait"},
        {"Portrait", "16Up", "Portrait"},
        {"Portrait", "2Up", "Landscape"},
        {"Portrait", "6Up", "Landscape"},
        {"Landscape", "None", "Landscape"},
        {"Landscape", "8Up", "Portrait"},
        {"Rotated", "None", "Landscape"},
        // Options named by their page counts count as the keywords they stand for.
        {"Portrait", "1", "Portrait"},
        {"Portrait", "2", "Landscape"},
        {"Portrait", "4", "Portrait"},
        {"Landscape", "9", "Landscape"},
        {"Landscape", "8", "Portrait"},
        {"Portrait", "3", "Landscape"},
    };
    for (const auto& c : cases) {
        auto m = ManagerWith({{"Orientation", c.orientation}, {"MultipleUp", c.nup}});
        EXPECT_EQ(GetFinishingOrientation(&m), c.expected) << c.orientation << " " << c.nup;
    }
    // Unreadable: not "Portrait", and an empty layout counts as a turned one.
    qztest::FakeDeviceModelMgr empty;
    // Both fallbacks act here: the missing orientation counts as landscape, then the missing
    // layout turns it to portrait. The result is not a default of its own.
    EXPECT_EQ(GetFinishingOrientation(&empty), "Portrait");
}

// The numerals are matched as text, not by value, so "01", "16 " with its trailing blank and "64"
// come back unchanged. An empty option also stays empty.
TEST(NupKeyword, NumeralsNameTheirKeywordsAndOtherOptionsStay) {
    const struct {
        const char* option;
        const char* keyword;
    } cases[] = {
        {"1", "None"},  {"2", "2Up"},     {"4", "4Up"},   {"6", "6Up"},   {"8", "8Up"},
        {"9", "9Up"},   {"16", "16Up"},   {"32", "32Up"}, {"3", "3"},     {"01", "01"},
        {"2Up", "2Up"}, {"None", "None"}, {"", ""},       {"16 ", "16 "}, {"64", "64"},
    };
    for (const auto& c : cases) EXPECT_EQ(NupKeyword(c.option), c.keyword) << c.option;
}

TEST(StapleKind, Table) {
    // A position name holds two halves, one for each finishing orientation: "P_TL_L_TR" gives 2
    // (top left) in portrait and 4 (top right) in landscape. "Staple1" takes its position from
    // "1Staple", while "Staple2" and "Staple3" take it from "2Staple". The last two share the
    // edges but not the codes: "P_L_L_T" is 1 and 3 for "Staple2", 12 and 13 for "Staple3".
    const struct {
        const char* menu;
        const char* one;
        const char* two;
        WORD portrait;
        WORD landscape;
    } cases[] = {
        {"Off", "P_TL_L_TL", "P_L_L_T", 0, 0}, {"Staple1", "P_TL_L_TL", "", 2, 2},
        {"Staple1", "P_TL_L_TR", "", 2, 4},    {"Staple1", "P_BL_L_TL", "", 8, 2},
        {"Staple1", "P_TR_L_BR", "", 4, 6},    {"Staple1", "P_BR_L_BL", "", 6, 8},
        {"Staple2", "", "P_L_L_T", 1, 3},      {"Staple2", "", "P_T_L_R", 3, 5},
        {"Staple2", "", "P_B_L_L", 7, 1},      {"Staple2", "", "P_R_L_B", 5, 7},
        {"Staple3", "", "P_L_L_T", 12, 13},    {"Staple3", "", "P_T_L_R", 13, 14},
        {"Staple3", "", "P_B_L_L", 15, 12},    {"Staple3", "", "P_R_L_B", 14, 15},
    };
    for (const auto& c : cases) {
        for (const bool portrait : {true, false}) {
            // The neutral settings must be spelled out. An unreadable "EnableMixSizePrint" counts
            // as mixed sizes and would give 9 or 10, and an unreadable "MultipleUp" counts as a
            // turned sheet and would swap the two expected columns.
            auto m = ManagerWith({{"StapleInMenu", c.menu},
                                  {"EnableMixSizePrint", "False"},
                                  {"FoldingType", "Off"},
                                  {"1Staple", c.one},
                                  {"2Staple", c.two},
                                  {"Orientation", portrait ? "Portrait" : "Landscape"},
                                  {"MultipleUp", "None"}});
            EXPECT_EQ(GetStapleKind(&m), portrait ? c.portrait : c.landscape)
                << c.menu << " " << c.one << c.two << " portrait " << portrait;
        }
    }
}

TEST(StapleKind, SpecialRows) {
    // A 2-up sheet turns the portrait page: the landscape code applies.
    auto turned = ManagerWith({{"StapleInMenu", "Staple1"},
                               {"EnableMixSizePrint", "False"},
                               {"1Staple", "P_TR_L_BR"},
                               {"Orientation", "Portrait"},
                               {"MultipleUp", "2Up"}});
    // "P_TR_L_BR" would give 4 on an upright portrait page. The 2-up sheet selects the landscape
    // half, bottom right, hence 6.
    EXPECT_EQ(GetStapleKind(&turned), 6);

    // Fold and staple comes before the other rules: the staple menu is "Off", which alone would
    // give 0, and mixed sizes are on, yet the code is 11.
    auto folded = ManagerWith({{"StapleInMenu", "Off"},
                               {"FoldingType", "BiFoldAndStapleMultiple"},
                               {"EnableMixSizePrint", "True"}});
    EXPECT_EQ(GetStapleKind(&folded), 11);

    // Mixed sizes, also when the setting cannot be read ("is not False").
    for (const bool readable : {true, false}) {
        for (const auto& [menu, code] : std::vector<std::pair<const char*, WORD>>{
                 {"Off", 0}, {"Staple1", 9}, {"Staple2", 10}}) {
            // "P_TL_L_TL" would give 2 for "Staple1", but mixed sizes replace the position code
            // with 9. "Staple2" reaches 10 with no "2Staple" setting at all, so the mixed codes
            // need no position. "Off" stays 0, because mixed sizes do not add a staple.
            auto m = ManagerWith({{"StapleInMenu", menu}, {"1Staple", "P_TL_L_TL"}});
            if (readable) m.options["EnableMixSizePrint"] = "True";
            EXPECT_EQ(GetStapleKind(&m), code) << menu << " readable " << readable;
        }
    }

    // An unreadable staple menu gives 0 even with the fold-and-staple type. This differs from the
    // menu reading "Off" above, where the same folding type gives 11.
    auto unreadable = ManagerWith({{"FoldingType", "BiFoldAndStapleMultiple"}});
    EXPECT_EQ(GetStapleKind(&unreadable), 0);
    EXPECT_EQ(GetStapleKind(nullptr), 0);
}

TEST(PunchKind, Table) {
    // The punch edge is read from "2Staple", the same setting that places two staples, and follows
    // the finishing orientation in the same way. "P_B_L_L" gives 4 (bottom) in portrait and 1
    // (left) in landscape. The codes run 1 to 4, not 1, 3, 5, 7 as for staples.
    const struct {
        const char* position;
        WORD portrait;
        WORD landscape;
    } cases[] = {{"P_L_L_T", 1, 2}, {"P_T_L_R", 2, 3}, {"P_B_L_L", 4, 1}, {"P_R_L_B", 3, 4}};
    for (const auto& c : cases) {
        for (const bool portrait : {true, false}) {
            auto m = ManagerWith({{"PunchHoleInMenu", "2Holes"},
                                  {"EnableMixSizePrint", "False"},
                                  {"2Staple", c.position},
                                  {"Orientation", portrait ? "Portrait" : "Landscape"},
                                  {"MultipleUp", "None"}});
            EXPECT_EQ(GetPunchKind(&m), portrait ? c.portrait : c.landscape) << c.position;
        }
    }
    // Mixed sizes give 5 without a position setting. The two cases after this one show that the
    // punch menu decides first: "None" or an unreadable menu gives 0 although mixed sizes are on.
    auto mixed = ManagerWith({{"PunchHoleInMenu", "2Holes"}, {"EnableMixSizePrint", "True"}});
    EXPECT_EQ(GetPunchKind(&mixed), 5);
    auto none = ManagerWith({{"PunchHoleInMenu", "None"}, {"EnableMixSizePrint", "True"}});
    EXPECT_EQ(GetPunchKind(&none), 0);
    auto unreadable = ManagerWith({{"EnableMixSizePrint", "True"}});
    EXPECT_EQ(GetPunchKind(&unreadable), 0);
}

TEST(FoldingKind, Table) {
    // Several folding types share a code, since inside and outside folds are not told apart.
    // "BiFoldAndStapleMultiple" counts here as a plain multiple bi-fold, 5; its staple is reported
    // by GetStapleKind as 11. An unlisted type such as "GateFold" gives 0.
    const struct {
        const char* type;
        WORD code;
    } cases[] = {
        {"Off", 0},
        {"BiFoldSingleInside", 4},
        {"BiFoldSingleOutside", 4},
        {"BiFoldMutiple", 5},
        {"BiFoldAndStapleMultiple", 5},
        {"CTriFoldSingleInside", 3},
        {"CTriFoldSingleOutside", 3},
        {"ZTriFoldSingleInside", 2},
        {"ZTriFoldSingleOutside", 2},
        {"GateFold", 0},
    };
    for (const auto& c : cases) {
        // The three checks build on one manager. With the half-sheet Z-fold off, the folding type
        // decides; switched on, it replaces any listed type with 1; mixed sizes then raise that to
        // 6. The second check leaves "EnableMixSizePrint" unreadable and still expects 1, so here,
        // unlike for staples, an unreadable setting does not count as mixed.
        auto m = ManagerWith({{"FoldingType", c.type}, {"ZFoldHalfSheet", "Off"}});
        EXPECT_EQ(GetFoldingKind(&m), c.code) << c.type;
        m.options["ZFoldHalfSheet"] = "On";
        EXPECT_EQ(GetFoldingKind(&m), 1) << c.type;
        m.options["EnableMixSizePrint"] = "True";
        EXPECT_EQ(GetFoldingKind(&m), 6) << c.type;
    }
}

// ---- trays and model identifiers ---------------------------------------------------

TEST(TrayComposition, NumbersUnderTheComposition) {
    // The compositions differ only for trays 3 and 4: with high capacity they become 5 and 6,
    // otherwise they keep their numbers. In both columns tray 0 becomes 1, trays 1 and 2 stay, and
    // the rows from 5 up move by one, so 5 gives 6 and 9 gives 10.
    const struct {
        LONG tray;
        LONG highCapacity;
        LONG other;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 2}, {3, 5, 3}, {4, 6, 4}, {5, 6, 6}, {9, 10, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(MapTrayNumberForComposition(true, c.tray), c.highCapacity) << c.tray;
        EXPECT_EQ(MapTrayNumberForComposition(false, c.tray), c.other) << c.tray;
        qztest::FakeDataMgr data;
        data.options["TrayComposition"] = "4TrayHC";
        EXPECT_EQ(GetTrayNumberForComposition(&data, c.tray), c.highCapacity) << c.tray;
        data.options["TrayComposition"] = "2Tray";
        EXPECT_EQ(GetTrayNumberForComposition(&data, c.tray), c.other) << c.tray;
        // With no composition to read, the number must come back untouched. Tray 0 tells this
        // apart from the mapping: it stays 0 here, while either composition would make it 1.
        data.options.clear();
        EXPECT_EQ(GetTrayNumberForComposition(&data, c.tray), c.tray) << c.tray;
    }
}

TEST(ModelIdGroups, Members) {
    // The groups compare whole identifiers, so a value with low bits set belongs to none: 1969 and
    // 0x07B3 (1971) fail although 1968 is in the first group. Callers need the value GetModelId
    // returns, with the low bits already cleared. 2016 and 2160 show that a multiple of 16 alone
    // is not enough.
    const struct {
        WORD id;
        bool a, b, c;
    } cases[] = {
        {1968, true, false, false},  {1984, true, false, false},  {2000, true, false, false},
        {2144, true, false, false},  {2048, false, true, false},  {2064, false, true, false},
        {2080, false, true, false},  {2096, false, true, false},  {2112, false, false, true},
        {2128, false, false, true},  {0, false, false, false},    {1969, false, false, false},
        {2016, false, false, false}, {2160, false, false, false}, {0x07B3, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsModelIdGroupA(c.id), c.a) << c.id;
        EXPECT_EQ(IsModelIdGroupB(c.id), c.b) << c.id;
        EXPECT_EQ(IsModelIdGroupC(c.id), c.c) << c.id;
        // The combined test must stay the union of the three groups, so an identifier added to one
        // group has to be accepted here too.
        EXPECT_EQ(IsModelIdInKnownGroups(c.id), c.a || c.b || c.c) << c.id;
    }
}

class ModelIdTest : public modeltest::SmallDescriptionTest {};

TEST_F(ModelIdTest, LowBitsClearedFromTheDescriptionsValue) {
    // The value is cut to 16 bits and its low four bits are cleared. 0x07B3 becomes 0x07B0, which
    // is 1968; 2130 is 0x852 and becomes 0x850, which is 2128; 0x12345 first loses its top digit
    // and ends as 0x2340. Text that is not a number and a missing keyword both give 0, which is in
    // no group.
    const struct {
        const char* text;
        WORD id;
    } cases[] = {{"*ModelID: 0x07B3\n", 1968},
                 {"*ModelID: 2130\n", 2128},
                 {"*ModelID: 0x12345\n", 0x2340},
                 {"*ModelID: text\n", 0},
                 {"*Product: \"None\"\n", 0}};
    for (const auto& c : cases) EXPECT_EQ(GetModelId(Describe(c.text)), c.id) << c.text;
    EXPECT_TRUE(IsModelIdGroupA(GetModelId(Describe("*ModelID: 0x07B3\n"))));
    EXPECT_TRUE(IsModelIdGroupC(GetModelId(Describe("*ModelID: 2130\n"))));
    EXPECT_EQ(GetModelId(nullptr), 0);
}

// ---- paper -------------------------------------------------------------------------

TEST(A3Device, OnlyAnExplicitFalseSaysNo) {
    auto no = ManagerWith({{"pfsst_A3Device", "False"}});
    EXPECT_FALSE(IsA3Device(&no));
    auto yes = ManagerWith({{"pfsst_A3Device", "True"}});
    EXPECT_TRUE(IsA3Device(&yes));
    qztest::FakeDeviceModelMgr unreadable;
    EXPECT_TRUE(IsA3Device(&unreadable));
    EXPECT_TRUE(IsA3Device(nullptr));
}

TEST(BookletPaper, TablesByDevice) {
    auto a3 = ManagerWith({{"pfsst_A3Device", "True"}});
    auto a4 = ManagerWith({{"pfsst_A3Device", "False"}});
    // Pairs are ordered, paper first and output paper second. Each row is tried on both devices,
    // and each pair the smaller device accepts is also accepted by the A3 device. Mixing the two
    // paper families, as in "A4" on "Letter", is refused on both.
    const struct {
        const char* paper;
        const char* output;
        bool onA3;
        bool onA4;
    } pairs[] = {
        {"A3", "A3", true, false},
        {"A3", "A4", true, false},
        {"A4", "A3", true, false},
        {"A4", "A4", true, true},
        {"A5", "A4", true, true},
        {"A5", "A3", true, false},
        {"B4", "B4", true, false},
        {"B5", "B4", true, false},
        {"Tabloid", "Tabloid", true, false},
        {"Tabloid", "Letter", true, false},
        {"Letter", "Tabloid", true, false},
        {"Letter", "Letter", true, true},
        {"Statement", "Letter", true, true},
        {"Statement", "Tabloid", true, false},
        {"B5", "B5", false, false},
        {"A4", "Letter", false, false},
        {"Legal", "Legal", false, false},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(IsBookletPaperPair(&a3, p.paper, p.output), p.onA3) << p.paper << p.output;
        EXPECT_EQ(IsBookletPaperPair(&a4, p.paper, p.output), p.onA4) << p.paper << p.output;
    }
    // A single paper can pass where the pair of that paper with itself does not: "B5" is accepted
    // here on the A3 device, but "B5" with output "B5" is refused in the table above, because it
    // needs "B4" as its output.
    for (const char* paper : {"A3", "A4", "A5", "B4", "B5", "Tabloid", "Letter", "Statement"})
        EXPECT_TRUE(IsBookletPaper(&a3, paper)) << paper;
    for (const char* paper : {"A4", "A5", "Letter", "Statement"})
        EXPECT_TRUE(IsBookletPaper(&a4, paper)) << paper;
    for (const char* paper : {"A3", "B4", "B5", "Tabloid", "Legal"})
        EXPECT_FALSE(IsBookletPaper(&a4, paper)) << paper;
    EXPECT_FALSE(IsBookletPaper(&a3, "Legal"));
}

class BookletPaperTest : public qztest::MachineTest {};

TEST_F(BookletPaperTest, ChoiceOfPaper) {
    // The fallback rows depend on this locale, which makes the default "A3" or "A4" according to
    // the device. LetterCountryDefaults sets another locale and gets "Tabloid" or "Letter"
    // instead.
    setLocale(u"49", u"0", u"9");
    // With fitting on, the third row asks for "A4" on "A3" from a device without A3. That pair is
    // not in its table, so the result is the output paper "A3", although this device does not list
    // it as a booklet paper. With fitting off the output paper plays no part: "Legal" with output
    // "A4" on an A3 device goes straight to the country default, "A3".
    const struct {
        bool a3;
        const char* fit;
        const char* paper;
        const char* output;
        const char* expected;
    } cases[] = {
        // Fit to the output paper: the pair when listed, else the output paper.
        {true, "On", "A4", "A3", "A4"},
        {true, "On", "B5", "A4", "A4"},
        {false, "On", "A4", "A3", "A3"},
        // An output paper from a tray is not a booklet size: the paper decides.
        {true, "On", "A4", "PaperFromTray1", "A4"},
        {false, "Off", "A5", "A3", "A5"},
        // Neither: the country default.
        {true, "Off", "Legal", "A4", "A3"},
        {false, "Off", "Legal", "A4", "A4"},
        {false, "On", "Legal", "PaperFromTray2", "A4"},
    };
    for (const auto& c : cases) {
        auto m = ManagerWith(
            {{"pfsst_A3Device", c.a3 ? "True" : "False"}, {"BookletFitToNewPage", c.fit}});
        std::string result;
        EXPECT_TRUE(GetBookletPaper(&m, c.paper, c.output, result));
        EXPECT_EQ(result, c.expected) << c.paper << " " << c.output;
    }
}

TEST_F(BookletPaperTest, LetterCountryDefaults) {
    setLocale(u"1", u"1", u"1");
    auto a3 = ManagerWith({{"pfsst_A3Device", "True"}, {"BookletFitToNewPage", "Off"}});
    std::string result;
    EXPECT_TRUE(GetBookletPaper(&a3, "Legal", "Legal", result));
    EXPECT_EQ(result, "Tabloid");
    auto a4 = ManagerWith({{"pfsst_A3Device", "False"}, {"BookletFitToNewPage", "Off"}});
    EXPECT_TRUE(GetBookletPaper(&a4, "Legal", "Legal", result));
    EXPECT_EQ(result, "Letter");
}

TEST_F(BookletPaperTest, PostScriptSignatureSizes) {
    setLocale(u"49", u"0", u"9");
    // One attribute covers two sizes: the Tabloid one decides for both "Tabloid" and "Letter", and
    // the Letter one decides for "Statement". That is why "Letter" survives with its own-named
    // attribute at "False". Only an explicit "False" brings in "A4"; an unreadable attribute keeps
    // the size. "A5" depends on neither and stays even when both are "False".
    const struct {
        const char* paper;
        const char* tabloidSupport;  // null: unreadable
        const char* letterSupport;
        const char* expected;
    } cases[] = {
        {"Tabloid", "False", "True", "A4"},           {"Letter", "False", "True", "A4"},
        {"Tabloid", "True", "False", "Tabloid"},      {"Letter", nullptr, "False", "Letter"},
        {"Statement", "True", "False", "A4"},         {"Statement", "False", "True", "Statement"},
        {"Statement", "False", nullptr, "Statement"}, {"A5", "False", "False", "A5"},
    };
    for (const auto& c : cases) {
        // "pfsst_A3Device" is left out on purpose: an unreadable setting counts as an A3 device,
        // so "Tabloid" passes the booklet table and reaches the signature-size rule. With "False"
        // here it would be replaced by the country default first.
        auto m = ManagerWith({{"BookletFitToNewPage", "Off"}});
        // A null entry leaves the attribute out of the manager, which is the unreadable case,
        // rather than storing an empty text.
        if (c.tabloidSupport) m.globals["*CapSupport_PSSignatureSizeTabloid:"] = c.tabloidSupport;
        if (c.letterSupport) m.globals["*CapSupport_PSSignatureSizeLetter:"] = c.letterSupport;
        std::string result;
        EXPECT_TRUE(GetBookletPaperForPS(&m, c.paper, c.paper, result));
        EXPECT_EQ(result, c.expected) << c.paper;
    }
}

TEST(PaperDimension, SmallerFirstInMillimetres) {
    auto m = ManagerWith({{"PaperSize", "A4L"}});
    // The description gives hundredths of a millimetre, so 29700 and 21000 become 297 and 210. The
    // longer side comes first here, to show that the result is sorted and not just copied.
    m.optionAttributes[{"PaperSize", "A4L", "PaperDimension"}] = {"29700", "21000"};
    std::array<LONG, 2> out{};
    EXPECT_TRUE(GetPaperDimensionMm(&m, "PaperSize", out));
    EXPECT_EQ(out, (std::array<LONG, 2>{210, 297}));

    m.optionAttributes[{"PaperSize", "A4L", "PaperDimension"}] = {"21000"};
    // Non-zero values go in first, so the check proves that a failed read clears the result
    // instead of leaving the previous contents. Here the second dimension is missing; the cases
    // that follow have one that is not a number, and no current option at all.
    out = {1, 1};
    EXPECT_FALSE(GetPaperDimensionMm(&m, "PaperSize", out));
    EXPECT_EQ(out, (std::array<LONG, 2>{0, 0}));
    m.optionAttributes[{"PaperSize", "A4L", "PaperDimension"}] = {"21000", "x"};
    EXPECT_FALSE(GetPaperDimensionMm(&m, "PaperSize", out));
    m.options.clear();
    EXPECT_FALSE(GetPaperDimensionMm(&m, "PaperSize", out));
}

TEST(PrintableArea, Classes) {
    // The second pair is measured against the first. Equal gives "OFF", a smaller width alone
    // gives "FACE", and both values smaller give "FULLBLEED". A smaller length alone has no class,
    // and neither does any pair in which a value grows, even if the other shrinks.
    const struct {
        std::array<LONG, 2> first, second;
        const char* expected;
    } cases[] = {
        {{2100, 2970}, {2100, 2970}, "OFF"},       {{2100, 2970}, {2000, 2970}, "FACE"},
        {{2100, 2970}, {2000, 2900}, "FULLBLEED"}, {{2100, 2970}, {2200, 2970}, ""},
        {{2100, 2970}, {2100, 3000}, ""},          {{2100, 2970}, {2000, 3000}, ""},
        {{2100, 2970}, {2100, 2900}, ""},
    };
    for (const auto& c : cases) {
        // The starting text shows that a pair without a class empties the output. The return value
        // is checked against the first character of the expected text, so an empty expectation
        // also means false.
        std::string out = "stale";
        EXPECT_EQ(ClassifyPrintableArea(c.first, c.second, out), *c.expected != 0);
        EXPECT_EQ(out, c.expected);
    }
}

// "PaperSize" lists by mask: the description's sizes and two lists of forms.
qztest::FakeDeviceModelMgr PaperLists() {
    qztest::FakeDeviceModelMgr m;
    m.filteredOptionLists[{"PaperSize", kPaperListDescription}] = {"A4", "Letter", "B5"};
    m.filteredOptionLists[{"PaperSize", kPaperListFormsA}] = {"QZC_0", "QZC_1", "QZC_2"};
    m.filteredOptionLists[{"PaperSize", kPaperListFormsB}] = {"QZL_0", "QZL_1"};
    // These entries prepare the edge cases. "A4" has a second value that must be ignored, "Letter"
    // has its code in hexadecimal, "B5" is listed but has no code, and "Odd" has a code but is in
    // no list.
    m.optionAttributes[{"PaperSize", "A4", "*DdmMap:"}] = {"9", "x"};
    m.optionAttributes[{"PaperSize", "Letter", "*DdmMap:"}] = {"0x1"};
    m.optionAttributes[{"PaperSize", "Odd", "*DdmMap:"}] = {"300"};
    return m;
}

TEST(PaperSizeCodes, ThroughTheDataMap) {
    auto m = PaperLists();
    // A form's code is a base plus its position in its list: "QZC_2" is 20000 + 2, and "QZL_1" is
    // 10000 + 1. Other options return the first data-map text as written, so "Letter" gives "0x1"
    // and not "1". Without a data map the code is 256, whether the option is listed, like "B5", or
    // not, like "Unknown".
    const struct {
        const char* option;
        const char* code;
    } cases[] = {
        {"NotDefined", "0"}, {"A4", "9"},        {"Letter", "0x1"},
        {"B5", "256"},       {"QZC_0", "20000"}, {"QZC_2", "20002"},
        {"QZL_1", "10001"},  {"Odd", "300"},     {"Unknown", "256"},
    };
    for (const auto& c : cases) EXPECT_EQ(MapPaperSizeThroughDdmMap(&m, c.option), c.code);

    // A list that cannot be read ends the search.
    auto noForms = PaperLists();
    noForms.filteredOptionLists.erase({"PaperSize", kPaperListFormsB});
    // "QZC_1" is found in the first forms list before the missing second one is needed. "QZL_1"
    // runs into the missing list and gives "0", not the 256 of an unknown option. A caller can
    // thus tell a failed search from an option without a code.
    EXPECT_EQ(MapPaperSizeThroughDdmMap(&noForms, "QZC_1"), "20001");
    EXPECT_EQ(MapPaperSizeThroughDdmMap(&noForms, "QZL_1"), "0");
    noForms.filteredOptionLists.clear();
    EXPECT_EQ(MapPaperSizeThroughDdmMap(&noForms, "A4"), "0");
}

TEST(PaperSizeCodes, BackToTheOption) {
    auto m = PaperLists();
    // Codes are compared by value on the way back, so "1" finds "Letter" although its data map
    // says "0x1". 256 is shared by options without a data map and names none of them, which is why
    // "B5" is missing from the round trip below. 19999 and 20003 lie just outside the first forms
    // list, and 4294967296 does not fit in 32 bits.
    const struct {
        const char* code;
        const char* option;
    } cases[] = {
        {"20002", "QZC_2"},
        {"20000", "QZC_0"},
        {"10001", "QZL_1"},
        {"9", "A4"},
        {"1", "Letter"},
        {"0", "NotDefined"},
        {"", "NotDefined"},
        {"x9", "NotDefined"},
        {"-9", "NotDefined"},
        {"256", "NotDefined"},
        {"19999", "NotDefined"},
        {"20003", "NotDefined"},
        {"4294967296", "NotDefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(MapDdmCodeToPaperSize(&m, c.code), c.option) << c.code;

    // Round trip of every listed option that has a code.
    for (const char* option : {"A4", "QZC_0", "QZC_1", "QZC_2", "QZL_0", "QZL_1"})
        EXPECT_EQ(MapDdmCodeToPaperSize(&m, MapPaperSizeThroughDdmMap(&m, option)), option);

    // An index past a forms list falls back to the description's codes.
    m.optionAttributes[{"PaperSize", "B5", "*DdmMap:"}] = {"20005"};
    // 20005 would be position 5 in a list of three forms, and 10002 would be position 2 in a list
    // of two. Only then is the description's own data map searched.
    EXPECT_EQ(MapDdmCodeToPaperSize(&m, "20005"), "B5");
    m.optionAttributes[{"PaperSize", "B5", "*DdmMap:"}] = {"10002"};
    EXPECT_EQ(MapDdmCodeToPaperSize(&m, "10002"), "B5");
    m.filteredOptionLists.erase({"PaperSize", kPaperListFormsA});
    EXPECT_EQ(MapDdmCodeToPaperSize(&m, "20000"), "NotDefined");
    m.filteredOptionLists.erase({"PaperSize", kPaperListDescription});
    EXPECT_EQ(MapDdmCodeToPaperSize(&m, "9"), "NotDefined");
    // A form code needs only its own list: 10001 still resolves with both the description list and
    // the other forms list gone. The forward mapping is stricter and stops at the first list it
    // cannot read.
    EXPECT_EQ(MapDdmCodeToPaperSize(&m, "10001"), "QZL_1");
}

// ---- features and layout ---------------------------------------------------------

TEST(FeatureQueries, ThroughTheDataManager) {
    qztest::FakeDataMgr data;
    data.options = {{"Duplex", "LongEdge"}, {"Staple", "Corner"}};
    data.optionLists["Duplex"] = {"None", "LongEdge", "ShortEdge"};
    data.optionLists["Staple"] = {"None", "Edge"};
    // "Corner" has a state but is missing from the option list of "Staple", so being listed by the
    // constraint handler and being offered as an option are tested apart.
    data.optionStates["Duplex"] = {{"LongEdge", kCstMarked}, {"None", kCstNotAllow}};
    data.optionStates["Staple"] = {{"Corner", kCstNotAllow}};

    EXPECT_TRUE(IsFeatureValue(&data, "Duplex", "LongEdge"));
    EXPECT_FALSE(IsFeatureValue(&data, "Duplex", "longedge"));
    // An unreadable feature does not equal the empty text, so a query for "" cannot be used to
    // find missing features. The comparison above it is case-sensitive.
    EXPECT_FALSE(IsFeatureValue(&data, "Missing", ""));

    EXPECT_TRUE(IsCurrentOptionListed(&data, "Duplex"));
    EXPECT_FALSE(IsCurrentOptionListed(&data, "Staple"));
    EXPECT_FALSE(IsCurrentOptionListed(&data, "Missing"));

    EXPECT_TRUE(IsCurrentOptionConstrained(&data, "Duplex"));
    EXPECT_FALSE(IsCurrentOptionConstrained(&data, "Staple"));  // listed, but not MARKED
    data.options["Duplex"] = "None";
    EXPECT_FALSE(IsCurrentOptionConstrained(&data, "Duplex"));
}

TEST(FeatureQueries, LayoutResetSetsEveryDefaultBelowTheElement) {
    qztest::FakeDataMgr data;
    // "Sheet" holds a feature of its own, "NotBelow", which must stay untouched, since the reset
    // covers only what lies below the starting element. "Inner" sits two levels down to show that
    // the walk goes through nested groups.
    data.layoutChildren["Sheet"] = {"GroupA", "GroupB"};
    data.layoutChildren["GroupA"] = {"Inner"};
    data.layoutFeatures["Sheet"] = {"NotBelow"};
    data.layoutFeatures["GroupA"] = {"Duplex", "NoDefault"};
    data.layoutFeatures["Inner"] = {"Staple"};
    data.layoutFeatures["GroupB"] = {"Color"};
    data.featureAttributes[{"Duplex", "DefaultOption"}] = {"None", "x"};
    data.featureAttributes[{"Staple", "DefaultOption"}] = {"Off"};
    data.featureAttributes[{"Color", "DefaultOption"}] = {"Auto"};
    data.featureAttributes[{"NotBelow", "DefaultOption"}] = {"Reset"};
    // A feature with an empty default list is passed over instead of being set to an empty text.
    // For "Duplex" only the first of the two values counts.
    data.featureAttributes[{"NoDefault", "DefaultOption"}] = {};

    EXPECT_TRUE(ResetLayoutFeaturesToDefault(&data, "Sheet"));
    // The order matters to the comparison: a group's own features come first, then those of its
    // nested groups, then the next group. So "Staple" from "Inner" comes before "Color" from
    // "GroupB".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Duplex", "None"}, {"Staple", "Off"}, {"Color", "Auto"}};
    EXPECT_EQ(data.setCalls, expected);

    // An element the layout does not know, and a cycle, end quietly.
    data.setCalls.clear();
    data.unknownElements = {"Bad"};
    EXPECT_TRUE(ResetLayoutFeaturesToDefault(&data, "Bad"));
    // The element is its own child, so a walk without a limit would not return. Its feature is
    // reached through that child link, which is why at least one set call is expected; how many
    // are made is left open.
    data.layoutChildren["Loop"] = {"Loop"};
    data.layoutFeatures["Loop"] = {"Staple"};
    EXPECT_TRUE(ResetLayoutFeaturesToDefault(&data, "Loop"));
    EXPECT_FALSE(data.setCalls.empty());
}

TEST(FeatureQueries, WatermarkHeaderFooterWarningAndGlobals) {
    // An empty "wmName" means no watermark. The other header and footer items are missing here, so
    // this manager also shows that unreadable items do not count as on.
    auto m = ManagerWith({{"wmName", ""}, {"HFDateToPrint", "Off"}, {"WarningDisplaying", "Show"}});
    EXPECT_FALSE(IsWatermarkSelected(&m));
    m.options["wmName"] = "Draft";
    EXPECT_TRUE(IsWatermarkSelected(&m));
    EXPECT_FALSE(IsAnyHeaderFooterItemOn(&m));
    for (const char* item : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                             "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"}) {
        // Each item is the only setting of its manager, so a name dropped from the query makes
        // exactly that pass of the loop fail.
        auto one = ManagerWith({{item, "On"}});
        EXPECT_TRUE(IsAnyHeaderFooterItemOn(&one)) << item;
    }
    EXPECT_TRUE(IsWarningDisplayOn(&m));
    m.options["WarningDisplaying"] = "Hide";
    EXPECT_FALSE(IsWarningDisplayOn(&m));

    m.globals["*Duplex:"] = "True";
    m.globals["*Punch:"] = "true";
    EXPECT_TRUE(IsGlobalAttributeTrue(&m, "*Duplex:"));
    EXPECT_FALSE(IsGlobalAttributeTrue(&m, "*Punch:"));
    EXPECT_FALSE(IsGlobalAttributeTrue(&m, "*Missing:"));
}

TEST(FeatureQueries, ConstraintMacroForTheManager) {
    // The evaluator is shared state outside this test. The old one is kept here and put back at
    // the end, or later tests would run with this stub. The checks in between are EXPECT, which
    // carry on after a failure; an ASSERT would return early and skip the restore.
    auto previous = seams::SetMacroEvaluator(
        [](const char* expression, const char* feature, CstOptionSet& options) {
            if (std::string(expression) != "@CM_Test") return false;
            options.push_back(std::string(feature) + ":A");
            return true;
        });
    qztest::FakeDeviceModelMgr m;
    CstOptionSet options;
    EXPECT_TRUE(EvaluateConstraintMacro(&m, "@CM_Test", "Paper", options));
    EXPECT_EQ(options, (CstOptionSet{"Paper:A"}));
    EXPECT_FALSE(EvaluateConstraintMacro(&m, "@CM_Other", "Paper", options));
    // The stub knows this macro, so the false result comes from the null manager alone.
    EXPECT_FALSE(EvaluateConstraintMacro(nullptr, "@CM_Test", "Paper", options));
    seams::SetMacroEvaluator(previous);
}

TEST(FeatureQueries, BidiQueryNameByFeatureSet) {
    // The feature set is matched with its case, so "qz" fails. A failure must leave the output
    // text alone, which the starting value "kept" shows.
    const struct {
        const char* set;
        HRESULT hr;
        const char16_t* name;
    } cases[] = {{"QZ", S_OK, u"GetTrayInfomation"},
                 {"TNQ", S_OK, u"GetTrayInfomation"},
                 {"KD", S_OK, u"BiDirectionalCommunication"},
                 {"qz", E_FAIL, u"kept"}};
    for (const auto& c : cases) {
        qztest::FakeDataMgr data;
        data.options["pfsst_FeatureSet"] = c.set;
        std::u16string out = u"kept";
        EXPECT_EQ(GetBidiQueryName(&data, out), c.hr) << c.set;
        EXPECT_EQ(out, c.name);
    }
    qztest::FakeDataMgr unreadable;
    std::u16string out;
    EXPECT_EQ(GetBidiQueryName(&unreadable, out), E_FAIL);
}

class CodePageTest : public qztest::MachineTest {};

TEST_F(CodePageTest, FeatureSetCodePageElseAnsi) {
    setAnsiCodePage(1252);
    // The code page belongs to the feature set that is currently chosen. After the switch to "QZ"
    // the 932 stored under "KD" no longer applies and the ANSI page answers. "cp1250" is not a
    // plain number and falls back the same way, as does a missing feature set.
    auto m = ManagerWith({{"pfsst_FeatureSet", "KD"}});
    m.optionAttributes[{"pfsst_FeatureSet", "KD", "*CodePage:"}] = {"932"};
    EXPECT_EQ(GetDescriptionCodePage(&m), 932u);
    m.options["pfsst_FeatureSet"] = "QZ";
    EXPECT_EQ(GetDescriptionCodePage(&m), 1252u);
    m.optionAttributes[{"pfsst_FeatureSet", "QZ", "*CodePage:"}] = {"cp1250"};
    EXPECT_EQ(GetDescriptionCodePage(&m), 1252u);
    m.options.clear();
    EXPECT_EQ(GetDescriptionCodePage(&m), 1252u);
}

TEST(MailBin, OutputMovesOnlyWhenTheSystemChoosesTheMailbox) {
    // A move needs the system's choice, a mailbox bin as the request, and an output that may be
    // moved: the top or centre tray, or another mailbox bin. "SideTray" stays where it is, and
    // asking for the bin already in use counts as no change.
    const struct {
        const char* specify;
        const char* method;
        const char* bin;
        const char* requested;
        bool changed;
    } cases[] = {
        {"System", "Normal", "TopTray", "MailBin3", true},
        {"System", "Normal", "CenterTray", "MailBin1", true},
        {"System", "MailBin1", "MainBin1", "MailBin2", true},
        {"System", "Normal", "SideTray", "MailBin3", false},
        {"System", "MailBin3", "MainBin3", "MailBin3", false},
        {"System", "Normal", "TopTray", "Sorter", false},
        {"User", "Normal", "TopTray", "MailBin3", false},
    };
    for (const auto& c : cases) {
        auto m = ManagerWith(
            {{"SpecifyMailboxBin", c.specify}, {"OutputMethod", c.method}, {"OutputBin", c.bin}});
        EXPECT_EQ(ApplyMailBinOutputMethod(&m, c.requested), c.changed) << c.requested;
        if (c.changed) {
            std::string bin = c.requested;
            // The method and the bin names differ in one letter: "MailBin3" as the method goes
            // with "MainBin3" as the bin.
            bin[3] = 'n';
            EXPECT_EQ(m.options["OutputMethod"], c.requested);
            EXPECT_EQ(m.options["OutputBin"], bin);
        } else {
            // When nothing is to change, no write may be tried at all; a false result alone would
            // not show that.
            EXPECT_TRUE(m.setCalls.empty());
        }
    }
    auto refused = ManagerWith(
        {{"SpecifyMailboxBin", "System"}, {"OutputMethod", "Normal"}, {"OutputBin", "TopTray"}});
    // A refused "OutputMethod" ends the work after that one call, so the bin is not moved without
    // its method. True needs both writes to succeed, as the second refusal shows.
    refused.refusedFeatures = {"OutputMethod"};
    EXPECT_FALSE(ApplyMailBinOutputMethod(&refused, "MailBin3"));
    EXPECT_EQ(refused.setCalls.size(), 1u);
    refused.refusedFeatures = {"OutputBin"};
    EXPECT_FALSE(ApplyMailBinOutputMethod(&refused, "MailBin3"));
}

TEST(AppNames, PrefixesAndStripping) {
    auto m = ManagerWith({{"RemoveAppNamefromDocName", "On"}});
    // "NoText" has no description and must be skipped without leaving an empty prefix, which would
    // match any document name. The last prefix is stored as UTF-8, where the bytes C3 BC become
    // the single character U+00FC.
    m.optionLists["ExePrefixInfo"] = {"Word", "NoText", "Excel", "Viewer"};
    m.optionAttributes[{"ExePrefixInfo", "Word", "*Description:"}] = {"Microsoft Word - "};
    m.optionAttributes[{"ExePrefixInfo", "Excel", "*Description:"}] = {"Microsoft Excel - "};
    m.optionAttributes[{"ExePrefixInfo", "Viewer", "*Description:"}] = {"Bildschirm \xC3\xBC - "};

    std::vector<std::u16string> prefixes;
    GetAppNamePrefixes(&m, prefixes);
    EXPECT_EQ(prefixes, (std::vector<std::u16string>{u"Microsoft Word - ", u"Microsoft Excel - ",
                                                     u"Bildschirm \u00FC - "}));

    // A prefix counts only at the very start of the name, and one call removes one copy: a doubled
    // prefix loses the first and keeps the second.
    const struct {
        const char16_t* name;
        const char16_t* stripped;
    } cases[] = {
        {u"Microsoft Word - Report.docx", u"Report.docx"},
        {u"Microsoft Word - Microsoft Word - x", u"Microsoft Word - x"},
        {u"Copy of Microsoft Word - x", u"Copy of Microsoft Word - x"},
        {u"Bildschirm \u00FC - a", u"a"},
        {u"Notes", u"Notes"},
    };
    for (const auto& c : cases) {
        std::u16string name = c.name;
        StripAppNameFromDocName(&m, name);
        EXPECT_EQ(name, c.stripped);
    }
    m.options["RemoveAppNamefromDocName"] = "Off";
    std::u16string name = u"Microsoft Word - Report.docx";
    EXPECT_FALSE(StripAppNameFromDocName(&m, name));
    EXPECT_EQ(name, u"Microsoft Word - Report.docx");
}

TEST(NameValuePairs, AppliesPairsUpToTheEndOfTheBlock) {
    using Calls = std::vector<std::pair<std::string, std::string>>;
    // The lengths are given because a plain literal would end at its first NUL. The first block is
    // 7 + 5 + 7 + 4 bytes for two pairs, plus 1 for the closing empty name. In the third, "Duplex"
    // takes 7 bytes and its empty value 1; the next NUL is an empty name, so "Staple" behind it is
    // not reached.
    const struct {
        std::string block;
        Calls calls;
    } cases[] = {
        {std::string("Duplex\0None\0Staple\0Off\0\0", 24), {{"Duplex", "None"}, {"Staple", "Off"}}},
        // Without the closing empty name, the end of the block ends the walk.
        {std::string("Duplex\0None\0", 12), {{"Duplex", "None"}}},
        // An empty value is a value; an empty name ends the walk.
        {std::string("Duplex\0\0\0Staple\0Off\0", 20), {{"Duplex", ""}}},
        // A text cut off by the end of the block is not used.
        {std::string("Duplex\0None\0Staple\0Of", 21), {{"Duplex", "None"}}},
        {std::string("Duplex\0None\0Stap", 16), {{"Duplex", "None"}}},
        {std::string("Duplex", 6), {}},
        {std::string(), {}},
    };
    for (const auto& c : cases) {
        // The block is copied to exactly its size, so a read past it is caught.
        std::vector<BYTE> bytes(c.block.begin(), c.block.end());
        qztest::FakeDeviceModelMgr m;
        EXPECT_EQ(ParseNameValuePairs(&m, static_cast<DWORD>(bytes.size()), bytes.data()),
                  c.calls.size());
        EXPECT_EQ(m.setCalls, c.calls);
    }
    // A byte count smaller than the data stops there.
    const std::string block("Duplex\0None\0Staple\0Off\0", 23);
    qztest::FakeDeviceModelMgr m;
    // The first pair fills 12 bytes, so 14 ends after "St". The memory goes on with a complete
    // pair, yet the count and not the next NUL must set the limit.
    ParseNameValuePairs(&m, 14, reinterpret_cast<const BYTE*>(block.data()));
    EXPECT_EQ(m.setCalls, (Calls{{"Duplex", "None"}}));
}

// ---- data types, device capabilities and function IDs ------------------------------

TEST(DeviceCapabilities, WhichTheConfigurationAnswers) {
    // The three loops sort the indexes by who answers: the plug-in for both cores, the plug-in
    // only without the PostScript core, or not the plug-in. An index that changes group has to
    // move between these lists.
    for (WORD both : {2, 3, 7, 16, 22, 30}) {
        EXPECT_TRUE(IsHandledDeviceCapability(both, true)) << both;
        EXPECT_TRUE(IsHandledDeviceCapability(both, false)) << both;
    }
    for (WORD uni : {4, 5, 6, 12, 13, 15, 17, 32, 33}) {
        EXPECT_FALSE(IsHandledDeviceCapability(uni, true)) << uni;
        EXPECT_TRUE(IsHandledDeviceCapability(uni, false)) << uni;
    }
    for (WORD none : {0, 1, 8, 11, 14, 18, 23, 31, 34, 0xFFFF}) {
        EXPECT_FALSE(IsHandledDeviceCapability(none, true)) << none;
        EXPECT_FALSE(IsHandledDeviceCapability(none, false)) << none;
    }
}

TEST(DataTypeSize, NamesAndCounts) {
    // The size is the element size times the count. "STR" and "STRING" take two bytes per
    // character, so "STR(32)" is 64, and "BOOL" is one byte here, not the four of the Windows
    // type. The limit applies to the product: "WORD(32769)" would be 65538 bytes and gives 0,
    // while "BYTE(65536)" just fits.
    const struct {
        const char* type;
        DWORD size;
    } cases[] = {
        {"BOOL", 1},
        {"BYTE", 1},
        {"CHAR(8)", 8},
        {"WORD", 2},
        {"WORD(3)", 6},
        {"SHORT(2)", 4},
        {"DWORD", 4},
        {"DWORD(4)", 16},
        {"LONG", 4},
        {"FLOAT(2)", 8},
        {"DOUBLE", 8},
        {"DOUBLE(3)", 24},
        {"STR(32)", 64},
        {"STRING(10)", 20},
        {"BOOLEAN", 1},
        {"INT", 0},
        {"", 0},
        {"dword", 0},
        {"DWORD(0)", 0},
        {"DWORD()", 0},
        {"DWORD(-1)", 0},
        {"BYTE(65536)", 65536},
        {"BYTE(65537)", 0},
        {"WORD(32769)", 0},
        {"DOUBLE(99999999999999999999)", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDataTypeSize(c.type), c.size) << c.type;
    EXPECT_EQ(GetDataTypeSize(nullptr), 0u);
    // Only the first 63 characters are read: a count beyond them is not seen.
    EXPECT_EQ(GetDataTypeSize((std::string("DWORD") + std::string(60, ' ') + "(4)").c_str()), 4u);
}

TEST(FunctionIdTranslation, RangesAndEdges) {
    // Translate an identifier once only, because some results are themselves old identifiers: 463
    // gives 4129, and 4129 gives 482. The rows sit at the edges of ranges. From 4097 to 4104 the
    // result is 3649 lower and from 4105 it is 3647 lower; the gap, 456 and 457, is filled by 1037
    // and 1055.
    const struct {
        WORD from;
        WORD to;
    } cases[] = {
        {289, 1832},   {290, 1833},   {288, 288},     {291, 291},     {4097, 448},    {4104, 455},
        {4105, 458},   {4129, 482},   {448, 0},       {26, 0},        {256, 0},       {1, 1},
        {25, 25},      {0, 0},        {257, 257},     {303, 303},     {337, 1829},    {347, 1831},
        {378, 1830},   {415, 1834},   {434, 1853},    {447, 447},     {449, 1281},    {463, 4129},
        {464, 1296},   {512, 1347},   {961, 1348},    {981, 0},       {984, 1371},    {570, 0},
        {569, 1878},   {578, 1887},   {2305, 2305},   {2560, 2560},   {769, 4097},    {823, 4368},
        {831, 4371},   {897, 4609},   {928, 4640},    {1025, 5121},   {1037, 456},    {1055, 457},
        {1116, 5212},  {1281, 8201},  {1282, 0},      {1296, 0},      {1297, 8202},   {1676, 8217},
        {1677, 0},     {1678, 8219},  {36865, 29186}, {36869, 29185}, {36874, 29194}, {8193, 29195},
        {8216, 29221}, {8275, 29306}, {8245, 29275},  {9473, 29201},  {9501, 29303},  {9472, 0},
        {8279, 0},     {65535, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TranslateFunctionId(c.from), c.to) << c.from;
}

// The order must be strict, so equal names are not less than each other in either direction, and a
// name sorts before a longer one that starts with it. Where char is signed, comparing plain chars
// would put 0xC3 before 'z' and disagree with the order of the pool.
TEST(BinaryDescriptionOrder, UnsignedBytesThenLength) {
    EXPECT_TRUE(BinaryDescriptionKeyLess("*A", "*B"));
    EXPECT_FALSE(BinaryDescriptionKeyLess("*B", "*A"));
    EXPECT_TRUE(BinaryDescriptionKeyLess("*Feature", "*Feature:"));
    EXPECT_FALSE(BinaryDescriptionKeyLess("*Feature:", "*Feature"));
    EXPECT_FALSE(BinaryDescriptionKeyLess("same", "same"));
    EXPECT_TRUE(BinaryDescriptionKeyLess("z", "\xC3\xA4"));  // 0xC3 above 'z'
    EXPECT_TRUE(BinaryDescriptionKeyLess("", "a"));
    EXPECT_FALSE(BinaryDescriptionKeyLess("a", nullptr));
}

}  // namespace
}  // namespace Qzpf
