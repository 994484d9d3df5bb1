// Test seam of the settings stores: tests that build many descriptions in one
// process empty the process-wide attribute cache between them.
#pragma once

namespace Qzpf {

void ClearAttributeCache();

}  // namespace Qzpf
