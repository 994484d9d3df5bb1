// A picture file qzprint places on each page through the printer's picture
// escapes, as an application places a JPEG or PNG picture: its kind and size
// are read from its own header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzprint {

struct PictureFile {
    uint32_t compression = 0;  // 4 JPEG, 5 PNG (the bitmap header's codes)
    uint16_t width = 0;
    uint16_t height = 0;
};

// The kind and size of a JPEG (from its first frame header) or of a PNG of
// 8-bit RGB pixels (from its IHDR chunk); false with the reason for other
// bytes, a header cut short, a size of 0 or over 65535 pixels, or a picture
// that is not whole (a PNG chunk cut short or failing its check, no end chunk;
// a JPEG without its scan or end of image).
bool ReadPictureFile(const std::vector<uint8_t>& bytes, PictureFile* out, std::string* error);

}  // namespace qzprint
