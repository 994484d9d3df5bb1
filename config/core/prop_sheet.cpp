/*
 * Runs the driver's property sheet for the print core, from building the tabs to saving the
 * settings. HandleUIRequest receives the core's calls: INIT builds the displays, SET_RESULT writes
 * the settings back, DESTROY takes the displays down. The context object carries printer,
 * permission and caller kind to the displays. GetCallerKind has to run before SET_RESULT arrives,
 * because the save only reads the kept value. A document run also counts itself in the printer's
 * per-user registry key from Show to Close.
 */
#include "config/core/prop_sheet.h"

#include <list>

#include "config/core/oem_ui.h"
#include "config/core/prop_sheet_seams.h"
#include "config/printtime/doc_prop_file.h"
#include "config/printtime/print_time_services.h"
#include "config/ui/display/dsp_creator.h"
#include "framework/constraints/cst_engine.h"
#include "framework/constraints/cst_info.h"
#include "framework/devmode/modify_devmode.h"
#include "framework/model/core_kind.h"
#include "framework/model/os_helpers.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/document_settings_file.h"
#include "framework/util/file_helpers.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/base/lasterror.h"
#include "platform/com/com_init.h"
#include "platform/kernel/mutex.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

// Made on first use with empty members, so each question goes to the real print-time service until
// a test fills the member.
SheetPrintTimeServices& Services() {
    static SheetPrintTimeServices services;
    return services;
}

constexpr char16_t kBidiKey[] = u"Printer Bidi";
constexpr char16_t kReferenceCounter[] = u"ReferenceCounter";
constexpr char16_t kSheetTitle[] = u"OEM UI Page";

// Every document sheet of the user's processes changes "ReferenceCounter" by
// reading and writing it back; the named mutex makes each change whole. An
// abandoned mutex is taken as well: registry values are written whole.
constexpr char16_t kCounterMutex[] = u"Local\\QZ Printer Bidi ReferenceCounter";
constexpr DWORD kCounterWaitMs = 10000;

class CounterLock {
  public:
    CounterLock() : mutex_(CreateMutexW(nullptr, FALSE, kCounterMutex)) {
        if (!mutex_) return;
        const DWORD waited = WaitForSingleObject(mutex_, kCounterWaitMs);
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~CounterLock() {
        // After a timeout the handle is open but this thread does not own the mutex, so the
        // release depends on held_ and the close on the handle alone.
        if (held_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    CounterLock(const CounterLock&) = delete;
    CounterLock& operator=(const CounterLock&) = delete;
    bool Held() const { return held_; }

  private:
    HANDLE mutex_;
    bool held_ = false;
};

// The printer's name from PRINTER_INFO_4; empty when it cannot be read.
std::u16string PrinterNameOf(HANDLE printer) {
    DWORD needed = 0;
    // Called without a buffer only to learn the size; a size too small for the structure counts as
    // failure and gives an empty name.
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 4, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    if (!info->pPrinterName) return {};
    // pPrinterName points into buffer, so the text is copied into the returned string before the
    // buffer is freed.
    return reinterpret_cast<const char16_t*>(info->pPrinterName);
}

}  // namespace

void SetSheetPrintTimeServicesForTest(SheetPrintTimeServices services) {
    Services() = std::move(services);
}

// ---- the UI context --------------------------------------------------------------------------

CSystemUIInfo::CSystemUIInfo(int uiKind, HANDLE comPropSheet, OEMUIPSPARAM* core,
                             PFNCOMPROPSHEET callback)
    : uiKind_(uiKind), comPropSheet_(comPropSheet), core_(core), callback_(callback) {
    if (!core) return;
    printer_ = core->hPrinter;
    if (core->pPrinterName) printerName_ = reinterpret_cast<const char16_t*>(core->pPrinterName);
    // Each sheet kind has its own no-permission flag, so the kind decides which bit is tested; a
    // set bit gives permission 0, a clear one 1.
    const DWORD readOnly =
        uiKind == kUIKindDocument ? OEMDOCPROP_NOPERMISSION : OEMPRINTERPROP_NOPERMISSION;
    permission_ = (core->dwFlags & readOnly) ? 0 : 1;
}

bool CSystemUIInfo::GetHelpFile(std::u16string& name) {
    name = FindDependentFileByExtension(printer_, u".chm");
    return !name.empty();
}

LONG_PTR CSystemUIInfo::AddPropSheetPage(const void* page) {
    if (!core_ || !callback_) return 0;
    return callback_(comPropSheet_, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(page), 0);
}

LONG_PTR CSystemUIInfo::AddComPropSheetPage(const void* page, LONG_PTR* result) {
    if (!core_ || !callback_) return 0;
    return callback_(comPropSheet_, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(page),
                     reinterpret_cast<LPARAM>(result));
}

// Reports CPSUI_OK for the page to the core. Gives 0 without a core, and -1 with a core but no
// callback.
LONG_PTR CSystemUIInfo::SetPageResult(HANDLE page) {
    if (!core_) return 0;
    if (!callback_) return -1;
    return callback_(comPropSheet_, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(page), CPSUI_OK);
}

int CSystemUIInfo::GetCallerKind(HWND window, int* detail) {
    // The flags first give a provisional type (0 printer, 1 user default, 2 document, 3 no core),
    // which the switch then turns into a caller kind. The types are not the kCaller values: type 2
    // becomes kCallerDocument, which is 3.
    if (callerKind_ == kCallerUnknown) {
        int type = 3;
        if (core_) {
            if (uiKind_ == kUIKindPrinter)
                type = 0;
            else
                type = (core_->dwFlags & OEMDOCUMENTPROP_USERDEFAULT) ? 1 : 2;
        }
        // Where this check is false the window overrides the flags: one not owned by the shell
        // gives type 2 whatever came before, while a shell-owned one turns type 2 into 1 and
        // leaves 0 and 3 alone.
        if (!IsWindowsXPOrLater()) {
            if (!IsShellOwnedWindow(window))
                type = 2;
            else if (type == 2)
                type = 1;
        }
        switch (type) {
            case 0:
                callerKind_ = kCallerPrinterProperties;
                callerDetail_ = 0;
                break;
            case 2:
                callerKind_ = kCallerDocument;
                callerDetail_ = 0;
                break;
            case 3:
                callerKind_ = kCallerNoCoreSheet;
                callerDetail_ = 0;
                break;
            default: {
                // Only type 1 gets here. The flag does not tell printing preferences from user
                // defaults, so the window and the printer name decide. For preferences the detail
                // is whatever DetectDefaultsSheet left in matched, which starts at 1.
                int matched = 1;
                const std::u16string name = printerName_;
                if (!DetectDefaultsSheet(window, &matched,
                                         reinterpret_cast<LPCWSTR>(name.c_str()))) {
                    callerKind_ = kCallerPrintingPreferences;
                    callerDetail_ = matched;
                } else {
                    callerKind_ = kCallerUserDefaults;
                    callerDetail_ = 1;
                }
            }
        }
    }
    if (detail) *detail = callerDetail_;
    return callerKind_;
}

// The base gets no core, so it leaves printer, name and permission at their defaults and they are
// filled here; the page functions of such a context return 0.
CPrintingUIInfo::CPrintingUIInfo(HANDLE printer)
    : CSystemUIInfo(kUIKindDocument, nullptr, nullptr, nullptr) {
    printer_ = printer;
    printerName_ = PrinterNameOf(printer);
    permission_ = 1;
}

// ---- the per-user bidi key -------------------------------------------------------------------

bool CPrinterBidiKey::AddReference() {
    const CounterLock lock;
    if (!lock.Held()) return false;
    DWORD count = 0;
    // A missing counter counts as 0, so the first sheet writes 1.
    if (!ReadPrinterUserRegDword(printer_, kBidiKey, kReferenceCounter, count)) count = 0;
    return WritePrinterUserRegDword(printer_, kBidiKey, kReferenceCounter, count + 1);
}

bool CPrinterBidiKey::ReleaseReference() {
    const CounterLock lock;
    if (!lock.Held()) return false;
    DWORD count = 0;
    // A count of 0 is refused because the DWORD would wrap to 4294967295; a counter that cannot be
    // read is refused as well.
    if (!ReadPrinterUserRegDword(printer_, kBidiKey, kReferenceCounter, count) || count == 0)
        return false;
    return WritePrinterUserRegDword(printer_, kBidiKey, kReferenceCounter, count - 1);
}

bool CPrinterBidiKey::WriteBidiSettings(CDataMgr& data, DWORD pollingInterval) {
    // Each setting is written before the next one is read, so a failure leaves the earlier values
    // in the registry: if "*BidiDAT:" cannot be read, DeviceAddress and SNMPCNString have already
    // been replaced.
    auto write = [this](const char16_t* name, const std::string& utf8) {
        return WritePrinterUserRegString(printer_, kBidiKey, name, Utf8ToWide(utf8));
    };
    std::string text;
    if (FAILED(data.GetOption("NetworkAddress", text)) || !write(u"DeviceAddress", text))
        return false;
    if (FAILED(data.GetOption("CommunityName", text)) || !write(u"SNMPCNString", text))
        return false;
    if (FAILED(data.GetGlobalAttributeString("*BidiDAT:", text)) || !write(u"DataFileName", text))
        return false;
    if (FAILED(data.GetGlobalAttributeString("*DeviceDLL:", text)) ||
        !write(u"PravekFileName", text))
        return false;
    std::u16string help = FindDependentFileByExtension(printer_, u".chm");
    if (help.empty()) return false;
    // Only the file name is stored, followed by ",11250": a path ending in \drv\help.chm becomes
    // "help.chm,11250". A name without a backslash is kept whole.
    if (const size_t cut = help.rfind(u'\\'); cut != std::u16string::npos) help.erase(0, cut + 1);
    if (!WritePrinterUserRegString(printer_, kBidiKey, u"HelpFileID", help + u",11250"))
        return false;
    return WritePrinterUserRegDword(printer_, kBidiKey, u"PollingInterval", pollingInterval);
}

DWORD CPrinterBidiKey::ReadBidiLink() {
    DWORD link = 0;
    // 0 stands for an unreadable value as well as for a stored 0; callers cannot tell them apart.
    if (!ReadPrinterUserRegDword(printer_, kBidiKey, u"BidiLink", link)) return 0;
    return link;
}

// ---- the sheet run ---------------------------------------------------------------------------

std::unique_ptr<CPropSheet> CPropSheet::Create(bool document, IOemUI& owner, HANDLE comPropSheet,
                                               OEMUIPSPARAM* core, PFNCOMPROPSHEET callback) {
    if (document) return std::make_unique<CDocumentPropSheet>(owner, comPropSheet, core, callback);
    return std::make_unique<CDevicePropSheet>(owner, comPropSheet, core, callback);
}

CPropSheet::CPropSheet(int uiKind, IOemUI& owner, HANDLE comPropSheet, OEMUIPSPARAM* core,
                       PFNCOMPROPSHEET callback)
    : info_(uiKind, comPropSheet, core, callback), owner_(owner), data_(owner.Data()) {}

CPropSheet::~CPropSheet() = default;

LONG_PTR CPropSheet::HandleUIRequest(PROPSHEETUI_INFO* info, LPARAM lParam) {
    if (!info || info->Version != PROPSHEETUI_INFO_VERSION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR result = 0;
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            result = Show();
            break;
        case PROPSHEETUI_REASON_GET_INFO_HEADER:
            if (auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam))
                header->pTitle = reinterpret_cast<LPCWSTR>(kSheetTitle);
            break;
        case PROPSHEETUI_REASON_DESTROY:
            result = Close();
            break;
        // Returns past the common ending, which would overwrite the copied result in info->Result
        // with the return value.
        case PROPSHEETUI_REASON_SET_RESULT:
            // The core's result was copied into the info by OnSetResult.
            return OnSetResult(info, reinterpret_cast<SETRESULT_INFO*>(lParam));
        default:
            break;
    }
    info->Result = static_cast<ULONG_PTR>(result);
    return result;
}

LONG_PTR CPropSheet::Show() {
    CoInitialize(nullptr);
    return AddTabs();
}

// The return value is 0 in each case, also when the hierarchy cannot be listed; the sheet then
// gets no tabs from here.
LONG_PTR CPropSheet::AddTabs() {
    const char* hierarchy = info_.UIKind() == kUIKindDocument ? "DOCPROP" : "DEVPROP";
    std::list<std::string> names;
    if (!data_.EnumTabs(hierarchy, names)) return 0;
    for (const std::string& name : names) {
        std::unique_ptr<CDspBase> tab =
            CDspCreator::CreateTabByName(info_, data_, info_.Permission(), name);
        // A name for which no display is made is left out, and the remaining names still get their
        // pages.
        if (!tab) continue;
        tab->CreatePage();
        tabs_.push_back(std::move(tab));
    }
    return 0;
}

LONG_PTR CPropSheet::OnSetResult(PROPSHEETUI_INFO* info, SETRESULT_INFO* result) {
    HANDLE printer = info_.CoreParameters() ? info_.CoreParameters()->hPrinter : info_.Printer();
    // Copied before the steps that can fail, so info->Result holds the core's value even when
    // E_FAIL is returned.
    if (result) info->Result = static_cast<ULONG_PTR>(result->Result);
    // Reads the kept kind and does not work it out. With kCallerUnknown both branches are passed
    // over and RefreshCapabilities later does nothing. The options are set here so that they are
    // in place when SaveSettings runs.
    const int caller = info_.CallerKind();
    if (caller == kCallerDocument)
        KeepDocumentFile(printer);
    else if (caller == kCallerUserDefaults)
        data_.SetOption("PrinterPreference", "True");

    // The final output-bin pass: one solution is taken, several stop the save.
    if (ICstHandler* constraints = data_.GetCstHandler()) {
        std::string bin;
        if (SUCCEEDED(data_.GetOption("OutputBin", bin))) {
            CCstHandler_Override outputBin(constraints, &owner_.Manager());
            CFinalSolutionsInfo solutions;
            if (outputBin.ResolveConstraints(0, 0, "OutputBin", bin.c_str(), solutions)) {
                // An empty list leaves the bin as it is. With two or more solutions the function
                // returns before SaveSettings, though options set above stay in data_.
                std::vector<CstSolution>& list = solutions.GetSolutionList();
                if (list.size() > 1) return E_FAIL;
                if (list.size() == 1) data_.SetOption(list[0].feature, list[0].option);
            }
        }
    }
    // The public DEVMODE follows the settings; then the stores the caller
    // kind selects keep them (the marking information saves itself with them).
    CModifyDevmode(&owner_.Manager(), nullptr).SyncPublicFromPrivate();
    // Settings a store refused (a user without the right to change the
    // printer) are not kept: the result says so.
    if (!data_.SaveSettings(printer, caller)) return E_FAIL;
    RefreshCapabilities(printer, caller);
    return 0;
}

// The tests run left to right: an empty name ends them at once, and a path outside the allowed
// folder is turned down before PathExists would touch the disk.
void CPropSheet::KeepDocumentFile(HANDLE printer) {
    std::string name;
    // A name the document brings is kept only for a file of the driver's own
    // folder that is there; any other (a path elsewhere, a link leading out)
    // is neither read nor written, and the document gets a file of its own
    // as though it named none.
    if (SUCCEEDED(data_.GetOption("DocPropFileName", name)) && !name.empty() &&
        IsAllowedDocumentSettingsPath(Utf8ToWide(name)) &&
        PathExists(reinterpret_cast<LPCWSTR>(Utf8ToWide(name).c_str())))
        return;  // the document keeps its file
    std::u16string made;
    if (Services().createDocPropFile)
        made = Services().createDocPropFile(printer, info_.OwnerWindow());
    else
        made = CDocPropFile(printer).CreateTempFile(printer, info_.OwnerWindow());
    data_.SetOption("DocPropFileName", WideToUtf8(made));
}

void CPropSheet::RefreshCapabilities(HANDLE printer, int caller) {
    static constexpr WORD kIndices[] = {DC_PAPERS,  DC_BINS,   DC_MAXEXTENT,
                                        DC_COLLATE, DC_DUPLEX, DC_STAPLE};
    IDeviceModelMgr* manager = &owner_.Manager();
    const bool postScript = GetProcessCoreKind() == kCoreKindPostScript;
    // These starting values are the ones for printing preferences. Printer properties use flag 1,
    // mode 1 and forDevice; user defaults use flag 1 and mode 2; other kinds, a single document
    // among them, refresh nothing.
    int flag = 0, mode = 1;
    bool forDevice = false;
    switch (caller) {
        case kCallerPrinterProperties: {
            // Without permission to change the printer there is nothing to refresh, so the
            // comparison of capabilities is not even started.
            if (info_.Permission() != 1) return;
            const bool changed = Services().capabilitiesChanged
                                     ? Services().capabilitiesChanged(printer, manager)
                                     : HaveCapabilitiesChanged(printer, manager);
            if (!changed) return;
            forDevice = true;
            flag = 1;
            break;
        }
        case kCallerPrintingPreferences:
            break;
        case kCallerUserDefaults:
            flag = 1;
            mode = 2;
            break;
        default:
            return;
    }
    std::unique_ptr<CDevCapsHandlerBase> handler =
        Services().createDevCaps
            ? Services().createDevCaps(manager, postScript, printer, flag, forDevice)
            : CreateDevCapsHandler(manager, postScript, printer, flag, forDevice);
    if (handler) handler->Refresh(kIndices, std::size(kIndices), mode, 1);
}

LONG_PTR CPropSheet::Close() {
    // The displays are destroyed first, while COM is still up, so that anything they hold from it
    // can be let go in time.
    tabs_.clear();
    CoUninitialize();
    return 0;
}

CDocumentPropSheet::CDocumentPropSheet(IOemUI& owner, HANDLE comPropSheet, OEMUIPSPARAM* core,
                                       PFNCOMPROPSHEET callback)
    : CPropSheet(kUIKindDocument, owner, comPropSheet, core, callback) {}

// The protected-mode option is set before the base builds the tabs, so displays made there can
// already find it in data_.
LONG_PTR CDocumentPropSheet::Show() {
    // In a protected-mode browser the settings are shown read-only; the
    // user's watermarks and custom forms stay where they are.
    if (IsIEProtectedModeProcess()) {
        data_.SetOption("IsIEProtectedProcess", "True");
        ResetDontShowAgainChoices(info_.Printer());
    } else {
        data_.SetOption("IsIEProtectedProcess", "False");
    }
    // The key also marks that this run has been counted, so a second Show adds no second
    // reference. Destroying the key does not lower the counter; only Close does that.
    if (!bidiKey_) {
        bidiKey_ = std::make_unique<CPrinterBidiKey>(info_.Printer());
        bidiKey_->AddReference();
    }
    return CPropSheet::Show();
}

LONG_PTR CDocumentPropSheet::Close() {
    if (bidiKey_) {
        bidiKey_->ReleaseReference();
        // Dropping the key keeps a repeated Close from lowering the counter twice.
        bidiKey_.reset();
    }
    return CPropSheet::Close();
}

// Differs from the base only in its kind: it builds the "DEVPROP" tabs and leaves ReferenceCounter
// and IsIEProtectedProcess alone.
CDevicePropSheet::CDevicePropSheet(IOemUI& owner, HANDLE comPropSheet, OEMUIPSPARAM* core,
                                   PFNCOMPROPSHEET callback)
    : CPropSheet(kUIKindPrinter, owner, comPropSheet, core, callback) {}

}  // namespace Qzpf
