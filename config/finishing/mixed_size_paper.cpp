/*
 * Looks a paper keyword up in a fixed table that lists each pair in both directions, so either
 * size finds the other. Matching is exact and case-sensitive, and a miss empties the output so
 * that no earlier partner survives.
 */
#include "config/finishing/mixed_size_paper.h"

#include <string_view>

namespace Qzpf {

bool GetMixedSizePartnerPaper(const std::string& paperSize, std::string& partner) {
    struct Pair {
        std::string_view size, partner;
    };
    static constexpr Pair kPairs[] = {
        {"A3", "A4"},
        {"A4", "A3"},
        {"B4", "B5"},
        {"B5", "B4"},
        {"Tabloid", "Letter"},
        {"Letter", "Tabloid"},
        {"8KAI", "16KAI"},
        {"16KAI", "8KAI"},
        {"8KAI_GCO", "16KAI_GCO"},
        {"16KAI_GCO", "8KAI_GCO"},
    };
    for (const Pair& pair : kPairs)
        if (paperSize == pair.size) {
            partner = pair.partner;
            return true;
        }
    partner.clear();
    return false;
}

}  // namespace Qzpf
