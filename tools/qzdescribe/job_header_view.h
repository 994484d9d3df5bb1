// The PJL job header and trailer the printer's current settings give a job,
// for the Unidrv variant (its page description language, "PDLKind") and the
// PostScript variant, as the render plug-in writes them around the pages.
#pragma once

#include <string>

#include "framework/description/description_plugin.h"

namespace qzdescribe {

// Appends both variants' header and trailer to `out`, escape characters shown
// as "<ESC>" and line ends as they are; false (with the reason in `error`)
// when a session cannot be set up.
bool ShowJobHeader(HANDLE printer, Qzpf::CDeviceDescription_PlugIn* description, std::string& out,
                   std::string& error);

}  // namespace qzdescribe
