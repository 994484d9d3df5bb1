// The configuration plug-in module's own state: its module handle (kept by
// the module entry), the server lock count of LockServer, and the flag of a
// pending delayed unload. The kind of core the plug-in serves is the
// framework's process-wide core kind (framework/model/core_kind.h).
#pragma once

#include <atomic>

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"

namespace Qzpf {

struct ConfigModuleState {
    std::atomic<HINSTANCE> module{nullptr};
    std::atomic<LONG> serverLocks{0};
    std::atomic<LONG> unloadPending{0};
};

ConfigModuleState& ModuleState();

// The module entry: keeps the module handle at attach and sets the C
// library's character-type locale from the user's default.
BOOL ConfigDllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

}  // namespace Qzpf

// The two exports of the module.
extern "C" {
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                 LPVOID* object);
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow();
}
