// Device contexts and GDI objects as the layer keeps them (not for use
// outside platform/): one lock guards both tables.
#pragma once

#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"

struct QzDC {
    enum class Kind { Screen, Memory, Printer, Window };
    Kind kind = Kind::Screen;
    std::map<int, int> caps;
    int graphicsMode = GM_COMPATIBLE;
    HWND window = nullptr;         // a window DC's window
    HBITMAP bitmap = nullptr;      // the surface drawn on (memory and window DCs)
    HBITMAP ownSurface = nullptr;  // made by the DC itself (deleted with it)
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    HPALETTE palette = nullptr;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF textColor = 0;
    COLORREF dcBrushColor = 0xFFFFFF;
    int bkMode = 2;  // OPAQUE
    int stretchMode = 1;
    POINT position{0, 0};
};

namespace qz::detail {

// Guards the DC table and the GDI object table.
std::mutex& GdiLock();
// The live DC, or null. Call with GdiLock() held.
QzDC* FindDC(HDC hdc);
// Lets go of what a DC holds (its own surface, the selection marks); called
// with GdiLock() held just before the DC goes.
void ReleaseDcObjects(QzDC& dc);
// Sets up a new DC's drawing state (default objects, surface). GdiLock() held.
void InitDcObjects(QzDC& dc);

}  // namespace qz::detail
