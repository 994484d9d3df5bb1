// The paper and tray texts: bracketed parts cut from display names, custom
// sizes in millimetres and inches, the feed direction of both direction
// conventions, users' own colour and type names, the tab number of index
// papers, the sizes loaded in several trays and a tray's contents.
#include "config/options/paper_texts.h"

#include <gtest/gtest.h>

#include "config/testing/display_fixture.h"
#include "framework/features/paper_forms.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"

namespace qztest {
namespace {

std::string TextSetting(const std::string& name, const std::string& value) {
    return "*Feature: " + name + "\r\n{\r\n    *InputType: Text\r\n    *DefaultOption: \"" + value +
           "\"\r\n    *DataType: STR(32)\r\n    *OEMDataType: TEMPORARY\r\n}\r\n";
}

// A feature whose options show their own names.
std::string Named(const std::string& name, std::initializer_list<const char*> options) {
    std::string text = SitePickOne(name, *options.begin(), options);
    for (const char* option : options) {
        const std::string at = std::string("*Option: ") + option + "\r\n    {\r\n";
        text.insert(text.find(at) + at.size(),
                    std::string("        *Name: \"") + option + "\"\r\n");
    }
    return text;
}

// Trays that report their paper; custom names of paper types and colours.
std::string TraySite() {
    std::string site =
        SitePickOne("pfsst_FeatureSet", "QZ", {"QZ"}) +
        SitePickOne("GetTrayInfomation", "On", {"On", "Off"}) +
        SitePickOne("pfsst_FeedDirection", "LR", {"LR", "QV", "FB"}) +
        Named("PaperType", {"Plain", "Tab2", "Custom1", "Custom2"}) +
        Named("PaperColor", {"White", "Custom1"}) +
        SitePickOne("InputBin", "Auto", {"Auto", "Tray1", "Tray2", "Tray3", "Bypass"});
    site += TextSetting("Custom1_CustomName", "Letterhead") +
            TextSetting("Custom2_CustomName", "") + TextSetting("NumberInSequence", "3") +
            TextSetting("Probe", "") + TextSetting("PaperDirection_Tray1", "LEF");
    for (const char* n : {"1", "2", "3"}) {
        site += TextSetting(std::string("PaperSize_Tray") + n, "A4") +
                TextSetting(std::string("PaperType_Tray") + n, "Plain") +
                TextSetting(std::string("PaperColor_Tray") + n, "White");
    }
    return site;
}

class PaperTextsTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        UseVariant(u"Tray Printer", TraySite());
        Bind();
    }
    Qzpf::IDataMgr* Data() { return &ui_->Data(); }
};

TEST_F(PaperTextsTest, TheLastBracketedPartIsCut) {
    // The sample's brackets are "(" and ")".
    struct Case {
        const char16_t* text;
        const char16_t* cut;
    };
    for (const Case& c :
         {Case{u"A4 (210 x 297 mm)", u"A4"}, Case{u"A4(210)", u"A4"},
          Case{u"A4 (x) B (y)", u"A4 (x) B"},
          // Closing before opening: left whole.
          Case{u"A4 ) x (", u"A4 ) x ("}, Case{u"Plain (64) g", u"Plain g"}, Case{u"(note)", u""},
          Case{u"A4  (x)", u"A4 "}, Case{u"A4", u"A4"}, Case{u"", u""}}) {
        std::u16string text = c.text;
        Qzpf::CutBracketedPart(text, Qzpf::kStringSizeBrackets, Data());
        EXPECT_EQ(text, c.cut) << qz::ToUtf8(c.text);
    }
    // A string without two characters cuts nothing.
    std::u16string text = u"A4 (x)";
    Qzpf::CutBracketedPart(text, 1, Data());
    EXPECT_EQ(text, u"A4 (x)");
}

TEST_F(PaperTextsTest, CustomSizesInMillimetresAndInches) {
    struct Case {
        const char* value;
        const char* units;
        const char16_t* text;  // nullptr: no text
    };
    for (const Case& c :
         {Case{"*Size:210000,297000", "Millimeter", u"210x297mm"},
          Case{"*Size:210000,297000", "Inches", u"8.2x11.6\""},
          Case{"*Size:215900,279400", "Inches", u"8.5x11.0\""},
          Case{"*Size:999,1000", "Millimeter", u"0x1mm"},
          Case{"*Size:2147483647,1", "Millimeter", u"2147483x0mm"},
          Case{"*Size:210000", "Millimeter", nullptr}, Case{"*Size:,297000", "Millimeter", nullptr},
          Case{"*Size:-1,297000", "Millimeter", nullptr},
          Case{"*Size:2147483648,1", "Millimeter", nullptr},
          Case{"*Size:210000,297000x", "Millimeter", nullptr}}) {
        SCOPED_TRACE(std::string(c.value) + " " + c.units);
        info_.reset();
        if (ui_) ui_->Release();
        ui_ = nullptr;
        // The default of "Units" follows the user's measurement system.
        updateSettings([&c](qz::MachineSettings& s) {
            s.localeMeasure = std::string(c.units) == "Inches" ? u"1" : u"0";
        });
        UseVariant(qz::ToUtf16(std::string("Units ") + c.units), TraySite());
        Bind();
        Set("PaperSize_Tray2", c.value);
        std::u16string text;
        EXPECT_EQ(Qzpf::GetTrayPaperSizeText("PaperSize_Tray2", text, u"", Data()),
                  c.text != nullptr);
        if (c.text) EXPECT_EQ(text, c.text);
    }
}

TEST_F(PaperTextsTest, ASizeTheModelDoesNotKnowHasNoText) {
    std::u16string text;
    Set("PaperSize_Tray1", "A4");
    EXPECT_TRUE(Qzpf::GetTrayPaperSizeText("PaperSize_Tray1", text, u"", Data()));
    EXPECT_FALSE(text.empty());
    for (const char* size : {"NoSuchSize", ""}) {
        Set("PaperSize_Tray1", size);
        EXPECT_FALSE(Qzpf::GetTrayPaperSizeText("PaperSize_Tray1", text, u"", Data())) << size;
    }
    // The menus' short names: a size without one has no menu text.
    Set("PaperSize_Tray1", "NoSuchSize");
    EXPECT_FALSE(Qzpf::GetPaperSizeMenuText("PaperSize_Tray1", text, Data(), u""));
}

TEST_F(PaperTextsTest, FeedDirectionsFollowTheDevicesConvention) {
    struct Case {
        const char* convention;
        const char* direction;
        const char16_t* text;
    };
    for (const Case& c :
         {Case{"LR", "LEF", u"Long Edge"}, Case{"LR", "SEF", u"Short Edge"},
          Case{"FB", "LEF", u"Long Edge"}, Case{"QV", "LEF", u"Short Edge"},
          Case{"QV", "SEF", u"Long Edge"}, Case{"LR", "", nullptr}, Case{"LR", "lef", nullptr}}) {
        SCOPED_TRACE(std::string(c.convention) + " " + c.direction);
        Set("pfsst_FeedDirection", c.convention);
        Set("PaperDirection_Tray1", c.direction);
        std::u16string text;
        EXPECT_EQ(Qzpf::GetTrayFeedDirectionText("PaperDirection_Tray1", text, Data()),
                  c.text != nullptr);
        if (c.text) EXPECT_EQ(text, c.text);
    }
}

TEST_F(PaperTextsTest, UsersNamesOfCustomTypesAndColours) {
    struct Case {
        const char* type;
        const char16_t* text;  // nullptr: no text
    };
    for (const Case& c : {Case{"Custom1", u"Letterhead"},
                          // Without a name of the user's the option's own.
                          Case{"Custom2", u"Custom2"}, Case{"Plain", u"Plain"},
                          Case{"Tab2", u"Tab2"}, Case{"Nothing", nullptr}, Case{"", nullptr}}) {
        SCOPED_TRACE(c.type);
        Set("Probe", c.type);
        std::u16string text;
        EXPECT_EQ(Qzpf::GetPaperTypeSummaryText(Data(), "Probe", text), c.text != nullptr);
        if (c.text) EXPECT_EQ(text, c.text);
    }
    Set("Probe", "Custom1");
    std::u16string colour;
    EXPECT_TRUE(Qzpf::GetPaperColorSummaryText("Probe", colour, Data()));
    EXPECT_EQ(colour, u"Letterhead");
}

TEST_F(PaperTextsTest, IndexPapersCarryTheirNumberInSequence) {
    std::u16string text = u"Index";
    Qzpf::AppendTabNumber("Tab2", text, Data());
    std::u16string left, right;
    Data()->GetFeatureDisplayName("Parentheses_Left", left);
    Data()->GetFeatureDisplayName("Parentheses_Right", right);
    EXPECT_EQ(text, u"Index" + left + u"3" + right);
    text = u"Plain";
    Qzpf::AppendTabNumber("Plain", text, Data());
    Qzpf::AppendTabNumber("Tab5", text, Data());
    EXPECT_EQ(text, u"Plain");
}

TEST_F(PaperTextsTest, SizesInSeveralTraysAndWhatATrayHolds) {
    struct Case {
        const char* sizes[3];
        const char16_t* several;
    };
    for (const Case& c :
         {Case{{"A4", "A4", "A3"}, u"|A4|"}, Case{{"A4", "A3", "A5"}, u""},
          Case{{"A5", "A5", "A3"}, u"|A5|"},
          // The sample's third tray is the bypass tray, whose paper is not counted.
          Case{{"A5", "A3", "A5"}, u""}, Case{{"*Size:1,1", "*Size:1,1", "A4"}, u""}}) {
        for (int i = 0; i < 3; ++i)
            Set(("PaperSize_Tray" + std::to_string(i + 1)).c_str(), c.sizes[i]);
        std::u16string several;
        Qzpf::ListPaperSizesOnSeveralTrays(several, Data());
        EXPECT_EQ(several, c.several) << c.sizes[0] << c.sizes[1] << c.sizes[2];
    }
    Set("PaperSize_Tray1", "A4");
    Set("PaperType_Tray1", "Custom1");
    Set("PaperColor_Tray1", "White");
    EXPECT_EQ(Qzpf::GetTrayNumberOfBin("Tray1", Data()), 1);
    EXPECT_EQ(Qzpf::GetTrayNumberOfBin("Nowhere", Data()), -1);
    std::u16string text;
    EXPECT_TRUE(Qzpf::GetTrayContentsText("Tray1", text, Data()));
    EXPECT_EQ(text.substr(text.find(u',')), u", White, Letterhead");
    EXPECT_FALSE(Qzpf::GetTrayContentsText("Nowhere", text, Data()));
    EXPECT_TRUE(text.empty());
    // A browser in protected mode keeps the driver from the device.
    Set("IsIEProtectedProcess", "True");
    EXPECT_FALSE(Qzpf::GetTrayContentsText("Tray1", text, Data()));
}

// The menus read a size's "DisplayNameBase", which the sizes of the printer's
// forms answer in UTF-16: a name outside ASCII (full-width letters included)
// reaches the menu whole, not cut at its first byte.
TEST_F(PaperTextsTest, AFormNamedOutsideAsciiKeepsItsNameInTheMenu) {
    const std::u16string name = u"Kärtchen \uFF21\uFF15";
    FORM_INFO_1W form{
        FORM_USER, const_cast<LPWSTR>(name.c_str()), {101500, 151500}, {0, 0, 101500, 151500}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    // The process's form store reads the spooler's forms again, as the forms
    // dialog has it do; a new binding then offers the new form.
    Qzpf::CForm::GetInstance(Data()->GetDeviceModelMgr())->ReloadAll();
    info_.reset();
    ui_->Release();
    ui_ = nullptr;
    Bind();
    // The printer's forms are sizes "QZC_" + their place in the spooler's list.
    std::string option;
    for (int n = 1; n < 1000 && option.empty(); ++n) {
        std::vector<std::string> base;
        const std::string size = "QZC_" + std::to_string(n);
        if (SUCCEEDED(
                Data()->GetOptionAttributeValues("PaperSize", size, "DisplayNameBase", base)) &&
            !base.empty() && base.front().rfind("K", 0) == 0)
            option = size;
    }
    ASSERT_FALSE(option.empty());
    std::vector<std::string> base;
    ASSERT_EQ(Data()->GetOptionAttributeValues("PaperSize", option, "DisplayNameBase", base), S_OK);
    EXPECT_EQ(qz::ToUtf16(base.front()).substr(0, name.size()), name);
    Set("PaperSize_Tray1", option.c_str());
    std::u16string text;
    ASSERT_TRUE(Qzpf::GetPaperSizeMenuText("PaperSize_Tray1", text, Data(), u""));
    EXPECT_EQ(text, name);
}

}  // namespace
}  // namespace qztest
