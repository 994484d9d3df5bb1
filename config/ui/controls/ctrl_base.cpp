#include "config/ui/controls/ctrl_base.h"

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

// ---- CMsgInfo ---------------------------------------------------------------------------------

int CMsgInfo::GetControlID() const {
    if (message_ == WM_COMMAND) return static_cast<int>(wParam_ & 0xFFFF);
    return 0;
}

HWND CMsgInfo::GetTargetWindow() const {
    if (message_ == WM_COMMAND) return reinterpret_cast<HWND>(lParam_);
    return nullptr;
}

void CMsgInfo::PostSettingsChanged() {
    if (posted_ || !window_) return;
    PostMessageW(window_, kMsgSettingsChanged, 0, 0);
    posted_ = true;
}

// ---- CCtrlBase --------------------------------------------------------------------------------

CCtrlBase::CCtrlBase(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name,
                     int textId)
    : owner_(owner), data_(data), dialog_(dialog), name_(std::move(name)), textId_(textId) {
    std::u16string dlls;
    UINT id = 0;
    if (data_->GetLayoutResource(name_.c_str(), "Resource", dlls, id)) {
        controlId_ = static_cast<int>(id);
        window_ = GetDlgItem(dialog_, controlId_);
    }
    if (data_->GetLayoutResource(name_.c_str(), "Title", dlls, id)) {
        titleId_ = static_cast<int>(id);
        titleWindow_ = GetDlgItem(dialog_, titleId_);
    }
}

CCtrlBase::~CCtrlBase() = default;

bool CCtrlBase::Initialize() {
    if (info_) return true;
    std::string feature;
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    info_ = CreateDspInfo(data_, feature, nullptr);
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

bool CCtrlBase::IsAvailable() {
    std::list<std::string> features;
    std::string feature;
    if (FAILED(data_->GetFeatureNameList(features)) || features.empty() ||
        !data_->GetLayoutFeature(name_.c_str(), feature))
        return false;
    for (const std::string& name : features)
        if (name == feature) return true;
    return false;
}

void CCtrlBase::SetState(int state, HWND window) {
    const BOOL enabled = state != kStateGreyed && state != kStateHidden;
    const int show = state == kStateHidden ? SW_HIDE : SW_SHOW;
    if (window) {
        ShowWindow(window, show);
        EnableWindow(window, enabled);
        return;
    }
    for (HWND w : {window_, titleWindow_}) {
        if (!w) continue;
        ShowWindow(w, show);
        EnableWindow(w, enabled);
    }
}

int CCtrlBase::GetState() {
    int state = info_ ? info_->GetState() : kStateNormal;
    if (owner_ && !owner_->Permission()) state = AdjustStateForDevice(state);
    return IsAvailable() ? state : kStateHidden;
}

int CCtrlBase::AdjustStateForDevice(int state) {
    if (state > kStateChecked) return state;
    if (owner_ && owner_->UIKind() == kUIKindPrinter && info_) {
        std::vector<std::string> kind;
        const std::string& feature = info_->GetFeatureName();
        if (data_->GetFeatureAttributeValues(feature, "*OEMDataType:", kind) == S_OK &&
            !kind.empty()) {
            if (kind[0] == "EXTERNAL") return state;
            std::vector<std::string> property;
            if (kind[0] == "EXTERNAL_PRINTERDATA" &&
                data_->GetFeatureAttributeValues(feature, "*FeatureProperty:", property) == S_OK &&
                !property.empty() && property[0] == "DEVICE_COMMUNICATION")
                return state;
        }
    }
    return kStateGreyed;
}

bool CCtrlBase::ReloadDspInfo() {
    std::string feature;
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    return info_ && info_->BindFeature(feature);
}

int CCtrlBase::GetUpdateFlags() {
    int flags = 0;
    if (ReloadDspInfo()) flags |= 1;
    if (info_ && info_->UpdateFeatureState()) flags |= 2;
    if (info_ && info_->UpdateOptionStates()) flags |= 4;
    return flags;
}

int CCtrlBase::UpdateDisplay() {
    const int flags = GetUpdateFlags();
    const bool changed = info_ && info_->ReadValue();
    ApplyUpdate(flags, changed);
    return 0;
}

void CCtrlBase::ApplyUpdate(int flags, bool valueChanged) {
    if (flags & 1) RefreshText();
    if (flags || valueChanged) RefreshState();
}

void CCtrlBase::RefreshText() {
    if (titleId_) SetDlgItemTextW(dialog_, titleId_, BuildDisplayText().c_str());
}

void CCtrlBase::RefreshState() {
    SetState(GetState(), nullptr);
}

std::u16string CCtrlBase::BuildDisplayText() {
    const std::u16string name = info_ ? info_->GetDisplayName() : std::u16string();
    std::u16string suffix;
    if (textId_ != 0 && !data_->LoadDefaultString(static_cast<UINT>(textId_), suffix)) return name;
    displayText_ = name + suffix;
    return displayText_;
}

// ---- CComboBox --------------------------------------------------------------------------------

CComboBox::CComboBox(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name)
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
    if (window_ && info_ && (flags & (1 | 4))) {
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
        if (shown >= 0) info_->ChangeSelection(&creator, static_cast<int>(shown));
    }
    message.PostSettingsChanged();
    return 1;
}

// ---- CCheckBox -------------------------------------------------------------------------------

CCheckBox::CCheckBox(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 0) {}

void CCheckBox::OnShowDisplay(int) {
    UpdateDisplay();
}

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
    info_->ChangeSelection(&creator, info_->IndexToShown(index));
    message.PostSettingsChanged();
    return 1;
}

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

bool CRadioButtons::Initialize() {
    const bool ok = CCtrlBase::Initialize();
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
