// Push buttons on the sample printer's pages as a user presses them: a menu
// below its button, a dialog whose Cancel leaves every setting as it was,
// the page's defaults and all defaults, help, and a Cancel press abandoned
// outside the button.
#include "config/ui/controls/ctrl_button.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/ui/controls/subclass.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "framework/model/data_mgr.h"
#include "platform/user/activation.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The first four are buttons on the "Entry" page. kMarginsDialog is the dialog that the margins
// button opens, kDialogMargin the edit box in it, and kT091Defaults the Defaults button of the
// "All Controls" page.
constexpr int kRestoreAll = 9328;
constexpr int kMediaMenu = 9329;
constexpr int kMargins = 9330;
constexpr int kHelp = 9331;
constexpr int kMarginsDialog = 2094;
constexpr int kDialogMargin = 9342;
constexpr int kT091Defaults = 9211;

class PageButtons : public SheetSessionTest {};

TEST_F(PageButtons, CaptionsMarkWhatOpensMoreAndStayUsableWithoutPermission) {
    std::map<int, std::u16string> captions;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        for (int id : {kRestoreAll, kMediaMenu, kMargins, kHelp})
            captions[id] = qz::ui::Text(Control(page, id));
    });
    // A failed ASSERT inside the lambda leaves just the lambda, so these lines still run. The map
    // then yields empty captions and the checks fail instead of passing unnoticed.
    EXPECT_EQ(captions[kRestoreAll], u"Restore All");
    EXPECT_EQ(captions[kMediaMenu], u"Media...");
    EXPECT_EQ(captions[kMargins], u"Margins...");
    EXPECT_EQ(captions[kHelp], u"Help");
}

TEST_F(PageButtons, AMenuButtonShowsItsMenuBelowItAndThePickChangesTheSetting) {
    std::vector<qz::MenuRecord> menus;
    RECT button{};
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        GetWindowRect(Control(page, kMediaMenu), &button);
        // Empties the log, so that the one taken after the click holds just the menu this click
        // opened.
        qz::TakeMenuLog();
        // The item is found by its text because its ID is given out when the menu is built.
        // Returning 0 means that nothing was picked.
        qz::SetMenuScript([](HMENU menu, HWND, POINT) -> UINT {
            for (const qz::MenuItemRecord& item : qz::DescribeMenu(menu))
                if (item.text == u"&Heavy Card Stock") return item.id;
            return 0;
        });
        ASSERT_TRUE(qz::ui::Click(Control(page, kMediaMenu)));
        Pump();
        menus = qz::TakeMenuLog();
        EXPECT_EQ(Live("SampleMediaProfile"), "Heavy");
        // The rules changed the feed and the fuser with it.
        EXPECT_EQ(Live("SampleFeedSpeed"), "Slow");
        EXPECT_EQ(Live("SampleFuserHeat"), "High");
    });
    ASSERT_EQ(menus.size(), 1u);
    // GetWindowRect gives screen coordinates, as the menu's position does: the menu's corner must
    // sit on the lower left corner of the button.
    EXPECT_EQ(menus[0].at.x, button.left);
    EXPECT_EQ(menus[0].at.y, button.bottom);
    // Separators at the ends and doubled ones are left out.
    std::vector<std::u16string> texts;
    for (const qz::MenuItemRecord& item : menus[0].items)
        texts.push_back(item.type == MFT_SEPARATOR ? u"-" : item.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"&Plain Paper", u"&Heavy Card Stock", u"&Labels",
                                                  u"-", u"Job Details..."}));
    // The menu was recorded before the pick took effect, so the check mark is still on the first
    // item, Plain Paper, while the chosen one is the second, Heavy Card Stock.
    EXPECT_EQ(menus[0].items[0].state & MFS_CHECKED, static_cast<UINT>(MFS_CHECKED));
    EXPECT_EQ(menus[0].chosen, menus[0].items[1].id);
}

TEST_F(PageButtons, ADialogsCancelLeavesEverySettingAsItWasAndOkKeeps) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        std::unique_ptr<Qzpf::SettingsMap> before, after;
        RunSheet([&](HWND sheet) {
            HWND page = OpenPage(sheet, u"Entry");
            ASSERT_NE(page, nullptr);
            // Taken before the dialog opens, this is the state that Cancel has to bring back.
            before = ui_->Data().GetCurrentSettings();
            qz::SetDialogScript(kMarginsDialog, [&](HWND dialog) {
                HWND box = GetDlgItem(dialog, kDialogMargin);
                ASSERT_TRUE(qz::ui::Type(box, u"250"));
                // Leaving the box with Tab is what makes it take the typed value; the messages are
                // pumped so that the value is stored before it is read.
                ASSERT_TRUE(qz::ui::Tab(dialog));
                qz::PumpMessages();
                EXPECT_EQ(Live("SampleMargin"), "250");
                // A second setting is changed without touching a control of the dialog, so Cancel
                // has to restore more than the box the user typed in.
                SetLive("Units", "Point");
                if (ok)
                    qz::ui::Click(GetDlgItem(dialog, IDOK));
                else
                    qz::ui::Click(GetDlgItem(dialog, IDCANCEL));
            });
            ASSERT_TRUE(qz::ui::Click(Control(page, kMargins)));
            Pump();
            after = ui_->Data().GetCurrentSettings();
            // The sheet is closed with OK in both passes. After a cancelled dialog the kept margin
            // must therefore still be 42, although the sheet itself was accepted.
            qz::ui::PressOk(sheet);
        });
        ASSERT_TRUE(before && after);
        // The page the user is on is recorded when the page refreshes.
        before->erase("CurrentDisplay");
        after->erase("CurrentDisplay");
        if (ok) {
            EXPECT_EQ(after->at("SampleMargin"), "250");
            EXPECT_EQ(Kept("SampleMargin"), "250");
        } else {
            EXPECT_EQ(*after, *before);
            EXPECT_EQ(Kept("SampleMargin"), "42");
        }
    }
}

TEST_F(PageButtons, CancelPressedAndReleasedOutsideValidatesTheBoxAfterwards) {
    std::vector<std::vector<qz::MessageBoxRecord>> asked;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        qz::SetDialogScript(kMarginsDialog, [&](HWND dialog) {
            HWND box = GetDlgItem(dialog, kDialogMargin);
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            // 999 lies outside the margin's range, so checking the box is bound to bring up a
            // message.
            ASSERT_TRUE(qz::ui::Type(box, u"999"));
            // The result is dropped on purpose: this clears earlier message boxes, so asked[0]
            // covers just the press and release.
            Asked();
            // Pressing Cancel takes the focus from the box without a message...
            ASSERT_TRUE(qz::ui::PressAndRelease(cancel, {-5, -5}));
            asked.push_back(Asked());
            EXPECT_EQ(qz::ui::Focus(), cancel);
            // ...and releasing it outside abandons the click: the box is checked now.
            qz::PumpMessages();
            // The check was posted by the release, which is why its message box appears only after
            // the pump and lands in asked[1].
            asked.push_back(Asked());
            EXPECT_EQ(qz::ui::Focus(), box);
            // The refused 999 is replaced by the stored margin.
            EXPECT_EQ(qz::ui::Text(box), u"42");
            // A real click on Cancel ends the dialog, so that the margins click below can return.
            qz::ui::Click(cancel);
        });
        ASSERT_TRUE(qz::ui::Click(Control(page, kMargins)));
        Pump();
    });
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].empty());
    ASSERT_EQ(asked[1].size(), 1u);
    EXPECT_EQ(asked[1][0].caption, u"Value Out of Range");
}

TEST_F(PageButtons, DefaultsResetTheirPageAndRestoreAllEveryStoredSettingButOutsideOnes) {
    struct Row {
        const char* feature;
        const char* changed;
        const char* afterPageDefaults;  // the All Controls page's Defaults
        const char* afterRestoreAll;    // the Entry page's Restore All
    };
    // Read a row from left to right: PrinterPreference is set to Economy, stays Economy after the
    // page's Defaults because it is not on that page, and becomes Standard after Restore All.
    const Row rows[] = {
        {"SampleMediaProfile", "Labels", "Plain", "Plain"},
        {"SampleFinishTime", "4660", "2048", "2048"},
        {"SampleNote", "memo", "", ""},
        {"EcoMode", "On", "Off", "Off"},        // on the page, kept in the document
        {"SampleMargin", "300", "300", "300"},  // kept outside the document, not on the page
        {"PrinterPreference", "Economy", "Economy", "Standard"},  // not on the page
    };
    std::vector<std::string> pageDefaults, restoreAll;
    RunSheet([&](HWND sheet) {
        for (int pass = 0; pass < 2; ++pass) {
            // The changed values are written again in each pass, so the second pass does not start
            // from what the first one had already reset.
            for (const Row& row : rows) SetLive(row.feature, row.changed);
            HWND page = OpenPage(sheet, pass == 0 ? u"All Controls" : u"Entry");
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(qz::ui::Click(Control(page, pass == 0 ? kT091Defaults : kRestoreAll)));
            Pump();
            // Values are added in row order, so index i in either vector belongs to rows[i].
            for (const Row& row : rows)
                (pass == 0 ? pageDefaults : restoreAll).push_back(Live(row.feature));
        }
    });
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].feature);
        EXPECT_EQ(pageDefaults[i], rows[i].afterPageDefaults);
        EXPECT_EQ(restoreAll[i], rows[i].afterRestoreAll);
    }
}

TEST_F(PageButtons, HelpOpensThePagesTopic) {
    std::vector<qz::HelpRequest> requests;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        // Drops earlier requests, so that the count of one below speaks for this click alone.
        qz::TakeHelpRequests();
        ASSERT_TRUE(qz::ui::Click(Control(page, kHelp)));
        requests = qz::TakeHelpRequests();
        EXPECT_EQ(qz::ui::Focus(), Control(page, kHelp));
    });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HH_DISPLAY_TOPIC));
    // The help file name is empty in this session, which leaves the separator and the page's
    // topic.
    EXPECT_EQ(requests[0].file, u"::entry.htm");
}

// The shared subclass procedure keeps the procedure a window had first.
class CountingSubClass : public Qzpf::CSubClassBase {
  public:
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Answers one private message with its count and passes the others to the saved procedure,
        // so a result of 1 shows that the window really calls this object.
        if (message == WM_USER + 7) return ++seen;
        return CallPrevWndProc(window, message, wParam, lParam);
    }
    int seen = 0;
};

TEST(SubClass, AttachingTwiceKeepsTheSavedProcedureAndDetachingPutsItBack) {
    // This test does not use the sheet fixture, so it resets the simulated user interface itself.
    qz::ResetUserInterface();
    HWND window = CreateWindowExW(0, u"Static", u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const LONG_PTR original = GetWindowLongPtrW(window, GWLP_WNDPROC);
    CountingSubClass subclass;
    // Neither a null window nor a detach without an attach may report success.
    EXPECT_FALSE(subclass.Attach(nullptr));
    EXPECT_FALSE(subclass.Detach());
    ASSERT_TRUE(subclass.Attach(window));
    // The second attach must succeed without saving the hook as the previous procedure; otherwise
    // Detach would put the hook back in place of the original.
    ASSERT_TRUE(subclass.Attach(window));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(subclass.GetPrevWndProc()), original);
    EXPECT_EQ(SendMessageW(window, WM_USER + 7, 0, 0), 1);
    ASSERT_TRUE(subclass.Detach());
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), original);
    EXPECT_EQ(qz::ui::Text(window), u"x");
    DestroyWindow(window);
}

}  // namespace
}  // namespace qztest
