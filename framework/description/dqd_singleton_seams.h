// Test seam of the process-wide description cache.
#pragma once

namespace Qzpf {

// Forgets every description the process-wide cache has loaded (tests that
// install the same driver on fresh machines one after another).
void ForgetProcessDescriptions();

}  // namespace Qzpf
