// The PCL XL names of a DEVMODE's paper and paper source, and how the Unidrv
// core stand-in lays a document's PCL XL pages on sheets (pclxl_stream.h).
// Free of the engine's headers, for hosts that read a job's settings.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace qz::unidrv {

// The PCL XL media size of a DEVMODE paper code (DMPAPER_*), or -1 when
// PCL XL has no name for it.
int PclXlMediaSize(SHORT paper);

// The PCL XL media source of a DEVMODE paper source (DMBIN_*, and the
// sample's trays 257 and 258), or -1 when none is named (the automatic
// choice, 7, is the device's own: no source is named for it either).
int PclXlMediaSource(SHORT bin);

// How the pages of a document go on sheets.
struct PclXlLayout {
    int perSheet = 1;                     // 1, 2, 4, 6, 9 or 16 (others: 1)
    std::string order = "RightThenDown";  // LeftThenDown, DownThenRight, DownThenLeft
    bool booklet = false;
    bool reverse = false;
    bool repeatCopies = false;  // collated copies the device does not make
    // A poster: each page enlarged this many times onto as many sheets
    // across and down (2, 3 or 4; others: no poster). It comes before pages
    // per sheet and booklet, which a poster does not combine with.
    int poster = 1;
};

}  // namespace qz::unidrv
