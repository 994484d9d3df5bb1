// Fuzz target: the texts the OS helpers take from outside (the registry's
// language id, window titles, printer names, print UI words) and the DLL
// lists of the description. Input: UTF-16LE units; NUL units cut it into
// title, word and printer name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/resource_handler.h"
#include "framework/model/os_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size heap copy: a read one past the end is seen.
    const size_t count = size / 2;
    std::unique_ptr<char16_t[]> units(new char16_t[count]);
    if (count) std::memcpy(units.get(), data, count * 2);
    const std::u16string_view all(units.get(), count);

    (void)Qzpf::ParseHexLanguageId(all);
    size_t total = 0;
    Qzpf::ForEachDllName(all, [&](std::u16string_view name) {
        total += name.size();
        return false;
    });
    if (total > all.size()) __builtin_trap();

    std::vector<std::u16string_view> parts;
    std::u16string_view rest = all;
    while (parts.size() < 2) {
        const size_t cut = rest.find(u'\0');
        if (cut == std::u16string_view::npos) break;
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    parts.push_back(rest);
    parts.resize(3);
    (void)Qzpf::IsTitleWordPresent(parts[0], parts[1], parts[2]);
    return 0;
}
