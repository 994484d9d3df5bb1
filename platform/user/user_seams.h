// The host's (and tests') side of the headless window system: the scripts
// that answer modal dialogs, property sheets and popup menus in place of a
// person, the pump of posted messages, timers, and what the window system
// recorded (redraws, PSM_CHANGED, menus shown, control-colour brushes).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/user/menu.h"
#include "platform/user/messages.h"

namespace qz {

// --- Posted messages --------------------------------------------------------
// Dispatches posted messages in order, including those posted meanwhile, up to
// `limit` of them; returns how many ran.
size_t PumpMessages(size_t limit = 10000);
// The messages waiting, oldest first (not removed).
std::vector<MSG> PendingMessages();
void DiscardPendingMessages();

// --- Modal dialogs ------------------------------------------------------------
// Runs inside DialogBoxParamW after WM_INITDIALOG, with the dialog window. It
// acts on the dialog (usually through the user driver) and normally ends it;
// after it, posted messages are pumped, and a dialog still open is ended with
// IDCANCEL (and logged as abandoned). Scripts nest: a script may open another
// modal dialog, whose own script runs inside.
using DialogScript = std::function<void(HWND dialog)>;
// For the template with this integer ID (stays until cleared).
void SetDialogScript(int templateId, DialogScript script);
// For templates named by a string.
void SetDialogScript(std::u16string templateName, DialogScript script);
// For any template without a script of its own; none: IDCANCEL at once.
void SetDefaultDialogScript(DialogScript script);
void ClearDialogScripts();

struct ModalDialogRecord {
    std::u16string templateName;  // "#123" for an integer ID
    HWND owner = nullptr;
    INT_PTR result = 0;
    bool abandoned = false;  // the script left it open
};
std::vector<ModalDialogRecord> TakeModalDialogLog();

// --- Property sheets ------------------------------------------------------------
// Runs inside a modal PropertySheetW once the start page is active. It acts
// on the sheet and normally presses OK or Cancel; a sheet still open after it
// (and the posted messages) is cancelled as by the close box.
using PropertySheetScript = std::function<void(HWND sheet)>;
// Taken in order, one per modal sheet; when none is queued the default runs.
void PushPropertySheetScript(PropertySheetScript script);
void SetDefaultPropertySheetScript(PropertySheetScript script);
void ClearPropertySheetScripts();

// What a sheet saw: PSM_CHANGED/PSM_UNCHANGED from its pages, whether Apply
// is enabled, and PSM_REBOOTSYSTEM/PSM_RESTARTWINDOWS.
struct PropertySheetState {
    int changedCount = 0;
    int unchangedCount = 0;
    bool applyEnabled = false;
    bool cancelToClose = false;
    INT_PTR restartFlags = 0;
    int pageCount = 0;
    int currentPage = -1;
};
// For a live sheet window; a default state for anything else.
PropertySheetState GetPropertySheetState(HWND sheet);
// The sheet window of a page (its parent), or null.
HWND SheetOfPage(HWND page);
// The page window at `index` (created or not yet: null then).
HWND SheetPageWindow(HWND sheet, int index);
// The tab text of a page.
std::u16string SheetPageTitle(HWND sheet, int index);

// --- Popup menus --------------------------------------------------------------------
struct MenuItemRecord {
    UINT id = 0;
    UINT type = 0;   // MFT_*
    UINT state = 0;  // MFS_*
    std::u16string text;
    std::vector<MenuItemRecord> submenu;
};
// Every item of a menu and its submenus.
std::vector<MenuItemRecord> DescribeMenu(HMENU menu);
// Chooses the command of a menu being tracked; 0 chooses nothing.
using MenuScript = std::function<UINT(HMENU menu, HWND owner, POINT at)>;
// Answers are taken in order, one per TrackPopupMenu; when none is queued the
// script runs, and without a script the menu is dismissed (0).
void PushMenuAnswer(UINT commandId);
void SetMenuScript(MenuScript script);
struct MenuRecord {
    std::vector<MenuItemRecord> items;
    HWND owner = nullptr;
    POINT at{0, 0};
    UINT flags = 0;
    UINT chosen = 0;
};
std::vector<MenuRecord> TakeMenuLog();
size_t LiveMenuCount();

// --- Timers, keys, mouse --------------------------------------------------------------
// Sends WM_TIMER (or calls the timer procedure) for a timer that is set;
// false when it is not.
bool FireTimer(HWND window, UINT_PTR id);
bool IsTimerSet(HWND window, UINT_PTR id);
// What GetKeyState answers for a key (down or up).
void SetKeyDown(int virtualKey, bool down);
// The windows that asked TrackMouseEvent(TME_LEAVE) and have not had WM_MOUSELEAVE yet.
std::vector<HWND> MouseLeaveRequests();
void SetCursorPosition(POINT screen);

// --- Records ------------------------------------------------------------------------
// InvalidateRect/RedrawWindow calls on a window since it was made.
int GetRedrawCount(HWND window);
// The brush the parent answered to the control's last WM_CTLCOLOR* message.
HBRUSH GetLastControlColorBrush(HWND control);
// Calls of InitCommonControlsEx (their dwICC), in order.
std::vector<DWORD> InitCommonControlsCalls();
// The cursor set last (SetCursor).
HCURSOR CurrentCursor();

// Destroys every window and menu, empties the queue, scripts and records, and
// restores focus, keys and cursor: a clean desktop between tests.
void ResetUserInterface();

}  // namespace qz
