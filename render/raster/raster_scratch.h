// Scratch space of the raster compressors: the render device record's
// temporary store file, seen through the few operations they need. The
// compressors only seek to 0 and overwrite it; they never close it.
#pragma once

#include <cstdint>
#include <vector>

class RasterScratch {
  public:
    virtual ~RasterScratch() = default;
    // Creates the file when it is not open yet.
    virtual bool EnsureOpen() = 0;
    virtual bool Seek(uint32_t position) = 0;
    // False unless every byte was written.
    virtual bool Write(const void* bytes, uint32_t count) = 0;
    // The bytes read (fewer at the end or on failure).
    virtual uint32_t Read(void* bytes, uint32_t count) = 0;
    // The first `count` bytes when the scratch holds them in memory (read
    // back without a copy of their own), else null.
    virtual const uint8_t* Held(uint32_t count) const {
        (void)count;
        return nullptr;
    }
};

// Scratch space in memory.
class MemoryRasterScratch : public RasterScratch {
  public:
    bool EnsureOpen() override { return true; }
    bool Seek(uint32_t position) override;
    bool Write(const void* bytes, uint32_t count) override;
    uint32_t Read(void* bytes, uint32_t count) override;
    const uint8_t* Held(uint32_t count) const override {
        return count <= bytes_.size() ? bytes_.data() : nullptr;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t position_ = 0;
};
