#include "config/ui/controls/ctrl_combo.h"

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

// ---- CComboBox --------------------------------------------------------------------------------

CComboBox::CComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

void CComboBox::OnShowDisplay(int) {
    UpdateDisplay();
}

INT_PTR CComboBox::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND) return 0;
    switch (HIWORD(message.WParam())) {
        case CBN_CLOSEUP:
            UpdateDisplay();
            return 0;
        case CBN_SELENDOK:
            return OnSelEndOK(message);
        default:
            return 0;
    }
}

void CComboBox::ApplyUpdate(int flags, bool valueChanged) {
    if (window_ && info_ && (flags & (kUpdateBinding | kUpdateOptionStates))) {
        SendMessageW(window_, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < info_->GetOptionCount(); ++i) {
            if (info_->GetOptionState(i) == kStateHidden) continue;
            const std::u16string text = info_->GetOptionText(i);
            SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    if (window_ && info_)
        SendMessageW(window_, CB_SETCURSEL,
                     static_cast<WPARAM>(info_->IndexToShown(info_->GetCurrentIndex())), 0);
    CCtrlBase::ApplyUpdate(flags, valueChanged);
}

INT_PTR CComboBox::OnSelEndOK(CMsgInfo& message) {
    if (info_ && window_) {
        const LRESULT shown = SendMessageW(window_, CB_GETCURSEL, 0, 0);
        std::u16string dlls;
        data_->GetDefaultDll("String", dlls);
        CCstMessageCreator creator(data_, dlls, dialog_);
        if (shown >= 0) {
            // A picked option that took, or that already was the current
            // one, runs its action (opening its dialog).
            const int picked = info_->ShownToIndex(static_cast<int>(shown));
            const bool changed = info_->ChangeSelection(&creator, static_cast<int>(shown));
            if (changed || picked == info_->GetCurrentIndex()) OnSelectAction(picked);
        }
    }
    message.PostSettingsChanged();
    return 1;
}

}  // namespace Qzpf
