/*
 * Works windows the way a person would: it finds controls in a window tree, sends them mouse and
 * keyboard messages, and reads back what they show. An action first checks that its target can be
 * used and is of the right class, and returns false if not. Plain controls get the messages
 * directly, while common controls and property sheets are passed on to functions in detail.
 * SendMessageW returns only after the handler has run, and a handler may destroy the control, so
 * IsWindow is asked again between many of the steps.
 */
#include "platform/user/user_driver.h"

#include <algorithm>
#include <sstream>

#include "platform/base/text.h"
#include "platform/user/commctrl_internal.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/prsht.h"
#include "platform/user/user_internal.h"
#include "platform/user/user_seams.h"

namespace qz::ui {
namespace {

using detail::ClassOf;
using detail::StyleOf;

// Window class names do not depend on case, so the comparison ignores it.
bool Is(HWND h, std::u16string_view cls) {
    return EqualsNoCase(ClassOf(h), cls);
}

// A person can act on a control that is there, shown and enabled.
bool Usable(HWND h) {
    return IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h);
}

// Gives a label as it is seen on screen: a mark is dropped and the character after it kept.
// "&Save" becomes "Save", "A&&B" becomes "A&B", and a mark at the very end disappears.
std::u16string StripMarks(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out += text[i];
    }
    return out;
}

// A client rectangle starts at 0, 0, so right and bottom are its width and height: 100 by 40 gives
// the point 50, 20.
LPARAM CenterOf(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    return MAKELPARAM(static_cast<WORD>(r.right / 2), static_cast<WORD>(r.bottom / 2));
}

// Adds each child followed at once by its own descendants, and leaves out root itself. This order
// decides which control the Find functions return when several match.
void Descend(HWND root, std::vector<HWND>& out) {
    for (HWND c : detail::ChildrenOf(root)) {
        out.push_back(c);
        Descend(c, out);
    }
}

// The top-level window a control belongs to, to find its tool tips (which
// are owned, not children).
HWND RootOf(HWND h) {
    return GetAncestor(h, GA_ROOT);
}

}  // namespace

// Ids may repeat in nested dialogs; the first match in Descend's order wins. Root is not among the
// candidates.
HWND FindControl(HWND root, int id) {
    std::vector<HWND> all;
    Descend(root, all);
    for (HWND h : all)
        if (detail::IdOf(h) == id) return h;
    return nullptr;
}

HWND FindControlByText(HWND root, std::u16string_view className, std::u16string_view text) {
    std::vector<HWND> all;
    Descend(root, all);
    for (HWND h : all) {
        if (!className.empty() && !Is(h, className)) continue;
        const std::u16string t = detail::TextOf(h);
        // An empty text or class name matches anything. A button labelled "&Apply" is found by
        // "&Apply" and by "Apply".
        if (text.empty() || t == text || StripMarks(t) == text) return h;
    }
    return nullptr;
}

bool SetFocusTo(HWND control) {
    if (!Usable(control)) return false;
    SetFocus(control);
    // A control may hand the focus to a child, as a combo box does with its edit field; that
    // counts as success too.
    return GetFocus() == control || IsChild(control, GetFocus());
}

// True means the messages were sent, not that the control reacted. A list view gets its click on
// item 0; ClickListViewItem picks another one.
bool Click(HWND control) {
    if (!Usable(control)) return false;
    if (Is(control, u"SysListView32")) return detail::ClickListView(control, 0, false);
    const LPARAM at = CenterOf(control);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The press alone may have closed the window, and then there is nothing left to release over.
    if (IsWindow(control)) SendMessageW(control, WM_LBUTTONUP, 0, at);
    return true;
}

// The release point is in the control's client coordinates and may lie outside it, which lets a
// caller press a button and let go elsewhere.
bool PressAndRelease(HWND control, POINT release) {
    if (!Usable(control)) return false;
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, CenterOf(control));
    // What was posted while the button is held comes before the release.
    PumpMessages();
    if (IsWindow(control))
        SendMessageW(control, WM_LBUTTONUP, 0,
                     MAKELPARAM(static_cast<WORD>(release.x), static_cast<WORD>(release.y)));
    return true;
}

bool DoubleClick(HWND control) {
    if (!Usable(control)) return false;
    if (Is(control, u"SysListView32")) return detail::ClickListView(control, 0, true);
    const LPARAM at = CenterOf(control);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(control, WM_LBUTTONUP, 0, at);
    // The second press arrives as WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN, the order
    // Windows uses for a class with CS_DBLCLKS.
    SendMessageW(control, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageW(control, WM_LBUTTONUP, 0, at);
    return true;
}

bool RightClick(HWND control, POINT at) {
    if (!Usable(control)) return false;
    const LPARAM lp = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    SendMessageW(control, WM_RBUTTONDOWN, MK_RBUTTON, lp);
    // A control destroyed by its own handler still counts as clicked; only the remaining messages
    // are dropped.
    if (!IsWindow(control)) return true;
    SendMessageW(control, WM_RBUTTONUP, 0, lp);
    if (!IsWindow(control)) return true;
    // The button messages carry client coordinates but WM_CONTEXTMENU carries screen coordinates.
    // The cursor is moved there too, so a handler that asks for its position gets the same point.
    POINT screen = at;
    ClientToScreen(control, &screen);
    SetCursorPosition(screen);
    SendMessageW(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control),
                 MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    return true;
}

bool Type(HWND control, std::u16string_view text) {
    HWND edit = control;
    if (Is(control, u"ComboBox")) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        // A combo box without an edit field reports itself as the item window, and there is
        // nothing to type into.
        if (!GetComboBoxInfo(control, &info) || info.hwndItem == control) return false;
        edit = info.hwndItem;
    }
    if (!Is(edit, u"Edit") || !Usable(control) || (StyleOf(edit) & ES_READONLY)) return false;
    SetFocus(edit);
    // Typing over the whole text: select it, then one character at a time.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // Without a character to replace the selection the old text would stay, so the Delete key
    // removes it.
    if (text.empty()) {
        SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
        SendMessageW(edit, WM_KEYUP, VK_DELETE, 0);
        return true;
    }
    for (char16_t c : text) {
        // A change handler may close the window in the middle of the text; the result is then
        // false, although some characters have arrived.
        if (!IsWindow(edit)) return false;
        SendMessageW(edit, WM_CHAR, c, 1);
    }
    return true;
}

bool Tab(HWND dialog, bool backwards) {
    if (!IsWindow(dialog)) return false;
    // The search starts at the control that has the focus now, so repeated calls walk through the
    // tab order.
    HWND next = GetNextDlgTabItem(dialog, GetFocus(), backwards ? TRUE : FALSE);
    if (!next) return false;
    SetFocus(next);
    return true;
}

// Without a target the key goes to the window that has the focus.
bool PressKey(UINT virtualKey, bool alt, HWND target) {
    HWND to = target ? target : GetFocus();
    if (!to || !IsWindow(to)) return false;
    const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    const UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
    const LPARAM flags = alt ? KF_ALTDOWN_LPARAM : 0;
    // The key state is set as well as the message flag, for handlers that ask whether Alt is held.
    // It is cleared after both messages, even if the window is gone, or later keys would seem to
    // be pressed with Alt.
    if (alt) SetKeyDown(VK_MENU, true);
    SendMessageW(to, down, virtualKey, flags | 1);
    if (IsWindow(to)) SendMessageW(to, up, virtualKey, flags | static_cast<LPARAM>(0xC0000001u));
    if (alt) SetKeyDown(VK_MENU, false);
    return true;
}

// Opens the list and clicks the item there. CB_SETCURSEL would also change the selection, but
// without telling the parent.
bool PickComboItem(HWND combo, int index) {
    if (!Is(combo, u"ComboBox") || !Usable(combo)) return false;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    if (index < 0 || index >= count) return false;
    SetFocus(combo);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // Opening the list notifies the parent, whose handler may destroy the combo box, so it is
    // checked again.
    if (!IsWindow(combo) || !GetComboBoxInfo(combo, &info) || !info.hwndList) return false;
    const int height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    const int top = static_cast<int>(SendMessageW(combo, CB_GETTOPINDEX, 0, 0));
    // Aims at the middle of the item's row, counted from the first one shown: index 3 with top 1
    // and height 16 gives 2 * 16 + 8 = 40.
    const LPARAM at = MAKELPARAM(2, static_cast<WORD>((index - top) * height + height / 2));
    SendMessageW(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(info.hwndList, WM_LBUTTONUP, 0, at);
    return true;
}

// The text must match exactly, and the first of several equal items is picked.
bool PickComboText(HWND combo, std::u16string_view text) {
    const std::vector<std::u16string> items = detail::ListItems(combo);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return PickComboItem(combo, static_cast<int>(i));
    return false;
}

bool CancelCombo(HWND combo) {
    if (!Is(combo, u"ComboBox") || !Usable(combo)) return false;
    SetFocus(combo);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // Escape is sent to the combo box itself, because the focus may be in its edit field.
    PressKey(VK_ESCAPE, false, combo);
    return true;
}

bool PickListItem(HWND list, int index) {
    if (!Is(list, u"ListBox") || !Usable(list)) return false;
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (index < 0 || index >= count) return false;
    // Scroll the item into view first, as a person would.
    const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    if (index < top) SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    // Read again after scrolling: near its end a list cannot bring every item to the top, so the
    // index asked for may not be the one in effect.
    const int newTop = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    const LPARAM at = MAKELPARAM(2, static_cast<WORD>((index - newTop) * height + height / 2));
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    return true;
}

bool Spin(HWND updown, int steps) {
    if (!Is(updown, u"msctls_updown32") || !Usable(updown)) return false;
    return detail::SpinByUser(updown, steps);
}

bool PageTrackbar(HWND trackbar, bool up) {
    if (!Is(trackbar, u"msctls_trackbar32") || !Usable(trackbar)) return false;
    SetFocus(trackbar);
    // Paging passes only its code and 0 as the position; DragTrackbar passes the position that was
    // asked for.
    return detail::TrackbarByUser(trackbar, up ? TB_PAGEUP : TB_PAGEDOWN, 0);
}

bool DragTrackbar(HWND trackbar, int position) {
    if (!Is(trackbar, u"msctls_trackbar32") || !Usable(trackbar)) return false;
    SetFocus(trackbar);
    return detail::TrackbarByUser(trackbar, TB_THUMBTRACK, position);
}

bool SetTime(HWND picker, const SYSTEMTIME& time) {
    if (!Is(picker, u"SysDateTimePick32") || !Usable(picker)) return false;
    SetFocus(picker);
    return detail::SetTimeByUser(picker, time);
}

std::u16string Hover(HWND tooltip, HWND toolWindow, UINT_PTR toolId) {
    // HasTool tells whether the tool is known under the first form of lookup, the one with false.
    // If it is not, the other form is used and its result returned as it comes.
    if (detail::HasTool(tooltip, toolWindow, toolId, false))
        return detail::HoverTool(tooltip, toolWindow, toolId, false);
    return detail::HoverTool(tooltip, toolWindow, toolId, true);
}

std::u16string HoverControl(HWND control) {
    for (HWND tip : detail::ToolTipWindows()) {
        // A tool tip is a window of its own, so its root often differs from the control's.
        // GA_ROOTOWNER also follows owners and brings the two together; a tip that matches in
        // neither way belongs to another window.
        if (RootOf(tip) != RootOf(control) &&
            GetAncestor(tip, GA_ROOTOWNER) != GetAncestor(control, GA_ROOTOWNER))
            continue;
        if (detail::HasTool(tip, control, 0, true)) return detail::HoverTool(tip, control, 0, true);
    }
    return {};
}

// Finds the tool by the point, in client coordinates of window, rather than by its id. The first
// tool tip with a tool there answers.
std::u16string HoverAt(HWND window, POINT client) {
    for (HWND tip : detail::ToolTipWindows()) {
        UINT_PTR id = 0;
        if (detail::ToolAt(tip, window, client, &id))
            return detail::HoverTool(tip, window, id, false);
    }
    return {};
}

// A disabled control is accepted, since the pointer can rest on it; only a hidden one is refused.
bool MouseOver(HWND control, POINT at) {
    if (!IsWindow(control) || !IsWindowVisible(control)) return false;
    for (HWND h : MouseLeaveRequests()) {
        // The pointer is not leaving this control, so its own request stays in force.
        if (h == control) continue;
        // The request is cancelled before the message goes out, since it is good for one
        // WM_MOUSELEAVE only. Cancelled afterwards, it could take away a new request made by the
        // handler.
        TRACKMOUSEEVENT e{sizeof e, TME_LEAVE | TME_CANCEL, h, 0};
        TrackMouseEvent(&e);
        SendMessageW(h, WM_MOUSELEAVE, 0, 0);
    }
    POINT screen = at;
    ClientToScreen(control, &screen);
    SetCursorPosition(screen);
    constexpr WORD kHitClient = 1;  // HTCLIENT
    // WM_SETCURSOR comes before the move, as Windows sends them, and its handler may destroy the
    // control.
    SendMessageW(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                 MAKELPARAM(kHitClient, WM_MOUSEMOVE));
    if (IsWindow(control))
        SendMessageW(control, WM_MOUSEMOVE, 0,
                     MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    return true;
}

// Tells every window that asked for it that the pointer has gone. The cursor position itself is
// not changed.
void MouseLeave() {
    for (HWND h : MouseLeaveRequests()) {
        TRACKMOUSEEVENT e{sizeof e, TME_LEAVE | TME_CANCEL, h, 0};
        TrackMouseEvent(&e);
        SendMessageW(h, WM_MOUSELEAVE, 0, 0);
    }
}

bool SelectTreeItem(HWND tree, HTREEITEM item) {
    if (!Is(tree, u"SysTreeView32") || !Usable(tree)) return false;
    SetFocus(tree);
    return detail::SelectTreeItemByUser(tree, item);
}

bool ClickListViewItem(HWND listView, int item) {
    if (!Is(listView, u"SysListView32") || !Usable(listView)) return false;
    return detail::ClickListView(listView, item, false);
}

bool DoubleClickListViewItem(HWND listView, int item) {
    if (!Is(listView, u"SysListView32") || !Usable(listView)) return false;
    return detail::ClickListView(listView, item, true);
}

std::u16string HoverListView(HWND listView, POINT client) {
    if (!Is(listView, u"SysListView32") || !IsWindowVisible(listView)) return {};
    // The list view names its own tool tip window; without one there is no text to show.
    auto tip = reinterpret_cast<HWND>(SendMessageW(listView, LVM_GETTOOLTIPS, 0, 0));
    if (!tip) return {};
    POINT screen = client;
    ClientToScreen(listView, &screen);
    // The cursor is placed first, so that code asking which item it is over finds the point given
    // here.
    SetCursorPosition(screen);
    return detail::HoverTool(tip, listView, 0, true);
}

bool ListViewKey(HWND listView, WORD virtualKey) {
    if (!Is(listView, u"SysListView32") || !Usable(listView)) return false;
    return detail::ListViewKeyDown(listView, virtualKey);
}

int Paint(HWND root) {
    // Root comes first and parents come before their children. The list is made before any
    // painting, so each window is checked again in case a paint handler destroyed or hid it.
    std::vector<HWND> all{root};
    Descend(root, all);
    int painted = 0;
    for (HWND h : all) {
        if (!IsWindow(h) || !IsWindowVisible(h)) continue;
        // Only windows with something to repaint are updated and counted.
        if (detail::IsInvalid(h)) {
            UpdateWindow(h);
            ++painted;
        }
    }
    return painted;
}

bool SwitchPage(HWND sheet, int index) {
    return detail::SwitchSheetPage(sheet, index);
}

bool PressOk(HWND sheet) {
    return detail::PressSheetButton(sheet, IDOK);
}

bool PressApply(HWND sheet) {
    return detail::PressSheetButton(sheet, IDC_APPLYNOW);
}

bool PressCancel(HWND sheet) {
    return detail::PressSheetButton(sheet, IDCANCEL);
}

namespace {
bool PressDialogButton(HWND dialog, int id) {
    if (!IsWindow(dialog)) return false;
    HWND button = GetDlgItem(dialog, id);
    // A button that exists but is disabled or hidden makes this false, and no command is sent in
    // its place.
    if (button) return Click(button);
    // A dialog without such a button still gets the command, as it does when Enter or Escape is
    // pressed.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    return true;
}
}  // namespace

bool PressDialogOk(HWND dialog) {
    return PressDialogButton(dialog, IDOK);
}

bool PressDialogCancel(HWND dialog) {
    return PressDialogButton(dialog, IDCANCEL);
}

std::u16string Text(HWND control) {
    const int n = GetWindowTextLengthW(control);
    // One place more than the length, for the terminator, which the resize cuts off again: "Save"
    // has length 4, needs a buffer of 5 and ends as 4 characters.
    std::u16string text(static_cast<size_t>(std::max(0, n)) + 1, u'\0');
    const int got = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(0, got)));
    return text;
}

// Anything that is not a button gives 0, the same as an unchecked one.
UINT CheckState(HWND button) {
    return Is(button, u"Button") ? static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)) : 0;
}

bool IsEnabled(HWND control) {
    return IsWindowEnabled(control) != FALSE;
}

bool IsVisible(HWND control) {
    return IsWindowVisible(control) != FALSE;
}

std::vector<std::u16string> Items(HWND control) {
    return detail::ListItems(control);
}

int Selection(HWND control) {
    if (Is(control, u"ComboBox"))
        return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
    if (Is(control, u"ListBox")) return static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
    // The same value a combo box or list box gives when nothing is selected.
    return -1;
}

int TrackbarPosition(HWND trackbar) {
    return detail::TrackbarPos(trackbar);
}

int SpinPosition(HWND updown) {
    return detail::UpDownPosition(updown);
}

SYSTEMTIME Time(HWND picker) {
    return detail::PickerTime(picker);
}

bool IsBold(HWND control) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    // A control with no font of its own draws in the system font and counts as not bold.
    if (!font || !GetObjectW(font, sizeof lf, &lf)) return false;
    return lf.lfWeight >= FW_BOLD;
}

std::vector<std::u16string> TreeItems(HWND tree) {
    return detail::TreeLines(tree);
}

std::vector<std::vector<std::u16string>> ListViewRows(HWND listView) {
    return detail::ListViewRows(listView);
}

HWND Focus() {
    return GetFocus();
}

LONG_PTR LastMessageResult(HWND dialog) {
    // The slot a dialog procedure fills through DWLP_MSGRESULT; it has this meaning only for a
    // dialog window.
    return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
}

// Writes one line for each window, indented two spaces a level, with its class, id and text, then
// the states that apply.
std::string Describe(HWND root) {
    std::ostringstream out;
    std::vector<std::pair<HWND, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [h, depth] = stack.back();
        stack.pop_back();
        if (!IsWindow(h)) continue;
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << ToUtf8(ClassOf(h))
            << " id=" << detail::IdOf(h) << " \"" << ToUtf8(Text(h)) << "\"";
        if (!IsWindowVisible(h)) out << " hidden";
        if (!IsWindowEnabled(h)) out << " disabled";
        if (Is(h, u"Button")) {
            const DWORD type = StyleOf(h) & BS_TYPEMASK;
            // Push buttons and group boxes have no check state to show.
            if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX)
                out << " check=" << CheckState(h);
        }
        if (Is(h, u"ComboBox") || Is(h, u"ListBox")) out << " sel=" << Selection(h);
        out << "\n";
        std::vector<HWND> kids = detail::ChildrenOf(h);
        // The stack gives back the last one pushed, so children go on in reverse. A root with
        // children A and B, where A holds C, comes out as root, A, C, B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, depth + 1});
    }
    return out.str();
}

}  // namespace qz::ui
