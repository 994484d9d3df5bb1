// The printer identifier "PRNID": made once per printer (driver name, ':', a
// new UUID) and kept in printer data; it names the printer's per-user values
// in the registry, so it never changes once made.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// The stored identifier, or a new one that is stored first. An identifier that
// cannot serve as a registry key name (empty, or with a '\') is replaced.
// True when one was read or stored; `out` is written only then.
bool GetOrCreatePrinterId(HANDLE printer, std::u16string& out);
bool GetPrinterId(HANDLE printer, std::u16string& out);
// Stores `text` as "PRNID" (REG_SZ under "PrinterDriverData").
bool SetPrinterId(HANDLE printer, std::u16string_view text);

}  // namespace Qzpf
