// A scratch store for the compressor tests that can fail its writes or give
// back fewer bytes than were written.
#pragma once

#include "render/raster/raster_scratch.h"

namespace rastertest {

class FaultyScratch : public MemoryRasterScratch {
  public:
    bool Write(const void* bytes, uint32_t count) override {
        if (failWrites) return false;
        ++writes;
        return MemoryRasterScratch::Write(bytes, count);
    }
    uint32_t Read(void* bytes, uint32_t count) override {
        const uint32_t n = MemoryRasterScratch::Read(bytes, count);
        return shortReads && n > 0 ? n - 1 : n;
    }
    // Held in memory: read back from there, unless reads are cut short or
    // the store is to be seen through its reads only, as a file is.
    const uint8_t* Held(uint32_t count) const override {
        return shortReads || !heldInMemory ? nullptr : MemoryRasterScratch::Held(count);
    }
    bool failWrites = false;
    bool heldInMemory = true;
    bool shortReads = false;
    int writes = 0;
};

}  // namespace rastertest
