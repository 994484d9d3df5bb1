// The window system's table of live windows, shared by the window calls of
// the layer (not for use outside platform/). Later window services (messages,
// controls, dialogs) keep their per-window state here too.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user/window.h"

struct QzWindow {
    std::u16string className;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    RECT rect{0, 0, 0, 0};
    // Relations are kept as handles: a handle is a serial number that is never
    // reused, so a stale handle never reaches a newer window.
    HWND self = nullptr;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;  // in creation order (the first is GW_CHILD)
    HINSTANCE module = nullptr;
};

namespace qz::detail {

// Guards the table and every window in it.
std::recursive_mutex& WindowLock();
// The live window behind `h`, or null. Call with WindowLock() held.
QzWindow* FindLiveWindow(HWND h);

}  // namespace qz::detail
