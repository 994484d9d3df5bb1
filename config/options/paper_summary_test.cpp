// The paper summary as the box shows it after a refresh, for a table of
// settings: the size line first, the mixed-size, colour, type, source,
// cover, separator and transparency lines as each applies, only the size
// for a fax job; and the menu only the tab's box opens.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/core/prop_sheet.h"
#include "config/options/summary_boxes.h"
#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Control 50 is the box that receives the summary and 52 the button whose state the menu test
// changes. The edit control is multiline because the summary separates its lines with "\r\n".
constexpr char kPaperSummaryScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    EDITTEXT        50, 5, 5, 150, 60, ES_MULTILINE | ES_READONLY
    PUSHBUTTON      "Paper...", 52, 160, 25, 60, 14
END
)rc";

class PaperSummaryTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kPaperSummaryScript, "paper_summary_test");
        // Both box names lead to the same control, so one dialog serves for either of them.
        for (const char* box : {"EDT_T003_PaperSummary", "EDT_D007_PaperSummary"})
            data_.layoutResources[{box, "Resource"}] = 50;
        // The ampersands mark access keys and must not reach the summary: "Mi&xed Sizes" is
        // expected there as "Mixed Sizes".
        data_.defaultStrings = {{3038, u"Mi&xed Sizes"}, {3039, u"Paper &Source"},
                                {3040, u"Front Cover"},  {3041, u"Back Cover"},
                                {3042, u"Separators"},   {3043, u"Transparencies"},
                                {3044, u"from any tray"}};
        // The paper type's name has a variant for the tab's box, so the summary line must begin
        // with "Paper Type" and not with "Type".
        data_.featureNames = {{"PaperSize", u"Paper &Size"},
                              {"PaperColor", u"Colour"},
                              {"PaperType", u"Type\rEDT_T003_PaperSummary\rPaper Type"},
                              {"Parentheses_Left", u" ("},
                              {"Parentheses_Right", u")"}};
        // Keyed by feature and option, since the same option can occur under several features:
        // Bypass is listed for the input bin, the front cover tray and the transparency tray.
        const std::map<std::pair<std::string, std::string>, std::u16string> names = {
            {{"PaperSize", "A4"}, u"A4"},
            {{"PaperSize", "A3"}, u"A3"},
            {{"PaperColor", "White"}, u"White"},
            {{"PaperType", "Plain"}, u"Plain"},
            {{"PaperType", "Tab2"}, u"Tab Stock 2"},
            {{"BypassPaperType", "Thick"}, u"Thick"},
            {{"InputBin", "Auto"}, u"Auto"},
            {{"InputBin", "Tray1"}, u"Tray 1"},
            {{"InputBin", "Bypass"}, u"Bypass Tray"},
            {{"FrontCoverTray", "Interposer"}, u"Interposer"},
            {{"FrontCoverTray", "Bypass"}, u"Bypass Tray"},
            {{"InterposerPaperType", "TabStock"}, u"Tab Stock"},
            {{"OHPPaperTray", "Auto"}, u"Auto"},
            {{"OHPPaperTray", "Bypass"}, u"Bypass Tray"},
            {{"OHPPaperType", "Film"}, u"Film"},
        };
        for (const auto& [key, name] : names) data_.optionNames[key] = name;
    }

    LayoutDataMgr data_;
};

TEST_F(PaperSummaryTest, ALineForEachPartOfThePaperThatApplies) {
    using Settings = std::map<std::string, std::string>;
    // The starting point of the cases. With the automatic tray the expected text has no source
    // line, and with the separators at None it has no transparency line.
    const Settings automatic = {{"PaperSize", "A4"},
                                {"InputBin", "Auto"},
                                {"PaperColor", "White"},
                                {"PaperType", "Plain"},
                                {"SeparatorOptions", "None"}};
    // Works on a copy, so no case changes the starting point. A key that exists is overwritten and
    // a new one is added, but none can be removed.
    auto with = [&](Settings changes) {
        Settings s = automatic;
        for (auto& [k, v] : changes) s[k] = v;
        return s;
    };
    struct Case {
        const char* what;
        Settings settings;
        std::u16string text;
    };
    // Each text is compared whole, which also fixes the order of the lines and the absence of a
    // line break at the end. The mixed-size case chooses A3 because its partner A4 is then a
    // different name and the two lines cannot be confused.
    const Case cases[] = {
        {"automatic tray", automatic, u"Paper Size: A4\r\nColour: White\r\nPaper Type: Plain"},
        {"a fax job: the size alone", with({{"JobType", "Fax"}}), u"Paper Size: A4"},
        {"tray 1 of a printer: no colour line",
         with({{"InputBin", "Tray1"}, {"pfsst_DeviceType", "Printer"}}),
         u"Paper Size: A4\r\nPaper Type: Plain\r\nPaper Source: Tray 1"},
        {"tray 1 of another device: no colour and no type", with({{"InputBin", "Tray1"}}),
         u"Paper Size: A4\r\nPaper Source: Tray 1"},
        {"bypass: tray name and bypass type, no label",
         with({{"InputBin", "Bypass"}, {"BypassPaperType", "Thick"}}),
         u"Paper Size: A4\r\nBypass Tray, Thick"},
        {"no paper size: the text begins with a line break", with({{"PaperSize", ""}}),
         u"\r\nColour: White\r\nPaper Type: Plain"},
        {"mixed sizes: the partner size",
         with({{"EnableMixSizePrint", "True"}, {"PaperSize", "A3"}}),
         u"Paper Size: A3\r\nMixed Sizes: A4\r\nColour: White\r\nPaper Type: Plain"},
        {"front cover from the interposer with tab stock",
         with({{"AddFrontCover", "On"},
               {"FrontCoverTray", "Interposer"},
               {"InterposerPaperType", "TabStock"}}),
         u"Paper Size: A4\r\nColour: White\r\nPaper Type: Plain\r\nFront Cover: Interposer, Tab "
         u"Stock"},
        {"front cover off", with({{"AddFrontCover", "Off"}, {"FrontCoverTray", "Interposer"}}),
         u"Paper Size: A4\r\nColour: White\r\nPaper Type: Plain"},
        {"transparencies from any tray",
         with({{"SeparatorOptions", "Blank"}, {"OHPPaperTray", "Auto"}}),
         u"Paper Size: A4\r\nColour: White\r\nPaper Type: Plain\r\nTransparencies: from any "
         u"tray"},
        {"transparencies from the bypass of a PostScript printer",
         with({{"SeparatorOptions", "Blank"},
               {"OHPPaperTray", "Bypass"},
               {"OHPPaperType", "Film"},
               {"PDLKind", "PS"}}),
         u"Paper Size: A4\r\nColour: White\r\nPaper Type: Plain\r\nTransparencies: Bypass Tray, "
         u"Film"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the settings of the previous case completely, so a cover or a job type set
        // there cannot add or suppress a line here.
        data_.options = c.settings;
        // The table writes a missing size as an empty string, because with() cannot take a key
        // away. Here the setting is really removed. The lookup with at() relies on each case
        // having the key, which it gets from the starting point.
        if (c.settings.at("PaperSize").empty()) data_.options.erase("PaperSize");
        Qzpf::CEditBox_PaperSummary box(&owner_, &data_, dialog_, "EDT_T003_PaperSummary");
        box.UpdateDisplay();
        // Read back from the control itself, so the check covers what reached the dialog and not
        // just the text that was put together.
        EXPECT_EQ(ItemText(50), c.text);
    }
}

TEST_F(PaperSummaryTest, OnlyTheTabsBoxOpensThePaperMenu) {
    Qzpf::CEditBox_PaperSummary tab(&owner_, &data_, dialog_, "EDT_T003_PaperSummary");
    Qzpf::CEditBox_PaperSummary dialog(&owner_, &data_, dialog_, "EDT_D007_PaperSummary");
    // The paper button has no control number in the layout yet, and the menu name is still given.
    EXPECT_EQ(tab.GetMenuName(), "MN_SelectPaper");
    EXPECT_EQ(dialog.GetMenuName(), "");
    // Has to come before the last menu check: it ties the button's name to control 52, and only
    // through that can the box find out that the button is disabled.
    data_.layoutResources[{"BTN_T003_SelectPaper", "Resource"}] = 52;
    EnableWindow(GetDlgItem(dialog_, 52), FALSE);
    // The same box object now gives an empty name, so the button's state is looked at on each call
    // and not remembered from the first.
    EXPECT_EQ(tab.GetMenuName(), "");
    // The disabled button takes away the menu only; the tray information stays available.
    EXPECT_NE(tab.GetInputBinInfo(), nullptr);
}

}  // namespace
}  // namespace qztest
