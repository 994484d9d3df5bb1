// Fuzz target: a customisation file's section text (UTF-16 from the input)
// read against tables of settings and value names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "render/devicedb/customisation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CUSTOM_VALUE_ROW values[] = {{u"Off", 0}, {u"On", 1}, {u"", 0}};
    static const CUSTOM_SETTING_ROW first[] = {{u"Duplex", 1}, {u"Staple", 2}, {u"", 0}};
    static const CUSTOM_SETTING_ROW second[] = {{u"Copies", 3}, {u"", 0}};
    std::u16string section(size / 2, u'\0');
    std::memcpy(section.data(), data, section.size() * 2);
    ParseCustomisationSettings(section, first, values, second);
    return 0;
}
