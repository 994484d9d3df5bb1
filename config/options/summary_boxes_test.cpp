// The summaries of the paper/output tab as the box shows them after a
// refresh: a table of settings against the text, and the menu the box opens
// when it gets the focus.
#include "config/options/summary_boxes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// ShowDialog creates dialog 100, so the template must keep that number. Edit control 50 stands for
// the summary box and is multiline because the expected texts hold line breaks. Buttons 51 and 52
// serve the menu test, which disables the first and leaves the second enabled.
constexpr char kSummaryScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    EDITTEXT        50, 5, 5, 150, 60, ES_MULTILINE | ES_READONLY
    PUSHBUTTON      "Finishing...", 51, 160, 5, 60, 14
    PUSHBUTTON      "Paper...", 52, 160, 25, 60, 14
END
)rc";

class SummaryBoxTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kSummaryScript, "summary_test");
        // All three box names resolve to the same edit control, so ItemText(50) reads whichever
        // summary box a test has built.
        for (const char* box :
             {"EDT_T003_FinishingSummary", "EDT_T003_PaperSummary", "EDT_D007_PaperSummary"})
            data_.layoutResources[{box, "Resource"}] = 50;
    }
    // Each feature with its current option and that option's display name.
    void Set(const std::map<std::string, std::pair<std::string, std::u16string>>& settings) {
        // Entries are added or overwritten, not cleared first. A caller that wants a feature unset
        // must empty data_.options itself.
        for (const auto& [feature, option] : settings) {
            data_.options[feature] = option.first;
            data_.optionNames[{feature, option.first}] = option.second;
        }
    }

    LayoutDataMgr data_;
};

TEST_F(SummaryBoxTest, TheFinishingSummaryHasALinePerFinishingAndTheCollation) {
    data_.featureNames["BiFoldSingleTitle"] = u"Bi-Fold";
    // The name holds a default text, a control name and the text for that control, separated by
    // carriage returns. The finishing box must therefore show "Letter Fold" and not "C-Fold".
    data_.featureNames["CTriFoldSingleTitle"] = u"C-Fold\rEDT_T003_FinishingSummary\rLetter Fold";
    // The ampersand marks an accelerator; the expected texts show the name without it.
    data_.featureNames["ZFoldHalfSheet"] = u"Z-Fold &Half Sheet";
    data_.featureNames["SaddleFold"] = u"Saddle";
    struct Case {
        const char* what;
        std::map<std::string, std::pair<std::string, std::u16string>> settings;
        std::u16string text;
    };
    const std::pair<std::string, std::u16string> collated = {"On", u"Collate"};
    const std::pair<std::string, std::u16string> oneSize = {"False", u"No"};
    // Every finishing line ends in a line break and the collation does not, so a case without
    // collation ends in "\r\n". A position is expected only where EnableMixSizePrint reads
    // "False": "True" drops it, and so does leaving the setting out, as the punch case does. In
    // the two-staple case "Left\n(&L) Edge" loses its bracketed accelerator and its newline
    // becomes "\r\n", giving "Left\r\n Edge".
    const Case cases[] = {
        {"collation alone", {{"Collate", collated}}, u"Collate"},
        {"fax", {{"JobType", {"Fax", u"Fax"}}, {"Collate", collated}}, u""},
        {"two staples at two lines",
         {{"StapleInMenu", {"Staple2", u"2 Staples"}},
          {"2Staple", {"Left", u"Left\n(&L) Edge"}},
          {"EnableMixSizePrint", oneSize},
          {"Collate", collated}},
         u"2 Staples:\r\nLeft\r\n Edge\r\nCollate"},
        {"one staple, mixed sizes",
         {{"StapleInMenu", {"Staple1", u"1 Staple"}},
          {"1Staple", {"TopLeft", u"Top Left"}},
          {"EnableMixSizePrint", {"True", u"Yes"}},
          {"Collate", collated}},
         u"1 Staple\r\nCollate"},
        {"one staple at its own position",
         {{"StapleInMenu", {"Staple1", u"1 Staple"}},
          {"1Staple", {"TopLeft", u"Top &Left"}},
          {"2Staple", {"Left", u"Left"}},
          {"EnableMixSizePrint", oneSize}},
         u"1 Staple:\r\nTop Left\r\n"},
        {"staple off, punch with the two-staple position, no mix setting",
         {{"StapleInMenu", {"Off", u"Off"}},
          {"PunchHoleInMenu", {"2Holes", u"2 Holes"}},
          {"2Staple", {"Left", u"Left"}}},
         u"2 Holes\r\n"},
        {"punch none", {{"PunchHoleInMenu", {"None", u"None"}}, {"Collate", collated}}, u"Collate"},
        {"C-fold by its title feature, in this box's variant",
         {{"FoldingType", {"CTriFoldSingleOutside", u"&Outside"}}, {"Collate", collated}},
         u"Letter Fold: Outside\r\nCollate"},
        {"a fold titled by its own name",
         {{"FoldingType", {"SaddleFold", u"Saddle Fold"}}},
         u"Saddle: Saddle Fold\r\n"},
        {"fold off", {{"FoldingType", {"Off", u"Off"}}, {"Collate", collated}}, u"Collate"},
        {"Z-fold with orientation",
         {{"ZFoldHalfSheet", {"On", u"On"}},
          {"ZFoldHalfSheetOrientation", {"Portrait", u"&Portrait"}},
          {"EnableMixSizePrint", oneSize},
          {"Collate", collated}},
         u"Z-Fold Half Sheet: Portrait\r\nCollate"},
        {"Z-fold, mixed sizes",
         {{"ZFoldHalfSheet", {"On", u"On"}},
          {"ZFoldHalfSheetOrientation", {"Portrait", u"Portrait"}},
          {"EnableMixSizePrint", {"True", u"Yes"}},
          {"Collate", collated}},
         u"Z-Fold Half Sheet\r\nCollate"},
        {"bi-fold", {{"FoldingType", {"BiFoldSingleInside", u"Inside"}}}, u"Bi-Fold: Inside\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a feature set by an earlier case would add its line to later ones. Display
        // names stay, but Set overwrites those the case uses: 2Staple "Left" is renamed this way.
        data_.options.clear();
        Set(c.settings);
        Qzpf::CEditBox_FinishingSummary box(&owner_, &data_, dialog_, "EDT_T003_FinishingSummary");
        // The update must replace what the previous case left in the shared control. The fax case
        // depends on it: it expects an empty text right after "Collate" was shown.
        box.UpdateDisplay();
        EXPECT_EQ(ItemText(50), c.text);
    }
}

TEST_F(SummaryBoxTest, TheFinishingMenuOpensUnlessItsButtonIsDisabled) {
    Qzpf::CEditBox_FinishingSummary box(&owner_, &data_, dialog_, "EDT_T003_FinishingSummary");
    // The layout does not place the button yet, and a missing button does not block the menu.
    EXPECT_EQ(box.GetMenuName(), "MN_SelectFinishing");
    data_.layoutResources[{"BTN_T003_SelectFinishing", "Resource"}] = 51;
    EXPECT_EQ(box.GetMenuName(), "MN_SelectFinishing");
    // The same box object must notice this, so the button's state has to be read at each
    // GetMenuName call and not kept from construction.
    EnableWindow(GetDlgItem(dialog_, 51), FALSE);
    EXPECT_EQ(box.GetMenuName(), "");
    // Only its own button counts.
    data_.layoutResources[{"BTN_T003_SelectFinishing", "Resource"}] = 52;
    // Button 51 is still disabled, but the name now resolves to 52, which is enabled, so the menu
    // returns.
    EXPECT_EQ(box.GetMenuName(), "MN_SelectFinishing");
}

}  // namespace
}  // namespace qztest
