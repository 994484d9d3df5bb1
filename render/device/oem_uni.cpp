/*
 * Carries a print render plug-in from class lookup to page output: DllGetClassObject makes a
 * factory, the factory makes a COemUni3, and the print core then drives that object.
 * PublishDriverInterface stores two helper interfaces that other calls depend on: DEVMODE
 * defaults, merges and PDEV creation are handed coreHelper_, and FilterGraphics can write only
 * through driverHelper_. EnablePDEV hands the core a COemPDEV, which DisablePDEV later takes back
 * and deletes. surfaceCache_ belongs to the plug-in object, is passed to PDEV creation by address,
 * and is read and filled again by GetPDEVAdjustment.
 */
#include "render/device/oem_uni.h"

#include <cstring>
#include <new>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/dqd_singleton.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/model/core_kind.h"
#include "framework/util/entry_guard.h"
#include "framework/util/trace_log.h"
#include "platform/base/lasterror.h"
#include "render/device/ddi_hooks.h"
#include "render/host/render_module.h"

namespace {

constexpr DWORD kTraceConvert = 0x20000;
constexpr DWORD kTraceMerge = 0x10000;
constexpr int kStorageKindDefault = 0;

// Views the caller's output DEVMODE as a bounded block, with cbBufSize trusted as its length. A
// null pointer gives an empty span whatever cbBufSize says.
std::span<BYTE> OutputBlock(const OEMDMPARAM& param) {
    if (!param.pOEMDMOut) return {};
    return {static_cast<BYTE*>(param.pOEMDMOut), param.cbBufSize};
}

// A DEVMODE is its public part followed directly by the driver's private bytes, so a dump must
// cover both: dmSize 220 with dmDriverExtra 1000 gives 1220. Null gives 0.
size_t DevmodeBytes(const DEVMODEW* devmode) {
    return devmode ? static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra : 0;
}

}  // namespace

// ---- class factory -------------------------------------------------------------------------

HRESULT CRenderClassFactory::QueryInterface(REFIID iid, void** object) {
    return Qzpf::GuardHResult("CRenderClassFactory::QueryInterface", [&]() -> HRESULT {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    });
}

ULONG CRenderClassFactory::AddRef() {
    return static_cast<ULONG>(++references_);
}

// The count starts at 1 for the creator. The new value is kept in a local because the member is
// gone once the object has deleted itself.
ULONG CRenderClassFactory::Release() {
    const LONG left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// The new object starts with one reference, held here. A successful QueryInterface raises it to 2
// and the Release below brings it back to 1, now the caller's. If the interface is refused, the
// same Release takes it from 1 to 0 and frees the object, so neither path needs its own cleanup.
HRESULT CRenderClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    return Qzpf::GuardHResult("CRenderClassFactory::CreateInstance", [&]() -> HRESULT {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* plugin = new (std::nothrow) COemUni3();
        if (!plugin) return E_OUTOFMEMORY;
        const HRESULT hr = plugin->QueryInterface(iid, object);
        plugin->Release();
        return hr;
    });
}

HRESULT CRenderClassFactory::LockServer(BOOL lock) {
    // BOOL is an integer, so the comparison turns every nonzero value into a plain lock and only 0
    // into an unlock.
    ChangeLockCount(lock != FALSE);
    return S_OK;
}

// ---- the plug-in object --------------------------------------------------------------------

COemUni3::COemUni3() {
    // Balanced by the decrement in the destructor, so the object is counted for its whole life,
    // including one that CreateInstance drops at once.
    IncrementObjectCount();
}

// Either helper may be null here: driverHelper_ after DisableDriver, both if nothing was
// published. The DEVMODE handler is destroyed while the core helper passed to it during merges is
// still referenced.
COemUni3::~COemUni3() {
    if (driverHelper_) driverHelper_->Release();
    devmodeHandler_.reset();
    if (coreHelper_) coreHelper_->Release();
    DecrementObjectCount();
}

HRESULT COemUni3::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintOemUni3)) {
        *object = static_cast<IPrintOemUni3*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG COemUni3::AddRef() {
    return static_cast<ULONG>(++references_);
}

ULONG COemUni3::Release() {
    const LONG left = --references_;
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left);
}

// The required size is written before the buffer is checked, so a caller can ask with a null
// buffer: it gets E_FAIL, ERROR_INSUFFICIENT_BUFFER and a needed size of 4, then calls again with
// 4 bytes. A null needed pointer or an unlisted mode fails earlier and writes nothing.
HRESULT COemUni3::GetInfo(DWORD mode, LPVOID buffer, DWORD size, PDWORD needed) {
    return Qzpf::GuardHResult("COemUni3::GetInfo", [&]() -> HRESULT {
        if (!needed ||
            (mode != OEMGI_GETSIGNATURE && mode != OEMGI_GETVERSION &&
             mode != OEMGI_GETPUBLISHERINFO && mode != OEMGI_GETREQUESTEDHELPERINTERFACES)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_FAIL;
        }
        *needed = sizeof(DWORD);
        if (!buffer || size < sizeof(DWORD)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return E_FAIL;
        }
        DWORD value = 0;
        switch (mode) {
            case OEMGI_GETSIGNATURE:
                value = kRenderPluginSignature;
                break;
            case OEMGI_GETVERSION:
                value = Qzpf::GetDriverVersionNumber();
                break;
            case OEMGI_GETREQUESTEDHELPERINTERFACES:
                value = OEMPUBLISH_IPRINTCOREHELPER;
                break;
            default:  // OEMGI_GETPUBLISHERINFO
                *needed = 0;
                SetLastError(ERROR_NOT_SUPPORTED);
                return E_FAIL;
        }
        std::memcpy(buffer, &value, sizeof value);
        return S_OK;
    });
}

HRESULT COemUni3::DevMode(DWORD mode, OEMDMPARAM* param) {
    return Qzpf::GuardHResult("COemUni3::DevMode", [&] { return DevModeBody(mode, param); });
}

HRESULT COemUni3::DevModeBody(DWORD mode, OEMDMPARAM* param) {
    // Without a parameter block there is nothing to answer; saying so keeps a
    // broken call from passing for a done one.
    if (!param) return E_POINTER;
    // Created on the first call, with that call's printer handle, and kept until the plug-in
    // object is destroyed.
    if (!devmodeHandler_) {
        devmodeHandler_ =
            std::make_unique<Qzpf::CDevmodeHandler>(param->hPrinter, Qzpf::kDevmodeCallerRender);
    }
    Qzpf::CDevmodeHandler& handler = *devmodeHandler_;
    switch (mode) {
        case OEMDM_SIZE:
            param->cbBufSize = handler.GetPrivateDevmodeSize();
            return S_OK;
        case OEMDM_DEFAULT: {
            // The cheap way first: only when the handler cannot supply a default is a device model
            // set up to build one.
            if (handler.GetDefaultPrivateDevmode(param, false) == S_OK) return S_OK;
            if (!description_)
                description_ = Qzpf::CDQDSingleton::GetInstance()->GetDescription(param->hPrinter);
            // The manager gets its printer, helper and description before Initialize, and empty
            // DEVMODEs so that no existing settings are fed in. It lives only until this case
            // returns, so the raw pointer given to the handler is valid for that one call.
            auto manager = std::make_unique<Qzpf::CDeviceModelMgrDdm>();
            manager->SetPrinterHandle(param->hPrinter);
            manager->SetPrivateDevmode({});
            manager->SetPublicDevmode(nullptr);
            manager->SetCoreHelperUni(coreHelper_);
            manager->SetPlugInDescription(description_);
            manager->Initialize(0);
            manager->SaveSettings(param->hPrinter, kStorageKindDefault);
            return handler.BuildDefaultPrivateDevmode(param, manager.get());
        }
        case OEMDM_CONVERT:
            // Dumped before the conversion, so the trace shows the DEVMODE as it came in.
            if (Qzpf::IsLogSwitchOn(kTraceConvert))
                Qzpf::LogDevmodeDump("<COemUni3::DevMode OEMDM_CONVERT> in", param->pPublicDMIn,
                                     DevmodeBytes(param->pPublicDMIn), nullptr);
            return handler.ConvertPrivateDevmode(param);
        case OEMDM_MERGE: {
            // Bitwise OR, not a logical test: both calls run even if one fails, and since S_OK is
            // 0 the result is S_OK only when both return it. Two different failures blend into one
            // code, as E_FAIL (0x80004005) and E_INVALIDARG (0x80070057) give 0x80074057, so test
            // this value for failure, not for a particular error.
            const HRESULT hr =
                handler.MergePrivateDevmode(param) | handler.ApplyDevmodeEmulation(param);
            // Runs whether or not the merge succeeded, and its outcome does not change hr.
            handler.LoadSettingsFromDefaults(param->pPublicDMOut, OutputBlock(*param), coreHelper_);
            if (Qzpf::IsLogSwitchOn(kTraceMerge))
                Qzpf::LogDevmodeDump("<COemUni3::DevMode OEMDM_MERGE> out", param->pPublicDMOut,
                                     DevmodeBytes(param->pPublicDMOut), nullptr);
            return hr;
        }
        // A mode not handled above is accepted without touching the parameter block.
        default:
            return S_OK;
    }
}

// The core receives a pointer to the chosen table, not a copy, so the table must outlive this
// call. The cast is needed only because pdrvfn is not a const pointer; nothing here writes to the
// entries.
HRESULT COemUni3::EnableDriver(DWORD, DWORD, DRVENABLEDATA* data) {
    return Qzpf::GuardHResult("COemUni3::EnableDriver", [&]() -> HRESULT {
        if (!data) return E_POINTER;
        ULONG count = 0;
        const DRVFN* table = ChooseHookTable(&count);
        data->iDriverVersion = PRINTER_OEMINTF_VERSION;
        data->c = count;
        data->pdrvfn = const_cast<DRVFN*>(table);
        return S_OK;
    });
}

HRESULT COemUni3::DisableDriver() {
    return Qzpf::GuardHResult("COemUni3::DisableDriver", [&]() -> HRESULT {
        DrvDisableDriver();
        // Clearing the pointer keeps the destructor from releasing it twice and lets a later
        // PublishDriverInterface fetch a new one. coreHelper_ is kept until destruction.
        if (driverHelper_) {
            driverHelper_->Release();
            driverHelper_ = nullptr;
        }
        return S_OK;
    });
}

HRESULT COemUni3::EnablePDEV(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount,
                             HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                             ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* data,
                             LPVOID* pdevOEM) {
    return Qzpf::GuardHResult("COemUni3::EnablePDEV", [&]() -> HRESULT {
        // The output is cleared first, so a failed call never leaves a stale pointer behind. On
        // success the object passes to the core, and DisablePDEV is where it is deleted.
        if (!pdevOEM) return E_POINTER;
        *pdevOEM = nullptr;
        COemPDEV* pdev =
            CreatePdevObject(pdevobj, printerName, patternCount, patterns, gdiInfoSize, gdiInfo,
                             devInfoSize, devInfo, data, coreHelper_, &surfaceCache_);
        if (!pdev) return E_FAIL;
        // A PDEV whose render device record could not be made would fail every
        // later call: the device context fails here instead.
        if (!IsValidRenderPdev(pdev->renderPdev)) {
            delete pdev;
            return E_FAIL;
        }
        *pdevOEM = pdev;
        return S_OK;
    });
}

HRESULT COemUni3::DisablePDEV(PDEVOBJ pdevobj) {
    return Qzpf::GuardHResult("COemUni3::DisablePDEV", [&]() -> HRESULT {
        COemPDEV* pdev = GetPdevObject(pdevobj);
        if (pdev) {
            // The render record is shut down first and its pointer cleared, so the COemPDEV
            // destructor does not meet a record that has already been disabled. pdevOEM is cleared
            // last so that the core's block does not keep a dangling pointer.
            DrvDisablePDEV(pdev->renderPdev);
            pdev->renderPdev = nullptr;
            delete pdev;
            pdevobj->pdevOEM = nullptr;
        }
        return S_OK;
    });
}

HRESULT COemUni3::ResetPDEV(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) {
    return Qzpf::GuardHResult("COemUni3::ResetPDEV", [&]() -> HRESULT {
        return ResetPdevObject(oldPdevobj, newPdevobj) ? S_OK : E_FAIL;
    });
}

// Each helper is fetched at most once and its reference kept. A missing core helper is tolerated
// and leaves the core kind unset; the result depends on the driver helper alone, and is S_OK at
// once if that is already held.
HRESULT COemUni3::PublishDriverInterface(IUnknown* core) {
    return Qzpf::GuardHResult("COemUni3::PublishDriverInterface", [&]() -> HRESULT {
        if (!core) return E_POINTER;
        if (!coreHelper_) {
            void* helper = nullptr;
            if (core->QueryInterface(IID_IPrintCoreHelper, &helper) == S_OK && helper) {
                coreHelper_ = static_cast<IPrintCoreHelperUni*>(helper);
                Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
            }
        }
        if (driverHelper_) return S_OK;
        void* helper = nullptr;
        const HRESULT hr = core->QueryInterface(IID_IPrintOemDriverUni, &helper);
        driverHelper_ = hr == S_OK ? static_cast<IPrintOemDriverUni*>(helper) : nullptr;
        return hr;
    });
}

HRESULT COemUni3::GetImplementedMethod(LPSTR) {
    return S_FALSE;
}

HRESULT COemUni3::DriverDMS(LPVOID devobj, LPVOID buffer, DWORD size, PDWORD needed) {
    return Qzpf::GuardHResult("COemUni3::DriverDMS", [&]() -> HRESULT {
        // A missing or short buffer is a size query: it reports 4 bytes and returns E_NOTIMPL, not
        // a buffer error.
        if (!buffer || size < sizeof(DWORD)) {
            if (needed) *needed = sizeof(DWORD);
            return E_NOTIMPL;
        }
        // The known-host set is used as it stands, and the device model option is then not read.
        // Otherwise the option adds bits to the default: with the Windows values 0x10000 for
        // HOOK_ALPHABLEND and 0x8000 for HOOK_TRANSPARENTBLT, Type2 turns 0x24EB into 0x1A4EB. No
        // PDEV, no manager, a failed lookup or another option value leaves the default.
        DWORD hooks = kHooksDefault;
        if (IsKnownHostApplication() == 1) {
            hooks = kHooksKnownHost;
        } else if (COemPDEV* pdev = GetPdevObject(static_cast<PDEVOBJ>(devobj))) {
            std::string method;
            if (auto* manager = pdev->GetDeviceModelMgr();
                manager && manager->GetOption("TransparentProcessMethod", method) == S_OK) {
                if (method == "Type1")
                    hooks |= HOOK_ALPHABLEND;
                else if (method == "Type2")
                    hooks |= HOOK_ALPHABLEND | HOOK_TRANSPARENTBLT;
                else if (method == "Type3")
                    hooks |= HOOK_TRANSPARENTBLT;
            }
        }
        std::memcpy(buffer, &hooks, sizeof hooks);
        return S_OK;
    });
}

HRESULT COemUni3::CommandCallback(PDEVOBJ, DWORD, DWORD, PDWORD, INT* result) {
    if (result) *result = 0;
    return S_OK;
}

HRESULT COemUni3::ImageProcessing(PDEVOBJ, PBYTE, LPVOID, PBYTE, DWORD, LPVOID, PBYTE*) {
    return E_NOTIMPL;
}

// Passes the data unchanged to the spooler through the driver helper. Success is judged by the
// byte count, not by the call's return value; written starts at 0, so a call that writes nothing
// counts as a failure unless length is 0 too.
HRESULT COemUni3::FilterGraphics(PDEVOBJ pdevobj, PBYTE buffer, DWORD length) {
    return Qzpf::GuardHResult("COemUni3::FilterGraphics", [&]() -> HRESULT {
        if (!driverHelper_) return S_FALSE;
        DWORD written = 0;
        driverHelper_->DrvWriteSpoolBuf(pdevobj, buffer, length, &written);
        return written == length ? S_OK : S_FALSE;
    });
}

// From here to ReservedMethod3 the bodies only refuse: output parameters are left untouched, so a
// caller must not read them after E_NOTIMPL.
HRESULT COemUni3::Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) {
    return E_NOTIMPL;
}
HRESULT COemUni3::HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, LPVOID, DWORD) {
    return E_NOTIMPL;
}
HRESULT COemUni3::MemoryUsage(PDEVOBJ, LPVOID) {
    return E_NOTIMPL;
}
HRESULT COemUni3::TTYGetInfo(PDEVOBJ, DWORD, LPVOID, DWORD, DWORD*) {
    return E_NOTIMPL;
}
HRESULT COemUni3::DownloadFontHeader(PDEVOBJ, SURFOBJ*, LPVOID, DWORD*) {
    return E_NOTIMPL;
}
HRESULT COemUni3::DownloadCharGlyph(PDEVOBJ, SURFOBJ*, LPVOID, HANDLE, PDWORD, DWORD*) {
    return E_NOTIMPL;
}
HRESULT COemUni3::TTDownloadMethod(PDEVOBJ, SURFOBJ*, LPVOID, DWORD*) {
    return E_NOTIMPL;
}
HRESULT COemUni3::OutputCharStr(PDEVOBJ, LPVOID, DWORD, DWORD, LPVOID) {
    return E_NOTIMPL;
}
HRESULT COemUni3::SendFontCmd(PDEVOBJ, LPVOID, LPVOID) {
    return E_NOTIMPL;
}
HRESULT COemUni3::TextOutAsBitmap(SURFOBJ*, LPVOID, LPVOID, LPVOID, RECTL*, RECTL*, LPVOID, LPVOID,
                                  POINTL*, DWORD) {
    return E_NOTIMPL;
}
HRESULT COemUni3::WritePrinter(PDEVOBJ, LPVOID, DWORD, PDWORD) {
    return E_NOTIMPL;
}
HRESULT COemUni3::ReservedMethod1() {
    return E_NOTIMPL;
}
HRESULT COemUni3::ReservedMethod3() {
    return E_NOTIMPL;
}

// Replaces the core's margin or paper size figures with the driver's own. done is set to TRUE only
// when the buffer was changed and is otherwise left alone, so the caller must clear it beforehand.
HRESULT COemUni3::GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD adjustType, LPVOID buffer, DWORD size,
                                    BOOL* done) {
    return Qzpf::GuardHResult("COemUni3::GetPDEVAdjustment", [&]() -> HRESULT {
        if (!pdevobj || !buffer || !done) return S_FALSE;
        if (adjustType != PDEV_ADJUST_PAPER_MARGIN_TYPE &&
            adjustType != PDEV_ADJUST_PHYSICAL_PAPER_SIZE_TYPE)
            return S_FALSE;
        // The values go to words 2-3 (margins) or 0-1 (paper size): a buffer
        // too small for them is refused, never written past.
        const DWORD needed = adjustType == PDEV_ADJUST_PAPER_MARGIN_TYPE ? 16 : 8;
        if (size < needed) return S_FALSE;
        // Works on a copy of the cache. If that is not yet valid, the computation fills
        // surfaceCache_ and the copy is taken again; width, height and paper only satisfy its
        // signature. A failed computation returns S_OK with nothing adjusted.
        PDEV_ADJUSTMENT_CACHE values = surfaceCache_;
        if (!values.valid) {
            int32_t width = 0, height = 0;
            SIZEL paper{};
            if (!ComputePdevAdjustmentValues(pdevobj, pdevobj->hEngine, pdevobj->hPrinter,
                                             coreHelper_, &width, &height, &paper, &surfaceCache_))
                return S_OK;
            values = surfaceCache_;
        }
        // Only the needed bytes are copied in and out. For margins, words 0 and 1 pass through
        // unchanged: {100, 100, 4800, 6800} with a printable area of 4760 by 6760 becomes {100,
        // 100, 4760, 6760}. For paper size, words 2 and 3 are never filled and must not be read.
        LONG words[4];
        std::memcpy(words, buffer, needed);
        if (adjustType == PDEV_ADJUST_PAPER_MARGIN_TYPE) {
            // Values that already match are not reported as a change, so repeating the call with
            // the adjusted buffer leaves done alone.
            if (words[2] == values.printableWidth && words[3] == values.printableHeight)
                return S_OK;
            words[2] = values.printableWidth;
            words[3] = values.printableHeight;
        } else {
            if (words[0] == values.paperWidth && words[1] == values.paperHeight) return S_OK;
            words[0] = values.paperWidth;
            words[1] = values.paperHeight;
        }
        std::memcpy(buffer, words, needed);
        *done = TRUE;
        return S_OK;
    });
}

extern "C" {

// Exported by name so that the host can look it up in the shared library. The factory follows the
// same reference pattern as CreateInstance: the Release after QueryInterface leaves the caller as
// sole owner, or frees the factory if the interface was refused.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid,
                                                                 LPVOID* object) {
    return Qzpf::GuardHResult("DllGetClassObject", [&]() -> HRESULT {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(clsid, CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
        auto* factory = new (std::nothrow) CRenderClassFactory();
        if (!factory) return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    });
}

}  // extern "C"
