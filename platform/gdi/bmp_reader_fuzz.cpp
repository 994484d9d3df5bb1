// Feeds arbitrary bytes to the BMP reader: it must decode or refuse, never
// crash or read past the input.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bmp = qz::DecodeBmp(std::span<const BYTE>(data, size));
    if (bmp && bmp->pixels.size() != static_cast<size_t>(bmp->width) * bmp->height)
        __builtin_trap();
    return 0;
}
