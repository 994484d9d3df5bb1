// Fuzz target: a brush pattern record from arbitrary bytes (head, rows and
// palette as a brush realization hands them over), read as a colour pattern
// and as a one-bit mask.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/drawing/brush_colours.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The record is copied so that it is aligned as the realized brush is.
    std::vector<uint32_t> record((size + 3) / 4 + 1);
    std::memcpy(record.data(), data, size);
    const auto* pattern = reinterpret_cast<const BRUSH_PATTERN*>(record.data());
    const uint32_t needed = PatternToRgb(pattern, size, 0, nullptr);
    if (needed > 0 && needed <= (1u << 22)) {
        std::vector<uint8_t> rgb(needed);
        PatternToRgb(pattern, size, needed, rgb.data());
    }
    std::vector<uint8_t> rows;
    PatternMaskRows(pattern, size, &rows);
    return 0;
}
