// The user-identification component as the tests install it: "qzuserid.dll"
// as a built-in module whose class object makes an object or refuses with
// the answer set, registered as the in-process server of the component's
// class.
#pragma once

#include <string>

#include "platform/com/combase.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"

namespace qztest {

class FakeUserIdServer {
  public:
    static constexpr const char16_t* kServerKey =
        u"CLSID\\{F2A5AEC9-686E-4C95-BD6D-DD58DD40E3A7}\\InprocServer32";

    // What creating the component's object answers from now on.
    static HRESULT& CreateAnswer() {
        static HRESULT answer = S_OK;
        return answer;
    }
    // The module, loadable by its name.
    static void InstallModule() {
        qz::RegisterBuiltinModule(u"qzuserid.dll", {{"DllGetClassObject", &GetClassObject}});
    }
    // The class's server key naming the module; false when it cannot be written.
    static bool Register() {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return false;
        const std::u16string module = u"qzuserid.dll";
        const LONG set =
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                           static_cast<DWORD>((module.size() + 1) * 2));
        RegCloseKey(key);
        return set == ERROR_SUCCESS;
    }

  private:
    struct Object : IUnknown {
        HRESULT QueryInterface(REFIID, void** object) override {
            *object = this;
            return S_OK;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    };
    struct Factory : IClassFactory {
        HRESULT QueryInterface(REFIID, void** object) override {
            *object = this;
            return S_OK;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT CreateInstance(IUnknown*, REFIID, void** object) override {
            static Object made;
            *object = SUCCEEDED(CreateAnswer()) ? &made : nullptr;
            return CreateAnswer();
        }
        HRESULT LockServer(BOOL) override { return S_OK; }
    };
    static HRESULT GetClassObject(REFCLSID, REFIID, LPVOID* object) {
        static Factory factory;
        *object = &factory;
        return S_OK;
    }
};

}  // namespace qztest
