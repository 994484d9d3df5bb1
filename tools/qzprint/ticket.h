// A PrintTicket through the configuration plug-in's PrintTicket provider, as
// the core driver converts one: the provider bound to the printer, the ticket
// converted into the document's DEVMODE (the provider marks it as made from a
// PrintTicket through the core) and validated, then the DEVMODE converted
// back into the ticket (the provider removes the core's N-up feature and its
// own marker feature).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace qzprint {

// The listing: each call's answer, the marker setting, the ticket after the
// conversion back. `xml` is the content of `ticketFile`. False with `error`
// set when the provider cannot be had or the file holds no PrintTicket (it is
// empty or not well-formed XML): the provider is not asked then.
bool ConvertTicket(HANDLE printer, const std::u16string& printerName, bool postScript,
                   const std::string& ticketFile, const std::string& xml, std::string& listing,
                   std::string& error);

}  // namespace qzprint
