#include "config/ui/controls/ctrl_radio.h"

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

// ---- CRadioButtons ----------------------------------------------------------------------------

CRadioButtons::CRadioButtons(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 0) {}

void CRadioButtons::BuildButtons() {
    buttons_.clear();
    std::list<std::string> children;
    if (!data_->EnumLayout(name_.c_str(), children, true)) return;
    for (const std::string& child : children) {
        std::u16string dlls;
        UINT id = 0;
        if (!data_->GetLayoutResource(child.c_str(), "Resource", dlls, id)) continue;
        buttons_.push_back({GetDlgItem(dialog_, static_cast<int>(id)), static_cast<int>(id)});
    }
}

bool CRadioButtons::Initialize(CToolTip* toolTip) {
    const bool ok = CCtrlBase::Initialize(toolTip);
    BuildButtons();
    if (!IsAvailable())
        for (const Button& button : buttons_) SetState(kStateHidden, button.window);
    return ok;
}

bool CRadioButtons::HasControlID(int id) const {
    if (CCtrlBase::HasControlID(id)) return true;
    for (const Button& button : buttons_)
        if (id != 0 && button.id == id) return true;
    return false;
}

bool CRadioButtons::HasWindow(HWND window) const {
    if (CCtrlBase::HasWindow(window)) return true;
    for (const Button& button : buttons_)
        if (window && button.window == window) return true;
    return false;
}

void CRadioButtons::OnShowDisplay(int) {
    UpdateDisplay();
}

void CRadioButtons::RefreshText() {
    CCtrlBase::RefreshText();
    BuildButtons();
    for (size_t i = 0; i < buttons_.size() && info_; ++i) {
        if (static_cast<int>(i) >= info_->GetOptionCount()) break;
        SetDlgItemTextW(dialog_, buttons_[i].id, info_->GetOptionText(static_cast<int>(i)).c_str());
    }
}

void CRadioButtons::RefreshState() {
    if (!buttons_.empty() && info_) {
        const int current = info_->GetCurrentIndex();
        if (current >= 0 && current < static_cast<int>(buttons_.size()))
            CheckRadioButton(dialog_, buttons_.front().id, buttons_.back().id,
                             buttons_[current].id);
    }
    CCtrlBase::RefreshState();
    const int group = GetState();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const int option = info_ ? info_->GetOptionState(static_cast<int>(i)) : 0;
        int state = kStateNormal;
        if (group == kStateHidden || option == kStateHidden)
            state = kStateHidden;
        else if (group == kStateGreyed || option == kStateGreyed)
            state = kStateGreyed;
        SetState(state, buttons_[i].window);
    }
}

INT_PTR CRadioButtons::OnCommand(CMsgInfo& message) {
    if (!info_) return 0;
    int index = static_cast<int>(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (IsDlgButtonChecked(dialog_, buttons_[i].id) == BST_CHECKED) {
            index = static_cast<int>(i);
            break;
        }
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    CCstMessageCreator creator(data_, dlls, dialog_);
    info_->ChangeSelection(&creator, info_->IndexToShown(index));
    message.PostSettingsChanged();
    return 1;
}

}  // namespace Qzpf
