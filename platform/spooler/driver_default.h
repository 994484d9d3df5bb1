// What the spooler asks a printer's driver for when the printer is added: the
// driver's whole default DEVMODE (public part, the core's part and the
// user-interface plug-in's private part), as the core's DEVMODE conversion
// gives it for no input. The core is the one the printer's DCs run on
// (GetPrinterCore: the Unidrv core over the driver's ".gpd" file, or the
// PostScript core over its ".ppd" file); the plug-in is the module named by
// "[OEMFiles] OEMConfigFile1" of the driver's ".ini" file.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"

namespace qz::spool {

// The driver's default DEVMODE for the printer open as `printer` (dmSize +
// dmDriverExtra bytes), or nothing when the driver gives none: no core data
// file, a core data file that cannot be read, or a plug-in that is named but
// cannot be loaded or answers no default. A driver without a plug-in gives
// the core's default (public part and core part).
std::vector<BYTE> AskDriverForDefaultDevMode(HANDLE printer);

}  // namespace qz::spool
