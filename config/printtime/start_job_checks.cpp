/*
 * Settles a job's type, asks the user for missing entries and fails the job when one stays absent
 * or a dialog is cancelled. The free functions judge settings through a data manager and report by
 * message boxes; the CDocEvent methods give them a short-lived StepDataMgr and turn a refusal into
 * a failure code or false. DetermineJobType belongs before the other checks, because they read the
 * type and its lock from the object's fields. RunStartJobChecks may still change the type and then
 * rewrites it in the job-information record. Separate steps start helper programs, register forms
 * and open the accounting page.
 */
#include "config/printtime/start_job_checks.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "config/core/bidi_exe.h"
#include "config/core/prop_sheet.h"
#include "config/options/option_services.h"
#include "config/printtime/doc_event.h"
#include "config/printtime/fax_handler_proxy.h"
#include "config/printtime/job_data_transport.h"
#include "config/printtime/render_escapes.h"
#include "config/printtime/user_id_entry.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/constraints/cst_engine.h"
#include "framework/constraints/cst_messages.h"
#include "framework/description/description_plugin.h"
#include "framework/description/layout_handler.h"
#include "framework/description/preconfig.h"
#include "framework/description/resource_handler.h"
#include "framework/features/feature_kinds.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/model/os_helpers.h"
#include "framework/util/customize_info.h"
#include "framework/util/display_text.h"
#include "framework/util/hex_text.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/gdi/docevent.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/process.h"
#include "platform/spooler/winspool.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"
#include "platform/user/shell_execute.h"

namespace Qzpf {
namespace {

// An option that cannot be read counts as not equal, so a test against "True" treats an unreadable
// feature as absent.
bool Is(IDataMgr& data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data.GetOption(feature, value)) && value == option;
}

// A text setting as wide text; S_OK also for an empty text (which the
// model's wide read answers as a failure).
HRESULT ReadText(IDataMgr& data, const std::string& feature, std::u16string& text) {
    std::string utf8;
    const HRESULT hr = data.GetOption(feature, utf8);
    text = SUCCEEDED(hr) ? Utf8ToWide(utf8) : std::u16string();
    return hr;
}

// A text that could be read and is empty.
bool IsEmptyText(IDataMgr& data, const std::string& feature) {
    std::u16string text;
    // A failed read gives false, so an unreadable setting does not raise the messages about empty
    // fields.
    return SUCCEEDED(ReadText(data, feature, text)) && text.empty();
}

// The name is wrapped into the description's keyword form: "CapSupport_AIO" is looked up as
// "*CapSupport_AIO:". Only S_OK counts, so another success code means no capability.
bool HasCapability(IDataMgr& data, const char* name) {
    std::string value;
    return data.GetGlobalAttributeString(std::string("*") + name + ":", value) == S_OK &&
           value == "True";
}

// The messages' resource key: the description's default string DLLs.
std::u16string StringDlls(IDataMgr& data) {
    std::u16string dlls;
    data.GetDefaultDll("String", dlls);
    return dlls;
}

bool IsAdministratorMode(IDataMgr& data) {
    return Is(data, "AccountMode", "Administrator");
}

// A mode other than Administrator, an unreadable one included, leads to the user setting.
const char* PopupSetting(IDataMgr& data) {
    return IsAdministratorMode(data) ? "AccountPopup_Admin" : "AccountPopup_User";
}

// "MinDigitPasscode" read as a decimal number (blanks before it skipped); 0
// when it cannot be read.
LONG MinimumDigits(IDataMgr& data) {
    std::string text;
    if (FAILED(data.GetOption("MinDigitPasscode", text))) return 0;
    return std::strtol(text.c_str(), nullptr, 10);
}

std::u16string Decimal(DWORD value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The path's parts between separators ('\' or '/').
std::vector<std::u16string_view> PathParts(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part is pushed too: "C:\a\" gives "C:", "a" and
    // an empty part. The parts are views into `path`, which must outlive them.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\' || path[i] == u'/') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// True when every part of `inner` after the parts of `folder` follows them
// (any case).
bool IsWithin(const std::vector<std::u16string_view>& inner, std::u16string_view folder) {
    std::vector<std::u16string_view> outer = PathParts(folder);
    while (!outer.empty() && outer.back().empty()) outer.pop_back();
    // The loop above drops the empty part that a trailing separator leaves. An empty folder must
    // be refused here, since it would match every path, and `inner` needs at least one part more:
    // the folder itself is not within the folder.
    if (outer.empty() || inner.size() <= outer.size()) return false;
    // Whole parts are compared, so "C:\Temp2\a" does not count as lying in "C:\Temp", as a plain
    // prefix test would have it.
    for (size_t i = 0; i < outer.size(); ++i)
        if (CompareNoCaseAscii(inner[i], outer[i]) != 0) return false;
    return true;
}

std::u16string EnvironmentFolder(const char16_t* name) {
    WCHAR buffer[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH);
    // When the buffer is too small the call answers the size it needs and not a text length, so
    // MAX_PATH or more is given up as empty.
    return length == 0 || length >= MAX_PATH ? std::u16string() : std::u16string(buffer, length);
}

std::u16string TempFolder() {
    WCHAR buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    // A short buffer is reported as for the environment folder. The text ends in a backslash,
    // which IsWithin drops as an empty last part.
    return length == 0 || length >= MAX_PATH ? std::u16string() : std::u16string(buffer, length);
}

// The text before the first line feed of `rest` (all of it without one);
// `rest` keeps what follows the line feed.
std::string CutLine(std::string_view& rest) {
    const size_t feed = rest.find('\n');
    // Only the feed is cut off; a carriage return before it stays in the line. Once `rest` is
    // empty, further calls give empty lines.
    std::string line(rest.substr(0, feed));
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    return line;
}

std::u16string PrinterNameOf(HANDLE printer) {
    CPrinterInfoBuffer info(printer, 2);
    // An empty name stands for printer information that could not be fetched or holds no name.
    if (!info.Refresh() || !info.GetInfo2() || !info.GetInfo2()->pPrinterName) return {};
    return std::u16string(qz::WView(info.GetInfo2()->pPrinterName));
}

std::u16string LocaleText(IDataMgr& data) {
    std::u16string text;
    // Clears whatever a failed load may have left in the text, so callers get the loaded text or
    // none.
    if (!data.LoadResourceString(StringDlls(data), kPopupLocaleString, text)) text.clear();
    return text;
}

// The short-lived data manager of one step: the event object's model, the
// description's layout and resources, and a constraint handler on demand.
class StepDataMgr {
  public:
    // Without a description the data manager has only the model and the printer handle; layout and
    // resources stay unset.
    StepDataMgr(CDeviceDescription_PlugIn* description, CDeviceModelMgr& model)
        : description_(description), model_(model) {
        data_.SetDeviceModelMgr(&model);
        data_.SetPrinterHandle(model.GetPrinterHandle());
        if (!description) return;
        layout_.Init(description, &model);
        resources_ = std::make_unique<CResourceHandler>(description->GetDirectory());
        data_.SetLayoutHandler(&layout_);
        data_.SetResourceHandler(resources_.get());
    }
    // False without a description or when no handler could be made; RunStartJobChecks then leaves
    // the user details dialog out.
    bool AttachConstraints() {
        if (!description_) return false;
        constraints_ = CreateCstHandler(description_, &model_);
        if (!constraints_) return false;
        data_.SetCstHandler(constraints_.get());
        return true;
    }
    CDataMgr& Data() { return data_; }

  private:
    CDeviceDescription_PlugIn* description_;
    // Borrowed like the description: the event object's model has to outlive the step.
    CDeviceModelMgr& model_;
    CLayoutHandler layout_;
    std::unique_ptr<CResourceHandler> resources_;
    std::unique_ptr<CCstHandler> constraints_;
    // Declared last and so destroyed first, because it was given the addresses of the handlers
    // above.
    CDataMgr data_;
};

}  // namespace

// ---- the checks over a data manager -------------------------------------------------------------

bool DecideJobType(IDataMgr& data, HANDLE printer, JobTypeDecision& job) {
    // An enforced value wins and is taken without a look at the device. Otherwise the stored
    // option counts, and a customisation lock keeps it as it is; only an unlocked type is measured
    // against the installed hardware. False is returned only when the option cannot be read.
    job.locked = false;
    std::string enforced;
    if (CPreConfigInfo(printer, nullptr).GetEnforcedValue("JobType", enforced)) {
        job.jobType = enforced;
        job.locked = true;
        return true;
    }
    if (FAILED(data.GetOption("JobType", job.jobType))) return false;
    DataMgrCustomizeSource source(&data);
    if (CCustomizeInfo(&source, nullptr).IsLocked("JobType")) {
        job.locked = true;
        return true;
    }
    const std::string& type = job.jobType;
    const bool disk = Is(data, "HardDisk", "True");
    // A type not named below, Form for example, needs no extra equipment and stays.
    bool possible = true;
    if (type == "SaveToMailBox") {
        possible = disk;
    } else if (type == "PrivateMailBox" || type == "PublicMailBox" || type == "DelayedPrint" ||
               type == "SamplePrint" || type == "SecurePrint") {
        // SaveToMailBox insists on the hard disk, while these types also do with the RAM disk or
        // the override option. PrivateMailBox with HardDisk "False" and RamDisk "True" stays
        // PrivateMailBox.
        possible =
            disk || Is(data, "CheckNotRamDiskJobType", "True") || Is(data, "RamDisk", "True");
    } else if (type == "Fax") {
        possible = Is(data, "FaxModule", "True") || Is(data, "FaxKit2", "True");
    }
    // The replacement comes without a message and still counts as a decision, so the function
    // answers true.
    if (!possible) job.jobType = "NormalPrint";
    return true;
}

// Works in two stages: four job types need a user ID, and then all of them but SamplePrint need a
// passcode, PublicMailBox only where the device is not Brillen. False means that the job must
// fail, after a message or because a setting could not be read.
bool CheckSecurePrint(IDataMgr& data, HWND owner, JobTypeDecision& job) {
    const std::string& type = job.jobType;
    const bool brillen = Is(data, "pfsst_DevicePF", "Brillen");
    if (type == "SecurePrint" || type == "SamplePrint" || type == "PrivateMailBox" ||
        type == "PublicMailBox") {
        std::u16string user;
        if (FAILED(ReadText(data, "SecurePrintUserID", user))) return false;
        if (user.empty()) {
            CCstMessage_107(&data, StringDlls(data), owner).Show();
            return false;
        }
    }
    if (type == "SecurePrint" || type == "PrivateMailBox" ||
        (type == "PublicMailBox" && !brillen)) {
        std::u16string passcode;
        if (FAILED(ReadText(data, "SecurePrintPasscode", passcode))) return false;
        // Reaching the minimum is enough: with a minimum of 4, a passcode of four characters
        // passes and one of three goes on to the messages.
        if (static_cast<long>(passcode.size()) >= GetMinDigitPasscode(&data)) return true;
        // A locked type may not be exchanged, so the short passcode ends the job. For an unlocked
        // type the user may choose OK and print it as NormalPrint.
        if (job.locked) {
            CCstMessage_79(&data, StringDlls(data), owner).Show();
            return false;
        }
        if (CCstMessage_78(&data, StringDlls(data), owner).Show() != IDOK) return false;
        // Changes only the caller's decision; RunStartJobChecks notices the difference and stores
        // it.
        job.jobType = "NormalPrint";
    }
    return true;
}

// An unreadable mode or pop-up setting means no pop-up. An unreadable selection text is cleared
// instead, so it cannot trigger an exclusion below that names it.
bool IsAccountingPopupWanted(IDataMgr& data, const std::string& jobType) {
    std::string mode, popup;
    if (FAILED(data.GetOption("AccountMode", mode))) return false;
    if (FAILED(data.GetOption(PopupSetting(data), popup)) || popup != "On") return false;
    std::string selection, accounting;
    if (FAILED(data.GetOption("AccountIDSelection", selection))) selection.clear();
    if (FAILED(data.GetOption("SelectAccountingID", accounting))) accounting.clear();
    if (selection == "UserID_AccountID" && accounting == "None") return false;
    // For a fax job "None" rules the pop-up out whatever the selection is; for other jobs it does
    // so only together with UserID_AccountID.
    if (jobType == "Fax" && (selection == "BillingID" || accounting == "None")) return false;
    return true;
}

bool IsBillingPasswordTooShort(IDataMgr& data) {
    std::u16string password;
    const char* setting =
        IsAdministratorMode(data) ? "BillingIDPassword_Admin" : "BillingIDPassword_User";
    if (FAILED(ReadText(data, setting, password))) return false;
    // With a minimum of 4, three characters are too short. A minimum of 0, which also stands for
    // an unreadable one, accepts even an empty password.
    return static_cast<long>(password.size()) < MinimumDigits(data);
}

int ShowUserDetailsDialog(CDataMgr& data, HANDLE printer, HWND owner) {
    CPrintingUIInfo ui(printer);
    std::unique_ptr<CDspBase> display =
        CDspCreator::CreateDlgByName(ui, data, ui.Permission(), "DLG_D030_EnterUserDetails");
    auto* dialog = dynamic_cast<CDspDlg*>(display.get());
    // Starts as a cancel, so a display that could not be created or is no dialog ends in the
    // refusal below.
    int answer = IDCANCEL;
    if (dialog) {
        dialog->SetParentWindow(owner);
        answer = static_cast<int>(CUICmd_OpenDlg(dialog, &data).Execute());
    }
    if (answer == IDOK) {
        // A process in Internet Explorer's protected mode skips the save; the answer stays IDOK.
        if (!IsIEProtectedModeProcess()) data.SaveSettings(printer, 4);
        return answer;
    }
    // Shown for whatever answer is not IDOK, a failed display included; the answer itself is
    // passed on unchanged.
    CCstMessage_76(&data, StringDlls(data), owner).Show();
    return answer;
}

// Goes from the mailbox to the form name and then to job owner and billing password; the first
// problem found shows its message and ends the checks. The account part is reached only when the
// pop-up setting is "Off" or the account mode cannot be read.
bool CheckAccountAndMailbox(IDataMgr& data, HWND owner, const JobTypeDecision& job) {
    if (job.jobType == "SaveToMailBox") {
        std::u16string number;
        // Only the exact text "0" is refused; a number that cannot be read passes this step.
        if (SUCCEEDED(ReadText(data, "MailboxNumber", number)) && number == u"0") {
            CCstMessage_108(&data, StringDlls(data), owner).Show();
            return false;
        }
        if (Is(data, "RetrieveDocType", "Manual") && IsEmptyText(data, "RetrieveDocName")) {
            CCstMessage_109(&data, StringDlls(data), owner).Show();
            return false;
        }
    }
    // The form name is demanded only where the job type is locked.
    if (job.jobType == "Form" && job.locked && IsEmptyText(data, "FormName")) {
        CCstMessage_110(&data, StringDlls(data), owner).Show();
        return false;
    }
    // The pop-up rule answers "no pop-up" when the account mode cannot be
    // read; the job then meets the checks a job without the pop-up meets.
    std::string mode, popup;
    // A pop-up setting that cannot be read is treated like one that is not "Off": the checks end
    // here with success.
    if (SUCCEEDED(data.GetOption("AccountMode", mode)) &&
        (FAILED(data.GetOption(PopupSetting(data), popup)) || popup != "Off"))
        return true;

    const bool admin = IsAdministratorMode(data);
    const std::string suffix = admin ? "_Admin" : "_User";
    // With "EnterName" the entered name of the current mode is examined, JobOwnerName_User for
    // instance, and otherwise the login name.
    const std::string ownerSetting = Is(data, ("SpecifyJobOwnerName" + suffix).c_str(), "EnterName")
                                         ? "JobOwnerName" + suffix
                                         : "JobOwnerName_LoginName";
    const bool noOwner = IsEmptyText(data, ownerSetting);
    const bool billing = Is(data, "AccountIDSelection", "BillingID");
    const bool accountChosen =
        Is(data, "SelectAccountingID", "AccountID") || Is(data, "SelectAccountingID", "None");
    // An empty owner is accepted when the billing ID identifies the job or when accounting is set
    // to AccountID or None. An owner setting that cannot be read counts as filled in.
    if (noOwner && !billing && !accountChosen) {
        CCstMessage_75(&data, StringDlls(data), owner).Show();
        return false;
    }
    std::u16string billingId;
    const bool noBillingId =
        FAILED(ReadText(data, "BillingID" + suffix, billingId)) || billingId.empty();
    std::string minimum;
    const bool blankZero =
        SUCCEEDED(data.GetOption("MinDigitPasscode", minimum)) && minimum == " 0";
    // The password length matters only where a billing ID is given; an empty or unreadable ID
    // skips the test.
    if (!Is(data, "AccountIDSelection", "UserID_AccountID") && !noBillingId &&
        IsBillingPasswordTooShort(data) && !blankZero) {
        CCstMessage_55(&data, StringDlls(data), owner)
            .ShowMessage("BillingIDPassword" + suffix, MinimumDigits(data));
        return false;
    }
    return true;
}

// The capability alone is not enough: it is looked up only for the two kinds of device named here.
// RunFaxDialog asks this before it considers the cover sheet.
bool IsFaxAioCapable(IDataMgr& data) {
    if (Is(data, "pfsst_DevicePF", "Brillen") || Is(data, "pfsst_OEM", "Pellor"))
        return HasCapability(data, "CapSupport_AIO");
    return false;
}

// Checks the form of the path, then its folder and last the file itself. The path comes from a
// setting, and TakeOneTimeFaxFile deletes the file after reading it, so only an existing file
// below the user's profile or temporary folder is accepted.
bool IsOneTimeFaxFileAllowed(std::u16string_view path) {
    // A drive letter, a colon and a separator: no share, device or relative path.
    if (path.size() < 4 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) return false;
    const char16_t drive = path[0];
    if (!((drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z'))) return false;
    const std::vector<std::u16string_view> parts = PathParts(path);
    // Starts at 1 because part 0 is the drive, whose colon the character test would refuse. A
    // doubled or trailing separator leaves an empty part and fails.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::u16string_view part = parts[i];
        // Windows drops trailing dots and blanks: ".. " is "..", "a." is "a".
        if (part.empty() || part.back() == u'.' || part.back() == u' ') return false;
        // A colon after the drive would name an alternate data stream, and the other characters
        // cannot occur in a Windows file name.
        for (char16_t c : part)
            if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
                c == u'>' || c == u'|')
                return false;
    }
    bool inside = false;
    // Lying in one of the two folders is enough, and a folder that could not be found is skipped.
    // The comparison works on text, so ".." had to be refused before it: such a part would lead
    // out of the folder again.
    for (const std::u16string& folder : {EnvironmentFolder(u"USERPROFILE"), TempFolder()})
        if (!folder.empty() && IsWithin(parts, folder)) inside = true;
    if (!inside) return false;
    // The view need not end in a NUL, which the file call requires.
    const std::u16string file(path);
    const DWORD attributes = GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// A false answer comes before the delete, so the file is still there, and RunStartJobChecks shows
// the fax dialog instead.
bool TakeOneTimeFaxFile(IDataMgr& data, CJobInfoRecord& record) {
    std::u16string path;
    if (FAILED(ReadText(data, "FileNameOneTime", path)) || path.empty()) return false;
    if (!IsOneTimeFaxFileAllowed(path)) return false;
    // Sharing only reads keeps others from changing or deleting the file meanwhile; the open fails
    // when another process already has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    std::string text;
    bool whole = false;
    // An empty file and one above kOneTimeFaxFileLimit leave `whole` false; the limit itself is
    // still accepted.
    if (GetFileSizeEx(file, &size) && size.QuadPart >= 1 && size.QuadPart <= kOneTimeFaxFileLimit) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // A short read counts as a failure, so cut-off text does not reach the record.
        whole = ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr) &&
                read == text.size();
    }
    // Must come before the delete: this handle does not share deletion, and DeleteFileW would fail
    // while it is open.
    CloseHandle(file);
    // The text goes over as a C string, so a 0 byte in the file ends it. The file is deleted only
    // once the record has taken the text, and a failed delete does not change the answer.
    if (!whole || !record.SetString(kJiExtraJobControl, text.c_str())) return false;
    DeleteFileW(path.c_str());
    return true;
}

void StoreFaxDestinations(IDataMgr& data, CJobInfoRecord& record, std::string_view text) {
    std::string_view rest = text;
    if (HasCapability(data, "CapSupport_DOKVIS")) {
        // The order counts, because each CutLine shortens `rest` for the next call.
        record.SetString(kJiFaxLine1, CutLine(rest).c_str());
        record.SetString(kJiFaxLine2, CutLine(rest).c_str());
    }
    record.SetString(kJiExtraJobControl, std::string(rest).c_str());
}

// Values not named below fall back to /TRAY:1, /DUPLEX:1 and /TRAYOPTION:0, so each switch is
// present in the line. Job 7 from Tray2 with DuplexLongEdgeManual gets /ID:7, /TRAY:3 and
// /DUPLEX:2. The free texts go through the quoting helper; the numbers do not need it.
std::u16string BuildManualDuplexCommandLine(IDataMgr& data, std::u16string_view program,
                                            DWORD jobId, std::u16string_view locale,
                                            std::u16string_view printerName) {
    std::u16string line = QuoteCommandLineArgument(program);
    line += u" /ID:" + Decimal(jobId);
    line += u" /LOCALE:" + QuoteCommandLineArgument(locale);
    if (Is(data, "InputBin", "Tray2"))
        line += u" /TRAY:3";
    else if (Is(data, "InputBin", "Bypass"))
        line += u" /TRAY:4";
    else
        line += u" /TRAY:1";
    line += u" /PNAME:" + QuoteCommandLineArgument(printerName);
    if (Is(data, "PrivateDuplex", "DuplexLongEdgeManual"))
        line += u" /DUPLEX:2";
    else if (Is(data, "PrivateDuplex", "DuplexShortEdgeManual"))
        line += u" /DUPLEX:3";
    else
        line += u" /DUPLEX:1";
    line += Is(data, "TrayComposition", "2Tray") ? u" /TRAYOPTION:1" : u" /TRAYOPTION:0";
    return line;
}

// The locale is a bare second argument here, without the /LOCALE: switch of the manual duplex
// line.
std::u16string BuildDirectFaxCommandLine(std::u16string_view program, std::u16string_view locale) {
    return QuoteCommandLineArgument(program) + u" " + QuoteCommandLineArgument(locale);
}

// The description supplies only a file name; the folder is that of the driver's first dependent
// file. An empty result means that no path could be built, and the launching steps then fail.
std::u16string FindPopupProgram(IDataMgr& data, HANDLE printer, const char* keyword) {
    std::string name;
    if (FAILED(data.GetGlobalAttributeString(keyword, name)) || !IsPlainFileName(name)) return {};
    CDriverInfo3 driver(printer);
    const DRIVER_INFO_3W* info = driver.GetInfo();
    if (!info || !info->pDependentFiles || !*info->pDependentFiles) return {};
    // pDependentFiles is a list of NUL-terminated names, of which only the first is taken.
    const std::u16string_view first = qz::WView(info->pDependentFiles);
    const size_t cut = first.find_last_of(u"\\/");
    if (cut == std::u16string_view::npos) return {};
    // Keeping the separator joins the two directly: "C:\d\x.dll" and "p.exe" give "C:\d\p.exe".
    return std::u16string(first.substr(0, cut + 1)) + Utf8ToWide(name);
}

// Takes its own copy of the line, because CreateProcessW may write into that buffer. With no
// application name given, the program is read from the first argument, which therefore has to be
// quoted.
bool StartPopupProgram(std::u16string commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Closing the handles does not end the program; nobody waits for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The strict size test demands at least one character after the scheme, so a bare scheme fails and
// address[host] exists when it is read. `host` stays 0 when neither scheme matches.
bool IsWebAddress(std::u16string_view address) {
    size_t host = 0;
    for (std::u16string_view scheme : {u"http://", u"https://"})
        if (address.size() > scheme.size() &&
            CompareNoCaseAscii(address.substr(0, scheme.size()), scheme) == 0)
            host = scheme.size();
    if (host == 0 || address[host] == u'/') return false;
    // Blanks, control characters and quotes are refused anywhere in the address; characters beyond
    // ASCII pass.
    for (char16_t c : address)
        if (c <= 0x20 || c == 0x7F || c == u'"') return false;
    return true;
}

// The name is turned into UTF-8 before it is encoded, so characters beyond ASCII can be carried in
// the query.
std::u16string BuildAccountingAddress(std::u16string_view address, std::u16string_view user) {
    const std::string encoded = UrlEncode(WideToUtf8(user));
    return std::u16string(address) + u"?qzid=" + std::u16string(encoded.begin(), encoded.end());
}

// ---- the steps of the document-event object ----------------------------------------------------

bool CDocEvent::DetermineJobType() {
    StepDataMgr step(description_, model_);
    JobTypeDecision job;
    const bool decided = DecideJobType(step.Data(), printer_, job);
    // When the type cannot be read the job becomes an unlocked NormalPrint, and the record gets
    // that type although the answer is false.
    jobType_ = decided ? job.jobType : "NormalPrint";
    jobTypeLocked_ = decided && job.locked;
    StoreJobType();
    return decided;
}

// An empty type is written as NormalPrint while jobType_ itself stays empty.
void CDocEvent::StoreJobType() {
    jobInfo_.SetString(kJiJobType, jobType_.empty() ? "NormalPrint" : jobType_.c_str());
}

// Runs the fax entry, then the passcode check, then accounting. CheckSecurePrint is called even
// after a failed fax step, but it has nothing to ask for type Fax and shows no second message.
// Accounting is reached only when both went well.
INT CDocEvent::RunStartJobChecks() {
    INT result = DOCUMENTEVENT_SUCCESS;
    // Reset on each run, so only a successful entry below can set it.
    identifiedByServer_ = false;
    StepDataMgr step(description_, model_);
    CDataMgr& data = step.Data();
    const HWND owner = GetActiveWindow();
    // A working copy: CheckSecurePrint may change the type in it, and the comparison with jobType_
    // below shows whether the record must be rewritten.
    JobTypeDecision job{jobType_, jobTypeLocked_};
    // A one-time file whose text was stored takes the place of the dialog.
    if (job.jobType == "Fax" && !TakeOneTimeFaxFile(data, jobInfo_)) {
        bool cancelled = false;
        if (RunFaxDialog(data, owner, cancelled) != 1) {
            // Only a cancel by the user sets the error; for another failure the last error stays
            // as the dialog left it.
            if (cancelled) SetLastError(ERROR_PRINT_CANCELLED);
            result = DOCUMENTEVENT_FAILURE;
        }
    }
    // A job the device would refuse (the user was told why) fails as
    // cancelled, not with whatever error an earlier call left behind.
    if (!CheckSecurePrint(data, owner, job)) {
        SetLastError(ERROR_PRINT_CANCELLED);
        result = DOCUMENTEVENT_FAILURE;
    }
    // Has to precede the accounting part, which chooses its pop-up by jobType_.
    if (job.jobType != jobType_) {
        jobType_ = job.jobType;
        StoreJobType();
    }
    std::string accounting;
    // An accounting setting that cannot be read is no failure: the result is still success and the
    // questions are left out.
    if (result != DOCUMENTEVENT_SUCCESS || FAILED(data.GetOption("AccountingSystem", accounting)))
        return result;
    if (accounting == "Standard") {
        // Only OK lets the job go on: Cancel, or a dialog that could not be
        // shown at all (-1), fails it.
        if (IsAccountingPopupWanted(data, jobType_) && step.AttachConstraints() &&
            ShowUserDetailsDialog(data, owner) != IDOK) {
            SetLastError(ERROR_PRINT_CANCELLED);
            result = DOCUMENTEVENT_FAILURE;
        }
    } else if (accounting == "UseTool" && CanCreateAccountingComponent()) {
        // Wiped before the entry works on it, so no name of an earlier run remains.
        std::fill(std::begin(userData_), std::end(userData_), WCHAR{0});
        bool cancelled = false;
        CUserIdEntry entry(userData_, true);
        if (entry.Run(owner, cancelled)) {
            identifiedByServer_ = true;
        } else {
            if (cancelled) SetLastError(ERROR_PRINT_CANCELLED);
            result = DOCUMENTEVENT_FAILURE;
        }
    }
    return result;
}

INT CDocEvent::RunAccountAndMailboxChecks() {
    StepDataMgr step(description_, model_);
    // The decision goes in as a temporary, since this check reads the type and lock but does not
    // change them.
    if (CheckAccountAndMailbox(step.Data(), GetActiveWindow(), {jobType_, jobTypeLocked_}))
        return DOCUMENTEVENT_SUCCESS;
    SetLastError(ERROR_PRINT_CANCELLED);
    return DOCUMENTEVENT_FAILURE;
}

int CDocEvent::ShowUserDetailsDialog(CDataMgr& data, HWND owner) {
    // The qualification is needed: inside the class the plain name would find this member and not
    // the free function.
    return Qzpf::ShowUserDetailsDialog(data, printer_, owner);
}

// Narrows the dialog's answer to 1 or 0. On 0, `cancelled` tells the caller whether to report a
// cancelled print, and the record is left without new destinations.
int CDocEvent::RunFaxDialog(CDataMgr& data, HWND owner, bool& cancelled) {
    cancelled = false;
    CPrintingUIInfo ui(printer_);
    CDFaxHandlerProxy proxy(&ui, &data);
    proxy.RegisterAddressCallback();
    std::string destinations;
    int answer = 0;
    // The first capability that applies decides, so an AIO device gets its own dialog even if it
    // also supports cover sheets. Only the cover sheet variant is handed faxCover_.
    if (IsFaxAioCapable(data))
        answer = proxy.StartDocFaxAio(owner, destinations, cancelled);
    else if (HasCapability(data, "CapSupport_ENABLE_FAX_COVER_SHEET"))
        answer = proxy.StartDocFaxEx(owner, destinations, faxCover_, cancelled);
    else
        answer = proxy.StartDocFax(owner, destinations, cancelled);
    if (answer != 1) return 0;
    StoreFaxDestinations(data, jobInfo_, destinations);
    return 1;
}

// True lets the job go on. Just a Form job on a shared network printer, in the exchange state
// tested here, has anything to check.
bool CDocEvent::CheckFormRegistration() {
    if (!(jobType_ == "Form" && exchangeState_ == kExchangeRenderWaits &&
          IsSharedNetworkPrinter(printer_)))
        return true;
    StepDataMgr step(description_, model_);
    CDataMgr& data = step.Data();
    std::string language;
    // Here an unreadable setting refuses the job, because the language decides between the two
    // messages below.
    if (FAILED(data.GetOption("PDLKind", language))) return false;
    const HWND owner = GetActiveWindow();
    if (language == "PCL") {
        CCstMessage_104(&data, StringDlls(data), owner).Show();
        return false;
    }
    // Only OK sends the form: Cancel, or a box that could not be shown (0), does not.
    if (CCstMessage_44(&data, StringDlls(data), owner).Show() != IDOK) return false;
    // The input is a 32-bit 1, low byte first, with no room for an answer; only a result above 0
    // counts as registered.
    BYTE one[4] = {1, 0, 0, 0};
    return SendEscape(dc_, kEscapeFormRegistration, one, {}) > 0;
}

INT CDocEvent::LaunchManualDuplexProgram() {
    StepDataMgr step(description_, model_);
    CDataMgr& data = step.Data();
    const std::u16string program = FindPopupProgram(data, printer_, "*MDupPopupEXE:");
    if (program.empty()) return DOCUMENTEVENT_FAILURE;
    // The outcome of the start is not passed on; failure is reported only when no program path was
    // found.
    StartPopupProgram(BuildManualDuplexCommandLine(data, program, jobId_, LocaleText(data),
                                                   PrinterNameOf(printer_)));
    return DOCUMENTEVENT_SUCCESS;
}

INT CDocEvent::LaunchDirectFaxProgram() {
    StepDataMgr step(description_, model_);
    CDataMgr& data = step.Data();
    const std::u16string program = FindPopupProgram(data, printer_, "*DFaxPopupEXE:");
    if (program.empty()) return DOCUMENTEVENT_FAILURE;
    // As with manual duplex, a program that does not start leaves the answer at success.
    StartPopupProgram(BuildDirectFaxCommandLine(program, LocaleText(data)));
    return DOCUMENTEVENT_SUCCESS;
}

// Asks the account record first, then the spooler's job, and last the user name in the job
// information. The pop-up's name takes precedence over the other owner name in the record.
std::u16string CDocEvent::GetWebPageUser() {
    BYTE record[JobAccountRecord::kSize] = {};
    if (jobInfo_.GetBytes(kJiAccountRecord, record, sizeof record)) {
        DWORD flags = 0;
        // Copied because a byte buffer need not be aligned for a DWORD.
        std::memcpy(&flags, record, sizeof flags);
        DWORD offset = 0;
        if (flags & JobAccountRecord::kPopupOn)
            offset = JobAccountRecord::kPopupOwnerName;
        else if (flags & (JobAccountRecord::kOwnerEntered | JobAccountRecord::kEnteredAtPrintTime))
            offset = JobAccountRecord::kOwnerName;
        // 0 means that the flags point to no name, and the spooler's job is asked instead.
        if (offset != 0) {
            std::u16string user;
            // Stops at a NUL or at the end of the field, so a name that fills it needs no
            // terminator. The bytes 0x41 0x00 give "A".
            for (DWORD at = offset; at + 1 < offset + JobAccountRecord::kNameField; at += 2) {
                const char16_t c = static_cast<char16_t>(record[at] | (record[at + 1] << 8));
                if (c == 0) break;
                user += c;
            }
            // An empty name is returned as well, without asking the spooler; OpenAccountingWebPage
            // then opens nothing.
            return user;
        }
    }
    // The spooler job's owner: also a job that a service prints names the
    // user who printed it, not the account the service runs under.
    CJobInfo job(printer_, jobId_, 1);
    if (job.Refresh() && job.GetInfo1() && job.GetInfo1()->pUserName)
        return std::u16string(qz::WView(job.GetInfo1()->pUserName));
    // The last resort is held in the ANSI code page and has to be converted.
    return qz::FromCodePage(jobInfo_.GetString(kJiUserName), CP_ACP);
}

bool CDocEvent::OpenAccountingWebPage() {
    // Once jobStarted_ is set the page is not opened.
    if (jobStarted_) return false;
    StepDataMgr step(description_, model_);
    CDataMgr& data = step.Data();
    std::string accounting, selection;
    std::u16string address;
    if (FAILED(data.GetOption("AccountingSystem", accounting)) || accounting == "None" ||
        FAILED(data.GetOption("AccountIDSelection", selection)) || selection == "BillingID" ||
        FAILED(ReadText(data, "SpecifyURL", address)))
        return false;
    // Only a web address: the setting travels with DEVMODEs and favourites,
    // and "open" would start any program or file it named.
    if (!IsWebAddress(address)) return false;
    const std::u16string user = GetWebPageUser();
    // "UnknownUser" is treated like a missing name, so it does not reach the address.
    if (user.empty() || user == u"UnknownUser") return false;
    const std::u16string target = BuildAccountingAddress(address, user);
    const HINSTANCE started =
        ShellExecuteW(nullptr, u"open", target.c_str(), nullptr, nullptr, SW_SHOW);
    // ShellExecuteW reports success by a value above 32; lower values are error codes and no real
    // handle.
    return reinterpret_cast<INT_PTR>(started) > 32;
}

}  // namespace Qzpf
