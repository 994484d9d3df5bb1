/*
 * Reads strings out of a resource module and fills a value into a format. The filler first has the
 * checker walk the whole format and then makes its own walk on the strength of that result, so
 * both loops must step over "%" pairs in the same way.
 */
#include "render/host/resource_text.h"

#include "platform/modules/resource.h"

std::u16string LoadResourceText(HMODULE module, UINT id) {
    if (!module) return {};
    WCHAR text[256] = {};
    const int n = LoadStringW(reinterpret_cast<HINSTANCE>(module), id, text, 256);
    if (n <= 0) return {};
    return std::u16string(text, static_cast<size_t>(n));
}

bool HasSingleConversion(std::u16string_view format, char16_t conversion) {
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') continue;
        if (i + 1 >= format.size()) return false;
        const char16_t next = format[i + 1];
        ++i;
        if (next == u'%') continue;
        if (next != conversion) return false;
        ++conversions;
    }
    return conversions == 1;
}

bool FillSingleConversion(std::u16string_view format, char16_t conversion,
                          std::u16string_view value, std::u16string* out) {
    if (!out || !HasSingleConversion(format, conversion)) return false;
    // Built aside, so `format` and `value` may be views into *out.
    std::u16string text;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%') {
            // The check has passed, so a character follows each "%" and ++i stays inside the
            // format; "50%% %s" with "A4" gives "50% A4".
            if (format[++i] == u'%')
                text += u'%';
            else
                text += value;
        } else {
            text += format[i];
        }
    }
    *out = std::move(text);
    return true;
}
