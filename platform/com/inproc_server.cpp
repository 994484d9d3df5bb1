/*
 * Loads an in-process COM server module, finds its class factory entry and creates objects through
 * it. The instance owns one library reference; Load sets the entry pointers along with it and Free
 * clears them together. Objects made here run the module's code, so they have to be gone before
 * the module is freed: Release asks the server first, while the destructor, a move assignment and
 * a new Load do not.
 */
#include "platform/com/inproc_server.h"

#include <utility>

#include "platform/base/lasterror.h"
#include "platform/modules/module.h"

namespace qz {

namespace {

template <typename F>
F ExportAs(HMODULE module, const char* name) {
    FARPROC p = GetProcAddress(module, name);
    return p ? reinterpret_cast<F>(reinterpret_cast<void*>(p)) : nullptr;
}

}  // namespace

// The source is left empty, so its destructor does not free the library a second time.
InprocServer::InprocServer(InprocServer&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      getClassObject_(std::exchange(other.getClassObject_, nullptr)),
      canUnloadNow_(std::exchange(other.canUnloadNow_, nullptr)) {}

InprocServer& InprocServer::operator=(InprocServer&& other) noexcept {
    if (this != &other) {
        Free();
        module_ = std::exchange(other.module_, nullptr);
        getClassObject_ = std::exchange(other.getClassObject_, nullptr);
        canUnloadNow_ = std::exchange(other.canUnloadNow_, nullptr);
    }
    return *this;
}

InprocServer::~InprocServer() {
    Free();
}

void InprocServer::Free() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    getClassObject_ = nullptr;
    canUnloadNow_ = nullptr;
}

HRESULT InprocServer::Load(std::u16string_view moduleName) {
    Free();
    std::u16string name(moduleName);
    HMODULE module = LoadLibraryW(name.c_str());
    if (!module) {
        DWORD error = GetLastError();
        // A last error of 0 would turn into S_OK, so a failed load then reports
        // ERROR_MOD_NOT_FOUND.
        return HRESULT_FROM_WIN32(error ? error : ERROR_MOD_NOT_FOUND);
    }
    auto getClassObject = ExportAs<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
    if (!getClassObject) {
        FreeLibrary(module);
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    module_ = module;
    getClassObject_ = getClassObject;
    canUnloadNow_ = ExportAs<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
    return S_OK;
}

HRESULT InprocServer::CreateInstance(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!getClassObject_) return E_FAIL;
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject_(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return E_FAIL;
    hr = factory->CreateInstance(nullptr, iid, object);
    factory->Release();
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

HRESULT InprocServer::CanUnloadNow() const {
    if (!module_) return S_OK;
    // A server that does not export DllCanUnloadNow counts as ready to unload.
    return canUnloadNow_ ? canUnloadNow_() : S_OK;
}

bool InprocServer::Release() {
    if (!module_) return true;
    if (CanUnloadNow() != S_OK) return false;
    Free();
    return true;
}

}  // namespace qz
