// Test seams of the device contexts: capabilities other than the 96-dpi defaults.
#pragma once

#include "platform/base/wintypes.h"

namespace qz {

// One capability of one DC. Resolution changes (LOGPIXELSX/Y) also scale the DC's
// HORZRES/VERTRES so its physical size stays the same.
bool SetDeviceCaps(HDC hdc, int index, int value);
// Capabilities of DCs made from now on for the screen (GetDC, memory DCs).
void SetScreenDeviceCaps(int index, int value);
void ResetScreenDeviceCaps();

}  // namespace qz
