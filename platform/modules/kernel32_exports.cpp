// Exports of the built-in "kernel32.dll" that callers look up by name with
// GetProcAddress (entry points that older systems lack, so code binds them at
// run time): the version, processor and UI-language calls, and the loader
// calls that code binding an outside library by path looks up.
#include "platform/base/sysinfo.h"
#include "platform/modules/module.h"

namespace {

struct Kernel32Exports {
    Kernel32Exports() {
        qz::RegisterBuiltinModule(u"kernel32.dll",
                                  {{"GetNativeSystemInfo", &GetNativeSystemInfo},
                                   {"GetSystemInfo", &GetSystemInfo},
                                   {"GetVersionExW", &GetVersionExW},
                                   {"VerifyVersionInfoW", &VerifyVersionInfoW},
                                   {"VerSetConditionMask", &VerSetConditionMask},
                                   {"GetUserPreferredUILanguages", &GetUserPreferredUILanguages},
                                   {"GetUserDefaultUILanguage", &GetUserDefaultUILanguage},
                                   {"LoadLibraryExA", &LoadLibraryExA},
                                   {"FreeLibrary", &FreeLibrary},
                                   {"GetProcAddress", &GetProcAddress}});
    }
};

// Registered when the layer is loaded, before any caller can look them up.
const Kernel32Exports kRegistered;

}  // namespace
