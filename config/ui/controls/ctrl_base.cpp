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

}  // namespace Qzpf
