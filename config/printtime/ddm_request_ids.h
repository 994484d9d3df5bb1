// The request function IDs of the settings request interface and their
// translation to and from the DEVMODE function IDs the device model manager
// serves: 16 groups, each answering for a range of request IDs with its own
// pairs.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

// The DEVMODE ID of a request ID: only the pairs of the first group whose
// range holds the ID are searched; 0 when none pairs it.
WORD RequestToDevmodeId(WORD requestId);
// The request ID of a DEVMODE ID: the first pair in group order with a
// non-zero request ID; 0 when none.
WORD DevmodeToRequestId(WORD devmodeId);
// The number of pairs of the table (each ID of a run counted).
size_t CountRequestIdPairs();

}  // namespace Qzpf
