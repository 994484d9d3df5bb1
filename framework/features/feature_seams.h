// Test seams of the system features: the version class is computed once per
// process, so a test that chooses another system version forgets the kept one.
#pragma once

namespace Qzpf::seams {

// The next GetSystemVersionClass computes the class again.
void ResetSystemVersionClass();

}  // namespace Qzpf::seams
