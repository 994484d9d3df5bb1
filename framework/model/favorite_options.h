// Options of a device model kept in a saved settings set of the printer's
// user: one REG_SZ per feature (value named by the feature, data the option)
// under the per-user printer key's "Favorite\<set name in hexadecimal>", the
// same key the settings stores use for that set.
#pragma once

#include <string>
#include <vector>

#include "framework/model/device_model.h"

namespace Qzpf {

// Nothing is done without a printer or a set name. A feature whose option
// cannot be read is skipped.
void SaveModelOptionsToFavorite(CDeviceModel& model, HANDLE printer, PCWSTR setName,
                                const std::vector<std::string>& features);
// Each feature with a stored value gets it through the model's SetOption.
void LoadModelOptionsFromFavorite(CDeviceModel& model, HANDLE printer, PCWSTR setName,
                                  const std::vector<std::string>& features);

}  // namespace Qzpf
