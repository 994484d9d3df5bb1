/*
 * Drives the window layer through its Win32 calls and checks return values, message order and
 * geometry. Many tests register a class served by Counting, which logs each message into the
 * vector that received points at, so a test reads the exact sequence its calls caused. Dialog
 * tests put a MessageRecorder in the dialog procedure slot instead. Posted messages and timers
 * reach a window when the test calls qz::PumpMessages or qz::FireTimer. The procedures share state
 * through file-level pointers, which a test has to set before messages flow.
 */
#include "platform/user/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/user_seams.h"
#include "testing/ui_fixture.h"
#include "testing/windows.h"

namespace {

using qztest::MessageRecorder;

class MessagesTest : public qztest::UiTest {};

// Points at a vector local to the running test; null makes Counting log nothing. It must go back
// to null before that vector dies, or the next message to a Counting window would write into dead
// memory.
std::vector<UINT>* received = nullptr;

// Logs before handling, so messages that DefWindowProcW swallows show up too. WM_APP + 1 answers
// 41 plus wParam, which reveals whether wParam was changed on the way: 1 gives 42.
LRESULT CALLBACK Counting(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (received) received->push_back(m);
    if (m == WM_APP + 1) return 41 + static_cast<LRESULT>(w);
    return DefWindowProcW(h, m, w, l);
}

// The procedure that Subclass forwards to, taken from the return value of the SetWindowLongPtrW
// call that installs Subclass.
WNDPROC chained = nullptr;
LRESULT CALLBACK Subclass(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The added 100 proves that both procedures ran: a wParam of 1 reaches Counting as 101, and 41
    // + 101 comes back as 142.
    if (m == WM_APP + 1) return CallWindowProcW(chained, h, m, w + 100, l);
    return CallWindowProcW(chained, h, m, w, l);
}

// Returns 0 when the registration fails, for instance on a name already taken. extra is the number
// of bytes each window gets for its own data, addressed from index 0 upwards.
ATOM RegisterCounting(const char16_t* name, UINT style = 0, int extra = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = Counting;
    wc.cbWndExtra = extra;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

TEST_F(MessagesTest, WindowDataHoldsFullPointersInEveryPointerSlot) {
    // Room for two pointers, so indexes 0 and 8 are valid next to GWLP_USERDATA.
    ASSERT_NE(RegisterCounting(u"QzData", 0, 2 * sizeof(LONG_PTR)), 0);
    HWND w = qztest::MakeWindow(u"QzData");
    ASSERT_TRUE(w);
    // Values above 4 GB: a 32-bit slot would cut them.
    const LONG_PTR big = static_cast<LONG_PTR>(0x7FEDCBA987654321LL);
    for (int index : {GWLP_USERDATA, 0, static_cast<int>(sizeof(LONG_PTR))}) {
        SCOPED_TRACE(index);
        // A slot that was not written yet reads as zero, so the first write hands back 0.
        EXPECT_EQ(SetWindowLongPtrW(w, index, big), 0);
        EXPECT_EQ(GetWindowLongPtrW(w, index), big);
        EXPECT_EQ(SetWindowLongPtrW(w, index, 5), big);  // the old value comes back
    }
    // Past the window's extra bytes, and pointer slots through the 32-bit calls, fail.
    SetLastError(0);
    // Index 12 lies inside the 16 extra bytes, but eight bytes read from there would end at 20.
    EXPECT_EQ(GetWindowLongPtrW(w, 2 * sizeof(LONG_PTR) - 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(SetWindowLongW(w, GWLP_WNDPROC, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetWindowLongW(w, GWLP_WNDPROC), 0);
    // The refused 32-bit write left the procedure untouched.
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Counting));
}

TEST_F(MessagesTest, DialogsHavePointerSizedSlotsForResultProcedureAndUser) {
    // These offsets hold with 8-byte pointers, so the file compiles for 64-bit targets only.
    static_assert(DWLP_MSGRESULT == 0 && DWLP_DLGPROC == 8 && DWLP_USER == 16);
    HWND dlg = qztest::MakeWindow(u"#32770");
    const LONG_PTR p = static_cast<LONG_PTR>(0x0123456789ABCDEFLL);
    SetWindowLongPtrW(dlg, DWLP_USER, p);
    // The two outer slots get different values, so a write that spilled into a neighbour would
    // show, also in the procedure slot between them, which must stay zero.
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, -p);
    EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), p);
    EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_MSGRESULT), -p);
    EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_DLGPROC), 0);
}

TEST_F(MessagesTest, SubclassingChainsThroughCallWindowProc) {
    ASSERT_NE(RegisterCounting(u"QzChain"), 0);
    HWND w = qztest::MakeWindow(u"QzChain");
    EXPECT_EQ(SendMessageW(w, WM_APP + 1, 1, 0), 42);
    // The swap returns the procedure it replaced. Without keeping it, Subclass would have nothing
    // to forward to and the window could not be restored.
    chained = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    EXPECT_EQ(chained, &Counting);
    EXPECT_EQ(SendMessageW(w, WM_APP + 1, 1, 0), 142);
    // Removing the subclass restores the original behaviour.
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(chained));
    EXPECT_EQ(SendMessageW(w, WM_APP + 1, 1, 0), 42);
}

TEST_F(MessagesTest, CreationAndDestructionMessagesInWindowsOrder) {
    ASSERT_NE(RegisterCounting(u"QzLife"), 0);
    std::vector<UINT> seen;
    received = &seen;
    HWND parent = qztest::MakeWindow(u"QzLife");
    HWND child = qztest::MakeWindow(u"QzLife", u"", parent, 1);
    ASSERT_TRUE(child);
    // The parent finishes its creation before the child starts. The comparison is exact, so any
    // further message sent during creation would fail it.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_NCCREATE, WM_CREATE}));
    seen.clear();
    DestroyWindow(parent);
    // WM_DESTROY parent first, WM_NCDESTROY child first.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
    received = nullptr;
    // Only the parent was destroyed by name; its child's handle is dead as well.
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(MessagesTest, PropertiesCompareWithoutCaseAndGoWithTheWindow) {
    HWND w = qztest::MakeWindow(u"Static");
    int data = 0;
    EXPECT_TRUE(SetPropW(w, u"QzControl", &data));
    EXPECT_EQ(GetPropW(w, u"QZCONTROL"), &data);
    // Removal hands back the stored pointer, whose address is all that matters here. A second
    // removal finds nothing and gives null.
    EXPECT_EQ(RemovePropW(w, u"qzcontrol"), &data);
    EXPECT_EQ(GetPropW(w, u"QzControl"), nullptr);
    EXPECT_EQ(RemovePropW(w, u"QzControl"), nullptr);
}

TEST_F(MessagesTest, PostedMessagesWaitForThePump) {
    ASSERT_NE(RegisterCounting(u"QzPost"), 0);
    std::vector<UINT> seen;
    received = &seen;
    HWND w = qztest::MakeWindow(u"QzPost");
    // Drops the creation messages, so that what follows comes from the posts alone.
    seen.clear();
    EXPECT_TRUE(PostMessageW(w, WM_APP + 2, 0, 0));
    EXPECT_TRUE(PostMessageW(w, WM_APP + 3, 0, 0));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(qz::PendingMessages().size(), 2u);
    // The result counts the messages taken off the queue, and they arrive in the order they were
    // posted.
    EXPECT_EQ(qz::PumpMessages(), 2u);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_APP + 2, WM_APP + 3}));
    // A message for a window destroyed meanwhile is dropped.
    PostMessageW(w, WM_APP + 2, 0, 0);
    DestroyWindow(w);
    seen.clear();
    // The dropped message still counts as taken, although no procedure saw it.
    EXPECT_EQ(qz::PumpMessages(), 1u);
    EXPECT_TRUE(seen.empty());
    // Posting to a handle that is already dead fails at once instead of queueing.
    EXPECT_FALSE(PostMessageW(w, WM_APP, 0, 0));
    received = nullptr;
}

TEST_F(MessagesTest, FocusChangesSendKillThenSetFocus) {
    MessageRecorder recorder;
    HWND dlg = qztest::MakeWindow(u"#32770");
    // The dialog passes its messages to the recorder through this slot, so it has to be filled
    // before the focus moves.
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&MessageRecorder::DialogProc));
    HWND edit = qztest::MakeWindow(u"Edit", u"", dlg, 10, WS_VISIBLE | WS_TABSTOP);
    HWND combo =
        qztest::MakeWindow(u"ComboBox", u"", dlg, 11, WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP);
    recorder.clear();
    // SetFocus returns the window that had the focus before, which is null the first time.
    EXPECT_EQ(SetFocus(edit), nullptr);
    EXPECT_EQ(SetFocus(combo), edit);
    EXPECT_EQ(SetFocus(edit), combo);
    EXPECT_EQ(GetFocus(), edit);
    // The first SetFocus yields one notification and the two later ones a kill and a set each,
    // five in all. The prefix follows the control that sends it: EN_ for the edit, CBN_ for the
    // combo box.
    EXPECT_EQ(recorder.notifications(dlg),
              (std::vector<std::string>{"EN_SETFOCUS", "EN_KILLFOCUS", "CBN_SETFOCUS",
                                        "CBN_KILLFOCUS", "EN_SETFOCUS"}));
    // Disabling or hiding the focused control takes the focus away.
    EnableWindow(edit, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
}

// What GetFocus answered while the edit was handling WM_KILLFOCUS.
HWND g_focusSeen = nullptr;
WNDPROC g_editProc = nullptr;
// Watches an edit and then forwards everything to g_editProc, so the edit still behaves as one.
LRESULT CALLBACK SeeFocus(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_KILLFOCUS) g_focusSeen = GetFocus();
    if (m == WM_WINDOWPOSCHANGING) {
        // The structure is changed in place, and the sender reads it back after the message.
        // SWP_NOSIZE must be cleared, since cx and cy are ignored while it is set.
        auto* pos = reinterpret_cast<WINDOWPOS*>(l);
        if (pos->flags & SWP_SHOWWINDOW) {
            pos->cx = 77;
            pos->cy = 33;
            pos->flags &= ~SWP_NOSIZE;
        }
    }
    return CallWindowProcW(g_editProc, h, m, w, l);
}

TEST_F(MessagesTest, TheWindowLosingTheFocusSeesTheNewOneAndMayResizeWhenShown) {
    HWND dlg = qztest::MakeWindow(u"#32770");
    HWND edit = qztest::MakeWindow(u"Edit", u"", dlg, 10, WS_VISIBLE | WS_TABSTOP);
    HWND other = qztest::MakeWindow(u"Edit", u"", dlg, 11, WS_VISIBLE | WS_TABSTOP);
    g_editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SeeFocus)));
    SetFocus(edit);
    SetFocus(other);
    // The focus has already moved when the loser hears of it, so GetFocus names the new window
    // rather than null.
    EXPECT_EQ(g_focusSeen, other);
    EXPECT_EQ(GetFocus(), other);
    // A procedure that asks for another size while it is shown gets it.
    ShowWindow(edit, SW_HIDE);
    // The edit was created visible, so it is hidden first to make this a real change that carries
    // SWP_SHOWWINDOW.
    ShowWindow(edit, SW_SHOW);
    RECT r{};
    GetWindowRect(edit, &r);
    EXPECT_EQ(r.right - r.left, 77);
    EXPECT_EQ(r.bottom - r.top, 33);
}

TEST_F(MessagesTest, F1OnAControlAsksItsDialogForHelp) {
    MessageRecorder recorder;
    HELPINFO seen{};
    recorder.onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        // Copies the structure, because the pointer is good only while the message is being
        // handled.
        if (m == WM_HELP) seen = *reinterpret_cast<HELPINFO*>(l);
        return FALSE;
    };
    HWND dlg = qztest::MakeWindow(u"#32770");
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&MessageRecorder::DialogProc));
    for (const char16_t* cls : {u"Edit", u"Button", u"ComboBox", u"ListBox"}) {
        // Narrows the first four characters for the failure trace, such as "Comb"; each class name
        // here is at least that long.
        SCOPED_TRACE(std::string(cls, cls + 4));
        // Cleared each round, so the previous control's answer cannot satisfy the checks.
        seen = {};
        HWND control = qztest::MakeWindow(cls, u"", dlg, 42, WS_VISIBLE);
        SendMessageW(control, WM_KEYDOWN, VK_F1, 0);
        EXPECT_EQ(seen.iContextType, HELPINFO_WINDOW);
        EXPECT_EQ(seen.iCtrlId, 42);
        EXPECT_EQ(seen.hItemHandle, control);
        DestroyWindow(control);
    }
}

TEST_F(MessagesTest, ClassStyleIsSharedByTheWindowsOfAClass) {
    ASSERT_NE(RegisterCounting(u"QzStyled", CS_DBLCLKS), 0);
    HWND a = qztest::MakeWindow(u"QzStyled");
    HWND b = qztest::MakeWindow(u"QzStyled");
    EXPECT_EQ(GetClassLongW(a, GCL_STYLE), CS_DBLCLKS);
    // The write goes through window a but lands in the class, which is why b reads the new style.
    SetClassLongPtrW(a, GCL_STYLE, 0);
    EXPECT_EQ(GetClassLongW(b, GCL_STYLE), 0u);
    EXPECT_NE(GetClassLongW(qztest::MakeWindow(u"Button"), GCL_STYLE) & CS_DBLCLKS, 0u);
    EXPECT_EQ(RegisterCounting(u"qzstyled"), 0);  // names compare without case
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

TEST_F(MessagesTest, FindingAndEnumeratingWindows) {
    HWND dlg = qztest::MakeWindow(u"#32770");
    HWND first = qztest::MakeWindow(u"Button", u"One", dlg, 1);
    HWND group = qztest::MakeWindow(u"Static", u"", dlg, 2);
    HWND inner = qztest::MakeWindow(u"Button", u"Two", group, 3);
    HWND second = qztest::MakeWindow(u"Button", u"Two", dlg, 4);
    EXPECT_EQ(FindWindowExW(dlg, nullptr, u"button", nullptr), first);
    // The search resumes behind the given child. The button inside the group is not met, as it is
    // no direct child of the dialog.
    EXPECT_EQ(FindWindowExW(dlg, first, u"Button", nullptr), second);
    EXPECT_EQ(FindWindowExW(dlg, nullptr, nullptr, u"Two"), second);  // children only, not deeper
    EXPECT_EQ(FindWindowExW(dlg, second, u"Button", nullptr), nullptr);
    std::vector<HWND> all;
    EnumChildWindows(
        dlg,
        [](HWND h, LPARAM l) {
            // Returning TRUE keeps the enumeration going.
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    // Depth first: inner follows its parent group and comes before group's next sibling.
    EXPECT_EQ(all, (std::vector<HWND>{first, group, inner, second}));
}

TEST_F(MessagesTest, GeometryMapsBetweenClientAndScreen) {
    HWND dlg = qztest::MakeWindow(u"#32770");
    MoveWindow(dlg, 100, 50, 300, 200, FALSE);
    HWND child = qztest::MakeWindow(u"Static", u"", dlg, 1, WS_VISIBLE);
    MoveWindow(child, 10, 20, 30, 40, FALSE);
    RECT r{};
    GetWindowRect(child, &r);
    // The dialog's corner plus the child's offset: 100 + 10 and 50 + 20.
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 70);
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 40);
    POINT p{115, 75};
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 5);
    POINT q{0, 0};
    MapWindowPoints(child, dlg, &q, 1);
    EXPECT_EQ(q.x, 10);
    EXPECT_EQ(q.y, 20);
    // Hidden children are skipped when asked.
    HWND hidden = qztest::MakeWindow(u"Static", u"", dlg, 2);
    MoveWindow(hidden, 0, 0, 300, 200, FALSE);
    // The hidden window covers the whole dialog. Skipping it lets this point fall on the child,
    // which spans 10 to 40 and 20 to 60, and the next one on the dialog itself.
    EXPECT_EQ(ChildWindowFromPointEx(dlg, POINT{15, 25}, CWP_SKIPINVISIBLE), child);
    EXPECT_EQ(ChildWindowFromPointEx(dlg, POINT{250, 150}, CWP_SKIPINVISIBLE), dlg);
    EXPECT_EQ(ChildWindowFromPointEx(dlg, POINT{250, 150}, CWP_ALL), hidden);
}

TEST_F(MessagesTest, TimersFireOnlyWhenTheHostSaysSo) {
    ASSERT_NE(RegisterCounting(u"QzTimer"), 0);
    std::vector<UINT> seen;
    received = &seen;
    HWND w = qztest::MakeWindow(u"QzTimer");
    seen.clear();
    EXPECT_EQ(SetTimer(w, 7, 1000, nullptr), 7u);
    EXPECT_TRUE(seen.empty());
    // Delivers WM_TIMER before returning, without a pump and without waiting for the 1000 ms.
    EXPECT_TRUE(qz::FireTimer(w, 7));
    EXPECT_EQ(seen, std::vector<UINT>{WM_TIMER});
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(qz::FireTimer(w, 7));
    received = nullptr;
}

TEST_F(MessagesTest, SystemMetricsFollowTheScreenResolution) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    // System brushes are shared, so two calls give the same handle.
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_BTNFACE));
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    // A negative height asks for a character height rather than a cell height.
    EXPECT_LT(m.lfMessageFont.lfHeight, 0);
    m.cbSize = 12;  // neither known form
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &m, 0));
}

}  // namespace
