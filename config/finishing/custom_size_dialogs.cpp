#include "config/finishing/custom_size_dialogs.h"

#include <string>

#include "config/ui/controls/ctrl_base.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "platform/user/dialog.h"

namespace Qzpf {

INT_PTR CDlgCustomSize::OnOK() {
    // The factory makes the installable-options dialog of this class too:
    // its OK must leave the job's paper alone.
    if (!TakesSize()) return CDspDlg::OnOK();
    // The boxes hand over what was typed first; the size is read after them.
    if (!ValidateDisplay()) return 0;
    LONG width = 0, length = 0;
    if (FAILED(data_->GetOptionInt(WidthSetting(), &width))) width = 0;
    if (FAILED(data_->GetOptionInt(LengthSetting(), &length))) length = 0;
    if (width > length) {
        CCstMessage_87(data_, StringDlls(data_), window_).Show();
        std::swap(width, length);
        data_->SetOptionInt(WidthSetting(), width);
        data_->SetOptionInt(LengthSetting(), length);
    }
    AfterSize();
    std::string covers;
    if (MirrorWidth() && SUCCEEDED(data_->GetOption("CoverOptions", covers)) && covers == "Both") {
        data_->SetOptionInt(MirrorWidth(), width);
        data_->SetOptionInt(MirrorLength(), length);
    }
    EndDialog(window_, IDOK);
    return 0;
}

bool CDlgSpecifyPaperSize::TakesSize() const {
    return name_ == "DLG_D034_SpecifyPaperSize";
}

void CDlgSpecifyPaperSize::AfterSize() {
    data_->SetOption("PaperSize", "SpecifySize");
}

}  // namespace Qzpf
