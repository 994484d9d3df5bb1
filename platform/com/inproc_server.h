// Binding an in-process COM server by its module name, the way the core
// drivers bind their plug-ins: load the module with LoadLibraryW, ask its
// exported DllGetClassObject for the class factory of a class, create one
// object and query the interface wanted. The module stays loaded while the
// binding lives; Release() asks DllCanUnloadNow before freeing it.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"

using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT (*)();

namespace qz {

class InprocServer {
  public:
    InprocServer() = default;
    InprocServer(const InprocServer&) = delete;
    InprocServer& operator=(const InprocServer&) = delete;
    InprocServer(InprocServer&& other) noexcept;
    InprocServer& operator=(InprocServer&& other) noexcept;
    ~InprocServer();

    // Loads `moduleName` (a bare name is searched as LoadLibraryW does) and
    // finds its two exports. HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the
    // module is not installed, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when
    // DllGetClassObject is missing (DllCanUnloadNow is optional).
    HRESULT Load(std::u16string_view moduleName);

    // DllGetClassObject(clsid, IID_IClassFactory), CreateInstance(nullptr,
    // iid). *object is null on every failure.
    HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** object);

    // DllCanUnloadNow of the module: S_OK when it holds no object or lock.
    HRESULT CanUnloadNow() const;

    // Frees the module when DllCanUnloadNow answers S_OK (or is not exported);
    // returns whether it was freed. A module that is still in use stays
    // loaded until the binding is destroyed.
    bool Release();

    HMODULE Module() const { return module_; }
    bool Loaded() const { return module_ != nullptr; }

  private:
    void Free();

    HMODULE module_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

}  // namespace qz
