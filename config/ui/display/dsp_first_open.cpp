// The first opening of a sheet run: the stored settings for the caller kind
// and the opening rules that correct them before the first page shows.
#include <algorithm>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/forms/margins.h"
#include "config/forms/poster_checker.h"
#include "config/options/option_services.h"
#include "config/printtime/doc_prop_file.h"
#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/description/preconfig.h"
#include "framework/devmode/modify_devmode.h"
#include "framework/devmode/vtg_info.h"
#include "framework/features/paper_forms.h"
#include "framework/features/paper_geometry.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/customize_info.h"
#include "framework/util/text_convert.h"
#include "framework/util/units.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "platform/user/messages.h"

namespace Qzpf {
namespace {

// The job-type message of the first opening: shown once the page is up,
// then the change it announces is made.
class CJobTypeMessage final : public CDeferredMessage {
  public:
    CJobTypeMessage(CDataMgr* data, std::u16string dlls, HWND owner, std::vector<CstRecord> changes)
        : data_(data),
          message_(data, std::move(dlls), owner, changes),
          changes_(std::move(changes)) {}
    // The change is made after the message has returned, whatever the user answered. With the
    // record that the opening queues, JobType becomes NormalPrint here and not before.
    void Show() override {
        message_.Show();
        for (const CstRecord& change : changes_) data_->SetOption(change.feature, change.option);
    }

  private:
    CDataMgr* data_;
    // Must stay declared before changes_: members are built in this order, and the message reads
    // the constructor's `changes` argument, which is moved away when changes_ is built.
    CCstMessage_16 message_;
    std::vector<CstRecord> changes_;
};

class DataOptionSource final : public IPreConfigOptionSource {
  public:
    explicit DataOptionSource(IDataMgr* data) : data_(data) {}
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        return data_->GetOption(feature, option);
    }

  private:
    IDataMgr* data_;
};

bool Contains(const CstOptionSet& options, const std::string& option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

// Settings of the framework itself, never a printer property the user set.
bool IsInternalSetting(const std::string& feature) {
    return feature.rfind("pfsst_", 0) == 0 || feature == "PDLKind";
}

}  // namespace

// The rules read and write options in the data manager, so the order is load, then values from the
// device and the public DEVMODE, then the constraints. With firstOpen set, a run whose settings
// are loaded keeps what the user changed; with it clear, everything is loaded and corrected again.
void CDspBase::LoadDisplaySettings(bool firstOpen, HWND window) {
    if (firstOpen && data_->IsSettingsLoaded()) return;
    // Stored first because ApplyOpenConstraints posts the request to show queued messages to this
    // window.
    owner_->SetOwnerWindow(window);
    const int caller = owner_->GetCallerKind(window);
    TidyDocPropFile();
    data_->LoadSettings(owner_->Printer(), caller, true, false);
    LoadMarkingInfo(caller);
    RunDeviceConfiguration();
    // The private settings take over the public DEVMODE before they are checked, or the check
    // would judge values that are replaced afterwards.
    if (caller == kCallerDocument) {
        SyncPublicDevmode();
        RevertInvalidDocumentSettings();
    }
    ApplyOpenConstraints();
    CheckHeaderFooterLimit();
    ApplyDecimalSeparator();
}

void CDspBase::TidyDocPropFile() {
    CDocPropFile(owner_->Printer()).RemoveStaleFiles();
}

void CDspBase::LoadMarkingInfo(int caller) {
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    if (CVtgInfo* marking = manager ? manager->GetVtgInfo() : nullptr)
        marking->Load(owner_->Printer(), caller);
}

void CDspBase::RunDeviceConfiguration() {
    if (!IsDeviceCommunicationEnabled(data_)) return;
    CBidiADCInitializer(data_).Run(CBidiADCInitializer::kModeFirstOpen, parent_);
}

void CDspBase::SyncPublicDevmode() {
    auto* manager = dynamic_cast<CDeviceModelMgr*>(data_->GetDeviceModelMgr());
    if (!manager) return;
    CModifyDevmode(manager, nullptr).SyncPrivateFromPublic();
}

// Up to three stages: solutions for all properties, single rules for the document, then the
// document's own solutions. A UI kind other than the document's stops after the first. A locked
// feature in conflict with a printer property ends the pass early and leaves the passcode, margin
// and poster checks undone.
void CDspBase::ApplyOpenConstraints() {
    auto setAll = [this](CFinalSolutionsInfo& solutions) {
        for (const CstSolution& pair : solutions.GetSolutionList())
            data_->SetOption(pair.feature, pair.option);
    };
    CFinalSolutionsInfo all;
    // The return value is not looked at: whatever solutions were collected are applied.
    data_->SolveConstraintFor(0, 0, "AllProp", "OPEN", all);
    setAll(all);
    if (owner_->UIKind() != kUIKindDocument) return;
    QueueJobTypeMessage();
    // The queued messages are shown once the page is up.
    if (HWND owner = owner_->OwnerWindow()) PostMessageW(owner, kMsgShowDeferred, 0, 0);
    CheckOutputPaperSize();
    CheckPaperTraySelection();
    CFinalSolutionsInfo document;
    // Solutions are applied when the engine solved the case or raised no warning. Otherwise none
    // is applied, and the list serves only to find a feature that is both locked and in conflict
    // with a printer property; without one the later checks still run.
    if (data_->SolveConstraintFor(0, 0, "DocProp", "OPEN", document) || !document.GetWarn()) {
        setAll(document);
    } else {
        DataMgrCustomizeSource source(data_);
        CCustomizeInfo customize(&source, nullptr);
        for (const CstSolution& pair : document.GetSolutionList()) {
            if (!customize.IsLocked(pair.feature.c_str()) || !TouchesPrinterProperty(pair.feature))
                continue;
            std::u16string dlls;
            data_->GetDefaultDll("String", dlls);
            CCstMessage_114(data_, dlls, parent_).Show();
            // The user may not change what the printer's administrator locked.
            owner_->SetPermission(0);
            return;
        }
    }
    CheckSecurePasscode();
    CheckPrintMargins();
    CheckPosterSettings();
}

namespace {

// The printer's information of `level`, empty when it cannot be read or is
// shorter than its record.
std::vector<BYTE> ReadPrinterInfo(HANDLE printer, DWORD level, size_t record) {
    DWORD needed = 0;
    // Asks for the size with no buffer, so the call itself is expected to fail. If no size comes
    // back, `needed` stays 0 and the result is empty.
    GetPrinterW(printer, level, nullptr, 0, &needed);
    if (needed < record) return {};
    // Can be longer than the record, since the strings and the DEVMODE its pointers lead to lie in
    // the same block. Callers must keep the vector while they use those pointers.
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) return {};
    return buffer;
}

}  // namespace

// Asks in turn the customization, the printer's DEVMODE and the description. The first source that
// exists decides: if it cannot give the value the result is false, and the next is not tried. So
// the description counts only when the printer's information cannot be read or has no DEVMODE.
bool CDspBase::GetPrinterDefault(const std::string& feature, std::string& value) {
    DataMgrCustomizeSource source(data_);
    CCustomizeInfo customize(&source, nullptr);
    if (customize.HasCustomizedDefault(feature.c_str()))
        return customize.GetCustomizedDefault(feature.c_str(), value);
    if (std::vector<BYTE> buffer = ReadPrinterInfo(owner_->Printer(), 2, sizeof(PRINTER_INFO_2W));
        !buffer.empty()) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        if (DEVMODEW* devmode = info->pDevMode) {
            // The DEVMODE lies in the buffer: its sizes are bounded by it.
            const BYTE* start = reinterpret_cast<const BYTE*>(devmode);
            const BYTE* end = buffer.data() + buffer.size();
            // dmSize and dmDriverExtra lie before dmFields, so this much must be inside the buffer
            // before they are read.
            if (start < buffer.data() || start + offsetof(DEVMODEW, dmFields) > end) return false;
            // The claimed size is then cut to what the buffer holds: a claim of 1200 bytes with
            // 800 left gives 800.
            size_t size = size_t{devmode->dmSize} + devmode->dmDriverExtra;
            size = std::min(size, static_cast<size_t>(end - start));
            PCSTR option = nullptr;
            if (FAILED(data_->GetOptionFromDevmode(devmode, static_cast<DWORD>(size),
                                                   feature.c_str(), &option)) ||
                !option)
                return false;
            value = option;
            return true;
        }
    }
    std::vector<std::string> defaults;
    if (data_->GetFeatureAttributeValues(feature, "DefaultOption", defaults) != S_OK ||
        defaults.empty())
        return false;
    value = defaults.front();
    return true;
}

// Takes a document's value back to the printer's default where constraints refuse it. Values equal
// to the default are passed over, as reverting them would change nothing. Each feature is read
// after the solutions for earlier ones were applied, so the order of the list matters: a later
// feature is judged by the value it has been fitted to.
void CDspBase::RevertInvalidDocumentSettings() {
    static constexpr const char* kFeatures[] = {
        "PaperSize", "PaperType", "Resolution",   "Duplex",   "Collate",   "Orientation",
        "ColorMode", "InputBin",  "AppZoomValue", "TTOption", "ICMMethod", "ICMIntent"};
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    bool noticeDue = false;
    for (const char* feature : kFeatures) {
        std::string current, fallback;
        if (FAILED(data_->GetOption(feature, current)) || !GetPrinterDefault(feature, fallback) ||
            current == fallback)
            continue;
        CWhyCstInfo why;
        data_->CheckConstraintDefault(0, 0, feature, current.c_str(), why);
        if (why.GetConflictList().empty()) continue;
        data_->SetOption(feature, fallback);
        // The other settings are fitted to the value the feature now has.
        CFinalSolutionsInfo solutions;
        // Solved for the fallback, not for the refused value. With A5 refused and Letter as the
        // default, a tray that only A5 needs is not chosen.
        if (data_->SolveConstraintFor(0, 0, feature, fallback.c_str(), solutions)) {
            for (const CstSolution& pair : solutions.GetSolutionList())
                data_->SetOption(pair.feature, pair.option);
        } else if (manager && manager->IsCustomizedDriver() && solutions.GetWarn()) {
            noticeDue = true;
        }
    }
    if (!noticeDue) return;
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    CCstMessage_113(data_, dlls, parent_).Show();
}

// An option that cannot be read matches nothing, so a negated call is true for a failed read as
// well.
bool CDspBase::IsOption(const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data_->GetOption(feature, value)) && value == option;
}

bool CDspBase::IsOneCopySamplePrint() {
    return IsOption("PDLKind", "ZLT") && IsOption("JobType", "SamplePrint") &&
           IsOption("Copies", "1");
}

// The loop tests both held types whatever the current one is, so a lock to SamplePrint also
// exempts a SecurePrint job. After that the answer is true only for a ZLT job of either type whose
// user ID can be read and is empty.
bool CDspBase::NeedsUserIdForHeldJob() {
    DataMgrCustomizeSource source(data_);
    CCustomizeInfo customize(&source, nullptr);
    CPreConfigInfo preconfig(owner_->Printer(), nullptr);
    DataOptionSource settings(data_);
    // A job type the customization or the pre-configuration chose stays.
    for (const char* held : {"SamplePrint", "SecurePrint"}) {
        if (customize.IsLockedTo("JobType", held) ||
            customize.IsCurrentCustomDefault("JobType", held))
            return false;
        if (preconfig.IsDefaultInEffect("JobType", held, settings) ||
            preconfig.IsEnforcedInEffect("JobType", held, settings))
            return false;
    }
    if (!IsOption("PDLKind", "ZLT")) return false;
    if (!IsOption("JobType", "SamplePrint") && !IsOption("JobType", "SecurePrint")) return false;
    std::string user;
    return SUCCEEDED(data_->GetOption("SecurePrintUserID", user)) && user.empty();
}

void CDspBase::QueueJobTypeMessage() {
    // A customized driver that fixes the job type keeps it.
    if (IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
        manager && manager->IsCustomizedDriver()) {
        DataMgrCustomizeSource source(data_);
        if (CCustomizeInfo(&source, nullptr).IsLocked("JobType")) return;
    }
    if (!IsOneCopySamplePrint() && !NeedsUserIdForHeldJob()) return;
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    // Nothing is changed here. The record travels with the message and is applied in
    // CJobTypeMessage::Show, so until then JobType keeps its value.
    AddDeferredMessage(
        std::make_unique<CJobTypeMessage>(data_, dlls, parent_ ? parent_ : owner_->OwnerWindow(),
                                          std::vector<CstRecord>{{"JobType", "NormalPrint", 0}}));
}

void CDspBase::CheckHeaderFooterLimit() {
    std::string pdl;
    if (FAILED(data_->GetOption("PDLKind", pdl)) || pdl == "PS") return;
    // Opening the printer to administer it tells whether the user may.
    bool administers = false;
    if (std::vector<BYTE> buffer = ReadPrinterInfo(owner_->Printer(), 1, sizeof(PRINTER_INFO_1W));
        !buffer.empty()) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE admin = nullptr;
        // The printer is opened with full access only to see whether that is granted; the handle
        // has no other use and is closed at once. OpenPrinterW takes a name, which is why the
        // level 1 information is read first.
        if (info->pName && OpenPrinterW(info->pName, &admin, &defaults)) {
            administers = true;
            ClosePrinter(admin);
        }
    }
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    // Administrator access makes no difference in mode 3: `limited` is then true either way.
    const bool limited = !administers || (manager && manager->GetMode() == 3);
    if (limited && IsOption("HeaderFooterLimit", "On"))
        data_->SetOption("IsEnableChangeHF", "True");
}

void CDspBase::CheckSecurePasscode() {
    if (!IsOption("JobType", "SecurePrint")) return;
    // Passcodes are digits: one byte each.
    std::string passcode;
    if (FAILED(data_->GetOption("SecurePrintPasscode", passcode))) return;
    // With a minimum of 4, "123" is too short and "1234" is kept. A passcode that cannot be read
    // has already left the job type as it is.
    if (static_cast<int>(passcode.size()) >= GetMinDigitPasscode(data_)) return;
    std::string enforced;
    // Any enforced job type keeps the setting, not only SecurePrint.
    if (CPreConfigInfo(owner_->Printer(), nullptr).GetEnforcedValue("JobType", enforced)) return;
    data_->SetOption("JobType", "NormalPrint");
}

void CDspBase::CheckOutputPaperSize() {
    std::string output;
    if (!IsOption("PDLKind", "ZLT") || !IsOption("VerdaPrint", "On") ||
        FAILED(data_->GetOption("OutputPaperSize", output)))
        return;
    auto firstDefault = [this](const char* feature, std::string& value) {
        std::vector<std::string> defaults;
        if (data_->GetFeatureAttributeValues(feature, "DefaultOption", defaults) != S_OK ||
            defaults.empty())
            return false;
        value = defaults.front();
        return true;
    };
    CstOptionSet allowed;
    // Without a list of allowed sizes nothing can be judged, so the options stay as they are.
    if (!data_->EvaluateMacro("@CM_OutputPaperSize_CanSelectPaperSize", "OutputPaperSize", allowed))
        return;
    std::string fallback;
    // An output size of A3 outside the list goes back to the default, and VerdaPrint is switched
    // off. The switch-off does not depend on a default being found.
    if (!Contains(allowed, output)) {
        if (firstDefault("OutputPaperSize", fallback))
            data_->SetOption("OutputPaperSize", fallback);
        data_->SetOption("VerdaPrint", "Off");
        return;
    }
    // Only output on the paper's own size makes the paper itself matter: A3 in the refused list
    // goes back to the default paper, and VerdaPrint stays on.
    if (output != "SameAsPaperSize") return;
    CstOptionSet refused;
    std::string paper;
    if (!data_->EvaluateMacro("@CM_PaperSize_ForcePaperType_CannotSelectBy_BypassPaperType",
                              "PaperSize", refused) ||
        FAILED(data_->GetOption("PaperSize", paper)) || !Contains(refused, paper))
        return;
    if (firstDefault("PaperSize", fallback)) data_->SetOption("PaperSize", fallback);
}

void CDspBase::CheckPaperTraySelection() {
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    if (!IsOption("PDLKind", "PS") || !manager || manager->GetMode() != 3) return;
    if (IsOption("PaperTraySelectionMethod", "Application") &&
        IsOption("DefaultSource", "FormSource"))
        data_->SetOption("InputBin", "Auto");
}

void CDspBase::CheckPrintMargins() {
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    if (!IsOption("PDLKind", "PS") || !manager) return;
    if (CForm* forms = CForm::GetInstance(manager)) forms->ReloadAll();
    CMargins margins(data_);
    if (!margins.Read()) return;
    // Entries are numbered from 1 to kEntryCount inclusive. Removing one does not renumber the
    // rest, so the loop can go on with the next number.
    for (int number = 1; number <= CMargins::kEntryCount; ++number) {
        const MarginsEntry entry = margins.Entry(number);
        if (!entry.InUse()) continue;
        const auto paper = CreatePaperInfo(manager, entry.paperSize);
        if (!paper) continue;
        // Brought to the unit of the margins: 148200 micrometres are 1482 tenths of a millimetre.
        // Margins of 741 and 741 use that up and the entry goes; 740 and 741 leave one tenth and
        // it stays. The sums are formed in 64 bits so that large LONG values cannot overflow.
        const LONG width = MicrometresToTenthsMm(paper->paperWidth_);
        const LONG length = MicrometresToTenthsMm(paper->paperLength_);
        // Margins that leave no printable area.
        if (int64_t{entry.left} + entry.right >= width ||
            int64_t{entry.top} + entry.bottom >= length)
            margins.RemoveEntry(number);
    }
}

void CDspBase::CheckPosterSettings() {
    // At the opening the sheet is not up yet: the message has no owner.
    CCstPosterChecker checker(data_, nullptr);
    if (checker.CollectValues("DocProp", "OPEN")) checker.ShowConflictMessage("DocProp", "OPEN");
}

// Checks the feature's current value against all constraints and looks at what it conflicts with.
// A conflict of Duplex with InstalledMemory counts when that is of the printer type; one with
// PDLKind does not, being internal. A feature that cannot be read gives false.
bool CDspBase::TouchesPrinterProperty(const std::string& feature) {
    std::string current;
    if (FAILED(data_->GetOption(feature, current))) return false;
    CWhyCstInfo why;
    data_->CheckAllConstraints(0, 0, feature.c_str(), current.c_str(), why);
    for (const CstRecord& conflict : why.GetConflictList())
        if (data_->GetFeatureType(conflict.feature) == kFeatureTypePrinter &&
            !IsInternalSetting(conflict.feature))
            return true;
    return false;
}

void CDspBase::ApplyDecimalSeparator() {
    WCHAR separator[8] = {};
    // The count includes the terminator: "," gives 2, ",," gives 3, an empty separator 1 and a
    // failure 0.
    const int units = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    // Exactly one character (with its terminator), and not a double-byte lead.
    if (units != 2) return;
    const std::string utf8 = WideToUtf8(std::u16string(1, separator[0]));
    // The first UTF-8 byte is tested against the ANSI code page. U+30FB starts with E3, a lead
    // byte in code page 932 but not in 1252, so this separator is refused under 932 and stored
    // under 1252.
    if (utf8.empty() || IsDBCSLeadByte(static_cast<BYTE>(utf8[0]))) return;
    data_->SetOptionW("DecimalComma", std::u16string(1, separator[0]));
    // Reloaded after the option is stored, so that the forms are read with the new separator in
    // place.
    if (IDeviceModelMgr* manager = data_->GetDeviceModelMgr())
        if (CForm* forms = CForm::GetInstance(manager)) forms->ReloadAll();
}

}  // namespace Qzpf
