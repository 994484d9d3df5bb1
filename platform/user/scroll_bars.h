// Scroll bars of a window and the list box's own column count: shown or
// hidden by the window's WS_VSCROLL / WS_HSCROLL styles, as the headless
// window system keeps them.
#pragma once

#include "platform/base/wintypes.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_BOTH = 3;

// Shows or hides the window's scroll bar(s); FALSE for a window that is none.
BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
// The number of items in a column of the list box (all of them in a list
// box of one column; those that fit its client height in a multi-column
// one); 0 for a window that is no list box.
DWORD WINAPI GetListBoxInfo(HWND hwnd);
