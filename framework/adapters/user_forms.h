// The user's own paper forms as the function-ID adapters number them: the
// common forms of the forms database that the driver offers, then the local
// forms of the current user, in the forms store's order. Form 1 is the first.
#pragma once

#include <vector>

#include "framework/features/paper_size_entry.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {

// The number of user forms that function IDs can name.
inline constexpr size_t kDdmUserFormCount = 20;

// The forms of the forms store bound to `manager`; empty without a manager.
std::vector<FormEntry> ListUserForms(IDeviceModelMgr* manager);

// The paper-size code of the user form at `index` (0 to 19): 262 to 266,
// then 287 to 301; 0 beyond.
LONG UserFormCode(size_t index);
// The index of a user-form code, or -1 for any other value.
int UserFormIndex(LONG code);

}  // namespace Qzpf
