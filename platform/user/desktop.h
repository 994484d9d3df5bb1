// The desktop window: the top-level window every other top-level window
// sits on. Here a plain window of class "#32769", made on first request and
// made again when the window system was reset.
#pragma once

#include "platform/base/wintypes.h"

HWND WINAPI GetDesktopWindow();
