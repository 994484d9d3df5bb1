// The process-wide cache of resource modules: each resource DLL of the
// driver is loaded once, as a data-only module, and stays loaded until the
// process ends. A DLL that failed to load stays unavailable.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// The resource lock: guards the module cache (creation, folder, map,
// destruction) and the process-wide default-DLL texts.
std::mutex& ResourceLock();

class CResourceAccess {
  public:
    // The one cache of the process, made on first use.
    static CResourceAccess& Instance();

    CResourceAccess() = default;
    CResourceAccess(const CResourceAccess&) = delete;
    CResourceAccess& operator=(const CResourceAccess&) = delete;
    // Frees every module that loaded.
    virtual ~CResourceAccess();

    // The folder of the latest handler made or set (the process's current
    // driver folder for callers without a handler of their own).
    void SetDirectory(std::u16string_view folder);
    std::u16string GetDirectory() const;

    // The module of the DLL `name` in the current folder, loaded on first
    // request; null when it does not load, then and for the rest of the
    // process.
    HMODULE GetModule(std::u16string_view name);
    // The same in `folder`. Modules are kept by full path, so handlers of
    // drivers in different folders never get each other's DLLs.
    HMODULE GetModuleIn(std::u16string_view folder, std::u16string_view name);

    // Frees every module and forgets every answer, including the failed
    // loads and the default-DLL texts (a host that swaps drivers; tests that
    // start a new machine). Only while no handler is in use: strings are read
    // from cached modules outside the lock.
    void Reset();

  private:
    static std::u16string PathOf(std::u16string_view folder, std::u16string_view name);
    HMODULE GetModuleLocked(std::u16string path);
    void FreeAllLocked();

    std::u16string folder_;
    // Full path (exact text) to module; null for a DLL that failed to load.
    std::map<std::u16string, HMODULE, std::less<>> modules_;
};

}  // namespace Qzpf
