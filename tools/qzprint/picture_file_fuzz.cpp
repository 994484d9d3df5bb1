// The picture-file header reader on any bytes: a kind and a size it can
// place, or a reason; never a read past the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/qzprint/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    qzprint::PictureFile picture;
    std::string error;
    const bool read = qzprint::ReadPictureFile(bytes, &picture, &error);
    if (read != error.empty()) __builtin_trap();
    if (read && (picture.width == 0 || picture.height == 0 ||
                 (picture.compression != 4 && picture.compression != 5)))
        __builtin_trap();
    return 0;
}
