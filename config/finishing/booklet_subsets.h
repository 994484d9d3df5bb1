// The limit of sheets per subset of booklets finished by folding and
// stapling: the number the device can fold and staple at once, named by the
// option of "MaxBookletNumber" ("MaxBooklet_15" allows 15).
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// The number after the last "_" of the current "MaxBookletNumber" option; 0
// when the setting cannot be read or that is no number.
LONG GetMaxBookletNumber(IDataMgr* data);
// Fold-and-staple booklets in custom subsets with more sheets per subset
// than that number.
bool IsBookletSubsetLimitExceeded(IDataMgr* data);

}  // namespace Qzpf
