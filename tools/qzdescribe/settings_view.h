// The printer's settings as a user sees them through the data manager: each
// feature with its display name, current option and the options offered,
// for the Unidrv and the PostScript variant of the driver; requested changes
// are made through the data manager and kept for the next run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/description/description_plugin.h"

namespace qzdescribe {

struct SettingChange {
    std::string feature;
    std::string option;
};

// Appends the settings view of both variants to `out`; changes are made and
// kept first. False (with the reason in `error`) when a session cannot be set
// up; a change that is refused is reported in `out` and sets `refused`.
bool ShowSettings(HANDLE printer, Qzpf::CDeviceDescription_PlugIn* description,
                  const std::vector<SettingChange>& changes, std::string& out, std::string& error,
                  bool& refused);

// The DEVMODE a variant's document keeps from earlier runs (empty when none).
std::vector<BYTE> KeptDocument(HANDLE printer, bool postScript);

}  // namespace qzdescribe
