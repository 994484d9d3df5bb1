// The spooler's in-memory job table as the RAW-job calls change it (not for
// use outside platform/spooler/).
#pragma once

#include <functional>
#include <string_view>

#include "platform/spooler/winspool.h"

namespace qz::spool {

// Runs `change` on the record of a queued job under the table's lock; false
// when the printer has no job of that id.
bool UpdateJob(std::u16string_view printerName, DWORD jobId,
               const std::function<void(JobRecord&)>& change);

}  // namespace qz::spool
