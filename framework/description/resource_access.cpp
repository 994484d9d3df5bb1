#include "framework/description/resource_access.h"

#include "framework/description/resource_handler.h"
#include "platform/modules/module.h"

namespace Qzpf {

namespace {
// Data-only: references not resolved, entry point not run; dependencies
// searched beside the DLL.
constexpr DWORD kLoadFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH;
}  // namespace

namespace {
// Made when the module is loaded, before any cache exists, so it is destroyed
// after the cache (whose destructor takes it) when the module is unloaded.
constinit std::mutex g_resourceLock;
}  // namespace

std::mutex& ResourceLock() {
    return g_resourceLock;
}

CResourceAccess& CResourceAccess::Instance() {
    // Function-local statics are made once even when threads race here.
    static CResourceAccess instance;
    return instance;
}

CResourceAccess::~CResourceAccess() {
    std::lock_guard hold(ResourceLock());
    FreeAllLocked();
}

void CResourceAccess::SetDirectory(std::u16string_view folder) {
    std::lock_guard hold(ResourceLock());
    folder_ = folder;
}

std::u16string CResourceAccess::GetDirectory() const {
    std::lock_guard hold(ResourceLock());
    return folder_;
}

std::u16string CResourceAccess::PathOf(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    // The description's folder ends with its '\' already; do not double it.
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += name;
    return path;
}

HMODULE CResourceAccess::GetModuleLocked(std::u16string path) {
    if (auto it = modules_.find(path); it != modules_.end()) return it->second;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, kLoadFlags);
    modules_.emplace(std::move(path), module);
    return module;
}

HMODULE CResourceAccess::GetModule(std::u16string_view name) {
    std::lock_guard hold(ResourceLock());
    return GetModuleLocked(PathOf(folder_, name));
}

HMODULE CResourceAccess::GetModuleIn(std::u16string_view folder, std::u16string_view name) {
    std::lock_guard hold(ResourceLock());
    return GetModuleLocked(PathOf(folder, name));
}

void CResourceAccess::FreeAllLocked() {
    for (const auto& [path, module] : modules_)
        if (module) FreeLibrary(module);
    modules_.clear();
}

void CResourceAccess::Reset() {
    std::lock_guard hold(ResourceLock());
    FreeAllLocked();
    ForgetDefaultResourceDllNamesLocked();
}

}  // namespace Qzpf
