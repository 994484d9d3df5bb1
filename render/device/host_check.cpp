// The host-application check that chooses the larger DDI hook table. Defined
// weak: the render host helpers, where they are linked, give the full one.
#include <cstring>
#include <string>

#include "framework/storage/value_scrambling.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "render/device/ddi_hooks.h"
#include "render/host/host_name.h"

namespace {

// The scrambled Base64 form of the upper-cased first 8 characters (and the
// terminator) of the host application's executable name, "QZPRTHST.exe".
constexpr char kKnownHostValue[] = "baUr0mylI9JopTnSb6Ul0jyl";

}  // namespace

std::string EncodeHostName(std::u16string_view name) {
    char16_t units[9] = {};
    for (size_t i = 0; i < 8 && i < name.size(); ++i) {
        char16_t c = name[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        units[i] = c;
    }
    BYTE bytes[18];
    for (size_t i = 0; i < 9; ++i) {
        bytes[2 * i] = static_cast<BYTE>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<BYTE>(units[i] >> 8);
    }
    int n = 0;
    if (Qzpf::ScrambleBytes(bytes, 18, bytes, &n, 18) != 0) return {};
    char text[25] = {};
    int length = 0;
    if (Qzpf::Base64Encode(bytes, 18, text, &length, 24) != 0 || length != 24) return {};
    return std::string(text, 24);
}

__attribute__((weak)) int IsKnownHostApplication() {
    std::u16string name;
    if (!ReadHostExecutableName(name) || name.empty()) return 0;
    return EncodeHostName(name) == kKnownHostValue ? 1 : 0;
}
