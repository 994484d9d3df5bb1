/*
 * Exercises the menu functions through one sample tree: what a script sees, which answers are
 * accepted, how a choice reaches the owner window, and how item queries and dead handles behave.
 * Each test builds its own tree, supplies an answer through the script or the queue, and then
 * compares return values, the log or received messages.
 */
#include "platform/user/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/user/user_seams.h"
#include "testing/ui_fixture.h"
#include "testing/windows.h"

namespace {

using qztest::MessageRecorder;

class MenuTest : public qztest::UiTest {
  protected:
    // A context menu as pages build them: items, a separator, a greyed item
    // and a submenu with a checked item.
    HMENU Build() {
        // The submenu is created before the item that opens it, because InsertMenuItemW refuses a
        // submenu handle that is not live.
        HMENU sub = CreatePopupMenu();
        Insert(sub, 0, 201, u"Portrait", MFT_STRING, MFS_CHECKED);
        Insert(sub, 1, 202, u"Landscape", MFT_STRING, 0);
        HMENU menu = CreatePopupMenu();
        Insert(menu, 0, 101, u"&Restore defaults", MFT_STRING, 0);
        // A separator takes a null text, and MIIM_TYPE clears the item's text for this type.
        Insert(menu, 1, 0, nullptr, MFT_SEPARATOR, 0);
        Insert(menu, 2, 102, u"&Help", MFT_STRING, MFS_GRAYED);
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        // Without MIIM_ID and MIIM_STATE the title item keeps ID 0 and an enabled state, and it
        // can be reached only by position.
        mi.fMask = MIIM_SUBMENU | MIIM_TYPE;
        mi.fType = MFT_STRING;
        mi.hSubMenu = sub;
        mi.dwTypeData = const_cast<LPWSTR>(u"Orientation");
        EXPECT_TRUE(InsertMenuItemW(menu, 3, TRUE, &mi));
        return menu;
    }
    // Inserts by position, so callers pass 0, 1, 2 in turn to get the items in reading order.
    static void Insert(HMENU m, UINT pos, UINT id, const char16_t* text, UINT type, UINT state) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
        mi.fType = type;
        mi.fState = state;
        mi.wID = id;
        mi.dwTypeData = const_cast<LPWSTR>(text);
        EXPECT_TRUE(InsertMenuItemW(m, pos, TRUE, &mi));
    }
};

TEST_F(MenuTest, TheScriptSeesTheMenuTreeAndPicksACommand) {
    HMENU menu = Build();
    HWND owner = qztest::MakeWindow(u"#32770");
    std::vector<qz::MenuItemRecord> seen;
    // DescribeMenu takes the table's lock, which works here because TrackPopupMenu calls the
    // script without holding it.
    qz::SetMenuScript([&](HMENU m, HWND o, POINT at) -> UINT {
        EXPECT_EQ(o, owner);
        EXPECT_EQ(at.x, 40);
        seen = qz::DescribeMenu(m);
        return 202;
    });
    // 202 sits in the submenu, so this also shows that a choice is looked up through the whole
    // tree. TPM_NONOTIFY keeps WM_INITMENUPOPUP from the owner.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 40, 50, 0, owner, nullptr), 202);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].text, u"&Restore defaults");
    EXPECT_EQ(seen[1].type, MFT_SEPARATOR);
    EXPECT_EQ(seen[2].state, MFS_GRAYED);
    ASSERT_EQ(seen[3].submenu.size(), 2u);
    EXPECT_EQ(seen[3].submenu[0].state, MFS_CHECKED);
    auto log = qz::TakeMenuLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].chosen, 202u);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(qz::LiveMenuCount(), 0u);  // the submenu went with it
}

TEST_F(MenuTest, AnswersThatNoPersonCouldGiveChooseNothing) {
    HMENU menu = Build();
    struct Case {
        UINT answer;
        UINT chosen;
    };
    // The queued 0 dismisses the menu, and 201 is accepted although it lies one level down.
    const Case cases[] = {
        {101, 101}, {102, 0} /* greyed */, {0, 0}, {999, 0} /* not in the menu */, {201, 201}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        qz::PushMenuAnswer(c.answer);
        EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr)),
                  c.chosen);
    }
    // Nobody answering dismisses the menu.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
    DestroyMenu(menu);
}

TEST_F(MenuTest, WithoutReturnCmdTheChoiceArrivesAsACommand) {
    MessageRecorder recorder;
    HWND owner = qztest::MakeWindow(u"#32770");
    // The window has the dialog class, so its messages reach the recorder through the dialog
    // procedure slot.
    SetWindowLongPtrW(owner, DWLP_DLGPROC,
                      reinterpret_cast<LONG_PTR>(&MessageRecorder::DialogProc));
    HMENU menu = Build();
    qz::PushMenuAnswer(101);
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, 0, owner, nullptr));
    // WM_COMMAND was only posted, so the recorder sees it after the queue is pumped.
    qz::PumpMessages();
    bool command = false;
    for (const auto& s : recorder.seen())
        if (s.message == WM_COMMAND && s.id == 101) command = true;
    EXPECT_TRUE(command);
    DestroyMenu(menu);
}

TEST_F(MenuTest, ItemInfoReadsBackAndBadHandlesFail) {
    HMENU menu = Build();
    WCHAR text[8] = {};
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
    mi.dwTypeData = text;
    // Eight units leave room for seven characters and the NUL, while cch comes back as the full
    // length of 17.
    mi.cch = 8;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 101, FALSE, &mi));
    EXPECT_EQ(std::u16string(text), u"&Restor");  // cut to the buffer
    EXPECT_EQ(mi.cch, 17u);
    // Finds 202 in the submenu by its ID and returns the mark it had before the call, which Build
    // left unset.
    EXPECT_EQ(CheckMenuItem(menu, 202, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(-1));  // a submenu
    DestroyMenu(menu);
    // The first call took the handle out of the table, so the second fails at the lookup without
    // touching freed memory.
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));
    // The size is tested before the menu handle, so the call fails even though the new menu is
    // live.
    mi.cbSize = 4;
    EXPECT_FALSE(InsertMenuItemW(CreatePopupMenu(), 0, TRUE, &mi));
}

}  // namespace
