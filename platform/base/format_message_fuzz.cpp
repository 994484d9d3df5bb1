// Message templates come from resource modules, outside data: any template,
// with any number of inserts, is filled or refused without reading past the
// inserts or the template.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/format_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int given = data[0] % 5;
    const DWORD flags = (data[0] & 0x80) != 0 ? FORMAT_MESSAGE_IGNORE_INSERTS : 0;
    std::u16string tmpl((size - 1) / 2, u'\0');
    std::memcpy(tmpl.data(), data + 1, tmpl.size() * 2);
    tmpl = tmpl.c_str();  // up to the first NUL, as a template is read
    std::vector<std::u16string> texts = {u"A4", u"", u"210,5", u"%1%2"};
    std::vector<DWORD_PTR> inserts;
    for (int i = 0; i < given; ++i)
        inserts.push_back(reinterpret_cast<DWORD_PTR>(texts[i].c_str()));
    inserts.push_back(0);
    std::vector<WCHAR> buffer(64);
    FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | flags, tmpl.c_str(),
                   0, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                   reinterpret_cast<va_list*>(inserts.data()));
    return 0;
}
