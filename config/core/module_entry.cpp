/*
 * Gives the module its entry point and its two COM exports. Attaching stores the module handle in
 * the shared ModuleState, DllGetClassObject hands out a class factory for either of two class IDs,
 * and DllCanUnloadNow reads the lock count from that same state.
 */
#include <clocale>
#include <new>

#include "config/core/class_factory.h"
#include "config/core/module_state.h"
#include "framework/util/entry_guard.h"
#include "platform/base/sysinfo.h"
#include "platform/modules/module.h"

namespace Qzpf {

BOOL ConfigDllMain(HINSTANCE module, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            OutputDebugStringW(u"UI Process attach.\n");
            ModuleState().module = module;
            setlocale(LC_CTYPE, "");
            break;
        case DLL_PROCESS_DETACH:
            OutputDebugStringW(u"UI Process detach.\n");
            break;
        default:
            break;
    }
    return TRUE;
}

}  // namespace Qzpf

QZ_MODULE_ENTRY(Qzpf::ConfigDllMain)

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    return Qzpf::GuardHResult("DllGetClassObject", [&]() -> HRESULT {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(clsid, Qzpf::CLSID_QzConfigPlugIn) &&
            !IsEqualGUID(clsid, Qzpf::CLSID_QzPrintTicketProvider))
            return CLASS_E_CLASSNOTAVAILABLE;
        auto* factory = new (std::nothrow) Qzpf::CClassFactory();
        if (!factory) return E_OUTOFMEMORY;
        // A successful QueryInterface gives the caller its own reference, and the Release below
        // drops the one held here. When the interface is refused, that Release ends the factory.
        const HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    });
}

extern "C" HRESULT DllCanUnloadNow() {
    // Live objects and factories do not enter into this answer, only server locks do.
    return Qzpf::ModuleState().serverLocks.load() != 0 ? S_FALSE : S_OK;
}
