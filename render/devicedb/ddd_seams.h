// Test seams of the device database: make the next record allocations fail,
// so the out-of-memory paths of the readers can be shown; open a pair of
// files from bytes in memory (the fuzz target).
#pragma once

#include <cstdint>
#include <span>

#include "render/devicedb/ddd_types.h"

// The next `count` record allocations fail (0 switches it off).
void ddd_FailRecordAllocations(int count);

// Opens the pair from bytes as ddd_OpenFiles opens it from files.
uint16_t ddd_OpenBytes(std::span<const uint8_t> dddBytes, std::span<const uint8_t> cddBytes,
                       DDD_FILE* ddd, DDD_FILE* cdd);
