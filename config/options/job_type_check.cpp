/*
 * Decides whether the settings needed by the selected job type are filled in, and leads the user
 * to the field that is not. CheckJobTypeSettings reads the job type and tests its required
 * settings; at the first one missing it shows a message, opens the matching dialog through
 * OpenJobTypeSettingsDialog with the focus on that field, and returns false. Opening a dialog also
 * involves IsHeldJobTypeDefaultInEffect, which for one PDL kind decides which command runs it.
 */
#include "config/options/job_type_check.h"

#include <memory>

#include "config/core/prop_sheet.h"
#include "config/options/option_services.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/constraints/cst_messages.h"
#include "framework/description/preconfig.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/util/customize_info.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

// A failed read counts as a value different from every value tested.
std::string Read(IDataMgr* data, const char* feature) {
    std::string value;
    if (FAILED(data->GetOption(feature, value))) return "\x01<unreadable>";
    return value;
}

// False for a setting that cannot be read, so callers treat only text that was read and found
// empty as missing.
bool IsEmptyText(IDataMgr* data, const char* feature) {
    std::string text;
    return SUCCEEDED(data->GetOption(feature, text)) && text.empty();
}

// Characters of a setting's text; -1 when it cannot be read.
long TextLength(IDataMgr* data, const char* feature) {
    std::string text;
    if (FAILED(data->GetOption(feature, text))) return -1;
    // Measured after conversion from UTF-8, so a character of several bytes is not counted once
    // for each byte.
    return static_cast<long>(Utf8ToWide(text).size());
}

// Lets CPreConfigInfo read the current options through the data manager. It borrows the pointer,
// so the data manager must outlive it.
class DataOptionSource final : public IPreConfigOptionSource {
  public:
    explicit DataOptionSource(IDataMgr* data) : data_(data) {}
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        return data_->GetOption(feature, option);
    }

  private:
    IDataMgr* data_;
};

// What a job type that needs a user ID (and perhaps a passcode) checks.
struct HeldJob {
    const char* jobType;
    const char* dialog;
    const char* userField;
    const char* passcodeField;  // nullptr: no passcode needed
};

// All four types test the same "SecurePrintUserID" setting; the rows differ in the dialog and
// field to open and in whether a passcode is checked.
constexpr HeldJob kHeldJobs[] = {
    {"SamplePrint", "DLG_D003_SamplePrint", "EDT_D003_SecurePrintUserID", nullptr},
    {"PrivateMailBox", "DLG_D092_PrivateMailBox", "EDT_D092_SecurePrintUserID",
     "EDT_D092_SecurePrintPasscode"},
    {"PublicMailBox", "DLG_D093_PublicMailBox", "EDT_D093_SecurePrintUserID", nullptr},
    {"SecurePrint", "DLG_D002_SecurePrint", "EDT_D002_SecurePrintUserID",
     "EDT_D002_SecurePrintPasscode"},
};

HWND OwnerOf(HWND* ownerWindow) {
    return ownerWindow ? *ownerWindow : nullptr;
}

}  // namespace

// Asks the customization first and the preconfiguration only if that finds nothing; one match for
// either job type is enough.
bool IsHeldJobTypeDefaultInEffect(IDataMgr* data, HANDLE printer) {
    // Declared before customize, which is given its address, so that it is destroyed after it.
    DataMgrCustomizeSource source(data);
    CCustomizeInfo customize(&source, nullptr);
    for (const char* held : {"SamplePrint", "SecurePrint"})
        if (customize.IsCurrentCustomDefault("JobType", held)) return true;
    CPreConfigInfo preconfig(printer, nullptr);
    DataOptionSource settings(data);
    for (const char* held : {"SamplePrint", "SecurePrint"})
        if (preconfig.IsDefaultInEffect("JobType", held, settings)) return true;
    return false;
}

INT_PTR OpenJobTypeSettingsDialog(IDataMgr* data, CDspBase* owner, HWND* ownerWindow,
                                  const std::string& dialogName, const std::string& focusControl) {
    // The dialog creator needs the concrete CDataMgr. Null data, another implementation or a
    // missing owner all end in 0 with no dialog opened.
    auto* manager = dynamic_cast<CDataMgr*>(data);
    CSystemUIInfo* ui = owner ? owner->GetOwner() : nullptr;
    if (!manager || !ui) return 0;
    // display owns the dialog until the function returns, so the raw pointer taken from it stays
    // valid throughout Execute.
    std::unique_ptr<CDspBase> display =
        CDspCreator::CreateDlgByName(*ui, *manager, ui->Permission(), dialogName);
    // The cast gives null both when nothing was created and when the display is not a dialog, so
    // one test covers both.
    auto* dialog = dynamic_cast<CDspDlg*>(display.get());
    if (!dialog) return 0;
    dialog->SetParentWindow(OwnerOf(ownerWindow));
    dialog->SetInitialFocusControl(focusControl);
    const bool held = dialogName == "DLG_D002_SecurePrint" || dialogName == "DLG_D003_SamplePrint";
    // The defaults are looked up last, only for these two dialogs under "ZLT"; every other
    // combination uses the plain open command.
    if (held && Read(data, "PDLKind") == "ZLT" &&
        IsHeldJobTypeDefaultInEffect(data, data->GetPrinterHandle()))
        return CUICmd_OpenDlg_JobType(dialog, data, dialogName).Execute();
    return CUICmd_OpenDlg(dialog, data).Execute();
}

// True means the job type may stand. False means it was refused, even if the user filled in the
// field in the dialog just opened, so the caller has to check again.
bool CheckJobTypeSettings(IDataMgr* data, CDspBase* owner, HWND* ownerWindow) {
    if (!data) return true;
    const std::string jobType = Read(data, "JobType");
    std::u16string dlls;
    data->GetDefaultDll("String", dlls);
    const HWND window = OwnerOf(ownerWindow);
    auto refuse = [&](const char* dialog, const char* field) {
        OpenJobTypeSettingsDialog(data, owner, ownerWindow, dialog, field);
        return false;
    };

    if (jobType == "SaveToMailBox") {
        LONG number = 0;
        // Unlike the text settings below, an unreadable mailbox number refuses the job type, and
        // does so without a message or dialog.
        if (FAILED(data->GetOptionInt("MailboxNumber", &number))) return false;
        if (number == 0) {
            CCstMessage_42_forNullMailboxNumber(data, dlls, window)
                .ShowMessage("JobType", "SaveToMailBox");
            return refuse("DLG_D005_SaveToMailbox", "EDT_D005_MailboxNumber");
        }
        // Reached only with a non-zero mailbox number, so the user is told of one problem at a
        // time. The document name matters only when it is to be given manually.
        if (Read(data, "RetrieveDocType") == "Manual" && IsEmptyText(data, "RetrieveDocName")) {
            CCstMessage_42_forNullDocName(data, dlls, window)
                .ShowMessage(kStringNullDocName, "RetrieveDocType");
            return refuse("DLG_D005_SaveToMailbox", "EDT_D005_RetrieveDocName");
        }
        return true;
    }
    if (jobType == "Form") {
        if (!IsEmptyText(data, "FormName")) return true;
        CCstMessage_41(data, dlls, window, "FormName").Show();
        return refuse("DLG_D047_CreateBackgroundForm", "EDT_D047_FormName");
    }
    // A matching row returns on every path. Job types without a row, and one that could not be
    // read, fall through to the final true.
    for (const HeldJob& job : kHeldJobs) {
        if (jobType != job.jobType) continue;
        if (IsEmptyText(data, "SecurePrintUserID")) {
            CCstMessage_07_forNullUserID(data, dlls, window).ShowMessage("JobType", jobType);
            return refuse(job.dialog, job.userField);
        }
        if (!job.passcodeField) return true;
        const long minimum = GetMinDigitPasscode(data);
        // A model without the passcode setting has nothing to check.
        const long length = TextLength(data, "SecurePrintPasscode");
        // With a minimum of 4, three characters are refused and four pass. The -1 of an unreadable
        // passcode needs its own test, since it would otherwise count as too short.
        if (length < 0 || length >= minimum) return true;
        CCstMessage_55(data, dlls, window).ShowMessage("SecurePrintPasscode", minimum);
        return refuse(job.dialog, job.passcodeField);
    }
    return true;
}

}  // namespace Qzpf
