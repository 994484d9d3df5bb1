// The user driver: acts on the headless window system as a person would,
// raising the message sequence Windows raises for each action (a click is
// WM_LBUTTONDOWN/WM_LBUTTONUP to the control, which then notifies its
// parent), and reads back what a person would see. Tests and host tools
// (showing pages headlessly) drive dialogs and property sheets with it.
// Actions return false when the control cannot take them (missing,
// disabled, hidden, or of another kind), and then change nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/user/commctrl.h"
#include "platform/user/messages.h"

namespace qz::ui {

// --- Finding controls -----------------------------------------------------
// The control with this ID anywhere below `root` (depth first), or null.
HWND FindControl(HWND root, int id);
// The first control below `root` of this class whose text is `text` (with or
// without its '&' prefix marks); an empty text matches any.
HWND FindControlByText(HWND root, std::u16string_view className, std::u16string_view text);

// --- Actions ---------------------------------------------------------------------
// Focus moves to the control (kill/set-focus), then the button-down and
// button-up messages: push buttons notify BN_CLICKED, check boxes and radio
// buttons toggle or check (auto styles) and notify, list views notify NM_CLICK.
bool Click(HWND control);
bool DoubleClick(HWND control);
// Presses the left button on the control's centre and releases it at
// `release` (client coordinates): a point outside the control abandons the
// click, as dragging off a button does. Messages posted while the button is
// held are handled before the release, as input comes after them.
bool PressAndRelease(HWND control, POINT release);
// Right button down and up at a point of the control (client coordinates),
// then WM_CONTEXTMENU to it (screen coordinates).
bool RightClick(HWND control, POINT at);
// Focus to the edit control (or the edit of a combo box), replaces its whole
// text as typing does: one WM_CHAR per unit, each raising EN_UPDATE and
// EN_CHANGE (CBN_EDITUPDATE and CBN_EDITCHANGE for a combo box); a read-only
// edit refuses.
bool Type(HWND control, std::u16string_view text);
// Focus to the next (previous) tab stop of the dialog that holds the focus.
bool Tab(HWND dialog, bool backwards = false);
bool SetFocusTo(HWND control);
// Key down and up to the focused window (or `target`): WM_KEYDOWN/WM_KEYUP,
// with WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is held.
bool PressKey(UINT virtualKey, bool alt = false, HWND target = nullptr);
// Picks an item of a combo box as the mouse does: CBN_DROPDOWN, the
// selection, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP. Owner-drawn boxes
// get their WM_DRAWITEM.
bool PickComboItem(HWND combo, int index);
bool PickComboText(HWND combo, std::u16string_view text);
// Opens and closes the list without choosing: CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP.
bool CancelCombo(HWND combo);
bool PickListItem(HWND list, int index);
// One arrow click of an up-down control: UDN_DELTAPOS to the parent (a
// non-zero answer refuses), then the new position (buddy text with
// UDS_SETBUDDYINT) and WM_VSCROLL/WM_HSCROLL.
bool Spin(HWND updown, int steps);
// Trackbar: WM_HSCROLL (WM_VSCROLL for TBS_VERT) to the parent.
bool PageTrackbar(HWND trackbar, bool up);
// Drags the thumb to `position`: TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK.
bool DragTrackbar(HWND trackbar, int position);
// Sets a date-time picker as the user does and sends DTN_DATETIMECHANGE.
bool SetTime(HWND picker, const SYSTEMTIME& time);
// Mouse over a tool: the text the tool-tip control would show, asking the
// owner with TTN_GETDISPINFOW for callback texts; empty when no tool.
std::u16string Hover(HWND tooltip, HWND toolWindow, UINT_PTR toolId = 0);
// The tool-tip text shown for a control that is a window tool of any tool-tip
// control; empty when none.
std::u16string HoverControl(HWND control);
// The tip of a rectangle tool (TTF_SUBCLASS without TTF_IDISHWND) of
// `window` under a point of its client area; empty when none.
std::u16string HoverAt(HWND window, POINT client);
// Moves the mouse onto a point of a control (client coordinates): windows
// that asked for TME_LEAVE elsewhere get WM_MOUSELEAVE first, then the
// control gets WM_SETCURSOR (HTCLIENT, WM_MOUSEMOVE) and WM_MOUSEMOVE.
bool MouseOver(HWND control, POINT at);
// Moves the mouse away: WM_MOUSELEAVE to windows that asked for it.
void MouseLeave();
// Selects an item of a tree view: TVN_SELCHANGINGW (non-zero refuses), TVN_SELCHANGEDW.
bool SelectTreeItem(HWND tree, HTREEITEM item);
// List views: NM_CLICK, LVN_ITEMCHANGED for the item, LVN_KEYDOWN.
bool ClickListViewItem(HWND listView, int item);
// The same with a double click: NM_DBLCLK instead of NM_CLICK.
bool DoubleClickListViewItem(HWND listView, int item);
bool ListViewKey(HWND listView, WORD virtualKey);
// The mouse rests on a point of the list (client coordinates): the text its
// own tip window shows there, asked of the list by TTN_GETDISPINFOW.
std::u16string HoverListView(HWND listView, POINT client);

// Paints what needs painting, as the screen would after the user's action:
// WM_PAINT to every visible window below `root` (and itself) that was
// invalidated, parents first. Returns how many were painted.
int Paint(HWND root);

// --- Property sheets ----------------------------------------------------------------
// Clicks the page's tab; false when a page refused to be left.
bool SwitchPage(HWND sheet, int index);
// The sheet's buttons; false when the button is disabled or a page refused.
bool PressOk(HWND sheet);
bool PressApply(HWND sheet);
bool PressCancel(HWND sheet);
// The dialog's IDOK/IDCANCEL buttons (or WM_COMMAND IDOK/IDCANCEL when absent).
bool PressDialogOk(HWND dialog);
bool PressDialogCancel(HWND dialog);

// --- Reading back -------------------------------------------------------------------
std::u16string Text(HWND control);
// BST_* of a button.
UINT CheckState(HWND button);
bool IsEnabled(HWND control);
bool IsVisible(HWND control);
// Items of a combo or list box.
std::vector<std::u16string> Items(HWND control);
int Selection(HWND control);
int TrackbarPosition(HWND trackbar);
int SpinPosition(HWND updown);
SYSTEMTIME Time(HWND picker);
// Whether the font the control was given is bold (weight >= FW_BOLD).
bool IsBold(HWND control);
// Tree items as text, depth first, each prefixed by two spaces per level.
std::vector<std::u16string> TreeItems(HWND tree);
// A list view's rows, each the texts of its columns.
std::vector<std::vector<std::u16string>> ListViewRows(HWND listView);
// The window that has the focus.
HWND Focus();
// The DWLP_MSGRESULT a dialog left for its last notification.
LONG_PTR LastMessageResult(HWND dialog);
// A readable dump of a window tree (class, id, text, state), for diagnostics.
std::string Describe(HWND root);

}  // namespace qz::ui
