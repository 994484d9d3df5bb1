// The filter text of the classic file dialogs, built from (description,
// pattern) pairs that come from the driver's strings, and the split of a
// chosen path. The text never runs past its area, is refused exactly when it
// would not fit, and reads back as the pairs it was built from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "config/ui/controls/file_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the area's size; the rest, as UTF-16 units,
    // are texts separated by U+000A, taken in pairs.
    const size_t capacity = (data[0] | (data[1] << 8)) % 1200;
    std::u16string units;
    for (size_t i = 2; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    Qzpf::FileFilterList filters;
    std::u16string texts[2];
    size_t count = 0;
    size_t needed = 1;
    for (size_t at = 0; at <= units.size(); ++at) {
        if (at < units.size() && units[at] != u'\n') {
            texts[count % 2] += units[at];
            continue;
        }
        if (++count % 2 == 0) {
            needed += texts[0].size() + texts[1].size() + 2;
            filters.emplace_back(texts[0], texts[1]);
            texts[0].clear();
            texts[1].clear();
        }
    }
    auto area = std::make_unique<WCHAR[]>(capacity ? capacity : 1);
    const bool built = Qzpf::BuildFilterText(filters, area.get(), capacity);
    if (built != (needed <= capacity)) __builtin_trap();
    if (built) {
        size_t at = 0;
        for (const auto& [description, pattern] : filters) {
            if (description.compare(0, std::u16string::npos, area.get() + at, description.size()))
                __builtin_trap();
            at += description.size();
            if (area[at++] != 0) __builtin_trap();
            if (pattern.compare(0, std::u16string::npos, area.get() + at, pattern.size()))
                __builtin_trap();
            at += pattern.size();
            if (area[at++] != 0) __builtin_trap();
        }
        if (area[at] != 0 || at + 1 != needed) __builtin_trap();
    }
    std::u16string folder, name;
    Qzpf::SplitChosenPath(units, folder, name);
    if (folder + name != units) __builtin_trap();
    return 0;
}
