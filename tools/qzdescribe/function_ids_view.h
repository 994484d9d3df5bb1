// The settings of the printer as the function-ID interface serves them: every
// function ID of the Unidrv and of the PostScript variant with its value (a
// number, a text or a font), as the render plug-in, the print-time requests
// and the marking plug-in read them.
#pragma once

#include <string>

#include "framework/description/description_plugin.h"

namespace qzdescribe {

// Appends both variants' lists to `out`; false (with the reason in `error`)
// when a session cannot be set up.
bool ShowFunctionIds(HANDLE printer, Qzpf::CDeviceDescription_PlugIn* description, std::string& out,
                     std::string& error);

}  // namespace qzdescribe
