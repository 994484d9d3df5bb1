// Test seam of the device database: make the next record allocations fail,
// so the out-of-memory paths of the readers can be shown.
#pragma once

// The next `count` record allocations fail (0 switches it off).
void ddd_FailRecordAllocations(int count);
