// Test seams of the trace log.
#pragma once

namespace Qzpf {

// Forgets the process-wide state (switch, ".cfg" path, drive root, shared file, stopwatch) so
// that each test starts as a fresh process.
void ResetTraceLogForTesting();

}  // namespace Qzpf
