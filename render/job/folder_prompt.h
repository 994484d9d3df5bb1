// The question asked when the folder a job is saved to cannot be made: OK
// goes on without saving, Cancel fails the job. Asked on the active window
// with texts of the resource-string module; the window system answers it.
#pragma once

#include "platform/base/wintypes.h"

// 1 for OK (go on without saving), 0 for Cancel.
int AskFolderFailure(HMODULE strings);
