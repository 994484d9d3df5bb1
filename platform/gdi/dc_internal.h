// What the layer's other GDI parts need to know of a device context.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace qz {

// False for an unknown DC. `printer` receives the printer's name for a
// printer DC, else an empty text.
bool GetDcFontSource(HDC hdc, std::u16string* printer);

}  // namespace qz
