// Feeds arbitrary VERSIONINFO statements to the version-information reader
// and queries the block as a caller of version.dll would: no statement may
// crash it or make a query read past the block; every text answered ends
// with its terminator inside the block.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/modules/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<BYTE> block = qz::BuildVersionBlock(text);
    if (block.empty()) return 0;
    const BYTE* begin = block.data();
    const BYTE* end = begin + block.size();
    const char16_t* queries[] = {u"\\",
                                 u"\\VarFileInfo\\Translation",
                                 u"\\StringFileInfo\\040904b0\\ProductVersion",
                                 u"\\StringFileInfo\\040904b0\\LegalCopyright",
                                 u"\\StringFileInfo\\00000000\\x"};
    for (const char16_t* query : queries) {
        LPVOID value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(begin, reinterpret_cast<LPCWSTR>(query), &value, &length)) continue;
        const auto* at = static_cast<const BYTE*>(value);
        if (at < begin || at > end) __builtin_trap();
        const bool text = query[1] == u'S';
        const size_t bytes = text ? size_t{length} * 2 : length;
        if (static_cast<size_t>(end - at) < bytes) __builtin_trap();
        if (text && (length == 0 || static_cast<const char16_t*>(value)[length - 1] != u'\0'))
            __builtin_trap();
    }
    return 0;
}
