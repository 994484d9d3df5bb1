// Shared inside the window system (not for use outside platform/user and
// platform/gdi): the class registry, the control-state helpers and the
// procedures of the classes the layer provides.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user/file_dialog.h"
#include "platform/user/window_table.h"

namespace qz::detail {

struct WindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int wndExtra = 0;
    int clsExtra = 0;
    HINSTANCE module = nullptr;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
    bool system = false;
};

// The class registered under `name` (compared without case), or null. The
// system classes are registered on first use.
const WindowClass* FindWindowClass(std::u16string_view name);

// The state of a control of type T, or null (wrong class or dead window).
template <typename T>
std::shared_ptr<T> StateOf(HWND h) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(h);
    if (!w) return nullptr;
    return std::dynamic_pointer_cast<T>(w->control);
}
// The control state, made by `make` on first use.
template <typename T>
std::shared_ptr<T> EnsureState(HWND h) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(h);
    if (!w) return nullptr;
    if (!w->control) w->control = std::make_shared<T>();
    return std::dynamic_pointer_cast<T>(w->control);
}

// Snapshots of a window's fields (0/empty for a dead window).
DWORD StyleOf(HWND h);
int IdOf(HWND h);
HWND ParentOf(HWND h);
std::u16string TextOf(HWND h);
std::u16string ClassOf(HWND h);
void StoreText(HWND h, std::u16string text);
bool IsLive(HWND h);
// Whether the window waits for WM_PAINT.
bool IsInvalid(HWND h);

// WM_COMMAND (id, code) from a control to its parent.
LRESULT NotifyParent(HWND control, WORD code);
// WM_NOTIFY to the parent, filling hwndFrom, idFrom and code.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header);
// Asks the parent for the control's colours (WM_CTLCOLOR*) and records the brush.
HBRUSH AskControlColor(HWND control, UINT message, HDC dc);
// Records an invalidation of the window.
void CountRedraw(HWND h);

// Procedures of the layer's classes.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DateTimeProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolTipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabControlProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK PropertySheetProc(HWND, UINT, WPARAM, LPARAM);

// Modal loops: a dialog or sheet run by DialogBoxParamW/PropertySheetW.
void BeginModal(HWND h);
bool ModalEnded(HWND h);
void EndModal(HWND h, INT_PTR result);
INT_PTR FinishModal(HWND h);  // forgets the loop, returns its result
bool IsModal(HWND h);
// Dispatches one posted message; false when the queue is empty.
bool PumpOne();

// Property sheets, as the user driver presses them.
bool PressSheetButton(HWND sheet, int id);
bool SwitchSheetPage(HWND sheet, int index);

// Forgets focus, capture, timers and modal loops of windows being destroyed.
void ForgetWindows(const std::vector<HWND>& windows);

// Forgets menus, records, scripts of other parts (called by ResetUserInterface).
// The file dialogs' script: the next answer (Cancel when none is queued), the
// path as a dialog hands it back (`defaultExt` added to a name without an
// extension), why it is not accepted (empty when it is: a path on the
// machine's drives, not a folder or another thing than a file, an existing
// file where `mustExist`), and the log.
FileDialogAnswer NextFileDialogAnswer();
std::u16string WithDefaultExtension(std::u16string path, std::u16string_view defaultExt);
std::string FileDialogRefusal(const std::u16string& path, bool mustExist);
void LogFileDialog(FileDialogRecord record);
// What CommDlgExtendedError answers next (the colour and font dialogs).
void SetCommDlgError(DWORD error);

void ResetMenus();
void ResetDialogs();
void ResetSheets();
void ResetMessages();

}  // namespace qz::detail
