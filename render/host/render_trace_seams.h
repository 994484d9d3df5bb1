// Test seams of the render trace log: forget the process-wide state (settings,
// DDI switch, path, counters) and set the counts of the call being timed.
#pragma once

#include <cstdint>

void ResetTraceStateForTest();
// The counter frequency and the start and end counts of the current call.
void SetTraceTimingForTest(int64_t frequency, int64_t start, int64_t end);
