/*
 * Checks how a message is decoded and where its notices go. The first test runs a table of
 * messages through both lookups with made-up handles, which are only compared. The second needs a
 * real window: its procedure is swapped for one that records, so sent messages land in a shared
 * list while posted ones are counted from the queue.
 */
#include "config/ui/controls/msg_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/ui/display/dsp_base.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace qztest {
namespace {

// Filled by the window procedure below, which has no other way to reach the test; cleared before
// use because it outlives a single test.
std::vector<UINT> g_seen;

LRESULT CALLBACK Recording(HWND, UINT message, WPARAM, LPARAM) {
    g_seen.push_back(message);
    return 0;
}

class MsgInfoTest : public UiTest {};

// Makes a handle from a plain number; no window stands behind it.
HWND Handle(uintptr_t value) {
    return reinterpret_cast<HWND>(value);
}

TEST_F(MsgInfoTest, ControlIdAndTargetByMessage) {
    NMHDR click{Handle(0x50), 1234, static_cast<UINT>(NM_CLICK)};
    // The sender (0x60) and the ID (0x70) differ, so the expected 0x70 proves that the tool is
    // taken from the ID field.
    NMHDR tip{Handle(0x60), reinterpret_cast<UINT_PTR>(Handle(0x70)),
              static_cast<UINT>(TTN_GETDISPINFOW)};
    // The 55 in the control ID field must not show up: a help request is expected to give ID 0.
    HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, 55, Handle(0x80), 0, {}};
    HWND page = Handle(0x10);
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int id;
        HWND target;
    };
    // The command packs 1100 with a notification code in the high word, so an ID of 1100 shows
    // that the code is cut off. The context menu names 0x95, not the page 0x10, and so comes back
    // without a hit test.
    const Case cases[] = {
        {"command", WM_COMMAND, MAKEWPARAM(1100, CBN_SELENDOK), 0x90, 1100, Handle(0x90)},
        {"draw item", WM_DRAWITEM, 1200, 0x91, 1200, nullptr},
        {"notify", WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click), 1234, nullptr},
        {"notify without header", WM_NOTIFY, 0, 0, 0, nullptr},
        {"tool-tip text", WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip), 0x70, Handle(0x70)},
        {"help", WM_HELP, 0, reinterpret_cast<LPARAM>(&help), 0, Handle(0x80)},
        {"help without data", WM_HELP, 0, 0, 0, nullptr},
        {"horizontal scroll", WM_HSCROLL, 4, 0x92, 0, Handle(0x92)},
        {"vertical scroll", WM_VSCROLL, 4, 0x93, 0, Handle(0x93)},
        {"static colour", WM_CTLCOLORSTATIC, 0x44, 0x94, 0, Handle(0x94)},
        {"context menu on a control", WM_CONTEXTMENU, 0x95, 0, 0, Handle(0x95)},
        {"anything else", WM_LBUTTONDOWN, 3, 0x96, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Qzpf::CMsgInfo message(c.message, c.wParam, c.lParam, page);
        EXPECT_EQ(message.GetControlID(), c.id);
        EXPECT_EQ(message.GetTargetWindow(), c.target);
    }
}

TEST_F(MsgInfoTest, NoticesGoToTheMessagesWindow) {
    HWND page = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(page, nullptr);
    SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recording));
    g_seen.clear();
    Qzpf::CMsgInfo message(WM_COMMAND, 0, 0, page);
    message.RequestHotKeyTable();
    EXPECT_EQ(g_seen, std::vector<UINT>{Qzpf::kMsgSaveHotKeys});
    // Two calls must leave one message in the queue.
    message.PostSettingsChanged();
    message.PostSettingsChanged();
    MSG msg;
    int posted = 0;
    // Messages are removed without being dispatched, so the recording procedure does not see them.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        posted += msg.hwnd == page && msg.message == Qzpf::kMsgSettingsChanged;
    EXPECT_EQ(posted, 1);
    // Each message posts once of its own.
    Qzpf::CMsgInfo next(WM_COMMAND, 0, 0, page);
    next.PostSettingsChanged();
    posted = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        posted += msg.hwnd == page && msg.message == Qzpf::kMsgSettingsChanged;
    EXPECT_EQ(posted, 1);
    DestroyWindow(page);
}

}  // namespace
}  // namespace qztest
