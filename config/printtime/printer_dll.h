// The outside printer DLL of the host application: named by string 2 of the
// host's main module followed by ".fpl", loaded from the driver's folder (a
// name that is not a bare file name is refused), and kept loaded until freed.
// Only its entry point KelmFunction is looked up; the user identification
// entry reads its strings.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzps {

// Whether the DLL and its entry point KelmFunction are available.
bool LoadPrinterDll();
// The module (LoadPrinterDll first); null when it could not be loaded. A
// module without KelmFunction is still returned.
HMODULE GetPrinterDllModule();
void FreePrinterDll();

}  // namespace Qzps
