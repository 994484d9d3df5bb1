// Fuzz target: the glyph-set resource of a resource-string DLL as the device
// fonts take it (BuildGlyphSetFromResource): its run count and glyph counts
// are outside input; every run handed out must point inside the set.
#include <cstdint>

#include "render/fonts/device_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FD_GLYPHSET* set = BuildGlyphSetFromResource(data, static_cast<uint32_t>(size));
    if (!set) return 0;
    const auto* begin = reinterpret_cast<const uint8_t*>(set);
    const auto* end = begin + set->cjThis;
    volatile HGLYPH sum = 0;
    for (ULONG i = 0; i < set->cRuns; ++i) {
        const WCRUN& run = set->awcrun[i];
        if (run.cGlyphs && (reinterpret_cast<const uint8_t*>(run.phg) < begin ||
                            reinterpret_cast<const uint8_t*>(run.phg + run.cGlyphs) > end))
            __builtin_trap();
        for (USHORT g = 0; g < run.cGlyphs; ++g) sum = sum + run.phg[g];
    }
    EngFreeMem(set);
    return 0;
}
