#include "config/printtime/printer_dll.h"

#include <string>

#include "config/core/bidi_exe.h"
#include "config/printtime/qzps_trace.h"
#include "framework/util/text_convert.h"
#include "platform/base/lasterror.h"
#include "platform/modules/module.h"
#include "platform/modules/resource.h"

namespace Qzps {
namespace {

constexpr UINT kPrinterDllNameString = 2;

HMODULE gModule = nullptr;
FARPROC gEntry = nullptr;
// What the DLL's path is put after; nothing sets it.
const std::u16string gPathPrefix;

}  // namespace

bool LoadPrinterDll() {
    if (gModule && gEntry) return true;
    WCHAR name[257] = {};
    if (LoadStringW(nullptr, kPrinterDllNameString, name, 256) <= 0) return false;
    const std::u16string bare = std::u16string(name) + u".fpl";
    FreePrinterDll();
    // The host's string decides the name only: the DLL is the driver's own,
    // in the driver's folder, never one found along a search path.
    const std::u16string path = gPathPrefix + std::u16string(qz::kDriverFolder) + bare;
    gModule = Qzpf::IsPlainFileName(Qzpf::WideToUtf8(name)) ? LoadLibraryW(path.c_str()) : nullptr;
    if (!gModule) {
        const std::string text = Qzpf::WideToUtf8(path);
        QzpsTrace(kTraceError, __FILE__, __LINE__, "",
                  "Cannot load the Printer DLL [name = %s, err = %d].", text.c_str(),
                  static_cast<int>(GetLastError()));
        return false;
    }
    gEntry = GetProcAddress(gModule, "KelmFunction");
    return gEntry != nullptr;
}

HMODULE GetPrinterDllModule() {
    LoadPrinterDll();
    return gModule;
}

void FreePrinterDll() {
    if (gModule) FreeLibrary(gModule);
    gModule = nullptr;
    gEntry = nullptr;
}

}  // namespace Qzps
