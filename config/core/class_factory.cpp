/*
 * Creates the plug-in's objects for COM and, before Windows 7, holds the module in memory for a
 * while after a factory release. CreateInstance offers the requested interface to IOemUI first and
 * turns to the provider only if that fails. For the delayed unload, ApplyDelayedUnload takes an
 * extra module reference and a thread drops it after sleeping; unloadPending, in the shared module
 * state, is set meanwhile so that later releases do not add another.
 */
#include "config/core/class_factory.h"

#include <new>

#include "config/core/module_state.h"
#include "config/core/oem_ui.h"
#include "config/printtime/print_time_services.h"
#include "framework/model/core_kind.h"
#include "framework/model/os_helpers.h"
#include "framework/util/entry_guard.h"
#include "platform/base/sysinfo.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/threads.h"
#include "platform/modules/module.h"

namespace Qzpf {
namespace {

DWORD DelayedUnloadThreadProc(LPVOID) {
    Sleep(kDelayedUnloadMilliseconds);
    ConfigModuleState& state = ModuleState();
    // Cleared before the reference is dropped, since the module's data may be gone afterwards.
    state.unloadPending.exchange(0);
    // Frees and exits in one system call; after a plain FreeLibrary the thread could return into
    // unmapped code.
    FreeLibraryAndExitThread(state.module.load(), 0);
}

}  // namespace

void ApplyDelayedUnload() {
    ConfigModuleState& state = ModuleState();
    if (IsWindows7OrLater() || state.unloadPending.load() == 1) return;
    WCHAR path[260] = {};
    if (GetModuleFileNameW(state.module.load(), path, 259) == 0) return;
    // Loading the module by its own path only raises its reference count.
    HMODULE self = LoadLibraryW(path);
    if (!self) return;
    state.unloadPending.exchange(1);
    HANDLE thread = CreateThread(nullptr, 0, DelayedUnloadThreadProc, nullptr, 0, nullptr);
    if (thread) {
        // Closing the handle does not stop the thread.
        CloseHandle(thread);
        return;
    }
    // No thread will ever drop the extra reference: drop it now and let a
    // later release try again, rather than keep the module loaded for good.
    FreeLibrary(self);
    state.unloadPending.exchange(0);
}

HRESULT CClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() {
    return static_cast<ULONG>(++refs_);
}

ULONG CClassFactory::Release() {
    // Runs before the count drops, so the module is already held when the factory deletes itself.
    GuardEntry("CClassFactory::Release", [] { ApplyDelayedUnload(); });
    const LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    return GuardHResult("CClassFactory::CreateInstance", [&]() -> HRESULT {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IOemUI* ui = new (std::nothrow) IOemUI();
        if (!ui) return E_OUTOFMEMORY;
        HRESULT hr = ui->QueryInterface(iid, object);
        // Drops the creation reference: on success the caller's interface keeps the object alive,
        // on refusal the object ends here.
        ui->Release();
        if (SUCCEEDED(hr)) return hr;
        // The PostScript core is never given a PrintTicket provider.
        if (GetProcessCoreKind() == kCoreKindPostScript) return hr;
        IUnknown* provider = CreatePrintTicketProvider();
        if (!provider) return E_OUTOFMEMORY;
        hr = provider->QueryInterface(iid, object);
        provider->Release();
        return hr;
    });
}

HRESULT CClassFactory::LockServer(BOOL lock) {
    if (lock)
        ++ModuleState().serverLocks;
    else
        --ModuleState().serverLocks;
    return S_OK;
}

}  // namespace Qzpf
