// Favourite key names as any program of the user may leave them below the
// printer's "Favorite" key: a name decodes only when it is wholly groups of
// four hexadecimal digits, and then the name written back is the key name
// (in lower case); anything else decodes to nothing a caller keeps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/util/hex_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string key;
    for (size_t i = 0; i + 1 < size; i += 2)
        key.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::u16string name;
    if (!Qzpf::DecodeHexName(key, name)) return 0;
    std::u16string lower = key;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    if (name.empty() || Qzpf::WideToHexString(name) != lower) __builtin_trap();
    return 0;
}
