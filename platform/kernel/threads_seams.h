// Test seam of CreateThread: a test makes the next thread starts fail as
// Windows' do when the process runs out of memory or threads.
#pragma once

namespace qz {

// The next `count` calls of CreateThread fail with ERROR_NOT_ENOUGH_MEMORY
// and start nothing; 0 lets every start succeed again.
void FailNextThreadStarts(int count);

}  // namespace qz
