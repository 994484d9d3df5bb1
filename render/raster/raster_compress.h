// Compression of an image band before it goes into a DrawImage command: the
// choice of method and the run coder (8), baseline JPEG through libjpeg (4)
// and the optional outside two-level codec (6, 7). The compressed bytes
// replace the uncompressed ones in the caller's buffer.
#pragma once

#include <cstdint>

#include "render/raster/raster_scratch.h"

// Compression codes of the image record.
constexpr uint8_t RASTER_UNCOMPRESSED = 1;
constexpr uint8_t RASTER_JPEG = 4;
constexpr uint8_t RASTER_TWO_LEVEL_2 = 6;
constexpr uint8_t RASTER_TWO_LEVEL_1 = 7;
constexpr uint8_t RASTER_RUNS = 8;

// Colour formats.
constexpr uint8_t RASTER_GREY = 3;
constexpr uint8_t RASTER_RGB = 4;  // three bytes a pixel, stored blue, green, red
constexpr uint8_t RASTER_JPEG_DATA = 5;
constexpr uint8_t RASTER_INDEXED_GREY = 10;
constexpr uint8_t RASTER_INDEXED_RGB = 11;

// Results of CompressRasterRows / CompressRasterByType.
constexpr int RASTER_DONE = 0;
constexpr int RASTER_LEFT_AS_IS = 1;
constexpr int RASTER_OUTPUT_ERROR = 4096;

// The outside two-level codec's table (none is ever installed).
struct TWO_LEVEL_CODEC {
    void* context;
    int (*Begin)(void* context, int mode, uint32_t width, uint32_t height, uint32_t bytesPerRow);
    int (*Encode)(void* context, const uint8_t* data, uint32_t rows, uint32_t* size);
    int (*Fetch)(uint32_t* length, void* context, uint8_t* data);
    int (*End)(void* context);
};

struct RASTER_DESC {
    int32_t hasImage = 0;
    uint8_t bitsPerPixel = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t* compression = nullptr;  // in 1, out the type applied
    uint8_t requestedType = 1;
    uint8_t* colourFormat = nullptr;
    uint32_t* dataLength = nullptr;
    RasterScratch* store = nullptr;
    uint8_t ropKind = 0;
    uint32_t rop = 0;
    const uint8_t* palette = nullptr;
    uint16_t paletteEntryBits = 8;
    uint16_t paletteEntries = 0;
    uint16_t paletteLength = 0;
    const TWO_LEVEL_CODEC* codec = nullptr;
};

int CompressRasterRows(RASTER_DESC* desc, uint8_t* data);
int ChooseRasterCompression(const RASTER_DESC* desc, const uint8_t* data, uint8_t* type);
int CompressRasterByType(RASTER_DESC* desc, uint8_t* data, uint8_t type);
