/*
 * Answers the print core's user-interface plug-in calls: DEVMODE handling, property sheets, device
 * capabilities, printer events and job attributes. PublishDriverInterface comes first in practice,
 * because the core kind it records decides branches in the later calls. A request then binds the
 * printer's description, hands a private settings block to the shared device model manager and
 * initialises it, after which settings are loaded, shown or saved. The manager, the description
 * and the lazily made handlers stay with the object between calls, so one call sees what an
 * earlier one attached. UpgradePrinter and QueryJobAttributes refuse to work until earlier calls
 * have built the model or the DEVMODE handler.
 */
#include "config/core/oem_ui.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/core/process_objects.h"
#include "config/core/prop_sheet.h"
#include "config/specialpages/sp_shared.h"
#include "framework/constraints/cst_engine.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/layout_handler.h"
#include "framework/description/resource_handler.h"
#include "framework/description/user_registry_path.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/features/attribute_text.h"
#include "framework/features/font_substitute.h"
#include "framework/model/core_kind.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/customize_info.h"
#include "framework/util/customize_sources.h"
#include "framework/util/entry_guard.h"
#include "framework/util/printer_data.h"
#include "framework/util/printer_id.h"
#include "framework/util/text_convert.h"
#include "framework/util/trace_log.h"
#include "platform/base/lasterror.h"
#include "platform/base/synch.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

// The object's own model and the temporary model of a dump are initialised with the same mode.
constexpr BYTE kInitializeMode = 1;

// The capabilities refreshed after a printer upgrade or initialisation.
constexpr WORD kDeviceRefreshIndices[] = {DC_PAPERS, DC_BINS,   DC_MAXEXTENT,       DC_COLLATE,
                                          DC_DUPLEX, DC_STAPLE, DC_ENUMRESOLUTIONS, DC_COLORDEVICE};

// The failure of the last Win32 call as an HRESULT (E_FAIL when none was set).
HRESULT LastErrorResult() {
    // Must run directly after the failed call, since another Win32 call may overwrite the thread's
    // last error. Error 5 (access denied) becomes 0x80070005; error 0 would turn into S_OK, hence
    // the E_FAIL.
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Returns an open handle that the caller has to close with ClosePrinter, or null with the last
// error left for LastErrorResult. An access of 0 passes no defaults at all, so the spooler picks
// the access rights itself.
HANDLE OpenPrinterByName(LPWSTR name, DWORD access) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (!OpenPrinterW(name, &printer, access ? &defaults : nullptr)) return nullptr;
    return printer;
}

// The customization questions of printer initialisation over the object's manager.
class ManagerCustomizeSource final : public ICustomizeModelMgr {
  public:
    // Only a reference is kept: the manager must outlive this adapter and whatever object is given
    // its address.
    explicit ManagerCustomizeSource(CDeviceModelMgr& manager) : manager_(manager) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::vector<std::string>& values) override {
        return manager_.GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        return manager_.GetGlobalAttributeString(keyword, text);
    }
    HRESULT GetOption(const char* feature, std::string& option) override {
        return manager_.GetOption(std::string(feature), option);
    }

  private:
    CDeviceModelMgr& manager_;
};

// A device-font attribute as wide text; false when it cannot be read.
bool ReadFontAttribute(CDeviceModelMgr& manager, const std::string& font, PCSTR keyword,
                       std::u16string& text) {
    // A call that succeeds but yields no data pointer counts as unreadable too, so AttributeText
    // is not handed a null.
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (FAILED(manager.GetDeviceFontAttribute(font.c_str(), keyword, &type, &data, &size)) ||
        data == nullptr)
        return false;
    text = Utf8ToWide(AttributeText(type, data, size));
    return true;
}

// At most 31 units and the terminator; a longer text is cut.
void PutFontField(BYTE* record, size_t field, const std::u16string& text) {
    // The terminator is not written here; it is the zero already in the record, so the record must
    // come zero-filled. A text of 40 units is cut to 31, which leaves unit 32 at zero.
    const size_t units = std::min(text.size(), kDeviceFontFieldUnits - 1);
    // Fields lie back to back at two bytes a unit: with 32 units a field, field 2 starts at byte 2
    // * 32 * 2 = 128.
    BYTE* at = record + field * kDeviceFontFieldUnits * 2;
    for (size_t i = 0; i < units; ++i) {
        // The low byte goes first, so the stored table is little-endian UTF-16 whatever the byte
        // order of the host.
        at[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        at[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

// The private block at `at` bounded by the public DEVMODE it lies in; empty
// when it does not lie inside it.
std::span<BYTE> BoundedBlock(DEVMODEW* publicDevmode, LPVOID at) {
    if (!publicDevmode || !at) return {};
    auto* start = reinterpret_cast<BYTE*>(publicDevmode);
    // The public part and the driver extra together form the whole DEVMODE. The sum is only as
    // good as the two size fields, which are taken from the structure itself.
    const size_t size = size_t{publicDevmode->dmSize} + publicDevmode->dmDriverExtra;
    auto* block = static_cast<BYTE*>(at);
    // A pointer just past the end is outside as well. With dmSize 220 and dmDriverExtra 1000, a
    // block at offset 300 gets 1220 - 300 = 920 bytes: the span runs to the end of the DEVMODE,
    // not to the end of the block's own contents.
    if (block < start || block >= start + size) return {};
    return {block, static_cast<size_t>(start + size - block)};
}

// The settings a DEVMODE dump lists, read from a device model manager.
class ManagerLogSource final : public ILogSettingsSource {
  public:
    // Reads through the manager at the moment of the dump, so one source used twice shows the
    // settings before and after a change. The manager must outlive it.
    explicit ManagerLogSource(IDeviceModelMgr& manager) : manager_(manager) {}
    bool GetOption(std::string_view feature, std::string& option) override {
        return SUCCEEDED(manager_.GetOption(std::string(feature), option));
    }
    bool GetFeatureAttribute(std::string_view feature, std::string_view attribute,
                             std::string& value) override {
        // Only an exact S_OK with at least one value counts as found, and just the first value of
        // a list reaches the dump.
        std::vector<std::string> values;
        if (manager_.GetFeatureAttributeValues(std::string(feature), std::string(attribute),
                                               values) != S_OK ||
            values.empty())
            return false;
        value = values.front();
        return true;
    }

  private:
    IDeviceModelMgr& manager_;
};

// The bytes of a caller's DEVMODE a dump may read.
size_t DevmodeBytes(const DEVMODEW* devmode) {
    // The size_t cast keeps the sum in a wide type; a null DEVMODE gives 0 bytes to read.
    return devmode ? size_t{devmode->dmSize} + devmode->dmDriverExtra : 0;
}

const char* DevModeName(DWORD mode) {
    switch (mode) {
        case OEMDM_SIZE:
            return "Mode = OEMDM_SIZE";
        case OEMDM_DEFAULT:
            return "Mode = OEMDM_DEFAULT";
        case OEMDM_CONVERT:
            return "Mode = OEMDM_CONVERT";
        case OEMDM_MERGE:
            return "Mode = OEMDM_MERGE";
        default:
            return "Mode = UNKNOWN, default branch.";
    }
}

// The names of Windows' DC_ indices 1 to 35; 0 has an empty name.
const char* CapabilityName(WORD index) {
    // The position in the table is the DC_ value itself, so entries must stay in numeric order
    // without gaps: DC_PAPERS is 2 and DC_COLORDEVICE is 32.
    static constexpr const char* kNames[] = {
        "",
        "DC_FIELDS",
        "DC_PAPERS",
        "DC_PAPERSIZE",
        "DC_MINEXTENT",
        "DC_MAXEXTENT",
        "DC_BINS",
        "DC_DUPLEX",
        "DC_SIZE",
        "DC_EXTRA",
        "DC_VERSION",
        "DC_DRIVER",
        "DC_BINNAMES",
        "DC_ENUMRESOLUTIONS",
        "DC_FILEDEPENDENCIES",
        "DC_TRUETYPE",
        "DC_PAPERNAMES",
        "DC_ORIENTATION",
        "DC_COPIES",
        "DC_BINADJUST",
        "DC_EMF_COMPLIANT",
        "DC_DATATYPE_PRODUCED",
        "DC_COLLATE",
        "DC_MANUFACTURER",
        "DC_MODEL",
        "DC_PERSONALITY",
        "DC_PRINTRATE",
        "DC_PRINTRATEUNIT",
        "DC_PRINTERMEM",
        "DC_MEDIAREADY",
        "DC_STAPLE",
        "DC_PRINTRATEPPM",
        "DC_COLORDEVICE",
        "DC_NUP",
        "DC_MEDIATYPENAMES",
        "DC_MEDIATYPES",
    };
    // The table has 36 entries, so index 35 is the last one named and 36 falls to the unknown
    // text.
    return index < std::size(kNames) ? kNames[index] : "UNKNOWN";
}

}  // namespace

IOemUI::IOemUI() = default;

IOemUI::~IOemUI() {
    if (coreHelper_) coreHelper_->Release();
    coreHelper_ = nullptr;
    if (coreUI_) coreUI_->Release();
    coreUI_ = nullptr;
    // The sheet was created over this object and its data manager, so it goes before the layout,
    // constraint and resource handlers that the data manager points to.
    sheet_.reset();
    // The special pages of this object's sheets go with its data manager.
    ReleaseSheetSpecialPages(&data_);
    devmodeHandler_.reset();
    layout_.reset();
    constraints_.reset();
    resources_.reset();
    devCaps_.reset();
}

// ---- IUnknown --------------------------------------------------------------------------------

HRESULT IOemUI::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // The three interface ids yield the same pointer. COM needs this for IUnknown, whose pointer
    // serves as the object's identity.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintOemUI) ||
        IsEqualIID(iid, IID_IPrintOemUI2)) {
        *object = static_cast<IPrintOemUI2*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG IOemUI::AddRef() {
    return static_cast<ULONG>(++refs_);
}

ULONG IOemUI::Release() {
    // The count is kept in a local because the object, and refs_ with it, is gone after the
    // delete; the return value must not read the member.
    const LONG left = --refs_;
    if (left == 0) GuardEntry("IOemUI::Release", [this] { delete this; });
    return static_cast<ULONG>(left);
}

// ---- binding ---------------------------------------------------------------------------------

void IOemUI::BindDescription(HANDLE printer) {
    // The first description found is kept for the object's life, so a later call with another
    // printer does not switch it. A lookup that gave null leaves the member empty, and the next
    // call tries again.
    if (description_ || !printer) return;
    description_ = CDQDSingleton::GetInstance()->GetDescription(printer);
}

// Needs BindDescription to have succeeded before. The block and the description are set ahead of
// Initialize, which works from them; an empty span stands for having no private block. Once
// modelInitialized_ is set, a later failed load does not clear it, and UpgradePrinter relies on
// it.
HRESULT IOemUI::LoadModelFromDevmode(std::span<BYTE> privateBlock) {
    if (!description_) return E_FAIL;
    manager_.SetPrivateDevmode(privateBlock);
    manager_.SetPlugInDescription(description_);
    const HRESULT hr = manager_.Initialize(kInitializeMode);
    if (SUCCEEDED(hr)) modelInitialized_ = true;
    return hr;
}

// A null printer or public DEVMODE is skipped rather than stored, so the manager keeps the one
// from an earlier call. The model is then initialised again over the new private block.
HRESULT IOemUI::AttachPrinter(HANDLE printer, DEVMODEW* publicDevmode,
                              std::span<BYTE> privateBlock) {
    if (printer) {
        BindDescription(printer);
        manager_.SetPrinterHandle(printer);
    }
    if (publicDevmode) manager_.SetPublicDevmode(publicDevmode);
    return LoadModelFromDevmode(privateBlock);
}

// May be called repeatedly: handlers that exist are kept, and only missing ones are made. The data
// manager receives plain pointers while this object keeps ownership. Without a description the
// handlers are not made and null pointers are passed on.
void IOemUI::BuildDataManager() {
    if (description_) {
        if (!layout_) {
            auto layout = std::make_unique<CLayoutHandler>();
            layout->Init(description_, &manager_);
            layout_ = std::move(layout);
        }
        if (!constraints_) constraints_ = CreateCstHandler(description_, &manager_);
        if (!resources_)
            resources_ = std::make_unique<CResourceHandler>(description_->GetDirectory());
    }
    data_.SetDeviceModelMgr(&manager_);
    data_.SetLayoutHandler(layout_.get());
    data_.SetCstHandler(constraints_.get());
    data_.SetResourceHandler(resources_.get());
}

// The downcast is valid only because PublishDriverInterface sets coreHelper_ and coreKind_
// together, from the very interface that answered. Changing one without the other would cast to
// the wrong type. The result carries no extra reference.
IPrintCoreHelper* IOemUI::Helper() const {
    if (!coreHelper_) return nullptr;
    if (coreKind_ == kCoreKindPostScript)
        return static_cast<IPrintCoreHelperPS*>(static_cast<IUnknown*>(coreHelper_));
    return static_cast<IPrintCoreHelperUni*>(static_cast<IUnknown*>(coreHelper_));
}

// ---- IPrintOemCommon -------------------------------------------------------------------------

HRESULT IOemUI::GetInfo(DWORD mode, LPVOID buffer, DWORD size, PDWORD needed) {
    return GuardHResult("IOemUI::GetInfo", [&]() -> HRESULT {
        if (!needed) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_FAIL;
        }
        // Unknown modes are turned away before the needed size is touched, so the caller's
        // variable keeps its value for them.
        switch (mode) {
            case OEMGI_GETSIGNATURE:
            case OEMGI_GETVERSION:
            case OEMGI_GETPUBLISHERINFO:
            case OEMGI_GETREQUESTEDHELPERINTERFACES:
                break;
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return E_FAIL;
        }
        *needed = sizeof(DWORD);
        // A caller may ask for the size first: with size 0 it gets 4 in the needed count and
        // ERROR_INSUFFICIENT_BUFFER, then calls again with a DWORD buffer.
        if (size < sizeof(DWORD) || !buffer) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return E_FAIL;
        }
        DWORD value = 0;
        switch (mode) {
            case OEMGI_GETSIGNATURE:
                value = kConfigSignature;
                break;
            case OEMGI_GETVERSION:
                value = GetDriverVersionNumber();
                break;
            case OEMGI_GETREQUESTEDHELPERINTERFACES:
                value = OEMPUBLISH_IPRINTCOREHELPER;
                break;
            // Publisher information passes the checks above but is not provided, so the needed
            // size is put back to 0 and the error says unsupported.
            default:  // OEMGI_GETPUBLISHERINFO
                *needed = 0;
                SetLastError(ERROR_NOT_SUPPORTED);
                return E_FAIL;
        }
        // Copying bytes puts no alignment demand on the caller's buffer.
        std::memcpy(buffer, &value, sizeof value);
        return S_OK;
    });
}

HRESULT IOemUI::DevMode(DWORD mode, OEMDMPARAM* param) {
    return GuardHResult("IOemUI::DevMode", [&]() -> HRESULT {
        if (!param) return E_INVALIDARG;
        // Held to the end of the call, so it covers both the making of the handler and its use in
        // DevModeCall.
        qz::CritSecLock hold(DevModeLock());
        // The handler is made from the printer of the first call and reused afterwards.
        // InitializePrinter may have made it already.
        if (!devmodeHandler_) {
            try {
                devmodeHandler_ =
                    std::make_unique<CDevmodeHandler>(param->hPrinter, kConfigDevmodeCaller);
            } catch (const std::bad_alloc&) {
                // Without a handler nothing is answered: the caller's buffers
                // stay as they were and the failure is reported.
                return E_OUTOFMEMORY;
            }
            // The flag has to be settled before IsCallTraceOn is asked below, or the first call
            // would be traced by an undecided flag.
            DecideCallTraceFlag();
        }
        const bool trace = IsCallTraceOn();
        if (trace) {
            TraceIn("IOemUI::DevMode");
            TraceIn(DevModeName(mode));
        }
        const HRESULT hr = DevModeCall(mode, *param);
        if (trace) {
            TraceOut(hr == S_OK ? "IOemUI::DevMode RetValue = S_OK"
                                : "IOemUI::DevMode RetValue = S_FALSE");
            TraceRunningTime("IOemUI::DevMode");
        }
        return hr;
    });
}

// Expects DevMode to have made the handler and to hold the lock; the handler is dereferenced
// without a check.
HRESULT IOemUI::DevModeCall(DWORD mode, OEMDMPARAM& param) {
    CDevmodeHandler& handler = *devmodeHandler_;
    switch (mode) {
        case OEMDM_SIZE:
            param.cbBufSize = handler.GetPrivateDevmodeSize();
            return S_OK;
        case OEMDM_DEFAULT: {
            // The cheap way first: when the handler can supply a default itself, no description or
            // model is needed. Otherwise the default is built from a freshly initialised model
            // below.
            if (SUCCEEDED(handler.GetDefaultPrivateDevmode(&param, true))) return S_OK;
            BindDescription(param.hPrinter);
            manager_.SetPrinterHandle(param.hPrinter);
            // The model makes its features at its first initialisation, those of the public
            // DEVMODE only when it has one; the caller's is lent for the call alone.
            DEVMODEW* const before = manager_.GetPublicDevmode();
            if (param.pPublicDMIn) manager_.SetPublicDevmode(param.pPublicDMIn);
            HRESULT hr = E_FAIL;
            // The empty block makes the model start without any private settings; the printer's
            // settings are then loaded over it, and the handler builds the default block from the
            // result.
            if (SUCCEEDED(LoadModelFromDevmode({}))) {
                manager_.LoadSettings(param.hPrinter, kSituationModelRefresh, false, false);
                hr = handler.BuildDefaultPrivateDevmode(&param, &manager_);
            }
            // Reached whether or not the model could be built, so the manager does not go on
            // pointing at a DEVMODE that belongs to the caller.
            manager_.SetPublicDevmode(before);
            return hr;
        }
        case OEMDM_CONVERT:
            if (IsLogSwitchOn(kLogBeforeConvert))
                DumpDocument("<IOemUI::DevMode OEMDM_CONVERT> in", param.hPrinter,
                             param.pPublicDMIn, param.pOEMDMIn);
            return handler.ConvertPrivateDevmode(&param);
        case OEMDM_MERGE: {
            const HRESULT hr = handler.MergePrivateDevmode(&param);
            // Only a complete merge is read back. The output span is bounded by cbBufSize and
            // stays empty when the caller gave no private output buffer.
            if (hr == S_OK) {
                std::span<BYTE> out;
                if (param.pOEMDMOut) out = {static_cast<BYTE*>(param.pOEMDMOut), param.cbBufSize};
                handler.LoadSettingsFromDevmode(param.pPublicDMOut, out, Helper());
            }
            // Done whatever the merge returned, provided there is a public output. The paper size
            // travels with its validity bit: A4 is 9, and the second value is non-zero only if
            // dmFields marks the paper size as set.
            if (const DEVMODEW* out = param.pPublicDMOut)
                manager_.SetContextPair(static_cast<WORD>(out->dmPaperSize),
                                        out->dmFields & DM_PAPERSIZE);
            if (IsLogSwitchOn(kLogAfterMerge))
                DumpDocument("<IOemUI::DevMode OEMDM_MERGE> out", param.hPrinter,
                             param.pPublicDMOut, param.pOEMDMOut);
            return hr;
        }
        // An unknown mode is accepted without touching any buffer.
        default:
            return S_OK;
    }
}

void IOemUI::DumpDocument(std::string_view heading, HANDLE printer, DEVMODEW* publicDevmode,
                          LPVOID privateBlock) {
    // The settings of a document are those of a plug-in model made over its
    // private block for the dump alone.
    std::unique_ptr<CDeviceModelMgr> model;
    // Building a whole model is spent only when private settings are to be logged. In the other
    // case the dump gets no source and lists the public DEVMODE alone.
    if (IsLogSwitchOn(kLogPrivateDevmode)) {
        BindDescription(printer);
        if (description_) {
            model = std::make_unique<CDeviceModelMgr>();
            // The temporary model needs the same core helper as the object's own, set through the
            // method that fits its kind. Working on a separate model keeps the dump from
            // disturbing the settings held in manager_.
            if (coreHelper_ && coreKind_ == kCoreKindPostScript)
                model->SetCoreHelperPS(static_cast<IPrintCoreHelperPS*>(Helper()));
            else if (coreHelper_)
                model->SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(Helper()));
            model->SetPrinterHandle(printer);
            model->SetPublicDevmode(publicDevmode);
            model->SetPrivateDevmode(BoundedBlock(publicDevmode, privateBlock));
            model->SetPlugInDescription(description_);
            // A model that fails to initialise is dropped, and the dump still goes out without the
            // private settings.
            if (FAILED(model->Initialize(kInitializeMode))) model.reset();
        }
    }
    // Declared after the model it refers to, so it is destroyed first.
    std::optional<ManagerLogSource> source;
    if (model) source.emplace(*model);
    LogDevmodeDump(heading, publicDevmode, DevmodeBytes(publicDevmode),
                   source ? &*source : nullptr);
}

// ---- IPrintOemUI -----------------------------------------------------------------------------

HRESULT IOemUI::PublishDriverInterface(IUnknown* core) {
    return GuardHResult("IOemUI::PublishDriverInterface", [&]() -> HRESULT {
        if (!core) return E_FAIL;
        // Each successful call takes just one interface. The PostScript helper is tried first,
        // then the Unidrv one, and the call returns as soon as either is found; the UI interface
        // is therefore picked up by a further call, or from an object that offers no helper. The
        // references gained from QueryInterface are kept and released in the destructor.
        if (!coreHelper_) {
            void* helper = nullptr;
            if (SUCCEEDED(core->QueryInterface(IID_IPrintCoreHelperPS, &helper)) && helper) {
                coreHelper_ = static_cast<IPrintCoreHelperPS*>(helper);
                // The kind is recorded for the whole process as well as in this object, and the
                // manager gets the helper in its exact type.
                SetProcessCoreKind(kCoreKindPostScript);
                manager_.SetCoreHelperPS(static_cast<IPrintCoreHelperPS*>(helper));
                coreKind_ = kCoreKindPostScript;
                return S_OK;
            }
            helper = nullptr;
            if (SUCCEEDED(core->QueryInterface(IID_IPrintCoreHelperUni, &helper)) && helper) {
                coreHelper_ = static_cast<IPrintCoreHelperUni*>(helper);
                SetProcessCoreKind(kCoreKindUnidrv);
                manager_.SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(helper));
                coreKind_ = kCoreKindUnidrv;
                return S_OK;
            }
        }
        // A second UI interface is refused, so the reference already held is neither replaced nor
        // leaked.
        if (coreUI_) return E_FAIL;
        void* ui = nullptr;
        if (SUCCEEDED(core->QueryInterface(IID_IPrintCoreUI2, &ui)) && ui) {
            coreUI_ = static_cast<IPrintCoreUI2*>(ui);
            return S_OK;
        }
        return E_FAIL;
    });
}

HRESULT IOemUI::CommonUIProp(DWORD mode, OEMCUIPPARAM* param) {
    return GuardHResult("IOemUI::CommonUIProp", [&]() -> HRESULT {
        if ((mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP) || !param) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_FAIL;
        }
        // Without an item array the plug-in reports that it adds no option items; with one, the
        // caller's count is left alone.
        if (!param->pOEMOptItems) param->cOEMOptItems = 0;
        return S_OK;
    });
}

HRESULT IOemUI::DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    return GuardHResult("IOemUI::DocumentPropertySheets", [&]() -> HRESULT {
        const bool trace = IsCallTraceOn();
        if (trace) TraceIn("IOemUI::DocumentPropertySheets");
        const HRESULT hr = PropertySheets(info, lParam, true);
        if (trace) {
            TraceOut(hr == 0 ? "IOemUI::DocumentPropertySheets = S_OK"
                             : "IOemUI::DocumentPropertySheets = S_FALSE");
            TraceRunningTime("IOemUI::DocumentPropertySheets");
        }
        return hr;
    });
}

HRESULT IOemUI::DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    return GuardHResult("IOemUI::DevicePropertySheets",
                        [&] { return PropertySheets(info, lParam, false); });
}

// Serves both sheet kinds. The first call with info binds the printer, loads the model and creates
// the sheet; later calls go straight to that sheet, so lParamInit is read only while none exists.
// A failed load leaves sheet_ empty, and the next call with info starts over.
HRESULT IOemUI::PropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam, bool document) {
    if (!sheet_ && info) {
        auto* core = reinterpret_cast<OEMUIPSPARAM*>(info->lParamInit);
        HANDLE printer = core ? core->hPrinter : nullptr;
        BindDescription(printer);
        // Document sheets edit the caller's public DEVMODE, so the model must see it before it is
        // initialised. Device sheets need the core's UI helper instead, together with the core's
        // own object for calling back.
        if (document) {
            if (core && core->pPublicDM) manager_.SetPublicDevmode(core->pPublicDM);
        } else if (coreUI_) {
            data_.SetCoreUIHelper(coreUI_, core ? core->poemuiobj : nullptr);
        }
        manager_.SetPrinterHandle(printer);
        std::span<BYTE> block =
            core ? BoundedBlock(core->pPublicDM, core->pOEMDM) : std::span<BYTE>();
        if (SUCCEEDED(LoadModelFromDevmode(block))) {
            BuildDataManager();
            sheet_ = CPropSheet::Create(document, *this, info->hComPropSheet, core,
                                        info->pfnComPropSheet);
        }
    }
    if (!sheet_) return 0;
    // Two dumps around the request let the log show what the sheet changed. Both read the same
    // live manager, and only document sheets are logged.
    const bool dump = document && IsLogSwitchOn(kLogAroundDocumentPropertySheets);
    ManagerLogSource source(manager_);
    if (dump)
        LogDevmodeDump("<IOemUI::DocumentPropertySheets> in", manager_.GetPublicDevmode(),
                       DevmodeBytes(manager_.GetPublicDevmode()), &source);
    const auto hr = static_cast<HRESULT>(sheet_->HandleUIRequest(info, lParam));
    if (dump)
        LogDevmodeDump("<IOemUI::DocumentPropertySheets> out", manager_.GetPublicDevmode(),
                       DevmodeBytes(manager_.GetPublicDevmode()), &source);
    return hr;
}

// This method and the four after it leave their arguments alone; E_NOTIMPL tells the core that the
// plug-in does not take part.
HRESULT IOemUI::DevQueryPrintEx(POEMUIOBJ, LPVOID, DEVMODEW*, LPVOID) {
    return E_NOTIMPL;
}
HRESULT IOemUI::DriverEvent(DWORD, DWORD, LPBYTE, LPARAM) {
    return E_NOTIMPL;
}
HRESULT IOemUI::QueryColorProfile(HANDLE, POEMUIOBJ, DEVMODEW*, LPVOID, ULONG, LPVOID, ULONG*,
                                  ULONG*) {
    return E_NOTIMPL;
}
HRESULT IOemUI::FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) {
    return E_NOTIMPL;
}
HRESULT IOemUI::UpdateExternalFonts(HANDLE, HANDLE, LPWSTR) {
    return E_NOTIMPL;
}

HRESULT IOemUI::DeviceCapabilities(POEMUIOBJ, HANDLE printer, LPWSTR, WORD capability,
                                   LPVOID output, DEVMODEW* publicDevmode, LPVOID privateDevmode,
                                   DWORD, DWORD* result) {
    return GuardHResult("IOemUI::DeviceCapabilities", [&]() -> HRESULT {
        const bool trace = IsCallTraceOn();
        if (trace) {
            TraceIn("IOemUI::DeviceCapabilities");
            TraceIn(std::string("Capability = ") + CapabilityName(capability));
        }
        HRESULT hr = E_NOTIMPL;
        // Which capabilities are answered depends on the core kind. The others keep E_NOTIMPL,
        // which leaves them to the core.
        if (IsSupportedDeviceCapability(capability, coreKind_ == kCoreKindPostScript))
            hr = AnswerDeviceCapability(printer, capability, output, publicDevmode, privateDevmode,
                                        result);
        if (trace) {
            char text[16];
            // Unsigned hex shows failures readably: E_NOTIMPL is traced as 0X80004001 and S_OK as
            // 0X0. Eight digits and the terminator fit the 16 characters.
            std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(hr));
            TraceOut(std::string("IOemUI::DeviceCapabilities RetValue = 0X") + text);
            TraceRunningTime("IOemUI::DeviceCapabilities");
        }
        return hr;
    });
}

// Tries to answer without the model first and loads it only if that fails, because loading means a
// full initialisation and a read of the printer's settings. The handler is made for the first
// printer asked about and then kept.
HRESULT IOemUI::AnswerDeviceCapability(HANDLE printer, WORD capability, LPVOID output,
                                       DEVMODEW* publicDevmode, LPVOID privateDevmode,
                                       DWORD* result) {
    if (!devCaps_)
        devCaps_ =
            CreateDevCapsHandler(&manager_, coreKind_ == kCoreKindPostScript, printer, 1, false);
    if (!devCaps_) return E_NOTIMPL;
    // The result code is fetched before the answer and returned with it, so a success is not
    // necessarily S_OK.
    const HRESULT code = devCaps_->GetResultCode(capability);
    if (code == E_NOTIMPL) return code;
    if (devCaps_->Answer(capability, output, publicDevmode, false, result)) return code;
    // The fourth argument of Answer is false on the first try and true once the settings are
    // loaded. If the second try fails too, the caller hears E_NOTIMPL rather than a partial
    // answer.
    if (FAILED(AttachPrinter(printer, publicDevmode, BoundedBlock(publicDevmode, privateDevmode))))
        return E_NOTIMPL;
    manager_.LoadSettings(printer, kSituationModelRefresh, false, false);
    return devCaps_->Answer(capability, output, publicDevmode, true, result) ? code : E_NOTIMPL;
}

// An existing handler is reused as it is; a new one is created with true as the last argument,
// where AnswerDeviceCapability passes false. The settings are loaded before the refresh so that
// the listed capabilities are worked out from the printer's current state.
void IOemUI::RefreshDeviceCaps(HANDLE printer) {
    if (!devCaps_)
        devCaps_ =
            CreateDevCapsHandler(&manager_, coreKind_ == kCoreKindPostScript, printer, 1, true);
    manager_.LoadSettings(printer, kSituationModelRefresh, false, false);
    if (devCaps_) devCaps_->Refresh(kDeviceRefreshIndices, std::size(kDeviceRefreshIndices), 1, 0);
}

HRESULT IOemUI::UpgradePrinter(DWORD, LPBYTE upgradeInfo) {
    return GuardHResult("IOemUI::UpgradePrinter", [&]() -> HRESULT {
        // Nothing to carry over before the model was set up.
        if (!modelInitialized_) return E_NOTIMPL;
        auto* info = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(upgradeInfo);
        // The name is needed to open the printer, so its absence is an argument error and not a
        // spooler failure.
        if (!info || !info->pPrinterName) return E_INVALIDARG;
        HANDLE printer = OpenPrinterByName(info->pPrinterName, PRINTER_ALL_ACCESS);
        if (!printer) return LastErrorResult();
        // Loading and saving under the same upgrade situation carries the stored settings over.
        // The capabilities are refreshed and the handle closed even if saving failed; only the
        // save decides the result.
        manager_.LoadSettings(printer, kSituationPrinterUpgrade, false, false);
        const bool saved = manager_.SaveSettings(printer, kSituationPrinterUpgrade);
        RefreshDeviceCaps(printer);
        ClosePrinter(printer);
        return saved ? S_OK : E_FAIL;
    });
}

HRESULT IOemUI::PrinterEvent(LPWSTR printerName, INT event, DWORD, LPARAM) {
    return GuardHResult("IOemUI::PrinterEvent", [&]() -> HRESULT {
        switch (event) {
            case PRINTER_EVENT_DELETE_CONNECTION:
            case PRINTER_EVENT_DELETE: {
                // Clearing the remembered choices is best effort: a printer that can no longer be
                // opened must not make its own deletion report an error.
                if (HANDLE printer = OpenPrinterByName(printerName, 0)) {
                    ResetDontShowAgainChoices(printer);
                    ClosePrinter(printer);
                }
                return S_OK;
            }
            case PRINTER_EVENT_INITIALIZE: {
                // Full access is requested because initialisation writes printer data.
                HANDLE printer = OpenPrinterByName(printerName, PRINTER_ALL_ACCESS);
                // A printer that cannot be opened is not initialised: say so.
                if (!printer) return LastErrorResult();
                const HRESULT hr = InitializePrinter(printer);
                ClosePrinter(printer);
                return hr;
            }
            default:
                return E_NOTIMPL;
        }
    });
}

// Runs in a fixed order: identity, stored default block, model, settings, fonts, customised kind,
// then the tables and capabilities derived from them. The caller keeps ownership of the handle.
HRESULT IOemUI::InitializePrinter(HANDLE printer) {
    std::u16string id;
    // The user's registry path and the printer id are joined by a backslash: path P and id 7 are
    // stored as P\7. If no id can be had, the value is not written and initialisation goes on.
    if (GetOrCreatePrinterId(printer, id))
        SetPrinterDataString(printer, u"", u"UserEntrySubPath",
                             GetUserRegistryPath(printer) + u"\\" + id);

    if (!devmodeHandler_)
        devmodeHandler_ = std::make_unique<CDevmodeHandler>(printer, kConfigDevmodeCaller);
    devmodeHandler_->HasValidDefault();
    std::vector<BYTE> stored;
    // The block starts with its own size as a DWORD, which tells how much to copy. A size above
    // the cache limit is not copied, and the model then starts from an empty block.
    if (const BYTE* block = devmodeHandler_->ReadDefaultFromPrinterData()) {
        DWORD size = 0;
        std::memcpy(&size, block, sizeof size);
        if (size <= kDefaultBlockCacheSize) stored.assign(block, block + size);
    }
    // Kept in a member because the model is given a span over these bytes and may be used after
    // this method returns.
    initBlock_ = std::move(stored);

    BindDescription(printer);
    manager_.SetPrinterHandle(printer);
    // Every later step but the resource DLL's name reads the model: without
    // one they would store settings, fonts and capabilities made of nothing.
    // The spooler hears that the printer was not initialised.
    if (FAILED(LoadModelFromDevmode(initBlock_))) {
        WriteResourceStringDll(printer);
        return E_FAIL;
    }
    manager_.LoadSettings(printer, kSituationPrinterInitialize, false, false);
    // The remaining steps run even when the settings could not be stored.
    const bool saved = manager_.SaveSettings(printer, kSituationPrinterInitialize);

    // Font substitutions are reset for the Unidrv kind alone. They read through the data manager,
    // so it has to be built first, after the model has loaded.
    if (coreKind_ == kCoreKindUnidrv) {
        BuildDataManager();
        // The table of a new printer is the description's own substitutions;
        // none written leaves the render side to its device database.
        if (std::unique_ptr<CFontSubstitute> fonts = CreateFontSubstitute(&data_, printer))
            fonts->ResetToDefaults();
    }

    // Declared before customize, which holds its address, so that it is destroyed later.
    ManagerCustomizeSource source(manager_);
    CDriverCustomizeInfo customize(&source, nullptr, printer);
    customize.StoreCustomizedKind();
    // Customised defaults are applied for PostScript only, and after the kind has been stored and
    // the settings saved.
    if (coreKind_ == kCoreKindPostScript && customize.IsCustomizedDriver())
        devmodeHandler_->ApplyCustomizedDefaults(&manager_);

    // The results of these three steps do not change the outcome; the return value speaks for the
    // saved settings alone.
    WriteResourceStringDll(printer);
    WriteDeviceFontTable(printer);
    RefreshDeviceCaps(printer);
    return saved ? S_OK : E_FAIL;
}

void IOemUI::WriteResourceStringDll(HANDLE printer) {
    std::u16string dlls;
    if (description_ && GetDefaultResourceDllName(description_, "String", dlls) && !dlls.empty()) {
        // Only the name after the last comma is stored: "a.dll,b.dll" gives "b.dll", and a single
        // name is stored whole.
        const size_t comma = dlls.rfind(u',');
        SetPrinterDataString(printer, u"", u"ResourseStringdll",
                             comma == std::u16string::npos ? dlls : dlls.substr(comma + 1));
    }
}

bool IOemUI::WriteDeviceFontTable(HANDLE printer) {
    std::vector<std::string> fonts;
    if (FAILED(manager_.GetDeviceFontNames(fonts))) return false;
    // One record more than there are fonts, all zero, so the table ends with an empty record.
    // Three fonts make four records; no fonts still make one. The zero fill also supplies the
    // terminators that PutFontField leaves out.
    std::vector<BYTE> table((fonts.size() + 1) * kDeviceFontRecordBytes, 0);
    for (size_t i = 0; i < fonts.size(); ++i) {
        std::u16string display, family, kfm;
        // One unreadable attribute gives up the whole table before anything is written, so a
        // partial table does not reach the printer's data.
        if (!ReadFontAttribute(manager_, fonts[i], "DisplayName", display) ||
            !ReadFontAttribute(manager_, fonts[i], "*FamilyName:", family) ||
            !ReadFontAttribute(manager_, fonts[i], "*KFMName:", kfm))
            return false;
        BYTE* record = table.data() + i * kDeviceFontRecordBytes;
        PutFontField(record, 0, display);
        PutFontField(record, 1, family);
        PutFontField(record, 2, kfm);
    }
    return SetDriverDataBinary(printer, u"DeviceFontTable", table.data(),
                               static_cast<DWORD>(table.size()));
}

// ---- IPrintOemUI2 ----------------------------------------------------------------------------

HRESULT IOemUI::QueryJobAttributes(HANDLE printer, DEVMODEW* devmode, DWORD, LPBYTE attributeInfo) {
    return GuardHResult("IOemUI::QueryJobAttributes", [&]() -> HRESULT {
        // Only a known Unidrv core is turned away; an object whose kind was not yet published goes
        // on.
        if (coreKind_ == kCoreKindUnidrv) return E_NOTIMPL;
        BindDescription(printer);
        // The handler is not created here, so an earlier DevMode call or printer initialisation on
        // this object must have made it.
        if (!devmodeHandler_ || !devmode || !attributeInfo) return S_FALSE;
        const size_t size = size_t{devmode->dmSize} + devmode->dmDriverExtra;
        QzPrivateDevmode* block = FindPrivateDevmodeBlock(devmode, size, kCoreKindPostScript);
        if (!block) return S_FALSE;
        const BYTE* start = reinterpret_cast<const BYTE*>(block);
        // The header check gets the bytes from the block to the end of the DEVMODE: in one of 1220
        // bytes with the block at offset 220, that is 1000.
        const size_t left = size - static_cast<size_t>(start - reinterpret_cast<BYTE*>(devmode));
        if (!devmodeHandler_->IsValidPrivateHeader({start, left})) return S_FALSE;
        manager_.SetPrinterHandle(printer);
        manager_.SetPublicDevmode(devmode);
        // The model is initialised with an empty block, so its settings come from the public
        // DEVMODE and from the load that follows.
        if (FAILED(LoadModelFromDevmode({}))) return S_FALSE;
        BuildDataManager();
        // A repeated query on the same object does not load the settings again.
        if (!data_.IsSettingsLoaded())
            data_.LoadSettings(printer, kSituationJobAttributes, true, false);
        return AdjustJobAttributes(reinterpret_cast<ATTRIBUTE_INFO_3*>(attributeInfo));
    });
}

// Decides whether the driver's copy count in the job attributes must be forced to 1. The other
// fields are not touched, and an option that cannot be read ends the method with the count
// unchanged. Example: platform "Brillen", collation on, driver collation "True", both disks
// "False" and the memory still at its default sets the count to 1.
HRESULT IOemUI::AdjustJobAttributes(ATTRIBUTE_INFO_3* info) {
    auto read = [this](const char* feature, std::string& option) {
        return SUCCEEDED(data_.GetOption(feature, option));
    };
    std::string platform, collate, hardDisk, ramDisk;
    if (!read("pfsst_DevicePF", platform)) return S_OK;
    // Unlike the other options, a missing Collate is reported as not implemented.
    if (!read("Collate", collate)) return E_NOTIMPL;
    if (collate == "Off") return S_OK;
    if (!read("HardDisk", hardDisk) || !read("RamDisk", ramDisk)) return S_OK;
    auto spoolerCopies = [info] { info->dwDrvNumberOfCopies = 1; };
    // Other platforms depend on storage alone: the count is forced only if neither a hard disk nor
    // a RAM disk is present.
    if (platform != "Brillen") {
        if (hardDisk == "False" && ramDisk == "False") spoolerCopies();
        return S_OK;
    }
    std::string memory, deviceCollate, electronicSort;
    if (!read("InstalledMemory", memory) || !read("DeviceCollate", deviceCollate) ||
        !read("ElectronicSort", electronicSort))
        return S_OK;
    std::string driverCollate;
    const bool driverCollates = SUCCEEDED(manager_.GetGlobalAttributeString(
                                    "*CapSupport_PSNEW_DRIVERCOLLATE:", driverCollate)) &&
                                driverCollate == "True";
    // Without driver collation the device has to collate, so either a missing device collation or
    // a switched-off electronic sort is enough to force the count.
    if (!driverCollates) {
        if (deviceCollate == "False" || electronicSort == "Off") spoolerCopies();
        return S_OK;
    }
    // Whether the installed memory is still the description's default; nothing
    // when the description names none.
    auto memoryIsDefault = [&](bool* isDefault) {
        // The return value says whether a default is known and the pointer carries the comparison,
        // so an unknown default leaves the count alone instead of passing for "not default".
        std::vector<std::string> defaults;
        if (data_.GetFeatureAttributeValues("InstalledMemory", "DefaultOption", defaults) != S_OK ||
            defaults.empty())
            return false;
        *isDefault = defaults.front() == memory;
        return true;
    };
    // With only a RAM disk, default memory forces the count for normal print jobs and no other
    // type. A present hard disk matches neither this test nor the next, so the count stays.
    if (hardDisk == "False" && ramDisk == "True") {
        bool isDefault = false;
        if (!memoryIsDefault(&isDefault)) return S_OK;
        if (isDefault) {
            std::string jobType;
            if (FAILED(manager_.GetOption(std::string("JobType"), jobType))) return S_OK;
            if (jobType == "NormalPrint") spoolerCopies();
        }
    }
    if (hardDisk == "False" && ramDisk == "False") {
        bool isDefault = false;
        if (!memoryIsDefault(&isDefault)) return S_OK;
        if (isDefault) spoolerCopies();
    }
    return S_OK;
}

// Accepts any mode without acting on it.
HRESULT IOemUI::HideStandardUI(DWORD) {
    return S_OK;
}

HRESULT IOemUI::DocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inputSize, LPVOID input,
                              ULONG outputSize, LPVOID output, INT* result) {
    return GuardHResult("IOemUI::DocumentEvent", [&]() -> HRESULT {
        // The event is dispatched only if there is somewhere to put its result. The last argument
        // is 1 for PostScript and 3 for everything else, an unpublished kind included; the call
        // itself reports S_OK and the event's outcome travels in the result.
        if (result)
            *result =
                DispatchDocumentEvent(printer, dc, escape, inputSize, input, outputSize, output,
                                      coreHelper_, coreKind_ == kCoreKindPostScript ? 1 : 3);
        return S_OK;
    });
}

}  // namespace Qzpf
