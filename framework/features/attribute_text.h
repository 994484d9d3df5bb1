// An attribute answer of a device model (data type, data, size) read as one
// UTF-8 text, never past the answer's size.
#pragma once

#include <cstring>
#include <string>

#include "framework/util/text_convert.h"
#include "platform/com/print_core_helpers.h"

namespace Qzpf {

// UTF-16 answers are converted; every other type is taken as narrow text up
// to its first NUL or its size, whichever comes first.
inline std::string AttributeText(DWORD type, const BYTE* data, DWORD size) {
    if (data == nullptr) return {};
    if (type == kADT_UNICODE) {
        std::u16string wide;
        for (DWORD i = 0; i + 1 < size; i += 2) {
            const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            if (unit == 0) break;
            wide += unit;
        }
        return WideToUtf8(wide);
    }
    const auto* text = reinterpret_cast<const char*>(data);
    return std::string(text, strnlen(text, size));
}

}  // namespace Qzpf
