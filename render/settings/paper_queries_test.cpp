// Paper, margin and device-family queries: paper codes from "*DdmMap:"
// (hexadecimal, missing, the user size, the output paper), a paper found by
// its size within 1000 micrometres, form names, sizes and imageable areas,
// the margin set's entry order and its all-or-nothing read, and the family
// kept per PDEV object; then the same queries on the sample printer.
#include "render/settings/paper_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "render/device/render_device.h"
#include "render/testing/render_settings_fixture.h"
#include "render/testing/table_manager.h"

namespace {

using rendertest::TablePdev;

// The papers differ in what their code text yields: decimal, hexadecimal, none, unreadable and the
// user size. Tests change the options of this one manager, so later expectations in a test build
// on earlier changes.
class PaperTable : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& m = pdev_.manager;
        m.AddPaper("A4", "9", 210000, 297000);
        m.AddPaper("Letter", "0x1", 215900, 279400);
        m.AddPaper("Wide", "", 300000, 400000);  // no code
        m.AddPaper("Odd", "x9", 100000, 100000);
        // Has the same size as "A5" and is added before it, so the search by size meets the code
        // 256 first.
        m.AddPaper("Free", "256", 148000, 210000);
        m.AddPaper("A5", "11", 148000, 210000);
        m.options["PaperSize"] = "A4";
    }
    TablePdev pdev_;
};

TEST_F(PaperTable, PaperCodesOfTheCurrentPaper) {
    struct Case {
        const char* paper;
        int code;
    };
    // "Wide" has no code and gives 256, while "Odd" has one that does not parse and gives 0.
    // "SpecifySize" is not in the table at all and still gives 256, because its name alone
    // decides.
    for (const Case& c : {Case{"A4", 9}, Case{"Letter", 1}, Case{"Wide", 256}, Case{"Odd", 0},
                          Case{"SpecifySize", 256}}) {
        pdev_.manager.options["PaperSize"] = c.paper;
        EXPECT_EQ(GetDdmPaperSizeCode(&pdev_), c.code) << c.paper;
    }
    // With no paper selected the answer is 0, the same as for a null object, and not the user
    // size.
    pdev_.manager.options.erase("PaperSize");
    EXPECT_EQ(GetDdmPaperSizeCode(&pdev_), 0);
    EXPECT_EQ(GetDdmPaperSizeCode(nullptr), 0);
}

TEST_F(PaperTable, OutputPaperCodeAndOption) {
    char name[16] = {};
    pdev_.manager.options["OutputPaperSize"] = "INITIAL";
    // The code stays the marker 267, while the option query below resolves the same setting to the
    // input paper's name.
    EXPECT_EQ(GetDdmOutputPaperSizeCode(&pdev_), 267);
    EXPECT_EQ(GetOutputPaperSizeOptionA(&pdev_, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "A4");  // the input paper
    pdev_.manager.options["OutputPaperSize"] = "Letter";
    EXPECT_EQ(GetDdmOutputPaperSizeCode(&pdev_), 1);  // looked up under "PaperSize"
    EXPECT_EQ(GetOutputPaperSizeOptionA(&pdev_, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "Letter");
    // A name that does not fit fails (it is not cut or blanked with success).
    EXPECT_EQ(GetOutputPaperSizeOptionA(&pdev_, name, 6), 0);
    // "A4" takes 3 bytes: a size of 2 fails and 3 is the smallest that works.
    EXPECT_EQ(GetPaperSizeOptionA(&pdev_, name, 2), 0);
    EXPECT_EQ(GetPaperSizeOptionA(&pdev_, name, 3), 1);
    EXPECT_STREQ(name, "A4");
}

TEST_F(PaperTable, DefaultPaperReadsItsCodeAsPlainDecimal) {
    auto& m = pdev_.manager;
    char name[8] = {};
    // No default option has been entered in the table yet, so the fallback code and name come
    // back.
    EXPECT_EQ(GetDefaultPaperSizeCode(&pdev_, name, sizeof(name)), 9);  // cannot be read
    EXPECT_STREQ(name, "A4");
    m.featureValues[{"PaperSize", "*DefaultOption:"}] = {"Letter"};
    // The base 10 conversion stops at the "x" and keeps the leading 0. The same text gives 1 when
    // "Letter" is the selected paper.
    EXPECT_EQ(GetDefaultPaperSizeCode(&pdev_, name, sizeof(name)), 0);  // "0x1" reads as 0 here
    EXPECT_STREQ(name, "Letter");
    m.featureValues[{"PaperSize", "*DefaultOption:"}] = {"A5"};
    // A size of 2 is too small even for the "A4" that is written first, so the buffer still holds
    // "Letter" from the previous call. The code 11 is returned all the same.
    EXPECT_EQ(GetDefaultPaperSizeCode(&pdev_, name, 2), 11);  // name does not fit: untouched
    char small[3] = {};
    // Three bytes are exactly enough for the fallback name, even without a PDEV object.
    EXPECT_EQ(GetDefaultPaperSizeCode(nullptr, small, sizeof(small)), 9);
    EXPECT_STREQ(small, "A4");
}

TEST_F(PaperTable, FindsAPaperBySizeWithinBounds) {
    struct Case {
        int32_t width, length;
        int code;
    };
    // 210999 and 296001 are each 999 away from "A4" and match; 211000 and 209000 are exactly 1000
    // away and do not. The last two rows match "Odd" and "Wide" by size, but neither has a code to
    // return.
    for (const Case& c :
         {Case{210000, 297000, 9}, Case{210999, 296001, 9}, Case{211000, 297000, 0},
          Case{209000, 297000, 0}, Case{215900, 279400, 1},
          // "Free" (256) comes first but is passed over for A5.
          Case{148000, 210000, 11}, Case{100000, 100000, 0}, Case{300000, 400000, 0}}) {
        EXPECT_EQ(FindPaperCodeBySize(&pdev_, c.width, c.length), c.code)
            << c.width << "x" << c.length;
    }
    // With no options left to compare, a size that matched before gives 0.
    pdev_.manager.optionLists.clear();
    EXPECT_EQ(FindPaperCodeBySize(&pdev_, 210000, 297000), 0);
}

TEST_F(PaperTable, FormNamesDimensionsAndImageableArea) {
    auto& m = pdev_.manager;
    // Stores an attribute as bytes, the form in which form types and names are read. The size
    // counts bytes with the terminator: u"A4" is three characters of two bytes, so 6.
    auto raw = [&](const char* option, const char* keyword, const void* data, size_t size) {
        std::vector<BYTE> bytes(size);
        std::memcpy(bytes.data(), data, size);
        m.rawAttributes[{"PaperSize", option, keyword}] = bytes;
    };
    const int32_t fixed = 0, custom = 2;
    raw("A4", "FormType", &fixed, 4);
    raw("A4", "FormName", u"A4", 6);
    raw("Letter", "FormType", &custom, 4);
    raw("Letter", "FormName", u"Letter", 14);
    // 32 characters and a terminator make 66 bytes, one character more than the 32-character
    // buffer can hold.
    const std::u16string longName(32, u'x');
    raw("A5", "FormType", &fixed, 4);
    raw("A5", "FormName", longName.c_str(), 66);
    WCHAR name[32] = {};
    EXPECT_EQ(GetPaperFormName(&pdev_, "A4", name), 1);
    EXPECT_EQ(qz::WView(name), u"A4");
    EXPECT_EQ(GetPaperFormName(&pdev_, "Letter", name), 0);  // form type 2
    EXPECT_EQ(GetPaperFormName(&pdev_, "A5", name), 0);      // 32 characters do not fit
    EXPECT_EQ(GetPaperFormName(&pdev_, nullptr, name), 0);

    int32_t w = 0, l = 0;
    EXPECT_EQ(GetPaperDimensionByName(&pdev_, "A4", &w, &l), 1);
    EXPECT_EQ(w, 210000);
    EXPECT_EQ(l, 297000);
    // An option the table does not know is a failure, not a size of zero.
    EXPECT_EQ(GetPaperDimensionByName(&pdev_, "None", &w, &l), 0);
    // "Post" has a size only under "OutputPaperSize" and "Letter" only under "PaperSize", so the
    // two calls below take the two sources in turn.
    m.optionValues[{"OutputPaperSize", "Post", "PaperDimension"}] = {"100000", "148000"};
    EXPECT_EQ(GetOutputPaperDimensionByName(&pdev_, "Post", &w, &l), 1);
    EXPECT_EQ(w, 100000);
    EXPECT_EQ(GetOutputPaperDimensionByName(&pdev_, "Letter", &w, &l), 1);  // from "PaperSize"
    EXPECT_EQ(w, 215900);

    // The manager gives top, bottom, right, left.
    m.optionValues[{"PaperSize", "A4", "ImageableArea"}] = {"4200", "292800", "205800", "4100"};
    int32_t a[4] = {};
    EXPECT_EQ(GetImageableAreaByName(&pdev_, "A4", &a[0], &a[1], &a[2], &a[3]), 1);
    EXPECT_EQ(a[0], 4100);    // left
    EXPECT_EQ(a[1], 4200);    // top
    EXPECT_EQ(a[2], 205800);  // right
    EXPECT_EQ(a[3], 292800);  // bottom
    // Each output pointer is required; a caller cannot leave out a side it does not need.
    EXPECT_EQ(GetImageableAreaByName(&pdev_, "A4", &a[0], nullptr, &a[2], &a[3]), 0);
}

// Each margin value tells where it came from: entry n holds n × 100 plus 1 to 4 for left, right,
// top and bottom, so 203 is the top of entry 2. The general margins are all 10.
class MarginTable : public PaperTable {
  protected:
    void SetUp() override {
        PaperTable::SetUp();
        auto& o = pdev_.manager.options;
        o["SpecifyMargins"] = "On";
        o["SpecifyMarginsPaperSize"] = "On";
        o["dmPaperSize"] = "9";
        for (const char* side : {"Left", "Right", "Top", "Bottom"})
            o[std::string("Margins_") + side] = "10";
        for (int n = 1; n <= 6; ++n) {
            const std::string e = "MarginsEntry" + std::to_string(n) + "_";
            // No entry names a paper at first; each test assigns the ones it needs.
            o[e + "PaperSize"] = "NotDefined";
            o[e + "Left"] = std::to_string(n * 100 + 1);
            o[e + "Right"] = std::to_string(n * 100 + 2);
            o[e + "Top"] = std::to_string(n * 100 + 3);
            o[e + "Bottom"] = std::to_string(n * 100 + 4);
        }
    }
    // Lists the fields in a fixed order, so one comparison checks the whole set.
    static std::vector<int> Values(const PAPER_MARGIN_SET& s) {
        return {s.devmodePaperSize, s.paperCode, s.left, s.right, s.top, s.bottom};
    }
};

TEST_F(MarginTable, TheFirstEntryNamingThePaperWins) {
    auto& o = pdev_.manager.options;
    o["MarginsEntry2_PaperSize"] = "A4";
    // A second entry for the same paper, with margins 501 to 504, would show up if the search did
    // not stop at entry 2.
    o["MarginsEntry5_PaperSize"] = "A4";
    PAPER_MARGIN_SET set;
    EXPECT_EQ(GetMarginSet(&pdev_, &set), 1);
    // The first 9 is "dmPaperSize", the second the code of "A4"; the margins are those of entry 2.
    EXPECT_EQ(Values(set), (std::vector<int>{9, 9, 201, 202, 203, 204}));

    // A missing margin of that entry clears the whole set; entry 5 is not tried.
    o.erase("MarginsEntry2_Top");
    // A value that neither entry holds, so the zeros below can only come from clearing.
    set.left = 77;
    EXPECT_EQ(GetMarginSet(&pdev_, &set), 0);
    EXPECT_EQ(Values(set), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST_F(MarginTable, GeneralMarginsOtherwise) {
    auto& o = pdev_.manager.options;
    PAPER_MARGIN_SET set;
    EXPECT_EQ(GetMarginSet(&pdev_, &set), 1);  // no entry names A4
    // The code is 256 although "A4" is selected, because the general margins are not tied to a
    // paper.
    EXPECT_EQ(Values(set), (std::vector<int>{9, 256, 10, 10, 10, 10}));
    // This entry would match, but it is not consulted once "SpecifyMarginsPaperSize" is off.
    o["MarginsEntry1_PaperSize"] = "A4";
    o["SpecifyMarginsPaperSize"] = "Off";
    EXPECT_EQ(GetMarginSet(&pdev_, &set), 1);  // entries only with per-paper margins on
    EXPECT_EQ(set.paperCode, 256);
    // Losing this setting only turns the recorded code into 0; the call still succeeds.
    o.erase("dmPaperSize");
    o["Margins_Left"] = "70000";  // truncated to 16 bits
    EXPECT_EQ(GetMarginSet(&pdev_, &set), 1);
    EXPECT_EQ(set.devmodePaperSize, 0);
    // 70000 - 65536 leaves 4464 in the 16-bit field.
    EXPECT_EQ(set.left, static_cast<int16_t>(70000));
    o["SpecifyMargins"] = "Off";
    EXPECT_EQ(GetMarginSet(&pdev_, &set), 0);
    EXPECT_EQ(GetMarginSet(&pdev_, nullptr), 0);
}

// The flags live in the PDEV object and are not shared, so two printers set up in one process keep
// their own answers.
TEST(DeviceFamily, KeptWithEachPdevObject) {
    TablePdev brillen, other;
    brillen.manager.options["pfsst_DevicePF"] = "Brillen";
    brillen.manager.options["pfsst_OEM"] = "Pellor";
    other.manager.options["pfsst_DevicePF"] = "BrillenPlus";  // a longer word is another family
    // Both objects are detected before either is checked; a shared flag would hold the second
    // result by then.
    DetectDeviceFamilyFlags(&brillen);
    DetectDeviceFamilyFlags(&other);
    // The printer set up last does not decide the first one's family.
    EXPECT_TRUE(brillen.brillenFamily);
    EXPECT_TRUE(brillen.pellorOem);
    EXPECT_FALSE(other.brillenFamily);
    EXPECT_FALSE(other.pellorOem);
    // Detecting again without the settings has to reset the flag, not leave the earlier true.
    brillen.manager.options.clear();
    DetectDeviceFamilyFlags(&brillen);
    EXPECT_FALSE(brillen.brillenFamily);
    // Passes if a null object is accepted without a crash.
    DetectDeviceFamilyFlags(nullptr);
}

// ---- the sample printer ---------------------------------------------------------

class SamplePaper : public rendertest::RenderSettingsTest {};

TEST_F(SamplePaper, CodesSizesAndForms) {
    Set("PaperSize", "A4");
    EXPECT_EQ(GetDdmPaperSizeCode(&pdev_), 9);
    char name[32] = {};
    EXPECT_EQ(GetPaperSizeOptionA(&pdev_, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "A4");
    int32_t w = 0, l = 0;
    ASSERT_EQ(GetPaperDimensionByName(&pdev_, "A4", &w, &l), 1);
    EXPECT_GT(w, 0);
    // Compared as a ratio with a tolerance, so the test does not depend on how the sample printer
    // rounds the size.
    EXPECT_NEAR(static_cast<double>(l) / w, 297.0 / 210.0, 0.01);
    // The size the manager gives finds the paper again.
    EXPECT_EQ(FindPaperCodeBySize(&pdev_, w, l), 9);
    int32_t lw = 0, ll = 0;
    ASSERT_EQ(GetPaperDimensionByName(&pdev_, "Letter", &lw, &ll), 1);
    // "Letter" has its own code, so this also shows that the search does not simply return the
    // first paper.
    EXPECT_EQ(FindPaperCodeBySize(&pdev_, lw, ll), 1);
    WCHAR form[32] = {};
    EXPECT_EQ(GetPaperFormName(&pdev_, "A4", form), 1);
    EXPECT_EQ(qz::WView(form), u"A4");
    Set("PaperSize", "SpecifySize");
    EXPECT_EQ(GetDdmPaperSizeCode(&pdev_), 256);
    Set("OutputPaperSize", "A3");
    // The output paper is A3 while the input paper is "SpecifySize", so the two codes are seen to
    // be independent.
    EXPECT_EQ(GetDdmOutputPaperSizeCode(&pdev_), 8);
}

TEST_F(SamplePaper, MarginsFromTheUsersSettings) {
    PAPER_MARGIN_SET set;
    EXPECT_EQ(GetMarginSet(&pdev_, &set), 0);  // "SpecifyMargins" is "Off"
    Set("PaperSize", "A4");
    Set("SpecifyMargins", "On");
    Set("SpecifyMarginsPaperSize", "On");
    Set("MarginsEntry3_PaperSize", "A4");
    Set("MarginsEntry3_Left", "50");
    Set("MarginsEntry3_Bottom", "60");
    ASSERT_EQ(GetMarginSet(&pdev_, &set), 1);
    EXPECT_EQ(set.paperCode, 9);
    EXPECT_EQ(set.left, 50);
    // Right and top are not set in this test; 42 is what the sample printer already holds for
    // entry 3.
    EXPECT_EQ(set.right, 42);
    EXPECT_EQ(set.top, 42);
    EXPECT_EQ(set.bottom, 60);
}

TEST_F(SamplePaper, FamilyAndEnforcedColour) {
    DetectDeviceFamilyFlags(&pdev_);
    EXPECT_FALSE(pdev_.brillenFamily);
    Set("pfsst_DevicePF", "Brillen");
    DetectDeviceFamilyFlags(&pdev_);
    EXPECT_TRUE(pdev_.brillenFamily);

    // Checked before the file is changed, so the later 1 can only come from the inserted line.
    EXPECT_EQ(IsOutputColorEnforced(printer_), 0);
    const std::u16string cfg = std::u16string(qz::kDriverFolder) + u"qzsample.cfg";
    std::string text = readFile(cfg);
    // A line of the driver's own section.
    const size_t at = text.find('\n', text.find("[QZ_Sample_5500_PCL_PS_Series]"));
    // A missing section also ends here, since searching from npos finds no line break.
    ASSERT_NE(at, std::string::npos);
    // Placed right after the section's heading line, so the setting belongs to that section
    // whatever follows it.
    text.insert(at + 1, "MONOCOLOR_PRINT=on\n");
    writeFile(cfg, text);
    // Each call builds its pre-configuration anew, so the rewritten file takes effect at once.
    EXPECT_EQ(IsOutputColorEnforced(printer_), 1);
}

}  // namespace
