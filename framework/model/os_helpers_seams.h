// Test seams of the operating-system helpers.
#pragma once

namespace Qzpf {

// Forgets the kept version answers (tests that change the machine's version).
void ForgetKeptVersionAnswers();

}  // namespace Qzpf
