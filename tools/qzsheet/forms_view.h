// qzsheet's custom paper forms: the forms of a printer as the custom form
// dialog lists them through the plug-in's forms store (shared forms in the
// spooler's forms database, the user's own in the driver's per-user store),
// with the store's write access and the description's limits.
#pragma once

#include <string>

#include "framework/model/device_model_mgr.h"

namespace qztools {

// Prints the forms into `out` (text, or JSON). Returns a tool exit status.
int RunForms(Qzpf::CDeviceModelMgr& manager, bool json, std::string& out);

}  // namespace qztools
