// Test seams of the forms store.
#pragma once

namespace Qzpf::seams {

// Destroys the process-wide forms store: the next CForm::GetInstance makes a
// new one, which probes the forms database again when asked.
void ResetFormsStore();

}  // namespace Qzpf::seams
