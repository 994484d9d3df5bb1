// A device font's metrics block as the width reader walks it: every code
// through every table, and the face name, within the block's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/fonts/font_queries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t code = static_cast<uint16_t>(data[0] | data[1] << 8);
    const std::vector<uint8_t> block(data + 2, data + size);
    FONT_METRICS_CURSOR cursor;
    InitFontMetricsCursor(block.data(), &cursor, static_cast<uint32_t>(block.size()));
    for (uint32_t c : {uint32_t{code}, uint32_t{0}, uint32_t{0x41}, uint32_t{0xFFFF}})
        GetCharWidth(&cursor, static_cast<uint16_t>(c));
    char name[81];
    GetFaceName(&cursor, name, sizeof name);
    if (std::strlen(name) >= sizeof name) __builtin_trap();
    return 0;
}
