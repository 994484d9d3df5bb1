// The window system's table of live windows, shared by the window calls of
// the layer (not for use outside platform/). Messages, controls, dialogs and
// property sheets keep their per-window state here too.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user/messages.h"

namespace qz::detail {
// What a control class keeps for one window (items, selection, range, ...).
struct ControlState {
    virtual ~ControlState() = default;
};
}  // namespace qz::detail

struct QzWindow {
    std::u16string className;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    // Position and size in the parent's client coordinates (the screen's for a
    // top-level window).
    RECT rect{0, 0, 0, 0};
    // Relations are kept as handles: a handle is a serial number that is never
    // reused, so a stale handle never reaches a newer window.
    HWND self = nullptr;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;  // in creation order (the first is GW_CHILD)
    HINSTANCE module = nullptr;

    WNDPROC proc = nullptr;   // the current procedure (subclassing replaces it)
    UINT classStyle = 0;      // CS_* of the class
    std::vector<BYTE> extra;  // the class's cbWndExtra bytes (a dialog's DWLP_* slots)
    LONG_PTR userData = 0;    // GWLP_USERDATA
    std::map<std::u16string, HANDLE> props;
    HFONT font = nullptr;
    std::shared_ptr<qz::detail::ControlState> control;
    int redraws = 0;
    bool invalid = false;           // waits for WM_PAINT
    HBRUSH lastCtlColor = nullptr;  // the parent's answer to the last WM_CTLCOLOR*
    bool wantsMouseLeave = false;
    bool destroying = false;
};

namespace qz::detail {

// Guards the table and every window in it.
std::recursive_mutex& WindowLock();
// The live window behind `h`, or null. Call with WindowLock() held.
QzWindow* FindLiveWindow(HWND h);
// The live windows, children of `parent` (top-level windows for null), in order.
std::vector<HWND> ChildrenOf(HWND parent);

}  // namespace qz::detail
