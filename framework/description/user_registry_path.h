// The driver's per-user registry key (below HKEY_CURRENT_USER), named by the
// description's "*RegSubKey:".
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

// "Software\<*RegSubKey:>", or "Software\Undefined\Print Driver Data" when the
// description has none. Loads the printer's description through the
// process-wide cache; its failures pass out as std::invalid_argument.
std::u16string GetUserRegistryPath(HANDLE printer);

}  // namespace Qzpf
