// The DEVMODE a printer reports before anyone set one: the driver's defaults for the public
// part, as the spooler asks the driver for them on Windows.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace qz::spool {

// A 220-byte DEVMODEW without a private part: the printer's name (cut to 31 characters),
// portrait, one copy, the machine's default paper (LOCALE_IPAPERSIZE: Letter or A4), the
// automatic source, monochrome, simplex, not collated.
std::vector<BYTE> DefaultDevMode(std::u16string_view printerName);

}  // namespace qz::spool
