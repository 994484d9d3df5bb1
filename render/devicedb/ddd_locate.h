// Finds a printer's device database among its driver's dependent files.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

// The full path of the first dependent file whose extension is ".ddd"
// (without regard to case); empty when the printer's driver has none.
std::u16string FindDeviceDatabasePath(HANDLE printer);
