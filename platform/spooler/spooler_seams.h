// Test seams of the spooler: failed and short WritePrinter calls, short writes
// of a job's data file, the steps of an install.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/base/wintypes.h"

namespace qz {

// Asked before each WritePrinter of a job with the count offered: a negative
// answer fails the call (ERROR_DISK_FULL, nothing kept), otherwise at most
// that many bytes are taken. An empty function switches the seam off.
using WritePrinterFault = std::function<int64_t(DWORD jobId, DWORD count)>;
void SetWritePrinterFault(WritePrinterFault fault);

// Called with a running count at each step of a driver package install that
// writes or moves something (staging each file, the commit, putting each file
// and record in place, the driver's default, the tidying): a test ends its
// process there to play a kill at that point. An empty function switches the
// seam off.
void SetInstallStepHook(std::function<void(int step)> hook);

// Makes each system call that writes a job's data file write at most
// `bytes` (as a file may take fewer bytes than offered); 0 lifts the limit.
void SetJobDataWriteLimit(size_t bytes);

}  // namespace qz
