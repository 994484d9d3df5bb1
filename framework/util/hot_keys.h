// Hot-key characters of dialog controls and the virtual-key codes they stand for.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

// '0'-'9' give 0x30-0x39, letters of either case the upper-case letter's code;
// 'D' and 'H' are reserved (default cancel button and help) and, like every other
// character, give 0.
UINT MapHotKeyChar(WCHAR c);
// True when some character of the narrow table maps to `keyCode` (a null table holds none;
// like MapHotKeyChar, a table with a non-hot-key character "has" the code 0).
bool HotKeyTableHasKey(const char* table, UINT keyCode);

}  // namespace Qzpf
