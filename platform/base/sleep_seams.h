// Test seam of Sleep: a test replaces the wait (for instance by a fake clock
// it advances itself), so code that waits for seconds runs at once.
#pragma once

#include "platform/base/wintypes.h"

namespace qz {

using SleepFunction = void (*)(DWORD milliseconds);
// Null restores the real wait.
void SetSleepFunction(SleepFunction function);

}  // namespace qz
