/*
 * Builds the object that carries one document's settings through rendering, and hands it over when
 * the document's DEVMODE changes. Creation binds a settings manager to the public DEVMODE and to a
 * private copy, adjusts the options to the host process and the application, and only then makes
 * the render record, so that the record is made from the adjusted settings. A reset moves the job
 * and its settings from the old object to the new one. The surface size query does the same
 * binding on a temporary object and leaves its result in a cache that the next creation empties.
 * One lock shared by all objects guards the storing of the private copy and the rebinding.
 */
#include "render/settings/oem_pdev.h"

#include <cstring>
#include <new>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/dqd_singleton.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/modify_devmode.h"
#include "framework/model/core_kind.h"
#include "framework/util/qz_file.h"
#include "framework/util/settings_queries.h"
#include "framework/util/trace_log.h"
#include "platform/base/synch.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "render/host/host_name.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_hooks.h"

namespace {

// Storage kinds for the manager: settings are loaded from the printer kind and saved under the
// temporary one, both at binding and again after a hand-over.
constexpr int kStorageKindTemporary = 4;
constexpr int kStorageKindPrinter = 0;
constexpr DWORD kTracePdev = 0x40000;

// Made before the module's entry runs and deleted at its unload.
qz::CriticalSection gPdevLock;

CRITICAL_SECTION& PdevLock() {
    return gPdevLock;
}

// Folds only A to Z; other letters must match exactly. That is enough for the executable names
// compared here.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// The bytes of the private block that lie inside the public DEVMODE it belongs
// to; 0 when the block is not inside it.
size_t PrivateBlockBytes(const DEVMODEW* publicDevmode, const void* block) {
    if (!publicDevmode || !block) return 0;
    const auto* start = reinterpret_cast<const BYTE*>(publicDevmode);
    const auto* end = start + publicDevmode->dmSize + publicDevmode->dmDriverExtra;
    const auto* p = static_cast<const BYTE*>(block);
    // A block that starts exactly at the end counts as outside. With dmSize 220 and dmDriverExtra
    // 1000, a block at offset 220 has 1000 bytes and one at offset 1220 has 0.
    return p >= start && p < end ? static_cast<size_t>(end - p) : 0;
}

void LogPdev(const char* heading, const DEVMODEW* devmode) {
    if (!Qzpf::IsLogSwitchOn(kTracePdev)) return;
    const size_t bytes =
        devmode ? static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra : 0;
    Qzpf::LogDevmodeDump(heading, devmode, bytes, nullptr);
}

// Whether the marking plug-in can be used for this printer: the description
// allows the interaction, and the plug-in's install path is registered and
// holds its module.
bool IsMarkingInteractionEnabled(Qzpf::CDeviceModelMgrDdm* manager) {
    std::string allowed;
    if (manager->GetGlobalAttributeString("*CapSupport_ENABLE_VTG_INTERACTION:", allowed) != S_OK ||
        allowed != "True")
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmora\\Vavivozeze Ziviz", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    WCHAR path[261] = {};
    // One character less than the buffer is offered, and the buffer starts zeroed, so the path
    // stays terminated even if the registry value has no terminator. A longer value makes the
    // query fail, which counts as not installed.
    DWORD size = sizeof(path) - sizeof(WCHAR), type = 0;
    const LSTATUS status = RegQueryValueExW(key, u"DRVIFInstallPath", nullptr, &type,
                                            reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || path[0] == 0) return false;
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Steps 2-8 of the PDEV set-up: description, private copy, manager bound to
// the document's DEVMODEs, the stored settings.
bool BindPdevObject(COemPDEV* pdev, PDEVOBJ pdevobj, IPrintCoreHelperUni* coreHelper,
                    const char* heading) {
    // The printer comes first: storing the private copy below asks a handler made from this handle
    // for the private size.
    pdev->printer = pdevobj->hPrinter;
    pdev->description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(pdev->printer);
    pdev->StorePrivateDevmodeBounded(static_cast<const BYTE*>(pdevobj->pOEMDM),
                                     PrivateBlockBytes(pdevobj->pPublicDM, pdevobj->pOEMDM));
    Qzpf::CDeviceModelMgrDdm* manager = pdev->EnsureDeviceModelMgr();
    manager->SetPublicDevmode(pdevobj->pPublicDM);
    std::vector<BYTE>& copy = pdev->GetPrivateDevmode();
    // The span covers the object's own copy, not the caller's block. It is empty if the block was
    // missing, outside the public DEVMODE or too short.
    manager->SetPrivateDevmode(std::span<BYTE>(copy.data(), copy.size()));
    manager->SetPlugInDescription(pdev->description);
    manager->SetCoreHelperUni(coreHelper);
    manager->SetPrinterHandle(pdev->printer);
    manager->Initialize(0);
    // The printer's own settings (printer data: the device family, its
    // installed options) as the configuration side keeps them; the
    // document's settings stay those of its DEVMODE.
    manager->LoadSettings(pdev->printer, kStorageKindPrinter, false, false);
    manager->SaveSettings(pdev->printer, kStorageKindTemporary);
    // The function-ID adapters the render code reads its setting items through.
    manager->EnsureAdapters();
    LogPdev(heading, pdevobj->pPublicDM);
    return true;
}

// Acts only in the print host and never for a raw-only printer. A watermark or header/footer item
// turns metafile spooling on and ends the rules there, leaving "Veritaging" as it is. Otherwise,
// for "ZLT" output with "Veritaging" on, either spooling is turned on or, when the plug-in can't
// be used, the marking is turned off.
void ApplyPrintHostRules(COemPDEV* pdev) {
    if (!IsPrintHostProcess() || IsRawOnlyPrinter(pdev->printer)) return;
    Qzpf::CDeviceModelMgrDdm* manager = pdev->GetDeviceModelMgr();
    if (Qzpf::IsWatermarkSelected(manager) || Qzpf::IsAnyHeaderFooterItemOn(manager)) {
        manager->SetOption("MetafileSpool", "True");
        return;
    }
    std::string kind, marking;
    // An option that can't be read counts as not chosen, so the settings stay untouched.
    if (manager->GetOption("PDLKind", kind) != S_OK || kind != "ZLT") return;
    if (manager->GetOption("Veritaging", marking) != S_OK || marking != "On") return;
    if (IsMarkingInteractionEnabled(manager))
        manager->SetOption("MetafileSpool", "True");
    else
        manager->SetOption("Veritaging", "Off");
}

}  // namespace

// Each call needs a LeavePdevLock on the same thread; it is the same lock that storing a private
// copy and TakeOver take.
void EnterPdevLock() {
    EnterCriticalSection(&PdevLock());
}

void LeavePdevLock() {
    LeaveCriticalSection(&PdevLock());
}

// ---- objects ---------------------------------------------------------------------------------

COemPDEVBase::COemPDEVBase() = default;
COemPDEVBase::~COemPDEVBase() = default;

COemPDEV::COemPDEV() = default;

COemPDEV::~COemPDEV() {
    // The manager goes first, while the private copy it was bound to still exists; the other
    // members are destroyed only after this body.
    manager_.reset();
    applicationColour.clear();
}

// The manager is made on the first call and the same one is returned afterwards. The object keeps
// ownership, so callers must not delete it.
Qzpf::CDeviceModelMgrDdm* COemPDEV::EnsureDeviceModelMgr() {
    if (!manager_) manager_ = std::make_unique<Qzpf::CDeviceModelMgrDdm>();
    return manager_.get();
}

bool COemPDEV::StorePrivateDevmode(const BYTE* block) {
    // SIZE_MAX switches the length check off: the caller vouches that the block holds the whole
    // private size.
    return StorePrivateDevmodeBounded(block, SIZE_MAX);
}

bool COemPDEV::StorePrivateDevmodeBounded(const BYTE* block, size_t available) {
    // On failure, here or at the size check, an earlier copy is kept as it was.
    if (!block) return false;
    qz::CritSecLock lock(PdevLock());
    Qzpf::CDevmodeHandler handler(printer, Qzpf::kDevmodeCallerConfig);
    const size_t size = handler.GetPrivateDevmodeSize();
    // The caller's block must hold the whole private size: a shorter one
    // would be read past its end.
    if (size == 0 || size > available) return false;
    privateDevmode_.assign(block, block + size);
    return true;
}

bool COemPDEV::UpdatePrivateDevmode(const BYTE* block) {
    // Without a known length, as many bytes as the stored copy has are taken to be readable at the
    // block.
    return UpdatePrivateDevmodeBounded(block, SIZE_MAX);
}

// Overwrites an existing copy in place and never creates or resizes one, so the vector's storage
// doesn't move. Both the given block and the stored copy must have a valid private header.
bool COemPDEV::UpdatePrivateDevmodeBounded(const BYTE* block, size_t available) {
    if (!block || privateDevmode_.empty()) return false;
    Qzpf::CDevmodeHandler handler(printer, Qzpf::kDevmodeCallerConfig);
    const size_t size = std::min(available, privateDevmode_.size());
    std::span<const BYTE> given(block, size);
    if (!handler.IsValidPrivateHeader(given) || !handler.IsValidPrivateHeader(privateDevmode_))
        return false;
    const size_t current = handler.GetPrivateDevmodeSize();
    // From here the size is within both buffers. With 1000 bytes given and 1200 stored, the usable
    // size is 1000; a private size of 1100 is refused before a byte is changed.
    if (current > size) return false;
    std::memcpy(privateDevmode_.data(), block, current);
    return true;
}

// Nothing to take over (no old object, one of another type, or one without a job) is a success.
// False means that the manager is missing or couldn't be rebound; by then the job has already
// moved.
bool COemPDEV::TakeOver(COemPDEVBase* oldBase) {
    auto* old = dynamic_cast<COemPDEV*>(oldBase);
    if (!old || !old->GetJob()) return true;
    job_ = old->ReleaseJob();
    // Without an old private copy only the job moves; state and dataCarrier stay the new object's
    // own.
    if (old->GetPrivateDevmode().empty()) return true;
    const std::vector<BYTE>& oldCopy = old->GetPrivateDevmode();
    UpdatePrivateDevmodeBounded(oldCopy.data(), oldCopy.size());
    qz::CritSecLock lock(PdevLock());
    // Rebinding must follow the update of the private copy, so that the manager works from the old
    // document's bytes.
    if (!manager_ || FAILED(manager_->Rebind(0))) return false;
    manager_->SaveSettings(printer, kStorageKindTemporary);
    // The job's name and value pairs are applied after the rebind, on top of the settings taken
    // from the DEVMODE; the other way round, the rebind could undo them.
    if (job_ && !job_->settingsBuffer.empty())
        Qzpf::ParseNameValuePairs(manager_.get(), static_cast<DWORD>(job_->settingsBuffer.size()),
                                  job_->settingsBuffer.data());
    state = old->state;
    dataCarrier = old->dataCarrier;
    return true;
}

// ---- set-up and hand-over ------------------------------------------------------------------

COemPDEV* CreatePdevObject(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                           ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                           DRVENABLEDATA*, IPrintCoreHelperUni* coreHelper,
                           PDEV_ADJUSTMENT_CACHE* cache) {
    if (!pdevobj) return nullptr;
    auto pdev = std::unique_ptr<COemPDEV>(new (std::nothrow) COemPDEV());
    if (!pdev) return nullptr;
    BindPdevObject(pdev.get(), pdevobj, coreHelper, "<COemUni3::EnablePDEV> in");
    // The order matters: the rules and the agreement pass may change options, so the application's
    // colour is captured after them, and the render record is made last.
    ApplyPrintHostRules(pdev.get());
    RunDevmodeAgreementPass(pdev->GetDeviceModelMgr());
    CaptureApplicationColor(pdev.get());
    pdev->renderPdev = SettingsEnableRecord(
        pdevobj->pPublicDM, nullptr, patternCount, patterns, gdiInfoSize, gdiInfo, devInfoSize,
        devInfo, pdevobj->hEngine, printerName, pdev->printer, pdev.get());
    LogPdev("<COemUni3::EnablePDEV> out", pdevobj->pPublicDM);
    // Cached sizes serve one creation only; clearing them keeps them from being used for a later
    // document.
    if (cache && cache->valid) *cache = PDEV_ADJUSTMENT_CACHE{};
    // Ownership passes to the caller.
    return pdev.release();
}

BOOL ResetPdevObject(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) {
    COemPDEV* oldPdev = GetPdevObject(oldPdevobj);
    COemPDEV* newPdev = GetPdevObject(newPdevobj);
    // With either object missing there is nothing to hand over, which is not an error.
    if (!oldPdev || !newPdev) return TRUE;
    DEVMODEW* oldDm = oldPdevobj->pPublicDM;
    DEVMODEW* newDm = newPdevobj->pPublicDM;
    // Both sizes are checked because a shorter DEVMODE may end before these fields; writing them
    // would then land in whatever follows it.
    if (oldDm && newDm && oldDm->dmSize >= sizeof(DEVMODEW) && newDm->dmSize >= sizeof(DEVMODEW)) {
        newDm->dmTTOption = oldDm->dmTTOption;
        newDm->dmICMMethod = oldDm->dmICMMethod;
    }
    if (!SettingsResetRecord(oldPdev->renderPdev, newPdev->renderPdev)) return FALSE;
    if (!newPdev->TakeOver(oldPdev)) return FALSE;
    // The new DEVMODE's items are read afresh: no row stays frozen.
    LoadItemOverrides(newPdev->renderPdev, false);
    // Read from the new object, as TakeOver has moved the job there.
    COemJob* job = newPdev->GetJob();
    // The colour captured when the new object was created is put back, since the hand-over may
    // have replaced it with the old document's. Once a page has started, the colour stays as it
    // is.
    if (job && !job->pageStarted && !newPdev->applicationColour.empty() &&
        newPdev->GetDeviceModelMgr())
        newPdev->GetDeviceModelMgr()->SetOption("OutputColor", newPdev->applicationColour);
    return TRUE;
}

int ComputePdevAdjustmentValues(PDEVOBJ pdevobj, HANDLE hdev, HANDLE printer,
                                IPrintCoreHelperUni* coreHelper, int32_t* printableWidth,
                                int32_t* printableHeight, SIZEL* paperSize,
                                PDEV_ADJUSTMENT_CACHE* cache) {
    if (!pdevobj) return 0;
    auto temporary = std::unique_ptr<COemPDEV>(new (std::nothrow) COemPDEV());
    if (!temporary) return 0;
    // Only the binding is done here, without the host rules or the agreement pass.
    BindPdevObject(temporary.get(), pdevobj, coreHelper, "<COemUni3::GetPDEVAdjustment> in");
    const int result = SettingsSurfaceSize(hdev, printer, temporary.get(), printableWidth,
                                           printableHeight, paperSize);
    temporary.reset();
    // Only a successful result is cached. The leading 1 marks the entry as filled, which is what
    // CreatePdevObject tests.
    if (result && cache)
        *cache = {1, *printableWidth, *printableHeight, paperSize->cx, paperSize->cy};
    return result;
}

void CaptureApplicationColor(COemPDEV* pdev) {
    if (!pdev || !pdev->GetDeviceModelMgr()) return;
    Qzpf::CDeviceModelMgrDdm* manager = pdev->GetDeviceModelMgr();
    std::string value;
    // Unless the application chose the colour itself, applicationColour stays empty, and
    // ResetPdevObject takes empty as nothing to restore.
    if (manager->GetOption("ApplicationSpecifyDmColor", value) != S_OK || value != "On") return;
    std::string colour;
    if (manager->GetOption("OutputColor", colour) == S_OK) pdev->applicationColour = colour;
}

bool IsRawOnlyPrinter(HANDLE printer) {
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail; it only reports the size needed. If
    // that stays 0, the printer can't be read and counts as not raw-only.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
    DWORD attributes = 0;
    // Copied out as bytes, since the buffer is a plain byte array and not a PRINTER_INFO_2W
    // object.
    std::memcpy(&attributes, buffer.data() + offsetof(PRINTER_INFO_2W, Attributes),
                sizeof attributes);
    return (attributes & PRINTER_ATTRIBUTE_RAW_ONLY) != 0;
}

bool IsPrintHostProcess() {
    WCHAR image[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, image, MAX_PATH);
    // The view takes its length from the call and needs no terminator. If the call fails, the
    // length is 0 and the empty name matches neither form below.
    std::u16string_view name(image, n);
    const size_t slash = name.rfind(u'\\');
    if (slash != std::u16string_view::npos) name = name.substr(slash + 1);
    return EqualsNoCase(name, u"splwow64") || EqualsNoCase(name, u"splwow64.exe");
}

// Each row that names the host sets one option, so an application may have several. The empty last
// row ends the loop and must stay last. The answer is TRUE even when no row applies.
BOOL ApplyApplicationOverrides(Qzpf::CDeviceModelMgrDdm* manager) {
    struct Row {
        const char16_t* executable;
        const char* feature;
        const char* option;
    };
    static constexpr Row kRows[] = {
        {u"FrameMaker.exe", "TrueTypeFont", "UseTrueTypeFont"},
        {u"FrameMaker.exe", "TTOption", "Bitmap"},
        {nullptr, nullptr, nullptr},
    };
    std::u16string host;
    if (!manager || !ReadHostExecutableName(host)) return TRUE;
    for (const Row* row = kRows; row->executable; ++row)
        if (EqualsNoCase(host, row->executable)) manager->SetOption(row->feature, row->option);
    return TRUE;
}

void RunDevmodeAgreementPass(Qzpf::CDeviceModelMgrDdm* manager) {
    if (!manager) return;
    // The features follow what the application put into the public DEVMODE:
    // its TrueType choice, its paper source, then the ICM method, its colour
    // and the field set (the zoom bit). Each step stands alone; one that
    // fails leaves the others to run. The paper is not written back here: an
    // application's own paper size stays as it asked.
    Qzpf::CModifyDevmode agreement(manager, nullptr);
    agreement.SyncTrueTypeSettings("TrueTypeFont");
    agreement.SyncPaperSource("InputBin");
    agreement.SyncIcmMethod();
    agreement.SyncColorFromPublic();
    agreement.SyncZoomField();
    // Runs last, so that an application's row wins over the TrueType choice synchronised above.
    if (Qzpf::GetProcessCoreKind() == Qzpf::kCoreKindUnidrv) ApplyApplicationOverrides(manager);
}

COemPDEV* GetPdevObject(PDEVOBJ pdevobj) {
    // pdevOEM is an untyped pointer, so it must have been stored as a COemPDEV pointer; the cast
    // can't check it.
    return pdevobj ? static_cast<COemPDEV*>(pdevobj->pdevOEM) : nullptr;
}

RENDER_PDEV* GetRenderPdev(PDEVOBJ pdevobj) {
    COemPDEV* pdev = GetPdevObject(pdevobj);
    return pdev ? pdev->renderPdev : nullptr;
}

// Follows the surface to its PDEVOBJ, then to the object and its record; a null on the way gives
// null.
RENDER_PDEV* GetRenderPdev(SURFOBJ* surface) {
    return surface ? GetRenderPdev(static_cast<PDEVOBJ>(surface->dhpdev)) : nullptr;
}

// A record without an object answers false, as a null record does.
bool IsBrillenFamily(const RENDER_PDEV* pdev) {
    return pdev && pdev->pdevObject && pdev->pdevObject->brillenFamily;
}

bool IsPellorOem(const RENDER_PDEV* pdev) {
    return pdev && pdev->pdevObject && pdev->pdevObject->pellorOem;
}
