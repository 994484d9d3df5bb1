// The zoom texts as the paper selection pages show them, for a table of
// settings; the custom size in the paper-size box's text; the application
// zoom's check box and edit box; formats from resources and descriptions
// that carry the wrong placeholders.
#include "config/options/zoom_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "config/core/prop_sheet.h"
#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The limit of 9 leaves room for 8 units of text. The last case runs into it: "12345678" already
// fills the 8, so the two digits of 70 are cut off. The other results all fit, the longest being
// "%x of %d" with exactly 8.
TEST(ZoomTexts, FormatsTakeOneIntegerAndNothingElse) {
    struct Case {
        std::u16string format;
        LONG value;
        std::u16string text;
    };
    const Case cases[] = {
        {u" %d%%", 94, u" 94%"},
        {u"(%d %%)", 100, u"(100 %)"},
        {u"%d", -5, u"-5"},
        {u"zoom", 70, u"zoom"},
        {u"%d %d", 70, u"%d %d"},  // two integers: not a format
        {u"%s", 70, u"%s"},        // a text: not a format
        {u"%n%d", 70, u"%n%d"},    // another conversion
        {u"%", 70, u"%"},          // a lone percent sign at the end
        {u"%x of %d", 70, u"%x of %d"},
        {u"12345678%d", 70, u"12345678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qzpf::FormatInteger(c.format, c.value, 9), c.text) << qz::ToUtf8(c.format);
}

// Blanks are only taken off together with a bracket. "Letter  (8.5 x 11")" loses both blanks
// before its bracket, but "B5 " keeps its own, and a name that starts with the bracket becomes
// empty.
TEST(ZoomTexts, PaperNamesLoseTheirBracketedPartAndTrailingBlanks) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"A4 (210 x 297 mm)", u"A4"},
        {u"Letter  (8.5 x 11\")", u"Letter"},
        {u"Legal", u"Legal"},
        {u"B5 ", u"B5 "},  // no bracket: left as it is
        {u"(Custom)", u""},
        {u"", u""},
    };
    for (const auto& [name, trimmed] : cases) {
        // TrimPaperSizeName works in place, so each case trims a copy and the table keeps the full
        // name for the failure message.
        std::u16string text = name;
        Qzpf::TrimPaperSizeName(text);
        EXPECT_EQ(text, trimmed) << qz::ToUtf8(name);
    }
}

constexpr char kZoomScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    LTEXT           "", 60, 5, 5, 200, 8
    COMBOBOX        61, 5, 20, 100, 60, CBS_DROPDOWNLIST
    AUTOCHECKBOX    "Application zoom", 62, 5, 40, 100, 10
    EDITTEXT        63, 5, 55, 50, 12
    LTEXT           "", 28317, 60, 55, 50, 8
END
)rc";

// The zoom between two sizes, from the test's table ("SameAsPaperSize" is
// the source itself, as the paper geometry takes it).
std::map<std::pair<std::string, std::string>, DWORD> zooms = {{{"A3", "A4"}, 70},
                                                              {{"A3", "A3"}, 100},
                                                              {{"A4", "A4"}, 100},
                                                              {{"A4", "Letter"}, 94},
                                                              {{"Letter", "Letter"}, 100}};

// Replaces the paper geometry by the table above, so the expected percentages do not depend on
// real paper sizes. A pair the table lacks gives 0, which the texts show as "0%" and do not treat
// as an error.
class ZoomText : public Qzpf::CStaticText_ZoomInfo_AdvancePaperSelection {
  public:
    using CStaticText_ZoomInfo_AdvancePaperSelection::CStaticText_ZoomInfo_AdvancePaperSelection;

  protected:
    DWORD FitZoom(const std::string& source, const std::string& target) override {
        auto it = zooms.find({source, target == "SameAsPaperSize" ? source : target});
        return it == zooms.end() ? 0 : it->second;
    }
};

// The same table for the edit box, which has a FitZoom hook of its own because it does not share a
// base with the zoom text.
class ZoomBox : public Qzpf::CEditBox_AppZoom {
  public:
    using CEditBox_AppZoom::CEditBox_AppZoom;

  protected:
    DWORD FitZoom(const std::string& source, const std::string& target) override {
        auto it = zooms.find({source, target == "SameAsPaperSize" ? source : target});
        return it == zooms.end() ? 0 : it->second;
    }
};

// The dialog is shown before any control object is made, because the objects look for their
// windows in it through the resource numbers registered here.
class ZoomControlsTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kZoomScript, "zoom_test");
        // Both names lead to control 60, so a test can make the text of a page and the text of a
        // dialog over the same window.
        data_.layoutResources[{"TXT_T016_PaperSizeZoomInfo", "Resource"}] = 60;
        data_.layoutResources[{"TXT_D007_ZoomInfo", "Resource"}] = 60;
        data_.defaultStrings[13500] = u" -> ";
        data_.defaultStrings[13501] = u" (combined)";
        // The leading blank parts the zoom from the size names in the long text, "A3 -> A4 70%".
        // The short text is expected without it, "70%", whereas the short combined remark keeps
        // its blank.
        data_.defaultStrings[13502] = u" %d%%";
        data_.optionNames[{"PaperSize", "A3"}] = u"A3 (297 x 420 mm)";
        // The blanks after the bracket go too, since the name is cut at the bracket. Paper size
        // and output size have separate names, so A4 is entered once for each feature.
        data_.optionNames[{"PaperSize", "A4"}] = u"A4 (210 x 297 mm)  ";
        data_.optionNames[{"OutputPaperSize", "A4"}] = u"A4 (210 x 297 mm)";
        data_.optionNames[{"OutputPaperSize", "Letter"}] = u"Letter";
    }

    LayoutDataMgr data_;
};

// Each case goes through both forms: the short text built directly and displayed, then the long
// one built directly and displayed once the language is "ZLT".
TEST_F(ZoomControlsTest, TheZoomTextShowsTheZoomOrThatPagesAreCombined) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
        std::u16string shortText;
        std::u16string longText;
        bool longBuilt = true;
    };
    const std::map<std::string, std::string> base = {
        {"PaperSize", "A3"},    {"OutputPaperSize", "A4"}, {"FitToNewPage", "On"},
        {"MultipleUp", "None"}, {"PageLayout", "Normal"},  {"ApplicationZoom", "Off"}};
    // Copies the base settings and overwrites or adds the given ones, so a case lists just what
    // differs from A3 fitted onto A4.
    auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> s = base;
        for (auto& [k, v] : changes) s[k] = v;
        return s;
    };
    // The two forms read different settings. With FitToNewPage off the short text measures A3
    // against itself, 100, while the long one still gives 70 for A3 onto A4. ApplicationZoom with
    // SpecifyZoomValue 85 changes the long text only. A3 onto Letter is not in the table, hence 0.
    const Case cases[] = {
        {"fitted onto another size", base, u"70%", u"A3 -> A4 70%"},
        {"not fitted: the paper itself", with({{"FitToNewPage", "Off"}}), u"100%", u"A3 -> A4 70%"},
        {"same size", with({{"PaperSize", "A4"}, {"OutputPaperSize", "SameAsPaperSize"}}), u"100%",
         u"A4 100%"},
        {"pages per sheet", with({{"MultipleUp", "2Up"}}), u" (combined)", u"A3 -> A4 (combined)"},
        {"booklet", with({{"PageLayout", "Booklet"}}), u" (combined)", u"A3 -> A4 (combined)"},
        {"the application's zoom", with({{"ApplicationZoom", "On"}, {"SpecifyZoomValue", "85"}}),
         u"70%", u"A3 -> A4 85%"},
        {"the application's zoom unreadable", with({{"ApplicationZoom", "On"}}), u"70%",
         u"A3 -> A4", false},
        {"output size a name without brackets", with({{"OutputPaperSize", "Letter"}}), u"0%",
         u"A3 -> Letter 0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning the whole map also drops the "PDLKind" that the previous case added, so the
        // first UpdateDisplay shows the short text again.
        data_.options = c.settings;
        ZoomText text(&owner_, &data_, dialog_, "TXT_T016_PaperSizeZoomInfo", "TAB_T016");
        std::u16string built;
        EXPECT_TRUE(text.BuildZoomInfo(built));
        EXPECT_EQ(built, c.shortText);
        text.UpdateDisplay();
        EXPECT_EQ(ItemText(60), c.shortText);
        // An unreadable application zoom makes the result false but leaves the size names in the
        // text, and UpdateDisplay below still shows them.
        EXPECT_EQ(text.BuildZoomInfoZLT(built), c.longBuilt);
        EXPECT_EQ(built, c.longText);
        data_.options["PDLKind"] = "ZLT";
        text.UpdateDisplay();
        EXPECT_EQ(ItemText(60), c.longText);
        EXPECT_EQ(text.GetZoomText(), c.longText);
    }
    // Without a paper size there is no text.
    data_.options = {{"MultipleUp", "None"}};
    ZoomText text(&owner_, &data_, dialog_, "TXT_D007_ZoomInfo", "DLG_D007");
    // The old content proves that a failed build empties the text instead of leaving what the
    // caller had.
    std::u16string built = u"old";
    EXPECT_FALSE(text.BuildZoomInfo(built));
    EXPECT_EQ(built, u"");
    EXPECT_FALSE(text.BuildZoomInfoZLT(built));
    // A resource format with the wrong placeholder is shown as it stands.
    data_.options = base;
    // The format is appended as plain text, so its own leading blank still parts it from the
    // names: "A3 -> A4" and " %s".
    data_.defaultStrings[13502] = u" %s";
    EXPECT_TRUE(text.BuildZoomInfoZLT(built));
    EXPECT_EQ(built, u"A3 -> A4 %s");
}

TEST_F(ZoomControlsTest, TheLongTextsToolTipIsTheZoomTextOnTheNarrowPages) {
    // FitToNewPage, PageLayout and ApplicationZoom are left out on purpose of the table: the long
    // text comes out without them, with 94 for A4 onto Letter.
    data_.options = {{"PaperSize", "A4"},
                     {"OutputPaperSize", "Letter"},
                     {"MultipleUp", "None"},
                     {"PDLKind", "ZLT"}};
    ZoomText narrow(&owner_, &data_, dialog_, "TXT_T016_PaperSizeZoomInfo", "TAB_T016");
    ZoomText wide(&owner_, &data_, dialog_, "TXT_D007_ZoomInfo", "DLG_D007");
    EXPECT_TRUE(narrow.UseToolTip());
    // The display is updated first, so the zoom text is already built when the tooltip asks for
    // it.
    narrow.UpdateDisplay();
    NMTTDISPINFOW request{};
    // A tooltip asks for its text with WM_NOTIFY and a pointer to the request in lParam. The
    // handler answers through lpszText, and the 0 it returns is only the message result.
    Qzpf::CMsgInfo message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request), dialog_);
    EXPECT_EQ(narrow.OnGetToolTipText(message), 0);
    EXPECT_EQ(std::u16string(request.lpszText), u"A4 -> Letter 94%");
    // Away from "ZLT" the page no longer makes a difference: the narrow page and the dialog give
    // the same answer.
    data_.options["PDLKind"] = "PS";
    EXPECT_EQ(narrow.UseToolTip(), wide.UseToolTip());
}

TEST_F(ZoomControlsTest, TheCustomSizeShowsItsWidthAndLengthInItsText) {
    // The stored sizes are tenths of a millimetre and the text shows whole ones, cut and not
    // rounded: 2100 becomes 210, and 2979 becomes 297 although 297.9 is nearer to 298.
    data_.options = {
        {"PaperSize", "SpecifySize"}, {"CustomPageWidth", "2100"}, {"CustomPageLength", "2979"}};
    data_.optionLists["PaperSize"] = {"A4", "SpecifySize"};
    data_.optionNames[{"PaperSize", "SpecifySize"}] = u"Custom (%s x %s mm)";
    data_.layoutFeature["CMB_D007_PaperSize"] = "PaperSize";
    data_.layoutResources[{"CMB_D007_PaperSize", "Resource"}] = 61;
    Qzpf::CComboBox_PaperSize box(&owner_, &data_, dialog_, "CMB_D007_PaperSize");
    ASSERT_TRUE(box.Initialize(nullptr));
    box.OnShowDisplay(0);
    Qzpf::CDspInfo* info = box.GetDspInfo();
    ASSERT_NE(dynamic_cast<Qzpf::CDspInfo_PaperSize*>(info), nullptr);
    ASSERT_EQ(info->GetOptionCount(), 2);
    // An ordinary size keeps its name untouched, with bracket and trailing blanks; only the custom
    // option is filled in.
    EXPECT_EQ(info->GetOptionText(0), u"A4 (210 x 297 mm)  ");
    EXPECT_EQ(info->GetOptionText(1), u"Custom (210 x 297 mm)");
    // A description text with other placeholders is not used as a format.
    for (const char16_t* bad : {u"Custom %d x %d", u"Custom %s x %s x %s", u"%n"}) {
        data_.optionNames[{"PaperSize", "SpecifySize"}] = bad;
        // A new box for each name, so that its option texts are made from the description just
        // changed and not from an earlier one.
        Qzpf::CComboBox_PaperSize other(&owner_, &data_, dialog_, "CMB_D007_PaperSize");
        ASSERT_TRUE(other.Initialize(nullptr));
        other.OnShowDisplay(0);
        EXPECT_EQ(other.GetDspInfo()->GetOptionText(1), bad);
    }
    // A feature the description lacks hides the box.
    data_.layoutFeature["CMB_D007_PaperSize"] = "NoSuchFeature";
    Qzpf::CComboBox_PaperSize missing(&owner_, &data_, dialog_, "CMB_D007_PaperSize");
    EXPECT_FALSE(missing.Initialize(nullptr));
    // The earlier boxes used this same window, so it is the failed Initialize that has to hide it.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog_, 61)));
}

// Checking has three effects besides the option itself: the zoom value becomes 100, control 28317
// shows it, and the focus moves to the edit box. Unchecking has none of them.
TEST_F(ZoomControlsTest, CheckingTheApplicationZoomStartsItAt100) {
    data_.options = {{"ApplicationZoom", "Off"}, {"AppZoomValue", "85"}};
    data_.optionLists["ApplicationZoom"] = {"Off", "On"};
    data_.layoutFeature["CHK_T020_ApplicationZoom"] = "ApplicationZoom";
    data_.layoutResources[{"CHK_T020_ApplicationZoom", "Resource"}] = 62;
    data_.layoutResources[{"EDT_T020_SpecifyZoomValue", "Resource"}] = 63;
    Qzpf::CCheckBox_AppZoom check(&owner_, &data_, dialog_, "CHK_T020_ApplicationZoom");
    ASSERT_TRUE(check.Initialize(nullptr));
    check.OnShowDisplay(0);
    HWND box = GetDlgItem(dialog_, 62);
    // BM_SETCHECK changes the state without sending BN_CLICKED, so the click is built by hand and
    // passed to OnCommand. The state has to be set first, as it would be after a real click on an
    // automatic check box.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    Qzpf::CMsgInfo click(WM_COMMAND, MAKEWPARAM(62, BN_CLICKED), reinterpret_cast<LPARAM>(box),
                         dialog_);
    check.OnCommand(click);
    EXPECT_EQ(data_.options["ApplicationZoom"], "On");
    EXPECT_EQ(data_.options["AppZoomValue"], "100");
    EXPECT_EQ(ItemText(28317), u"100");
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, 63));
    // Unchecking leaves the zoom alone.
    data_.options["AppZoomValue"] = "85";
    SetDlgItemTextW(dialog_, 28317, u"85");
    SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    check.OnCommand(click);
    EXPECT_EQ(data_.options["ApplicationZoom"], "Off");
    EXPECT_EQ(data_.options["AppZoomValue"], "85");
    EXPECT_EQ(ItemText(28317), u"85");
}

// Every case starts with 85 stored. A result of 85 therefore means that the box left the option
// alone, and any other number is a fitted zoom that was written back.
TEST_F(ZoomControlsTest, TheApplicationZoomBoxShowsTheFittedZoomForPostScriptOnly) {
    data_.layoutFeature["EDT_T020_SpecifyZoomValue"] = "AppZoomValue";
    data_.layoutResources[{"EDT_T020_SpecifyZoomValue", "Resource"}] = 63;
    // The range is 25 to 400, yet the case without a known output size expects 0 to be stored: the
    // fitted zoom is not raised to the minimum.
    data_.featureAttributes[{"AppZoomValue", "*MaxValue:"}] = {"400"};
    data_.featureAttributes[{"AppZoomValue", "*MinValue:"}] = {"25"};
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
        const char* stored;
    };
    const std::map<std::string, std::string> ps = {{"PDLKind", "PS"},
                                                   {"ApplyZoomToApplication", "Off"},
                                                   {"PaperSize", "A4"},
                                                   {"OutputPaperSize", "Letter"},
                                                   {"AppZoomValue", "85"}};
    // Changes one setting of the PostScript case, so each row shows which single condition turns
    // the fitting on or off.
    auto with = [&](const char* key, const char* value) {
        auto s = ps;
        s[key] = value;
        return s;
    };
    const Case cases[] = {
        {"PostScript onto another size", ps, "94"},
        {"the same size", with("OutputPaperSize", "SameAsPaperSize"), "100"},
        {"zoom applied by the application", with("ApplyZoomToApplication", "On"), "85"},
        {"another language", with("PDLKind", "PCL"), "85"},
        {"no output size", with("OutputPaperSize", "Nothing"), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.options = c.settings;
        ZoomBox box(&owner_, &data_, dialog_, "EDT_T020_SpecifyZoomValue");
        ASSERT_TRUE(box.Initialize(nullptr));
        box.OnShowDisplay(0);
        EXPECT_EQ(box.UpdateDisplay(), 1);
        EXPECT_EQ(data_.options["AppZoomValue"], c.stored);
        // The shown text is compared just for the fitted cases; where 85 stays, the test checks
        // the stored option alone.
        if (std::string(c.stored) != "85") EXPECT_EQ(ItemText(63), qz::ToUtf16(c.stored));
    }
    // Without a paper size nothing is built.
    data_.options = {{"PDLKind", "PS"}, {"ApplyZoomToApplication", "Off"}};
    // The box is not initialized here, because BuildAppZoomText is called directly and needs the
    // settings only.
    ZoomBox box(&owner_, &data_, dialog_, "EDT_T020_SpecifyZoomValue");
    std::u16string text = u"old";
    EXPECT_FALSE(box.BuildAppZoomText(text));
    EXPECT_EQ(text, u"");
}

}  // namespace
}  // namespace qztest
