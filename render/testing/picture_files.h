// Small PNG and JPEG files made with libpng and libjpeg, for the pictures
// an application places on a page through the private escapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picturetest {

// A PNG of width x height pixels: `rgb` holds red, green, blue a pixel, row
// after row (8-bit RGB), or, with `palette` (red, green, blue an entry), one
// palette index a pixel (8-bit indexed colour).
std::string Png(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                const std::vector<uint8_t>& palette = {});
// A baseline JPEG of width x height RGB pixels (red, green, blue a pixel).
std::string Jpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);

}  // namespace picturetest
