// Exports of the built-in "kernel32.dll" that callers look up by name with
// GetProcAddress (entry points that older systems lack, so code binds them at
// run time): the version, processor and UI-language calls, and the loader
// calls that code binding an outside library by path looks up.
#include "platform/base/sysinfo.h"
#include "platform/modules/builtin_modules.h"

namespace qz::detail {

std::span<const BuiltinExportRecord> Kernel32Exports() {
    static constexpr BuiltinExportRecord kExports[] = {
        {"GetNativeSystemInfo", &ExportAddress<&GetNativeSystemInfo>},
        {"GetSystemInfo", &ExportAddress<&GetSystemInfo>},
        {"GetVersionExW", &ExportAddress<&GetVersionExW>},
        {"VerifyVersionInfoW", &ExportAddress<&VerifyVersionInfoW>},
        {"VerSetConditionMask", &ExportAddress<&VerSetConditionMask>},
        {"GetUserPreferredUILanguages", &ExportAddress<&GetUserPreferredUILanguages>},
        {"GetUserDefaultUILanguage", &ExportAddress<&GetUserDefaultUILanguage>},
        {"LoadLibraryExA", &ExportAddress<&LoadLibraryExA>},
        {"FreeLibrary", &ExportAddress<&FreeLibrary>},
        {"GetProcAddress", &ExportAddress<&GetProcAddress>},
    };
    return kExports;
}

}  // namespace qz::detail
