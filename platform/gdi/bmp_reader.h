// Reader of BMP files (the bitmaps of resource modules): 1, 4, 8, 24 and 32
// bits per pixel, uncompressed, bottom-up or top-down. The file is outside
// input: every size and offset is checked against the bytes given.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"

namespace qz {

struct DecodedBitmap {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // row by row from the top
};

// Null when the bytes are not such a BMP (or larger than 16384 x 16384).
std::optional<DecodedBitmap> DecodeBmp(std::span<const BYTE> bytes);

}  // namespace qz
