/*
 * These tests work each common control from two sides: window messages, as a page sends them, and
 * qz::ui calls that act as the person at the screen. A fixture makes one dialog as parent of the
 * controls and gives it a recording dialog procedure, so a test can check both the control's state
 * and the notifications that reached the parent. Tests that need the parent to answer set the
 * recorder's onMessage. The record is cleared before the action being judged, or messages from the
 * preparation would be counted. List views have a fixture of their own on top of this, with
 * columns and rows filled in.
 */
#include "platform/user/commctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/imagelist.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "testing/ui_fixture.h"
#include "testing/windows.h"

namespace {

using qztest::MessageRecorder;

// Owns the parent dialog and the recorder. Controls come from Make, and Seen gives the part of the
// record that the tests compare.
class CommonControlsTest : public qztest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        dlg_ = qztest::MakeWindow(u"#32770", u"Page", nullptr, 0, WS_VISIBLE);
        MoveWindow(dlg_, 0, 0, 400, 300, FALSE);
        // Messages go through the dialog class to this procedure, so an answer follows dialog
        // rules: return TRUE and leave the result in DWLP_MSGRESULT.
        SetWindowLongPtrW(dlg_, DWLP_DLGPROC,
                          reinterpret_cast<LONG_PTR>(&MessageRecorder::DialogProc));
    }
    // Makes a visible child of the dialog, 200 by 60 at (10, 10). The controls of one test
    // therefore lie on top of each other, and list-view coordinates in the tests are relative to
    // the control.
    HWND Make(const char16_t* cls, int id, DWORD style, const char16_t* text = u"") {
        HWND h = qztest::MakeWindow(cls, text, dlg_, id, WS_CHILD | WS_VISIBLE | style);
        MoveWindow(h, 10, 10, 200, 60, FALSE);
        // Comes last, so that what creating and moving the window sends is not recorded. It also
        // drops whatever was recorded before the call.
        recorder_.clear();
        return h;
    }
    // Keeps what the dialog itself received of four message kinds, in order. Notifications and
    // commands appear by name; scroll messages as H or V, the code, @ and the position. A thumb
    // track to 9 reads "H5@9".
    std::vector<std::string> Seen() const {
        std::vector<std::string> out;
        for (const auto& s : recorder_.seen())
            if (s.window == dlg_ && (s.message == WM_NOTIFY || s.message == WM_COMMAND ||
                                     s.message == WM_HSCROLL || s.message == WM_VSCROLL)) {
                if (s.message == WM_HSCROLL || s.message == WM_VSCROLL)
                    out.push_back((s.message == WM_HSCROLL ? "H" : "V") +
                                  std::to_string(LOWORD(s.wParam)) + "@" +
                                  std::to_string(static_cast<SHORT>(HIWORD(s.wParam))));
                else
                    out.push_back(s.name);
            }
        return out;
    }

    HWND dlg_ = nullptr;
    MessageRecorder recorder_;
};

// The range is 1 to 1500 but the parent stops at 1000. Two steps up from 999 ask about 1000, which
// is allowed, and 1001, which is refused.
TEST_F(CommonControlsTest, UpDownArrowsAskTheParentAndMoveWithinTheRange) {
    HWND buddy = Make(u"Edit", 1, 0);
    // UDS_AUTOBUDDY picks up the edit field because that was made just before; swapping the two
    // lines would break the check below.
    HWND spin = Make(u"msctls_updown32", 2, UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), buddy);
    SendMessageW(spin, UDM_SETRANGE32, 1, 1500);
    SendMessageW(spin, UDM_SETPOS32, 0, 999);
    EXPECT_EQ(qz::ui::Text(buddy), u"999");
    int deltas = 0;
    recorder_.onMessage = [&](HWND h, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == UDN_DELTAPOS) {
            auto* nm = reinterpret_cast<NMUPDOWN*>(l);
            ++deltas;
            // The page refuses to go past 1000 by answering non-zero.
            SetWindowLongPtrW(h, DWLP_MSGRESULT, nm->iPos + nm->iDelta > 1000 ? 1 : 0);
            // TRUE marks the message as answered, so that the value in DWLP_MSGRESULT counts; for
            // other messages FALSE leaves the default handling.
            return TRUE;
        }
        return FALSE;
    };
    // Setting the position above has already changed the buddy's text and may have told the
    // parent.
    recorder_.clear();
    EXPECT_TRUE(qz::ui::Spin(spin, 2));
    EXPECT_EQ(qz::ui::SpinPosition(spin), 1000);
    EXPECT_EQ(qz::ui::Text(buddy), u"1,000");  // thousands separators unless UDS_NOTHOUSANDS
    EXPECT_EQ(deltas, 2);
    std::vector<std::string> seen;
    // Writing the buddy's text makes the edit field send EN_ commands of its own. They are left
    // out, as the order of the up-down control's messages is what counts here.
    for (const auto& s : Seen())
        if (s.rfind("EN_", 0) != 0) seen.push_back(s);
    // The allowed step asks, then reports the new position (code 4) and the end of the scroll
    // (code 8). The refused step asks and sends nothing more.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"UDN_DELTAPOS", "V4@1000", "V8@1000", "UDN_DELTAPOS"}));
    // The buddy's text counts as the position when it holds a number.
    SetWindowTextW(buddy, u"5");
    // Ten down from 5 would be -5. The parent's handler is still in place but refuses nothing at
    // or below 1000, so the stop at 1 is the range's.
    qz::ui::Spin(spin, -10);
    EXPECT_EQ(qz::ui::SpinPosition(spin), 1);  // clamped at the low end
    // A position set by message is clamped as well: 99999 reads back as the upper limit.
    SendMessageW(spin, UDM_SETPOS32, 0, 99999);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1500);
    int lo = 0, hi = 0;
    SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo),
                 reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 1500);
}

TEST_F(CommonControlsTest, UpDownWrapsWithUdsWrap) {
    HWND spin = Make(u"msctls_updown32", 1, UDS_WRAP);
    SendMessageW(spin, UDM_SETRANGE32, 0, 3);
    SendMessageW(spin, UDM_SETPOS32, 0, 3);
    // One step up from the upper limit 3 goes round to 0, where a control without UDS_WRAP would
    // stay at 3.
    qz::ui::Spin(spin, 1);
    EXPECT_EQ(qz::ui::SpinPosition(spin), 0);
}

TEST_F(CommonControlsTest, TrackbarTellsItsParentWhatTheUserDid) {
    HWND bar = Make(u"msctls_trackbar32", 1, TBS_AUTOTICKS);
    SendMessageW(bar, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageW(bar, TBM_SETRANGEMAX, FALSE, 10);
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 4);
    SendMessageW(bar, TBM_SETPOS, TRUE, 5);
    struct Step {
        const char* action;
        int position;
        std::vector<std::string> seen;
    };
    // The steps run on one trackbar, so each starts where the last one ended: 5 - 4 = 1, then 1 -
    // 4 stops at 0, 0 + 4 = 4, a drag to 9, and End goes to 10. Changing or reordering a row
    // changes the positions after it. Only the drag's codes 5 and 4 carry a position; code 8
    // closes each action.
    const Step steps[] = {
        {"page up", 1, {"H2@0", "H8@0"}},
        {"page up", 0, {"H2@0", "H8@0"}},  // clamped at the minimum
        {"page down", 4, {"H3@0", "H8@0"}},
        {"drag", 9, {"H5@9", "H4@9", "H8@0"}},
        {"key end", 10, {"H7@0", "H8@0"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        recorder_.clear();
        // Copied into a string so that == below compares the text and not two pointers.
        const std::string a = s.action;
        if (a == "page up") qz::ui::PageTrackbar(bar, true);
        if (a == "page down") qz::ui::PageTrackbar(bar, false);
        if (a == "drag") qz::ui::DragTrackbar(bar, 9);
        if (a == "key end") qz::ui::PressKey(VK_END, false, bar);
        EXPECT_EQ(qz::ui::TrackbarPosition(bar), s.position);
        EXPECT_EQ(Seen(), s.seen);
    }
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 10);
    // A tick at each position from 0 to 10, both ends included.
    EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 11);
}

TEST_F(CommonControlsTest, DatePickerKeepsAValidTimeAndReportsUserChanges) {
    HWND picker = Make(u"SysDateTimePick32", 1, DTS_TIMEFORMAT | DTS_UPDOWN);
    // The picker has a child window of its own.
    EXPECT_NE(GetWindow(picker, GW_CHILD), nullptr);
    // The quotes in the format make the colon literal text; HH and mm are two digits each, which
    // gives "09:05" below.
    EXPECT_TRUE(SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"HH':'mm")));
    // The third value is the weekday (1 is Monday) and the day follows it: Monday, 14 December
    // 2026, 09:05.
    SYSTEMTIME t{2026, 12, 1, 14, 9, 5, 0, 0};
    EXPECT_TRUE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)));
    EXPECT_EQ(qz::ui::Text(picker), u"09:05");
    SYSTEMTIME bad = t;
    // Hours run from 0 to 23, so this is the first value that has to be refused.
    bad.wHour = 24;
    EXPECT_FALSE(
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0));  // needs DTS_SHOWNONE
    // The messages above set the time from the program's side; what is judged from here on is the
    // user's change.
    recorder_.clear();
    SYSTEMTIME chosen = t;
    chosen.wHour = 17;
    SYSTEMTIME notified{};
    // Copies the time while the message is being handled, since the notification struct is the
    // sender's and need not outlive the call.
    recorder_.onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == DTN_DATETIMECHANGE)
            notified = reinterpret_cast<NMDATETIMECHANGE*>(l)->st;
        return FALSE;
    };
    EXPECT_TRUE(qz::ui::SetTime(picker, chosen));
    EXPECT_EQ(Seen(), std::vector<std::string>{"DTN_DATETIMECHANGE"});
    EXPECT_EQ(notified.wHour, 17);
    SYSTEMTIME back{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&back)),
              GDT_VALID);
    EXPECT_EQ(back.wHour, 17);
}

TEST_F(CommonControlsTest, ToolTipsAnswerFromTextsAndCallbacks) {
    // Made directly and not with Make, because a tip is a popup owned by the dialog and not a
    // child of it.
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                               dlg_, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tip);
    HWND fixed = Make(u"Button", 1, 0);
    HWND called = Make(u"Button", 2, 0);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // With TTF_IDISHWND the uId set below is the button's handle, while hwnd stays the dialog,
    // which receives the tip's notifications.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = dlg_;
    ti.uId = reinterpret_cast<UINT_PTR>(fixed);
    ti.lpszText = const_cast<LPWSTR>(u"Prints on both sides");
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    ti.uId = reinterpret_cast<UINT_PTR>(called);
    // The same struct is sent again with another uId, which adds a second tool. This one has no
    // text, so the dialog is asked on each hover.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    // The answer is the former limit, and -1 means there was none.
    EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300), -1);

    // The owner fills the answer's own 80-unit buffer with more than it holds.
    recorder_.onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TTN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
            for (WCHAR& c : di->szText) c = u'x';  // no terminator at all
        }
        return FALSE;
    };
    EXPECT_EQ(qz::ui::HoverControl(fixed), u"Prints on both sides");
    // The handler was in place for the first hover too; clearing here leaves just the messages of
    // the second one.
    recorder_.clear();
    // All 80 units come back and nothing from behind the buffer, although the owner left no
    // terminator.
    EXPECT_EQ(qz::ui::HoverControl(called), std::u16string(80, u'x'));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"TTN_GETDISPINFOW", "TTN_SHOW"}));
    // hwnd and uId pick the tool to change; the other tool keeps its callback.
    ti.uId = reinterpret_cast<UINT_PTR>(fixed);
    ti.lpszText = const_cast<LPWSTR>(u"Changed");
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(qz::ui::HoverControl(fixed), u"Changed");
    EXPECT_EQ(qz::ui::HoverControl(Make(u"Button", 3, 0)), u"");
    // A rectangle tool of the page itself, moved by TTM_NEWTOOLRECTW.
    TTTOOLINFOW rect{};
    rect.cbSize = sizeof rect;
    // Without TTF_IDISHWND, uId 7 is a plain number and the tool is the rectangle, in the dialog's
    // client coordinates.
    rect.uFlags = TTF_SUBCLASS;
    rect.hwnd = dlg_;
    rect.uId = 7;
    rect.rect = {0, 0, 50, 20};
    rect.lpszText = const_cast<LPWSTR>(u"Preview");
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&rect)));
    EXPECT_EQ(qz::ui::HoverAt(dlg_, POINT{10, 10}), u"Preview");
    // After the move, (10, 10) lies outside the rectangle and (120, 110) inside it, so the old
    // area has to fall silent.
    rect.rect = {100, 100, 150, 120};
    SendMessageW(tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(qz::ui::HoverAt(dlg_, POINT{10, 10}), u"");
    EXPECT_EQ(qz::ui::HoverAt(dlg_, POINT{120, 110}), u"Preview");
    // A request too short to hold a tool is refused.
    ti.cbSize = 8;
    EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

TEST_F(CommonControlsTest, TreeViewKeepsItsItemsAndNotifiesSelection) {
    HWND tree = Make(u"SysTreeView32", 1, TVS_HASLINES);
    // Appends an item under `parent` and returns its handle. TVI_LAST keeps siblings in the order
    // of the calls, and the mask limits the message to text and parameter.
    auto insert = [&](HTREEITEM parent, const char16_t* text, LPARAM param) {
        TVINSERTSTRUCTW is{};
        is.hParent = parent;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT | TVIF_PARAM;
        // The struct's field is not const because it also serves for reading; an insertion does
        // not write through it.
        is.item.pszText = const_cast<LPWSTR>(text);
        is.item.lParam = param;
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    };
    HTREEITEM paper = insert(TVI_ROOT, u"Paper", 1);
    HTREEITEM size = insert(paper, u"Size", 2);
    insert(TVI_ROOT, u"Finishing", 3);
    // The helper lists the tree from top to bottom and indents a child by two spaces, so "Size"
    // shows up right after its parent.
    EXPECT_EQ(qz::ui::TreeItems(tree),
              (std::vector<std::u16string>{u"Paper", u"  Size", u"Finishing"}));
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);

    // The answer stays in force until it is replaced, which is why FALSE is set before the second
    // attempt.
    recorder_.answerNotifyAnyWindow(TVN_SELCHANGINGW, TRUE);  // refused
    EXPECT_FALSE(qz::ui::SelectTreeItem(tree, size));
    recorder_.answerNotifyAnyWindow(TVN_SELCHANGINGW, FALSE);
    recorder_.clear();
    EXPECT_TRUE(qz::ui::SelectTreeItem(tree, size));
    EXPECT_EQ(Seen(),
              (std::vector<std::string>{"TVN_SELCHANGINGW", "TVN_SELCHANGEDW", "NM_CLICK"}));
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)),
              size);
    recorder_.clear();
    // TVI_ROOT stands for the whole tree. The parent hears of three deletions, the child "Size"
    // among them.
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(Seen(), std::vector<std::string>(3, "TVN_DELETEITEMW"));
    EXPECT_TRUE(qz::ui::TreeItems(tree).empty());
    TVITEMW gone{};
    // The handle is now stale. The tree has to answer FALSE for it, not read the item that is
    // gone.
    gone.hItem = size;
    gone.mask = TVIF_PARAM;
    EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&gone)));
}

TEST_F(CommonControlsTest, ListViewClicksAndKeysReachTheParent) {
    // This list has neither columns nor rows, yet a click on item 2 still notifies the parent, and
    // so does the key.
    HWND list = Make(u"SysListView32", 1, 0);
    EXPECT_TRUE(qz::ui::ClickListViewItem(list, 2));
    EXPECT_TRUE(qz::ui::ListViewKey(list, VK_DELETE));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"LVN_ITEMCHANGED", "NM_CLICK", "LVN_KEYDOWN"}));
    // The window's class is checked: a click meant for a list view fails on a button.
    EXPECT_FALSE(qz::ui::ClickListViewItem(Make(u"Button", 2, 0), 0));
}

// A report list of two columns and three rows, as a page fills it.
class ListViewTest : public CommonControlsTest {
  protected:
    // Leaves two columns of 90, rows "row0" to "row2" with "A4" in the second column, and row 1
    // selected. The tests below count on these numbers.
    void SetUp() override {
        CommonControlsTest::SetUp();
        list_ = Make(u"SysListView32", 1, LVS_REPORT);
        for (int c = 0; c < 2; ++c) {
            // A string that is not const gives the writable pointer the struct wants. It ends with
            // each pass of the loop, so the list has to keep a copy of the text.
            std::u16string header = c == 0 ? u"Position" : u"Paper";
            LVCOLUMNW column{};
            column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
            column.cx = 90;
            column.pszText = header.data();
            column.iSubItem = c;
            EXPECT_EQ(SendMessageW(list_, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column)),
                      c);
        }
        for (int r = 0; r < 3; ++r) {
            std::u16string first = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + r));
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_STATE;
            item.iItem = r;
            item.pszText = first.data();
            item.state = r == 1 ? LVIS_SELECTED : 0;
            // Names the bits that `state` decides, so for rows 0 and 2 the zero says "not
            // selected".
            item.stateMask = LVIS_SELECTED;
            EXPECT_EQ(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), r);
            // Inserting a row sets its first column; the second needs a message of its own, with
            // the row in wParam and the column in iSubItem.
            std::u16string second = u"A4";
            item.iSubItem = 1;
            item.pszText = second.data();
            EXPECT_TRUE(SendMessageW(list_, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item)));
        }
        // The row inserted as selected may have notified the parent, and the tests have to start
        // from an empty record.
        recorder_.clear();
    }
    UINT State(int row) {
        return static_cast<UINT>(
            SendMessageW(list_, LVM_GETITEMSTATE, row, LVIS_SELECTED | LVIS_FOCUSED));
    }
    // Sets or clears the selection of one row, or of every row for -1. The mask leaves the focus
    // bit as it is.
    LRESULT SetState(int row, UINT state) {
        LVITEMW item{};
        item.state = state;
        item.stateMask = LVIS_SELECTED;
        return SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                            reinterpret_cast<LPARAM>(&item));
    }
    HWND list_ = nullptr;
};

TEST_F(ListViewTest, RowsKeepTheirTextsAndStatesAndTellTheParentOfRealChangesOnly) {
    using Rows = std::vector<std::vector<std::u16string>>;
    EXPECT_EQ(qz::ui::ListViewRows(list_),
              (Rows{{u"row0", u"A4"}, {u"row1", u"A4"}, {u"row2", u"A4"}}));
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 3);
    // The search begins after the given row, so -1 covers row 0 and finds row 1. Starting from 1
    // it finds nothing, as row 1 itself is not looked at again.
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, 1, LVNI_SELECTED), -1);

    EXPECT_TRUE(SetState(1, LVIS_SELECTED));  // already so: nothing to tell
    EXPECT_TRUE(Seen().empty());
    EXPECT_TRUE(SetState(-1, LVIS_SELECTED));  // every row: two change
    EXPECT_EQ(Seen(), std::vector<std::string>(2, "LVN_ITEMCHANGED"));
    EXPECT_EQ(SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    EXPECT_FALSE(SetState(3, 0));  // past the last row

    // A text read back into a short buffer is cut, never overrun.
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    LVITEMW get{};
    get.iSubItem = 0;
    get.pszText = buffer;
    // One less than the array holds. Three units take "ro" and its terminator, and the answer, 2,
    // does not count the terminator.
    get.cchTextMax = 3;
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&get)), 2);
    EXPECT_EQ(std::u16string(buffer), u"ro");
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMTEXTW, 7, reinterpret_cast<LPARAM>(&get)), 0);
    // A buffer of no room gets nothing written, not even its terminator.
    get.cchTextMax = 0;
    buffer[0] = u'x';
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&get)), 0);
    EXPECT_EQ(buffer[0], u'x');

    // The user's click selects its row alone.
    recorder_.clear();
    EXPECT_TRUE(qz::ui::ClickListViewItem(list_, 2));
    EXPECT_EQ(State(0), 0u);
    EXPECT_EQ(State(1), 0u);
    EXPECT_EQ(State(2), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(qz::ui::DoubleClickListViewItem(list_, 2));
    std::vector<std::string> seen = Seen();
    // The click caused all three changes: rows 0 and 1 lost the selection and row 2 gained it with
    // the focus. The double click finds row 2 already in that state and adds none.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "LVN_ITEMCHANGED"), 3);
    EXPECT_EQ(seen.back(), "NM_DBLCLK");

    // The rows behind a deleted one move up, so "row1" is now row 0.
    EXPECT_TRUE(SendMessageW(list_, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(qz::ui::ListViewRows(list_), (Rows{{u"row1", u"A4"}, {u"row2", u"A4"}}));
    EXPECT_TRUE(SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_TRUE(qz::ui::ListViewRows(list_).empty());
}

// The list keeps the image lists it is given (not owned) and each row's image.
TEST_F(ListViewTest, ImageListsAndRowImagesAndGridLines) {
    HIMAGELIST small = ImageList_Create(13, 13, ILC_COLOR32 | ILC_MASK, 1, 1);
    ASSERT_NE(small, nullptr);
    const LPARAM given = reinterpret_cast<LPARAM>(small);
    // Setting a list answers with the one it replaces: none at first, and `small` when the slot is
    // emptied below.
    EXPECT_EQ(SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, given), 0);
    EXPECT_EQ(SendMessageW(list_, LVM_GETIMAGELIST, LVSIL_SMALL, 0), given);
    EXPECT_EQ(SendMessageW(list_, LVM_GETIMAGELIST, LVSIL_NORMAL, 0), 0);
    EXPECT_EQ(SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, 0), given);
    EXPECT_EQ(SendMessageW(list_, LVM_SETIMAGELIST, 7, given), 0);  // no such list
    EXPECT_EQ(SendMessageW(list_, LVM_GETIMAGELIST, 7, 0), 0);
    // The slot was emptied above, so the control no longer holds this handle when the image list
    // goes.
    EXPECT_TRUE(ImageList_Destroy(small));

    LVITEMW item{};
    item.mask = LVIF_IMAGE | LVIF_PARAM;
    item.iItem = 2;
    item.iImage = 1;
    item.lParam = 2;
    EXPECT_TRUE(SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // The struct is reused, so lParam is still 2 for the new row; the loop below expects that for
    // row 3. Index 3 is one past the last row and appends.
    item.iItem = 3;
    item.iImage = 5;
    EXPECT_EQ(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 3);
    for (int row : {0, 2, 3}) {
        LVITEMW get{};
        get.mask = LVIF_IMAGE | LVIF_PARAM;
        get.iItem = row;
        // A value no row has, so that a reading which left the field untouched would fail.
        get.iImage = -7;
        ASSERT_TRUE(SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
        EXPECT_EQ(get.iImage, row == 0 ? 0 : row == 2 ? 1 : 5);
        EXPECT_EQ(get.lParam, row == 0 ? 0 : 2);
    }

    // A wParam of 0 means that lParam replaces the extended styles as a whole; a non-zero one
    // would limit the change to its bits.
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(list_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)),
              LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

// The header takes 20 pixels and each row 16, so row r covers 20 + 16r to 35 + 16r and the rows
// end before y = 68. The columns cover x 0 to 89 and 90 to 179. The cases sit on both sides of
// these edges.
TEST_F(ListViewTest, HitTestFindsTheRowUnderAPointBelowTheHeader) {
    struct Case {
        POINT at;
        int row, column;
    } cases[] = {
        {{5, 5}, -1, 0},     // on the header
        {{5, 20}, 0, 0},     // first row, first column
        {{95, 36}, 1, 1},    // second row, second column
        {{179, 67}, 2, 1},   // last pixel of the last row
        {{5, 68}, -1, 0},    // below the rows
        {{180, 30}, -1, 0},  // right of the columns
        {{-1, 30}, -1, 0},
    };
    for (const Case& c : cases) {
        LVHITTESTINFO hit{};
        hit.pt = c.at;
        EXPECT_EQ(SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.row)
            << c.at.x << "," << c.at.y;
        EXPECT_EQ(hit.iItem, c.row);
        // A miss reports column 0, not -1, so it is the row that tells a miss from a hit.
        EXPECT_EQ(hit.iSubItem, c.column);
        EXPECT_EQ(hit.flags, c.row < 0 ? LVHT_NOWHERE : LVHT_ONITEMLABEL);
    }
    RECT r{};
    EXPECT_TRUE(SendMessageW(list_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
    // Row 1 starts at 20 + 16 = 36, and its rectangle spans both columns, 2 × 90 = 180.
    EXPECT_EQ(r.top, 36);
    EXPECT_EQ(r.right, 180);
}

TEST_F(ListViewTest, ColumnsSizeToTheirTextsAndTheHeader) {
    std::u16string longText = u"a much longer paper description";
    LVITEMW item{};
    item.iSubItem = 1;
    item.pszText = longText.data();
    SendMessageW(list_, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    // The negative width passes through the 16-bit low word of lParam, so the control has to read
    // it as signed.
    EXPECT_TRUE(SendMessageW(list_, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(LVSCW_AUTOSIZE, 0)));
    const LRESULT fitted = SendMessageW(list_, LVM_GETCOLUMNWIDTH, 1, 0);
    EXPECT_GT(fitted, 90);
    // The header wins over shorter rows.
    EXPECT_TRUE(SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_TRUE(
        SendMessageW(list_, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0)));
    const LRESULT header = SendMessageW(list_, LVM_GETCOLUMNWIDTH, 1, 0);
    EXPECT_GT(header, 0);
    EXPECT_LT(header, fitted);
    // There is no column 5, so the width is refused.
    EXPECT_FALSE(SendMessageW(list_, LVM_SETCOLUMNWIDTH, 5, 10));
    WCHAR text[16] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = text;
    // The room in the buffer, terminator included; "Paper" needs six of the sixteen units.
    column.cchTextMax = 16;
    EXPECT_TRUE(SendMessageW(list_, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column)));
    EXPECT_EQ(std::u16string(text), u"Paper");
    EXPECT_EQ(column.cx, header);
}

// The list asks itself for its tip; a subclass that answers shows one per row.
LONG_PTR g_listProc = 0;
// Stands in front of the list's own procedure, kept in g_listProc. It answers the tip's question
// itself and hands on everything else, including the hit test it sends to its own window.
LRESULT CALLBACK TipAnsweringList(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TTN_GETDISPINFOW) {
        // The notification carries no point, so the row is found from the mouse position, which is
        // in screen coordinates until converted.
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(h, &p);
        LVHITTESTINFO hit{};
        hit.pt = p;
        // Off the rows the text is left untouched, and the tip stays empty.
        if (SendMessageW(h, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) >= 0) {
            auto* nm = reinterpret_cast<NMTTDISPINFOW*>(l);
            // One character for the row number, which works for rows 0 to 9; the fixture has
            // three.
            nm->szText[0] = static_cast<WCHAR>(u'0' + hit.iItem);
            nm->szText[1] = 0;
        }
        return 0;
    }
    return CallWindowProcW(reinterpret_cast<WNDPROC>(g_listProc), h, m, w, l);
}

TEST_F(ListViewTest, ItsTipWindowAsksTheListAtTheMousePoint) {
    HWND tip = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(qz::ui::HoverListView(list_, {5, 40}), u"");  // the list itself says nothing
    g_listProc =
        SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TipAnsweringList));
    // y = 40 lies in row 1 (36 to 51) and y = 21 in row 0 (20 to 35); 200 is below the last row.
    EXPECT_EQ(qz::ui::HoverListView(list_, {5, 40}), u"1");
    EXPECT_EQ(qz::ui::HoverListView(list_, {5, 21}), u"0");
    EXPECT_EQ(qz::ui::HoverListView(list_, {5, 200}), u"");
    // The list gets its own procedure back before it is destroyed, so its clean-up messages go
    // straight there.
    SetWindowLongPtrW(list_, GWLP_WNDPROC, g_listProc);
    DestroyWindow(list_);
    // The tip belongs to the list and has to go with it, though the test never destroys it itself.
    EXPECT_FALSE(IsWindow(tip));
}

}  // namespace
