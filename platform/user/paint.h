// How the layer's windows look: each class paints itself into a DC with the
// fixed font metrics, so a window tree can be rendered into a bitmap (and
// written as a PNG) by a host that shows pages headlessly.
#pragma once

#include "platform/user/messages.h"

namespace qz {

namespace detail {
// Paints one window (not its children) into `dc`, at the DC's origin.
void PaintWindow(HWND h, HDC dc);
}  // namespace detail

// Renders a window and its visible descendants into a new colour bitmap of
// the window's size (null for a window that is not visible or has no area).
// Every window gets WM_PRINTCLIENT with a memory DC over what lies below it,
// so owner-drawn controls draw themselves; a subclassed window gets WM_PAINT
// instead, its window DCs (GetDC, BeginPaint) drawing on the picture
// meanwhile, so that a control that paints itself is in the picture too.
HBITMAP RenderWindow(HWND root);

}  // namespace qz
