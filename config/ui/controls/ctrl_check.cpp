/*
 * Keeps a dialog's check box and an on/off feature in step. RefreshState turns the current option
 * into the tick; OnCommand reads the tick back and selects the matching option. Both find options
 * by name, so their order does not matter.
 */
#include "config/ui/controls/ctrl_check.h"

#include <list>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {

// ---- CCheckBox -------------------------------------------------------------------------------

CCheckBox::CCheckBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 0) {}

void CCheckBox::OnShowDisplay(int) {
    UpdateDisplay();
}

// With the options "Off" and "On", checked gives 1 and unchecked 0. An unknown name or an unbound
// box falls back to 0.
int CCheckBox::GetOptionIndexForState(bool checked) const {
    if (!info_) return 0;
    for (int i = 0; i < info_->GetOptionCount(); ++i) {
        const std::string name = info_->GetOptionName(i);
        if (checked ? (name == "On" || name == "True") : (name == "Off" || name == "False"))
            return i;
    }
    return 0;
}

void CCheckBox::RefreshText() {
    // The box is its own title.
    if (controlId_) SetDlgItemTextW(dialog_, controlId_, BuildDisplayText().c_str());
}

void CCheckBox::RefreshState() {
    if (controlId_ && info_)
        CheckDlgButton(
            dialog_, controlId_,
            info_->GetCurrentIndex() == GetOptionIndexForState(true) ? BST_CHECKED : BST_UNCHECKED);
    CCtrlBase::RefreshState();
}

INT_PTR CCheckBox::OnCommand(CMsgInfo& message) {
    if (!info_ || !controlId_) return 0;
    const int index =
        GetOptionIndexForState(IsDlgButtonChecked(dialog_, controlId_) == BST_CHECKED);
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    CCstMessageCreator creator(data_, dlls, dialog_);
    // ChangeSelection takes a position among the shown options, so the option index is converted
    // first. The creator is handed along for messages about constraints.
    info_->ChangeSelection(&creator, info_->IndexToShown(index));
    message.PostSettingsChanged();
    return 1;
}

}  // namespace Qzpf
