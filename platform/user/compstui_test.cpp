/*
 * Checks the tree-view property page through a real sheet: a fixture describes six items, the
 * sheet is run with a script, and the script acts on the page and looks at the rows, the flags and
 * the recorded calls. The two callbacks are plain functions, so they reach the running test
 * through one global pointer, which the fixture sets before each test and clears after it. Scripts
 * run while the sheet is open and have to close it themselves, or the call that shows it would not
 * return. The last test needs no sheet, because its descriptions are refused before a page exists.
 */
#include "platform/user/compstui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "testing/ui_fixture.h"

namespace {

// The caller's side: records each callback and answers what the test asks.
struct Caller {
    // Runs in step with oldSels: both get one entry per Callback, so entry n of each describes the
    // same call. ButtonCallback adds to this list only, so the two stay aligned only up to the
    // first button press.
    std::vector<std::pair<WORD, int>> calls;  // reason, item index
    std::vector<LONG_PTR> oldSels;
    LONG answer = CPSUICB_ACTION_NONE;
    // Runs before the answer is read, so it can change item flags, or the answer itself, for the
    // call in progress.
    std::function<void(CPSUICBPARAM*)> onCall;
};
Caller* caller = nullptr;

LONG CALLBACK Callback(PCPSUICBPARAM p) {
    // A call without a current item is recorded with index -1; otherwise pointer subtraction gives
    // the item's place in the array.
    const int index = p->pCurItem ? static_cast<int>(p->pCurItem - p->pOptItem) : -1;
    caller->calls.push_back({p->Reason, index});
    caller->oldSels.push_back(p->OldSel);
    if (caller->onCall) caller->onCall(p);
    return caller->answer;
}

LONG CALLBACK ButtonCallback(PCPSUICBPARAM p) {
    // Adding 100 tells this callback's calls from those of Callback in the shared list: a
    // push-button reason of 1 is stored as 101.
    caller->calls.push_back(
        {static_cast<WORD>(100 + p->Reason), static_cast<int>(p->pCurItem - p->pOptItem)});
    return CPSUICB_ACTION_NONE;
}

class TreePageTest : public qztest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        caller = &caller_;
        params_[0] = {sizeof(OPTPARAM), 0, 0, const_cast<LPWSTR>(u"Off"), 0, 0, {}};
        params_[1] = {sizeof(OPTPARAM), 0, 0, const_cast<LPWSTR>(u"On"), 0, 0, {}};
        // A disabled third choice lets a test ask for an index that exists and still has to be
        // refused.
        params_[2] = {sizeof(OPTPARAM), OPTPF_DISABLED, 0, const_cast<LPWSTR>(u"Auto"), 0, 0, {}};
        combo_ = {sizeof(OPTTYPE), TVOT_COMBOBOX, 0, 3, 0, params_, 0, {}, {}};
        range_[0] = {sizeof(OPTPARAM), 0, 0, const_cast<LPWSTR>(u"copies"), 0, 0, {}};
        // The second parameter of an up-down item carries its range: 1 in IconID is the low end
        // and 999 in lParam the high end. The first one supplies the word shown after the number.
        range_[1] = {sizeof(OPTPARAM), 0, 0, nullptr, 1, 999, {}};
        updown_ = {sizeof(OPTTYPE), TVOT_UDARROW, 0, 2, 0, range_, 0, {}, {}};
        push_[0] = {sizeof(OPTPARAM),
                    0,
                    PUSHBUTTON_TYPE_CALLBACK,
                    reinterpret_cast<LPWSTR>(reinterpret_cast<void*>(&ButtonCallback)),
                    0,
                    0,
                    {}};
        button_ = {sizeof(OPTTYPE), TVOT_PUSHBUTTON, 0, 1, 0, push_, 0, {}, {}};
        ext_ = {
            sizeof(EXTCHKBOX), 0, const_cast<LPWSTR>(u"Booklet"), nullptr, nullptr, 64710, {}, {}};
        auto item = [](const char16_t* name, BYTE level, DWORD flags, POPTTYPE type, LONG_PTR sel) {
            OPTITEM i{};
            i.cbSize = sizeof(OPTITEM);
            i.Level = level;
            i.Flags = flags;
            i.pName = const_cast<LPWSTR>(name);
            i.Sel = sel;
            i.pOptType = type;
            return i;
        };
        // No option type: a plain heading, shown as its name without a value.
        items_[0] = item(u"Finishing", 0, 0, nullptr, 0);
        items_[1] = item(u"Duplex", 1, OPTIF_CALLBACK, &combo_, 0);
        // Shares a union with pExtPush; as OPTIF_EXT_IS_EXTPUSH is not set, the page takes it as a
        // check box.
        items_[1].pExtChkBox = &ext_;
        items_[2] = item(u"Copies", 1, OPTIF_CALLBACK, &updown_, 1);
        items_[3] = item(u"Secret", 1, OPTIF_HIDE, &combo_, 0);
        items_[4] = item(u"Locked", 1, OPTIF_DISABLED | OPTIF_CALLBACK, &combo_, 1);
        items_[5] = item(u"Restore defaults", 0, OPTIF_CALLBACK, &button_, 0);
        page_ = {sizeof(DLGPAGE),      0, nullptr, const_cast<LPWSTR>(u"Advanced"), 0,
                 {DP_STD_TREEVIEWPAGE}};
        ui_ = {};
        ui_.cbSize = sizeof ui_;
        ui_.Flags = CPSUIF_UPDATE_PERMISSION | CPSUIF_ABOUT_CALLBACK;
        ui_.pfnCallBack = &Callback;
        ui_.pOptItem = items_;
        ui_.cOptItem = 6;
        ui_.pDlgPage = &page_;
        ui_.cDlgPage = 1;
        ui_.UserData = 0x1234;
        ui_.CallerVersion = ui_.OptItemVersion = 0x100;
    }
    void TearDown() override {
        // Cleared first, so the global does not outlive the fixture member it points at.
        caller = nullptr;
        UiTest::TearDown();
    }
    // Runs a sheet with the tree page and `script` on the page window.
    INT_PTR Run(std::function<void(HWND sheet, HWND page)> script) {
        std::vector<HPROPSHEETPAGE> pages = qz::CreateCompPropSheetPages(&ui_);
        EXPECT_EQ(pages.size(), 1u);
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.nPages = static_cast<UINT>(pages.size());
        h.phpage = pages.data();
        // Has to be queued before PropertySheetW, which returns only once the sheet is closed. The
        // lambda may hold `script` by reference because that call ends before Run does.
        qz::PushPropertySheetScript(
            [&](HWND sheet) { script(sheet, qz::SheetPageWindow(sheet, 0)); });
        return PropertySheetW(&h);
    }

    Caller caller_;
    OPTPARAM params_[3];
    OPTPARAM range_[2];
    OPTPARAM push_[1];
    OPTTYPE combo_, updown_, button_;
    EXTCHKBOX ext_;
    OPTITEM items_[6];
    DLGPAGE page_;
    COMPROPSHEETUI ui_;
};

TEST_F(TreePageTest, ThePageShowsTheItemsInATreeWithAnActionButton) {
    Run([&](HWND sheet, HWND page) {
        EXPECT_EQ(qz::SheetPageTitle(sheet, 0), u"Advanced");
        // The tree and the button are children a page's code finds by class.
        EXPECT_NE(FindWindowExW(page, nullptr, u"SysTreeView32", nullptr), nullptr);
        EXPECT_NE(FindWindowExW(page, nullptr, u"Button", nullptr), nullptr);
        EXPECT_EQ(qz::ui::TreePageRows(page),
                  (std::vector<std::u16string>{u"Finishing", u"  Duplex: Off [ ] Booklet",
                                               u"  Copies: 1 copies", u"  Locked: On (disabled)",
                                               u"Restore defaults"}));
        qz::ui::PressCancel(sheet);
    });
    // Activation and leave reach the caller with the sheet's user data.
    ASSERT_FALSE(caller_.calls.empty());
    EXPECT_EQ(caller_.calls.front().first, CPSUICB_REASON_SETACTIVE);
}

TEST_F(TreePageTest, UserActionsCallBackWithTheirReasonsAndAreRefusedWhereAPersonCouldNot) {
    Run([&](HWND sheet, HWND page) {
        // Drops what showing the page has already recorded, such as the activation call, so the
        // expected list starts at the first action.
        caller_.calls.clear();
        caller_.oldSels.clear();
        EXPECT_TRUE(qz::ui::ChooseTreeItemValue(page, 1, 1));
        EXPECT_FALSE(qz::ui::ChooseTreeItemValue(page, 1, 2));     // a disabled option
        EXPECT_FALSE(qz::ui::ChooseTreeItemValue(page, 4, 0));     // a disabled item
        EXPECT_FALSE(qz::ui::ChooseTreeItemValue(page, 3, 1));     // a hidden item
        EXPECT_FALSE(qz::ui::ChooseTreeItemValue(page, 2, 1000));  // past the range
        EXPECT_TRUE(qz::ui::ChooseTreeItemValue(page, 2, 5));
        EXPECT_TRUE(qz::ui::ToggleTreeItemCheckBox(page, 1));
        EXPECT_TRUE(qz::ui::PressTreeItemButton(page, 5));
        EXPECT_FALSE(qz::ui::PressTreeItemButton(page, 2));  // no button there
        // Each action is preceded by a focus call when it moves to another item. The choices
        // refused on items 3 and 4 leave no entry at all.
        const std::vector<std::pair<WORD, int>> expected = {
            {CPSUICB_REASON_OPTITEM_SETFOCUS, 1}, {CPSUICB_REASON_SEL_CHANGED, 1},
            {CPSUICB_REASON_OPTITEM_SETFOCUS, 2}, {CPSUICB_REASON_SEL_CHANGED, 2},
            {CPSUICB_REASON_OPTITEM_SETFOCUS, 1}, {CPSUICB_REASON_ECB_CHANGED, 1},
            {CPSUICB_REASON_OPTITEM_SETFOCUS, 5}, {100 + CPSUICB_REASON_PUSHBUTTON, 5},
            {CPSUICB_REASON_OPTITEM_SETFOCUS, 2},
        };
        EXPECT_EQ(caller_.calls, expected);
        EXPECT_EQ(caller_.oldSels[1], 0);  // SEL_CHANGED carries the old choice
        EXPECT_EQ(items_[1].Sel, 1);
        // The page writes into the caller's own OPTITEMs, so the new state can be read here
        // without asking the page.
        EXPECT_NE(items_[1].Flags & OPTIF_ECB_CHECKED, 0u);
        // Changes enable Apply like any page's.
        EXPECT_TRUE(qz::GetPropertySheetState(sheet).applyEnabled);
        qz::ui::PressCancel(sheet);
    });
}

TEST_F(TreePageTest, TheCallersAnswersAndFlagsChangeThePage) {
    Run([&](HWND sheet, HWND page) {
        // The caller hides an item and says the flags changed.
        caller_.onCall = [&](CPSUICBPARAM* p) {
            if (p->Reason == CPSUICB_REASON_SEL_CHANGED)
                items_[2].Flags |= OPTIF_HIDE | OPTIF_CHANGED;
        };
        caller_.answer = CPSUICB_ACTION_OPTIF_CHANGED;
        qz::ui::ChooseTreeItemValue(page, 1, 1);
        EXPECT_EQ(qz::ui::LastTreeCallbackAnswer(page), CPSUICB_ACTION_OPTIF_CHANGED);
        const auto rows = qz::ui::TreePageRows(page);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), u"  Copies: 1 copies"), 0);
        EXPECT_FALSE(qz::ui::ChooseTreeItemValue(page, 2, 3));
        // Flags changed while only the focus moved: the rows follow too.
        caller_.onCall = [&](CPSUICBPARAM* p) {
            if (p->Reason == CPSUICB_REASON_OPTITEM_SETFOCUS) items_[4].Flags |= OPTIF_HIDE;
        };
        caller_.answer = CPSUICB_ACTION_OPTIF_CHANGED;
        EXPECT_TRUE(qz::ui::FocusTreeItem(page, 5));
        // Five rows were visible at the start; Copies went with the first callback and Locked with
        // the second, which leaves three.
        EXPECT_EQ(qz::ui::TreePageRows(page).size(), 3u);  // Finishing, Duplex, Restore defaults
        // Apply refused by the caller keeps the sheet open on the page.
        caller_.onCall = nullptr;
        caller_.answer = CPSUICB_ACTION_NO_APPLY_EXIT;
        EXPECT_FALSE(qz::ui::PressOk(sheet));
        caller_.answer = CPSUICB_ACTION_NONE;
        EXPECT_TRUE(qz::ui::PressOk(sheet));
    });
}

TEST_F(TreePageTest, UnusableDescriptionsMakeNoPage) {
    ui_.cbSize = 8;
    EXPECT_TRUE(qz::CreateCompPropSheetPages(&ui_).empty());
    // Restored so that the next check can fail only because of the missing callback.
    ui_.cbSize = sizeof ui_;
    ui_.pfnCallBack = nullptr;  // items that call back need a callback
    EXPECT_TRUE(qz::CreateCompPropSheetPages(&ui_).empty());
    EXPECT_TRUE(qz::CreateCompPropSheetPages(nullptr).empty());
}

}  // namespace
