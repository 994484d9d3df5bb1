// Test seams of the spooler's store.
#pragma once

namespace qz::spool {

// Drops every cached copy of printer data and of driver and printer records,
// as a new process would start.
void ForgetCachedPrinterData();

}  // namespace qz::spool
