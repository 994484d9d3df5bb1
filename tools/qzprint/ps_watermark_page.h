// What the PostScript print-time watermark of a job made: the texts the
// configuration plug-in sent the PostScript render side by QZDo, listed per
// page and injection point, and the job the PostScript core wrote with them
// drawn by Ghostscript.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qzprint {

struct PsWatermarkShow {
    std::string listing;  // one line per text, then Ghostscript's verdict
    std::string error;    // why the texts or the job could not be shown
    int pictures = 0;     // pages drawn
};

// From the inputs of the QZDo escapes of one job and the job's bytes: writes
// `stem`.ps (the job) and, with Ghostscript, `stem`-N.png at `dpi`.
PsWatermarkShow ShowPostScriptWatermark(const std::vector<std::vector<BYTE>>& qzdoInputs,
                                        const std::vector<BYTE>& job, const std::string& stem,
                                        int dpi);

}  // namespace qzprint
