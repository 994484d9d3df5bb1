// The limit of sheets per subset of booklets finished by folding and
// stapling: the number the device can fold and staple at once, named by the
// option of "MaxBookletNumber" ("MaxBooklet_15" allows 15).
#pragma once

#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// The number after the last "_" of an option name of "MaxBookletNumber": 0
// unless that is decimal digits only, of a number that fits.
LONG ParseMaxBookletNumber(std::string_view option);
// The number of the current "MaxBookletNumber" option; 0 when the setting
// cannot be read.
LONG GetMaxBookletNumber(IDataMgr* data);
// Fold-and-staple booklets in custom subsets with more sheets per subset
// than that number.
bool IsBookletSubsetLimitExceeded(IDataMgr* data);

}  // namespace Qzpf
