/*
 * Plays both sides of the DevMode calls between a core driver and its two plug-ins. Open has to
 * come first: it makes the core's helper and the default DEVMODE that MakeDefault and
 * ConfigPrinterInitialize copy. MakeDefault, Convert and Merge lay out whole DEVMODEs, describe
 * them with Param and go through DevMode to RenderCall or ConfigCall, under that plug-in's lock.
 * The render plug-in keeps only a handler between calls; the configuration plug-in also keeps a
 * manager, whose state carries over from one call to the next.
 */
#include "framework/devmode/testing/devmode_harness.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "framework/description/dqd_singleton.h"
#include "framework/model/core_kind.h"
#include "framework/util/spooler_info.h"
#include "platform/pscript/ps_helper.h"
#include "platform/unidrv/unidrv_helper.h"

namespace qztest {
namespace {

constexpr int kStorageKindPrinterDefaults = 7;

// A word that does not fit in the bytes reads as 0, so PrivateOffset can take a cut DEVMODE: of 10
// bytes, offset 8 is the last that is read. The copy also allows odd offsets.
WORD WordAt(std::span<const BYTE> bytes, size_t offset) {
    WORD value = 0;
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}

}  // namespace

// Shared by all harness objects of the process. It is recursive so that a thread already inside a
// plug-in call can enter another without blocking on itself.
std::recursive_mutex& ConfigDevModeLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& RenderDevModeLock() {
    static std::recursive_mutex lock;
    return lock;
}

DevmodeHarness::~DevmodeHarness() {
    // The handlers go first, while the helper passed to them in merges is still referenced.
    render_.handler.reset();
    config_.handler.reset();
    if (uni_) uni_->Release();
    if (ps_) ps_->Release();
}

bool DevmodeHarness::Open(HANDLE printer, Qzpf::CDQDSingleton* descriptions, SessionCore core,
                          std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    printer_ = printer;
    descriptions_ = descriptions;
    const std::u16string name = Qzpf::GetPrinterDriverName(printer);
    std::string why;
    if (core == SessionCore::Unidrv) {
        const std::u16string gpd = Qzpf::FindDependentFileByExtension(printer, u".gpd");
        // An empty path stops before the helper is made; `why` is then empty and the error text
        // ends after its colon.
        if (gpd.empty() || qz::unidrv::CreateUnidrvCoreHelperFromFile(gpd, &uni_, &why) != S_OK)
            return fail("the GPD cannot be read: " + why);
        coreDevmode_ = qz::unidrv::BuildDefaultDevMode(uni_, name);
    } else {
        const std::u16string ppd = Qzpf::FindDependentFileByExtension(printer, u".ppd");
        if (ppd.empty() || qz::pscript::CreatePostScriptCoreHelperFromFile(ppd, &ps_, &why) != S_OK)
            return fail("the PPD cannot be read: " + why);
        coreDevmode_ = qz::pscript::BuildDefaultDevMode(ps_, name);
    }
    // The core publishes its kind when it hands its helper to the plug-ins.
    Qzpf::SetProcessCoreKind(CoreKind());
    if (coreDevmode_.empty()) return fail("no default DEVMODE");
    return true;
}

// Goes by ps_ alone, so the answer is Unidrv until a PostScript helper exists. Open therefore
// publishes the kind only after making the helper.
int DevmodeHarness::CoreKind() const {
    return ps_ ? Qzpf::kCoreKindPostScript : Qzpf::kCoreKindUnidrv;
}

// Adds no reference: the harness keeps its own until destruction. Null before a successful Open.
IPrintCoreHelper* DevmodeHarness::Helper() const {
    if (uni_) return uni_;
    return ps_;
}

Qzpf::CDeviceDescription_PlugIn* DevmodeHarness::Description(HANDLE printer) {
    Qzpf::CDQDSingleton* cache = descriptions_ ? descriptions_ : Qzpf::CDQDSingleton::GetInstance();
    return cache->GetDescription(printer);
}

HRESULT DevmodeHarness::BindManager(Qzpf::CDeviceModelMgr& manager, HANDLE printer,
                                    DEVMODEW* devmode) {
    if (uni_) manager.SetCoreHelperUni(uni_);
    if (ps_) manager.SetCoreHelperPS(ps_);
    manager.SetPublicDevmode(devmode);
    manager.SetPrinterHandle(printer);
    // Empties what ConfigPrinterInitialize may have set earlier in the shared manager. All inputs
    // are set before Initialize runs.
    manager.SetPrivateDevmode({});
    manager.SetPlugInDescription(Description(printer));
    return manager.Initialize(1);
}

std::span<BYTE> DevmodeHarness::OutBlock(const OEMDMPARAM& param) {
    if (param.pOEMDMOut == nullptr) return {};
    return {static_cast<BYTE*>(param.pOEMDMOut), param.cbBufSize};
}

// ---- the render plug-in (caller kind 1) -----------------------------------------------------

HRESULT DevmodeHarness::RenderDevMode(DWORD mode, OEMDMPARAM* param) {
    if (param == nullptr) return E_FAIL;
    std::lock_guard<std::recursive_mutex> hold(RenderDevModeLock());
    try {
        return RenderCall(mode, *param);
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT DevmodeHarness::RenderCall(DWORD mode, OEMDMPARAM& param) {
    // Made on the first call with that call's printer and then kept; a later call with another
    // hPrinter still gets this handler.
    if (!render_.handler)
        render_.handler = std::make_unique<Qzpf::CDevmodeHandler>(
            param.hPrinter, Qzpf::kDevmodeCallerRender, descriptions_);
    Qzpf::CDevmodeHandler& handler = *render_.handler;
    switch (mode) {
        case OEMDM_SIZE:
            param.cbBufSize = handler.GetPrivateDevmodeSize();
            return S_OK;
        case OEMDM_DEFAULT: {
            // The manager is needed only when the handler cannot supply a default itself. It is
            // local here, so nothing of it survives the call.
            if (SUCCEEDED(handler.GetDefaultPrivateDevmode(&param, false))) return S_OK;
            Qzpf::CDeviceModelMgr own;
            if (FAILED(BindManager(own, param.hPrinter, param.pPublicDMIn))) return E_FAIL;
            return handler.BuildDefaultPrivateDevmode(&param, &own);
        }
        case OEMDM_CONVERT:
            return handler.ConvertPrivateDevmode(&param);
        case OEMDM_MERGE: {
            HRESULT hr = handler.MergePrivateDevmode(&param);
            // Runs even after a failed merge, but the merge's error wins: a failed merge with a
            // successful emulation still returns the merge's code. Settings are loaded only when
            // both succeed.
            const HRESULT emulation = handler.ApplyDevmodeEmulation(&param);
            if (SUCCEEDED(hr)) hr = emulation;
            if (SUCCEEDED(hr))
                handler.LoadSettingsFromDefaults(param.pPublicDMOut, OutBlock(param), Helper());
            return hr;
        }
        // Other modes succeed and leave the parameter block untouched.
        default:
            return S_OK;
    }
}

// ---- the configuration plug-in (caller kind 2) ----------------------------------------------

HRESULT DevmodeHarness::ConfigDevMode(DWORD mode, OEMDMPARAM* param) {
    if (param == nullptr) return E_FAIL;
    std::lock_guard<std::recursive_mutex> hold(ConfigDevModeLock());
    try {
        return ConfigCall(mode, *param);
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT DevmodeHarness::ConfigCall(DWORD mode, OEMDMPARAM& param) {
    if (!config_.handler)
        config_.handler = std::make_unique<Qzpf::CDevmodeHandler>(
            param.hPrinter, Qzpf::kDevmodeCallerConfig, descriptions_);
    Qzpf::CDevmodeHandler& handler = *config_.handler;
    switch (mode) {
        case OEMDM_SIZE:
            param.cbBufSize = handler.GetPrivateDevmodeSize();
            return S_OK;
        case OEMDM_DEFAULT: {
            if (SUCCEEDED(handler.GetDefaultPrivateDevmode(&param, true))) return S_OK;
            // Unlike the render side this is the plug-in's lasting manager, so the settings loaded
            // here remain in it after the call. It must be bound before LoadSettings.
            Qzpf::CDeviceModelMgr& manager = config_.manager;
            if (FAILED(BindManager(manager, param.hPrinter, param.pPublicDMIn))) return E_FAIL;
            manager.LoadSettings(param.hPrinter, kStorageKindPrinterDefaults, true, false);
            const HRESULT hr = handler.BuildDefaultPrivateDevmode(&param, &manager);
            return hr;
        }
        case OEMDM_CONVERT:
            return handler.ConvertPrivateDevmode(&param);
        case OEMDM_MERGE: {
            const HRESULT hr = handler.MergePrivateDevmode(&param);
            // A failed merge ends here, leaving the handler's settings and the manager's context
            // pair as they were.
            if (FAILED(hr)) return hr;
            handler.LoadSettingsFromDevmode(param.pPublicDMOut, OutBlock(param), Helper());
            // The second value is the masked bit, not a bool: A4 with its field set gives (9, 2),
            // with the field clear (9, 0).
            if (const DEVMODEW* out = param.pPublicDMOut)
                config_.manager.SetContextPair(static_cast<WORD>(out->dmPaperSize),
                                               out->dmFields & DM_PAPERSIZE);
            return hr;
        }
        default:
            return S_OK;
    }
}

HRESULT DevmodeHarness::ConfigPrinterInitialize(HANDLE printer) {
    std::lock_guard<std::recursive_mutex> hold(ConfigDevModeLock());
    try {
        if (!config_.handler)
            config_.handler = std::make_unique<Qzpf::CDevmodeHandler>(
                printer, Qzpf::kDevmodeCallerConfig, descriptions_);
        Qzpf::CDevmodeHandler& handler = *config_.handler;
        // The answer is not used. The call comes before the read below so that a ".dqdm" default
        // is already in printer data by then.
        handler.HasValidDefault();
        config_.initBlock.clear();
        if (const BYTE* block = handler.ReadDefaultFromPrinterData()) {
            DWORD size = 0;
            // The block starts with its total length, these four bytes included, since the copy
            // runs from the start of the block.
            std::memcpy(&size, block, sizeof size);
            config_.initBlock.assign(block, block + size);
        }
        // A copy, so that changes made through the manager do not reach the DEVMODE MakeDefault
        // starts from. It is a member because the manager is given a pointer into it that must
        // outlast this call.
        config_.initDevmode = coreDevmode_;
        Qzpf::CDeviceModelMgr& manager = config_.manager;
        if (FAILED(BindManager(manager, printer,
                               reinterpret_cast<DEVMODEW*>(config_.initDevmode.data()))))
            return E_FAIL;
        // Has to follow BindManager, which sets an empty private DEVMODE; the second Initialize
        // then runs with the stored block. Without a stored default the block is empty.
        manager.SetPrivateDevmode(config_.initBlock);
        manager.Initialize(1);
        manager.LoadSettings(printer, kStorageKindPrinterDefaults, true, false);
        manager.SaveSettings(printer, kStorageKindPrinterDefaults);
        if (manager.IsCustomizedDriver()) handler.ApplyCustomizedDefaults(&manager);
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

// ---- the core's side ------------------------------------------------------------------------

size_t DevmodeHarness::PrivateOffset(std::span<const BYTE> devmode) const {
    const size_t dmSize = WordAt(devmode, offsetof(DEVMODEW, dmSize));
    const size_t extra = WordAt(devmode, offsetof(DEVMODEW, dmDriverExtra));
    size_t core = 0;
    if (CoreKind() == Qzpf::kCoreKindUnidrv && extra > Qzpf::kUnidrvCoreSizeMinExtra)
        core = WordAt(devmode, dmSize + Qzpf::kUnidrvCoreSizeOffset);
    if (CoreKind() == Qzpf::kCoreKindPostScript && extra > Qzpf::kPsCoreSizeMinExtra)
        core = WordAt(devmode, dmSize + Qzpf::kPsCoreSizeOffset);
    // The core never points past the buffer it holds.
    return std::min(dmSize + core, devmode.size());
}

// The pointers go into the vectors, so neither may be resized while the block is in use. A null
// vector leaves its pointers null.
OEMDMPARAM DevmodeHarness::Param(std::vector<BYTE>* in, std::vector<BYTE>* out) const {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_;
    if (in) {
        param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in->data());
        param.pOEMDMIn = in->data() + PrivateOffset(*in);
    }
    if (out) {
        const size_t at = PrivateOffset(*out);
        param.pPublicDMOut = reinterpret_cast<DEVMODEW*>(out->data());
        param.pOEMDMOut = out->data() + at;
        // Counts the private part only, not the whole DEVMODE.
        param.cbBufSize = static_cast<DWORD>(out->size() - at);
    }
    return param;
}

HRESULT DevmodeHarness::QuerySize(Plugin plugin, DWORD* size) {
    OEMDMPARAM param = Param(nullptr, nullptr);
    const HRESULT hr = DevMode(plugin, OEMDM_SIZE, &param);
    *size = param.cbBufSize;
    return hr;
}

HRESULT DevmodeHarness::MakeDefault(Plugin plugin, std::vector<BYTE>& devmode) {
    DWORD size = 0;
    if (FAILED(QuerySize(plugin, &size)) || size == 0 || size > 0xFFFF) return E_FAIL;
    devmode = coreDevmode_;
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    // dmDriverExtra is a WORD, so the sum must fit as well: 0xFF00 + 0x200 = 0x10100 is refused.
    if (dm->dmDriverExtra + size > 0xFFFF) return E_FAIL;
    // Must be set before the resize, which can move the buffer and leave `dm` dangling.
    dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + size);
    devmode.resize(devmode.size() + size, 0);
    // Input and output are the same buffer: the plug-in gets the public part as input and fills
    // the new tail in place.
    OEMDMPARAM param = Param(&devmode, &devmode);
    return DevMode(plugin, OEMDM_DEFAULT, &param);
}

// `out` must come in already laid out, as MakeDefault leaves it: its own header and length decide
// where the result goes and how much room it has.
HRESULT DevmodeHarness::Convert(Plugin plugin, std::vector<BYTE>& in, std::vector<BYTE>& out) {
    OEMDMPARAM param = Param(&in, &out);
    return DevMode(plugin, OEMDM_CONVERT, &param);
}

HRESULT DevmodeHarness::Merge(Plugin plugin, std::vector<BYTE>& in, std::vector<BYTE>& out) {
    OEMDMPARAM param = Param(&in, &out);
    return DevMode(plugin, OEMDM_MERGE, &param);
}

}  // namespace qztest
