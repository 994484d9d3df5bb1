// Test seams of the spooler's RAW jobs: failed and short WritePrinter calls.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/wintypes.h"

namespace qz {

// Asked before each WritePrinter of a job with the count offered: a negative
// answer fails the call (ERROR_DISK_FULL, nothing kept), otherwise at most
// that many bytes are taken. An empty function switches the seam off.
using WritePrinterFault = std::function<int64_t(DWORD jobId, DWORD count)>;
void SetWritePrinterFault(WritePrinterFault fault);

}  // namespace qz
