// Test seams of the engine services: the calls the engine's own drawing
// received (by name, in order) and the result each answers.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qz {
std::vector<std::string> EngineCallsForTest();
void SetEngineResultForTest(BOOL result);
void ClearEngineCallsForTest();
}  // namespace qz
