/*
 * Checks the paper geometry given by PaperSizeCalculator, CreatePaperInfo and CalcFitZoomPercent
 * against a manager filled with made-up answers. The fixture loads sheets, imageable areas and
 * printable origins into that manager; a test then changes options or keywords and compares the
 * sizes that come out. Lengths are in micrometres. Source and Target turn a size into text such as
 * "204920x286840", or "none" when it is refused, so tables of cases compare as strings. With
 * "PDLKind" at "PCL" the size normally comes from the printable origin, with "PS" from the
 * imageable area.
 */
#include "framework/features/paper_geometry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/features/testing/paper_manager.h"

namespace Qzpf {
namespace {

// A manager that knows the geometry of a few "PaperSize" options: the sheet
// and its imageable area (left, top, right, bottom) as the manager answers
// them, and GPD printable origins in master units.
class GeometryTest : public ::testing::Test {
  protected:
    // A4 and A5 have a printable origin of their own, while QZL_1 has none and depends on the two
    // custom origin keywords of "SpecifySize". A4 is the current paper and PCL the language until
    // a test says otherwise.
    void SetUp() override {
        Sheet("A4", 210000, 297000, 5000, 5000, 205000, 292000);
        Sheet("A5", 148000, 210000, 4000, 3000, 144000, 206000);
        Sheet("QZL_1", 100000, 150000, 0, 0, 100000, 150000);
        manager_.paperKeywords[{"A4", "*PrintableOrigin:"}] = "(120, 240)";
        manager_.paperKeywords[{"A5", "*PrintableOrigin:"}] = "(60,60)";
        manager_.paperKeywords[{"SpecifySize", "*CustPrintableOriginX:"}] = "24";
        manager_.paperKeywords[{"SpecifySize", "*CustPrintableOriginY:"}] = "48";
        manager_.options["PaperSize"] = "A4";
        manager_.options["PDLKind"] = "PCL";
    }

    // The last four arguments are edge positions measured from the top left corner, not margin
    // widths. For A4 a right edge of 205000 on a 210000 wide sheet means a right margin of 5000.
    void Sheet(const std::string& option, LONG width, LONG length, LONG left, LONG top, LONG right,
               LONG bottom) {
        manager_.optionAttributes[{"PaperSize", option, "PaperDimension"}] = {
            std::to_string(width), std::to_string(length)};
        // The manager hands the area out as bottom, top, right, left.
        manager_.optionAttributes[{"PaperSize", option, "ImageableArea"}] = {
            std::to_string(bottom), std::to_string(top), std::to_string(right),
            std::to_string(left)};
    }

    // A new calculator per call keeps anything an earlier one may have stored from hiding a change
    // of options between two calls.
    std::string Source(const std::string& option) {
        PaperSizeCalculator calculator(&manager_);
        PrintableSize size;
        if (!calculator.GetSourcePrintableSize(option, size)) return "none";
        return std::to_string(size.width) + "x" + std::to_string(size.height);
    }
    std::string Target(const std::string& option) {
        PaperSizeCalculator calculator(&manager_);
        PrintableSize size;
        if (!calculator.GetTargetPrintableSize(option, size)) return "none";
        return std::to_string(size.width) + "x" + std::to_string(size.height);
    }

    // googletest builds a new fixture for each test, so a test may change this manager without
    // restoring it for the others.
    formstest::PaperManager manager_;
};

// The printable size is the distance between opposite edges, and the right and bottom margins are
// what remains of the sheet. For A5 that is 144000 - 4000 = 140000 wide, with a right margin of
// 148000 - 144000 = 4000.
TEST_F(GeometryTest, PaperInfoTakesSheetAreaAndMarginsOfTheOption) {
    struct Case {
        std::string option;
        std::vector<LONG> expected;  // width, length, printable w/h, left, top, right, bottom
    } cases[] = {
        {"A4", {210000, 297000, 200000, 287000, 5000, 5000, 5000, 5000}},
        {"A5", {148000, 210000, 140000, 203000, 4000, 3000, 4000, 4000}},
        // "SameAsPaperSize" describes the current "PaperSize".
        {"SameAsPaperSize", {210000, 297000, 200000, 287000, 5000, 5000, 5000, 5000}},
    };
    for (const Case& c : cases) {
        const auto info = CreatePaperInfo(&manager_, c.option);
        ASSERT_NE(info, nullptr) << c.option;
        EXPECT_EQ((std::vector<LONG>{info->paperWidth_, info->paperLength_, info->printableWidth_,
                                     info->printableHeight_, info->leftMargin_, info->topMargin_,
                                     info->rightMargin_, info->bottomMargin_}),
                  c.expected)
            << c.option;
    }
    // The info carries the option it was resolved to, not the alias it was asked for.
    EXPECT_EQ(CreatePaperInfo(&manager_, "SameAsPaperSize")->Option(), "A4");
}

// Each option breaks one step of the reading: no attributes at all, a sheet without an area, an
// area with two of its four values, and a width that is not a number.
TEST_F(GeometryTest, PaperInfoIsRefusedWhenItsGeometryCannotBeRead) {
    manager_.optionAttributes[{"PaperSize", "NoArea", "PaperDimension"}] = {"1000", "2000"};
    manager_.optionAttributes[{"PaperSize", "ShortArea", "PaperDimension"}] = {"1000", "2000"};
    manager_.optionAttributes[{"PaperSize", "ShortArea", "ImageableArea"}] = {"1", "2"};
    manager_.optionAttributes[{"PaperSize", "NotNumbers", "PaperDimension"}] = {"wide", "2000"};
    manager_.optionAttributes[{"PaperSize", "NotNumbers", "ImageableArea"}] = {"1", "2", "3", "4"};
    for (const char* option : {"Unknown", "NoArea", "ShortArea", "NotNumbers"})
        EXPECT_EQ(CreatePaperInfo(&manager_, option), nullptr) << option;
    // Without a current paper the alias has nothing to resolve to.
    manager_.options.erase("PaperSize");
    EXPECT_EQ(CreatePaperInfo(&manager_, "SameAsPaperSize"), nullptr);
    EXPECT_EQ(CreatePaperInfo(nullptr, "A4"), nullptr);
    // A calculator without a manager knows no size.
    const auto info = CreatePaperInfo(&manager_, "A4");
    PaperSizeCalculator lost(nullptr);
    PrintableSize size;
    // The info passed here is valid, so the refusal can come from nothing but the missing manager.
    EXPECT_FALSE(lost.GetPrintableSize("A4", *info, size));
    EXPECT_FALSE(lost.GetSourcePrintableSize("A4", size));
    EXPECT_FALSE(lost.GetTargetPrintableSize("A4", size));
    EXPECT_EQ(CalcFitZoomPercent(nullptr, "A4", "A4"), 0u);
}

TEST_F(GeometryTest, PrintableSizeFollowsLanguageOriginAndMargins) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
        std::string option;
        std::string expected;
    } cases[] = {
        // 120 x 240 master units are 2540 x 5080 micrometres from each edge.
        {"GPD origin", {}, "A4", "204920x286840"},
        {"GPD origin of the current paper", {}, "SameAsPaperSize", "204920x286840"},
        {"PostScript takes the imageable area", {{"PDLKind", "PS"}}, "A4", "200000x287000"},
        {"PostScript ignores no margins",
         {{"PDLKind", "PS"}, {"Margins", "None"}},
         "A4",
         "200000x287000"},
        {"no margins: the whole sheet", {{"Margins", "None"}}, "A4", "210000x297000"},
        {"user form: the custom origin", {}, "QZL_1", "98984x147968"},
    };
    // The settings of a case are laid over the fixture's options and the whole map is put back
    // afterwards. Otherwise "Margins" = "None" would still hold for the QZL_1 case, which expects
    // the custom origin: 24 units are 508 micrometres, and 100000 - 2 * 508 = 98984.
    for (const Case& c : cases) {
        const auto saved = manager_.options;
        for (const auto& [k, v] : c.settings) manager_.options[k] = v;
        EXPECT_EQ(Source(c.option), c.expected) << c.what;
        manager_.options = saved;
    }
}

// The imageable areas of A4 and QZL_1 stay readable here, so "none" also shows that under PCL a
// missing origin is not replaced by the area.
TEST_F(GeometryTest, PrintableSizeFailsWithoutOriginOrArea) {
    manager_.paperKeywords.erase({"A4", "*PrintableOrigin:"});
    EXPECT_EQ(Source("A4"), "none");
    // A pair without its comma counts as unreadable.
    manager_.paperKeywords[{"A4", "*PrintableOrigin:"}] = "(120 240)";
    EXPECT_EQ(Source("A4"), "none");
    EXPECT_EQ(Source("Unknown"), "none");
    // The X keyword is still present; the custom origin needs both.
    manager_.paperKeywords.erase({"SpecifySize", "*CustPrintableOriginY:"});
    EXPECT_EQ(Source("QZL_1"), "none");
}

// "Standard" yields the imageable area of A5, 144000 - 4000 by 206000 - 3000. "Wide" goes back to
// the origin: 60 units are 1270 micrometres, so 148000 - 2 * 1270 = 145460.
TEST_F(GeometryTest, SourceUsesPaperMarginsUnderSpecifiedMarginsOfTheLanguageZLT) {
    manager_.options["ImageableAreaSetting"] = "On";
    manager_.options["SpecifyMargins"] = "On";
    manager_.options["PDLKind"] = "ZLT";
    manager_.options["Margins"] = "Standard";
    EXPECT_EQ(Source("A5"), "140000x203000");
    manager_.options["Margins"] = "Wide";
    EXPECT_EQ(Source("A5"), "145460x207460");
}

// The shift is given in tenths of a millimetre, so 100 means 10000 micrometres. Once it exceeds
// the margin on its side, that dimension becomes the sheet less the opposite margin and the shift.
// The cases with 30 and 40 equal their margins exactly and pin the boundary: equal still changes
// nothing.
TEST_F(GeometryTest, MarginShiftShrinksTheSideItMovesTowards) {
    // A5 margins: left 4000, top 3000, right 4000, bottom 4000; GPD origin
    // (1270, 1270) gives 145460 x 207460 before any shift.
    manager_.options["MarginShiftAutoFit"] = "On";
    struct Case {
        const char* position;
        LONG tenths;
        std::string expected;
    } cases[] = {
        {"NoShift", 100, "145460x207460"},
        {"Portrait_Bottom", 100, "145460x197000"},  // 210000 - top 3000 - 10000
        {"Landscape_Left", 100, "145460x197000"},
        {"Portrait_Top", 100, "145460x196000"},  // 210000 - bottom 4000 - 10000
        {"Landscape_Right", 100, "145460x196000"},
        {"Portrait_Left", 100, "134000x207460"},  // 148000 - right 4000 - 10000
        {"Landscape_Top", 100, "134000x207460"},
        {"Portrait_Right", 100, "134000x207460"},  // 148000 - left 4000 - 10000
        {"Landscape_Bottom", 100, "134000x207460"},
        // A shift within the margin leaves the size alone.
        {"Portrait_Top", 30, "145460x207460"},
        {"Portrait_Bottom", 40, "145460x207460"},
        {"Diagonal", 100, "145460x207460"},
    };
    for (const Case& c : cases) {
        manager_.options["MarginShiftPosition"] = c.position;
        manager_.options["MarginShiftSide1"] = std::to_string(c.tenths);
        EXPECT_EQ(Target("A5"), c.expected) << c.position << " " << c.tenths;
    }
    // The same shift has no effect with the automatic fit off, nor under PS, where the imageable
    // area is returned unshifted.
    manager_.options["MarginShiftPosition"] = "Portrait_Left";
    manager_.options["MarginShiftSide1"] = "100";
    manager_.options["MarginShiftAutoFit"] = "Off";
    EXPECT_EQ(Target("A5"), "145460x207460");
    manager_.options["MarginShiftAutoFit"] = "On";
    manager_.options["PDLKind"] = "PS";
    EXPECT_EQ(Target("A5"), "140000x203000");
}

// "2x2" doubles both sides of 204920 x 286840, and "3x1" triples the width. "1x2" also turns the
// result, so the single height comes first and the doubled width second.
TEST_F(GeometryTest, PosterMultipliesTheTargetBySheets) {
    manager_.options["PageLayout"] = "Poster";
    struct Case {
        const char* mode;
        std::string expected;
    } cases[] = {
        {"1x2", "286840x409840"},  // {h, 2w}
        {"2x2", "409840x573680"}, {"3x1", "614760x286840"},
        {"2", "204920x286840"},  // no "x": unchanged
        {"2x", "204920x286840"},
    };
    for (const Case& c : cases) {
        manager_.options["PosterMode"] = c.mode;
        EXPECT_EQ(Target("A4"), c.expected) << c.mode;
    }
    // A poster mode left over from earlier must not count once the layout is no longer "Poster".
    manager_.options["PageLayout"] = "Standard";
    manager_.options["PosterMode"] = "2x2";
    EXPECT_EQ(Target("A4"), "204920x286840");
}

TEST_F(GeometryTest, PosterModeReadsColumnsAndRows) {
    PaperSizeCalculator calculator(&manager_);
    WORD columns = 0, rows = 0;
    EXPECT_FALSE(calculator.GetPosterMode(columns, rows));  // unreadable
    manager_.options["PosterMode"] = "4x3";
    ASSERT_TRUE(calculator.GetPosterMode(columns, rows));
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(rows, 3);
    // Too large a number is held at the top of a WORD; plain truncation would give 99999 - 65536 =
    // 34463.
    manager_.options["PosterMode"] = "99999x2";
    ASSERT_TRUE(calculator.GetPosterMode(columns, rows));
    EXPECT_EQ(columns, 0xFFFF);
}

// PS is chosen so that the areas passed to Sheet are the sizes compared. A5 onto A4 gives 200000 /
// 140000 = 142.9% and 287000 / 203000 = 141.4%, and the smaller one, rounded, is 141. "Tiny" has
// an area of 1 x 1 and would need a zoom far beyond the limit, while "Inverted" has edges in the
// wrong order and so a negative size.
TEST_F(GeometryTest, FitZoomTakesTheSmallerAxis) {
    manager_.options["PDLKind"] = "PS";
    Sheet("Target", 200000, 287000, 5000, 5000, 195000, 282000);
    Sheet("Tiny", 2000, 2000, 1000, 1000, 1001, 1001);
    Sheet("Empty", 0, 0, 0, 0, 0, 0);
    Sheet("Inverted", 1000, 1000, 900, 900, 100, 100);
    struct Case {
        const char* source;
        const char* target;
        DWORD expected;
    } cases[] = {
        {"A4", "Target", 95},  // min(95, 97)
        {"A4", "A4", 100},
        {"A5", "A4", 141},
        {"Tiny", "A4", kMaxFitZoomPercent},  // bounded, never more than 4 digits
        {"Empty", "A4", 0},                  // zero sizes have no fit
        {"A4", "Empty", 0},
        {"Inverted", "A4", 0},
        {"A4", "Inverted", 0},
        {"Unknown", "A4", 0},
        {"A4", "Unknown", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcFitZoomPercent(&manager_, c.source, c.target), c.expected)
            << c.source << " onto " << c.target;
}

}  // namespace
}  // namespace Qzpf
