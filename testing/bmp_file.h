// BMP files made for tests: any size and bit count, the header sizes and
// resolutions a file may carry, and palettes of any length, so readers of
// bitmap files meet both good and broken files.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qztest {

struct BmpSpec {
    int width = 1;
    int height = 1;  // negative: top-down rows
    int bitCount = 24;
    // 24 and 32 bits: the colours row by row from the top (COLORREF values).
    std::vector<DWORD> pixels;
    // 1, 4 and 8 bits: palette indices row by row from the top, and the palette.
    std::vector<BYTE> indices;
    std::vector<DWORD> palette;
    DWORD headerSize = 40;  // 40, 108 or 124
    LONG xPelsPerMeter = 3780;
    LONG yPelsPerMeter = 3780;
    // Written as biClrUsed; 0 writes the palette's length (0 for none).
    DWORD colorsUsed = 0;
};

// The bytes of the file: file header, info header, palette, rows padded to 4 bytes.
std::string MakeBmp(const BmpSpec& spec);

}  // namespace qztest
