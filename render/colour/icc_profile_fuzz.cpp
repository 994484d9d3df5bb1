// Fuzz target: an ICC profile from arbitrary bytes, loaded and applied.
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/colour/icc_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    COLOUR_TABLE table;
    if (LoadIccProfileBytes(&table, std::span<const uint8_t>(data, size)) == ICC_OK) {
        uint8_t pixels[12] = {0, 0, 0, 255, 255, 255, 12, 200, 99, 250, 251, 252};
        ApplyColourTable(&table, pixels, pixels, 4);
    }
    return 0;
}
