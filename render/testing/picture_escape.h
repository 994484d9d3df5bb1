// The escapes an application sends to place a compressed picture (JPEG or
// PNG data) on the page: the private gate opened (0x1071, sub-command 1),
// then the direct-image escape (0x1072) carrying the picture in one piece,
// laid out as the render plug-in reads it (request, picture header, bitmap
// header, data).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace picturetest {

struct PictureEscape {
    ULONG escape;
    std::vector<BYTE> input;
};

// `compression` 4 (JPEG) or 5 (PNG); `bitCount` 24 for RGB data. The picture
// is placed at (x, y) at its natural size, with SRCCOPY.
std::vector<PictureEscape> PictureEscapes(std::string_view data, uint32_t compression,
                                          uint16_t width, uint16_t height, uint16_t bitCount,
                                          uint16_t x, uint16_t y);

}  // namespace picturetest
