// Test seams of the machine root (fixtures and benchmarks that start a new machine).
#pragma once

namespace qz {

// Forgets the current machine; the next use starts from the default root again.
void ResetMachine();

}  // namespace qz
