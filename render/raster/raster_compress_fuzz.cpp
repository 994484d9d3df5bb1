// Fuzz target: the raster compressors over arbitrary pixels. The first bytes
// choose the width, the depth and the method; the rest is the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/raster/raster_compress.h"
#include "render/raster/run_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint16_t width = static_cast<uint16_t>(1 + (data[0] | (data[1] & 0x03) << 8));
    const bool rgb = data[2] & 1;
    const uint8_t method = (data[2] & 2) ? RASTER_JPEG : RASTER_RUNS;
    const uint32_t capacity = data[3];
    const uint32_t rowBytes = width * (rgb ? 3u : 1u);
    const uint32_t rows = static_cast<uint32_t>((size - 4) / rowBytes);
    if (rows == 0 || rows > 0xFFFF) return 0;
    std::vector<uint8_t> image(data + 4, data + 4 + static_cast<size_t>(rows) * rowBytes);

    // The coder with a small output: overflows must be reported, not written.
    if (RUN_ENCODER* e = RunEncoderCreate(width, rows, rgb ? 24 : 8)) {
        std::vector<uint8_t> out(capacity);
        for (uint32_t y = 0; y < rows; ++y)
            if (RunEncoderEncodeRow(e, image.data() + static_cast<size_t>(y) * rowBytes, out.data(),
                                    capacity) < 0)
                break;
        RunEncoderFinish(e, out.data(), capacity);
    }

    MemoryRasterScratch store;
    uint8_t compression = 1, format = rgb ? RASTER_RGB : RASTER_GREY;
    uint32_t length = static_cast<uint32_t>(image.size());
    RASTER_DESC d;
    d.hasImage = 1;
    d.bitsPerPixel = rgb ? 24 : 8;
    d.width = width;
    d.height = static_cast<uint16_t>(rows);
    d.compression = &compression;
    d.requestedType = method;
    d.colourFormat = &format;
    d.dataLength = &length;
    d.store = &store;
    d.ropKind = 2;
    d.rop = 204;
    CompressRasterByType(&d, image.data(), method);
    if (length > image.size()) __builtin_trap();
    return 0;
}
