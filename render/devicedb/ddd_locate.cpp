/*
 * Asks the spooler once for the buffer size and again for the data, then scans the driver's
 * dependent files; if either call yields nothing, the path is empty.
 */
#include "render/devicedb/ddd_locate.h"

#include <vector>

#include "platform/base/text.h"
#include "platform/spooler/winspool.h"

std::u16string FindDeviceDatabasePath(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    for (const WCHAR* p = info->pDependentFiles; p && *p;) {
        const std::u16string_view file = qz::WView(p);
        if (file.size() > 4 && qz::EqualsNoCase(file.substr(file.size() - 4), u".ddd"))
            return std::u16string(file);
        // Names are NUL-terminated and an empty one ends the list.
        p += file.size() + 1;
    }
    return {};
}
