// What the layer's other GDI parts need to know of a device context.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/gdi/gdi.h"

namespace qz {

// False for an unknown DC. `printer` receives the printer's name for a
// printer DC, else an empty text.
bool GetDcFontSource(HDC hdc, std::u16string* printer);

// While a window has a surface set, its window DCs (GetDC, BeginPaint) draw on
// that bitmap instead of a scratch one, so that what the window paints can be
// kept; null clears it.
void SetWindowSurface(HWND window, HBITMAP surface);

}  // namespace qz
