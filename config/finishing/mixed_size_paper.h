// Mixed-size printing pairs a paper size with the size twice (or half) as
// large: A3 with A4, B4 with B5, Tabloid with Letter, 8K with 16K.
#pragma once

#include <string>

namespace Qzpf {

// The size mixed-size printing pairs with `paperSize` (exact keyword); false
// and an empty partner for a size it does not pair.
bool GetMixedSizePartnerPaper(const std::string& paperSize, std::string& partner);

}  // namespace Qzpf
