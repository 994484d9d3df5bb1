/*
 * Keeps scratch bytes in a growing vector behind one position that reads and writes share, so data
 * must be sought back to before it is read.
 */
#include "render/raster/raster_scratch.h"

#include <algorithm>
#include <cstring>
#include <new>

bool MemoryRasterScratch::Seek(uint32_t position) {
    // The end itself is allowed, so a write there appends.
    if (position > bytes_.size()) return false;
    position_ = position;
    return true;
}

bool MemoryRasterScratch::Write(const void* bytes, uint32_t count) {
    try {
        if (position_ + static_cast<size_t>(count) > bytes_.size())
            bytes_.resize(position_ + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (count) std::memcpy(bytes_.data() + position_, bytes, count);
    position_ += count;
    return true;
}

uint32_t MemoryRasterScratch::Read(void* bytes, uint32_t count) {
    // A short or zero count marks the end.
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(bytes_.size() - position_));
    if (n) std::memcpy(bytes, bytes_.data() + position_, n);
    position_ += n;
    return n;
}
