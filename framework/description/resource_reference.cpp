/*
 * Cuts a reference into views of the caller's text, then reads an id as a number. The split leaves
 * the id text unchecked; ParseResourceId is what rejects "1.2".
 */
#include "framework/description/resource_reference.h"

#include <cstdint>

namespace Qzpf {

bool SplitResourceReference(std::string_view text, std::string_view& option,
                            std::string_view& idText) {
    constexpr std::string_view kMarker = "RESDLL.";
    const size_t start = text.find(kMarker);
    if (start == std::string_view::npos) return false;
    const std::string_view rest = text.substr(start + kMarker.size());
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    option = rest.substr(0, dot);
    idText = rest.substr(dot + 1);
    return true;
}

bool ParseResourceId(std::string_view text, UINT& id) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so value never exceeds 0xFFFFFFFF before the next
        // multiplication and the 64-bit sum cannot wrap.
        if (value > UINT32_MAX) return false;
    }
    id = static_cast<UINT>(value);
    return true;
}

}  // namespace Qzpf
