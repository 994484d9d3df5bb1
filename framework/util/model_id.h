// The description's model identifier and the model groups and tray numbering
// that some stored settings depend on.
#pragma once

#include "framework/description/description_plugin.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// "*ModelID:" at the top of the description (read as ParseIntAutoBase reads
// it) with its low four bits cleared; 0 when absent.
WORD GetModelId(CDeviceDescription_PlugIn* description);
bool IsModelIdGroupA(WORD id);
bool IsModelIdGroupB(WORD id);
bool IsModelIdGroupC(WORD id);
// Any of the three groups.
bool IsModelIdInKnownGroups(WORD id);
// With the high-capacity four-tray composition trays 1 and 2 keep their
// number and trays 3 and 4 gain 2; otherwise trays 1 to 4 keep theirs. Every
// other number gains 1.
LONG MapTrayNumberForComposition(bool is4TrayHC, LONG tray);

}  // namespace Qzpf
