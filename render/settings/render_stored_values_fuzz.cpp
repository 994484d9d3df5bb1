// Fuzz target: the values the render core reads from printer data and the
// description as texts and bytes: number texts (ParseNumberText, WideToInt),
// the stored device-font table and a search in it, and the old item
// numbers. Input: one selector byte, then the value's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "render/settings/host_helpers.h"
#include "render/settings/settings_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 4) {
        case 0: {
            const std::string text(reinterpret_cast<const char*>(data), size);
            uint32_t value = 0;
            ParseNumberText(text.c_str(), &value);
            break;
        }
        case 1: {
            std::u16string text(size / 2, u'\0');
            std::memcpy(text.data(), data, text.size() * 2);
            WideToInt(text.c_str());
            BoundedWideLength(text.c_str(), text.size());
            break;
        }
        case 2: {
            // A name up to the first NUL, then the stored table.
            const size_t end = std::find(data, data + size, 0) - data;
            const std::string name(reinterpret_cast<const char*>(data), end);
            const size_t rest = end < size ? end + 1 : size;
            DEVICE_FONT_RECORD* table = nullptr;
            if (ParseDeviceFontTable(data + rest, static_cast<DWORD>(size - rest), &table)) {
                FindDeviceFontByMetricsName(table, name.c_str());
                delete[] table;
            }
            break;
        }
        default: {
            for (size_t i = 0; i + 4 <= size; i += 4) {
                uint32_t item = 0, out = 0;
                std::memcpy(&item, data + i, 4);
                TranslateItemId(item, &out, (i / 4) % 2 ? kItemTableKindKeep : 0);
            }
            break;
        }
    }
    return 0;
}
