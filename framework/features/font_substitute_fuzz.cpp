// Fuzz target: the stored font substitution table ("FontSubTable" from
// printer data, any bytes). What is read must write back to a value that
// reads the same pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/features/font_substitute.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto pairs = Qzpf::ParseFontSubTable({data, size});
    size_t units = 0;
    for (const auto& [face, metrics] : pairs) {
        if (face.empty()) std::abort();
        units += face.size() + metrics.size() + 2;
    }
    if (units * 2 > size) std::abort();
    if (Qzpf::ParseFontSubTable(Qzpf::BuildFontSubTable(pairs)) != pairs) std::abort();
    return 0;
}
