// The sample printer's advanced settings as the item tree of the common
// sheet, acted on through its callbacks as a person does: choosing values,
// the eco mode check box, the buttons of the tree, applying, and the marks
// the constraint rules put on the choices.
#include "config/ui/display/dsp_tree_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ui/controls/testing/sheet_session.h"
#include "platform/user/activation.h"
#include "platform/user/compstui.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"

namespace qztest {
namespace {

// Item positions in the tree.
constexpr int kProfile = 1;
constexpr int kDensity = 3;
constexpr int kHeat = 4;
constexpr int kDetails = 5;
constexpr int kHelp = 6;
constexpr int kDefaults = 7;

class AdvancedTree : public SheetSessionTest {};

TEST_F(AdvancedTree, ChoicesGoThroughTheRulesAndTheTreeShowsTheirResult) {
    std::vector<std::u16string> before, after, reset;
    std::string profile, feed, eco, applied;
    std::vector<WORD> reasons;
    LONG applyAnswer = -1;
    const bool ok = RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Advanced");
        ASSERT_NE(page, nullptr);
        before = qz::ui::TreePageRows(page);
        // Heavy card stock also slows the feed.
        ASSERT_TRUE(qz::ui::ChooseTreeItemValue(page, kProfile, 1));
        ASSERT_TRUE(qz::ui::ToggleTreeItemCheckBox(page, kHeat));
        ASSERT_TRUE(qz::ui::ChooseTreeItemValue(page, kDensity, 7));
        profile = Live("SampleMediaProfile");
        feed = Live("SampleFeedSpeed");
        eco = Live("EcoMode");
        after = qz::ui::TreePageRows(page);
        ASSERT_TRUE(qz::ui::PressTreeItemButton(page, kDefaults));
        reset = qz::ui::TreePageRows(page);
        reasons = qz::ui::TreeCallbackReasons(page);
        SetLive("SampleDensity", "7");
        qz::ui::PressOk(sheet);
        applyAnswer = qz::ui::LastTreeCallbackAnswer(page);
    });
    EXPECT_TRUE(ok);
    ASSERT_GE(before.size(), 8u);
    EXPECT_EQ(before[0], u"Media");
    EXPECT_EQ(before[1], u"  Media Profile: &Plain Paper");
    EXPECT_EQ(before[4], u"Fuser Heat: Normal [ ] Eco Mode");
    EXPECT_EQ(profile, "Heavy");
    EXPECT_EQ(feed, "Slow");
    EXPECT_EQ(eco, "On");
    EXPECT_EQ(after[2], u"  Feed Speed: Slow");
    EXPECT_EQ(after[3], u"Density: 7");
    EXPECT_EQ(after[4], u"Fuser Heat: High [x] Eco Mode");
    // The tree's own Defaults button puts every item back.
    EXPECT_EQ(reset, before);
    EXPECT_EQ(reasons.front(), CPSUICB_REASON_SETACTIVE);
    EXPECT_EQ(applyAnswer, CPSUICB_ACTION_ITEMS_APPLIED);
    EXPECT_EQ(Kept("EcoMode"), "Off");
}

TEST_F(AdvancedTree, RefusedChoicesAreMarkedAndTheButtonCaptionStaysBounded) {
    std::vector<ULONG_PTR> heatIcons;
    std::vector<std::u16string> captions;
    std::vector<qz::HelpRequest> help;
    int dialogs = 0;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Advanced");
        ASSERT_NE(page, nullptr);
        // The darkest density refuses the hot fuser: its choice gets the
        // refused icon when the tree refreshes.
        ASSERT_TRUE(qz::ui::ChooseTreeItemValue(page, kDensity, 9));
        Qzpf::CDspAdvanced tab(nullptr, &ui_->Data(), "TAB_T007_Advanced", 1);
        tab.RefreshItems();
        const OPTITEM& heat = tab.GetItems()[kHeat];
        for (int i = 0; i < heat.pOptType->Count; ++i)
            heatIcons.push_back(heat.pOptType->pOptParam[i].IconID);
        // Focusing a button item again and again keeps one "..." in its caption.
        HWND button = FindWindowExW(page, nullptr, u"Button", nullptr);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(qz::ui::FocusTreeItem(page, kDetails));
            captions.push_back(qz::ui::Text(button));
        }
        qz::SetDialogScript(2093, [&](HWND dialog) {
            ++dialogs;
            qz::ui::Click(GetDlgItem(dialog, IDCANCEL));
        });
        ASSERT_TRUE(qz::ui::PressTreeItemButton(page, kDetails));
        // Without a ".chm" file the Help button shows nothing.
        qz::TakeHelpRequests();
        qz::ui::PressTreeItemButton(page, kHelp);
        help = qz::TakeHelpRequests();
    });
    EXPECT_EQ(heatIcons, (std::vector<ULONG_PTR>{64072, 64002}));
    EXPECT_EQ(captions, (std::vector<std::u16string>{u"Job Details...", u"Job Details...",
                                                     u"Job Details..."}));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(help.empty());
}

}  // namespace
}  // namespace qztest
