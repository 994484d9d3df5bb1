// The configuration plug-in's DeviceCapabilities answers for a printer, asked
// as the core driver asks them for an application: for each index the plug-in
// answers on the core, the count first, then the records into a buffer of
// exactly that many (with guard bytes behind it, which must stay untouched).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace qzprint {

// The listing, one index a block ("DC_PAPERS: 5" and the records); false with
// `error` set when the plug-in cannot be bound or wrote past a buffer.
bool ListCapabilities(HANDLE printer, const std::u16string& printerName, bool postScript,
                      std::string& listing, std::string& error);

}  // namespace qzprint
