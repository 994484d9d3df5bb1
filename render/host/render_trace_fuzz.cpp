// The trace settings of a driver's ".cfg" file: the "Log" value and the
// "LOGOUT.DDMID=" lines of its section, as UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/host/render_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    ParseTraceMask(text);
    const auto items = ParseTraceItemList(text);
    if (items.size() > kTraceMaxItems) __builtin_trap();
    return 0;
}
