// Test seams of the user-form list the function-ID adapters read.
#pragma once

#include <functional>
#include <vector>

#include "framework/features/paper_size_entry.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf::seams {

// Replaces the forms store as the source of ListUserForms; an empty function
// restores it.
void SetUserFormsSource(std::function<std::vector<FormEntry>(IDeviceModelMgr*)> source);

}  // namespace Qzpf::seams
