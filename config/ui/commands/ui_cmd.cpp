#include "config/ui/commands/ui_cmd.h"

#include "config/ui/display/dsp_dlg.h"
#include "platform/user/message_box.h"

namespace Qzpf {

INT_PTR CUICmd_SettingsBackup::Execute() {
    snapshot_ = data_->GetCurrentSettings();
    return 1;
}

INT_PTR CUICmd_SettingsBackup::Restore() {
    if (snapshot_) data_->ApplySettings(*snapshot_);
    return 1;
}

INT_PTR CUICmd_OpenDlg::Execute() {
    if (!dialog_) return 0;
    backup_.Execute();
    const INT_PTR result = dialog_->Open();
    if (result == IDCANCEL) {
        backup_.Restore();
        OnCancelled();
    }
    backup_.Clear();
    return result;
}

void CUICmd_OpenDlg_JobType::OnCancelled() {
    const char* identity = nullptr;
    if (dialogName_ == "DLG_D047_CreateBackgroundForm") identity = "FormName";
    if (dialogName_ == "DLG_D002_SecurePrint" || dialogName_ == "DLG_D003_SamplePrint")
        identity = "SecurePrintUserID";
    std::u16string text;
    if (identity && FAILED(data_->GetOptionW(identity, text))) text.clear();
    if (text.empty()) data_->SetOption("JobType", "NormalPrint");
}

void CUICmd_OpenDlg_CustomPaperSize::OnCancelled() {
    ICstHandler* handler = data_->GetCstHandler();
    std::string option;
    if (SUCCEEDED(data_->GetOption("PaperSize", option)))
        data_->ChangeOptionWithCaption("PaperSize", option, handler, owner_);
    data_->ChangeOptionWithCaption("IsCustomDlgReadyToClose", "True", handler, owner_);
    data_->SetOption("IsCustomDlgReadyToClose", "False");
    option.clear();
    if (SUCCEEDED(data_->GetOption("OutputPaperSize", option)))
        data_->ChangeOptionWithCaption("OutputPaperSize", option, handler, owner_);
}

}  // namespace Qzpf
