// Fuzz target: the separator-location list ("5,12,3"), as typed or as a
// stored text. The parse ends for every text, and an accepted list holds at
// most twenty pages, each within 2..9999.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/finishing/separator_locations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes a character, little-endian; an odd byte stands alone.
    std::u16string text;
    for (size_t i = 0; i < size; i += 2)
        text += static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0));
    std::vector<int> pages;
    const int code = Qzpf::ParseSeparatorLocations(text, pages);
    if (code < Qzpf::kSeparatorParseOk || code > Qzpf::kSeparatorParseTooMany) std::abort();
    if (pages.size() > Qzpf::kSeparatorLocationCount + 1) std::abort();
    for (int page : pages)
        if (page < Qzpf::kSeparatorFirstPage || page > Qzpf::kSeparatorLastPage) std::abort();
    if (code == Qzpf::kSeparatorParseOk && pages.size() > Qzpf::kSeparatorLocationCount)
        std::abort();
    return 0;
}
