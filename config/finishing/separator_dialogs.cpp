// The separators and covers dialog, the transparency separators dialog and
// the separator-location box they share.
#include <exception>
#include <memory>

#include "config/finishing/separator_locations.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/tool_tip.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/display/dsp_dialogs.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace Qzpf {

// ---- CEditBox_SeparatorLocations ---------------------------------------------------------------

bool CEditBox_SeparatorLocations::Initialize(CToolTip* toolTip) {
    // A set info_ marks the box as set up, so a repeated call neither binds the feature again nor
    // adds the window to the tool tip twice.
    if (info_) return true;
    std::string feature;
    // A layout without a feature for this box binds an empty name. The twenty location features
    // come from the info object itself.
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    auto info = std::make_unique<CDspInfo_SeparatorLocations>(data_, this);
    info->BindFeature(feature);
    info_ = std::move(info);
    if (toolTip) toolTip->AddTool(window_);
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

// Judges the text before anything is stored. Only an accepted list reaches info_, whose WriteValue
// parses it again, sorts it and writes it.
bool CEditBox_SeparatorLocations::CheckAndStore(const std::u16string& text) {
    std::vector<int> pages;
    const int code = ParseSeparatorLocations(text, pages);
    if (code == kSeparatorParseOk) {
        info_->SetText(text);
        info_->WriteValue();
        return true;
    }
    // The stored list goes back into the box before the message appears. The focus is set last,
    // because the message box takes it while it is open.
    SetDlgItemTextW(dialog_, controlId_, SeparatorLocationsText(data_).c_str());
    ShowSeparatorParseError(data_, dialog_, code);
    SetFocus(window_);
    return false;
}

INT_PTR CEditBox_SeparatorLocations::OnKillFocus(CMsgInfo&) {
    // A box that is greyed or hidden is not in the normal state, so its text is neither checked
    // nor stored.
    if (info_ && GetFeatureState() == kStateNormal) CheckAndStore(info_->GetText());
    return 1;
}

// Covers OK by Enter, where the focus stays in the box and OnKillFocus has not run.
bool CEditBox_SeparatorLocations::Validate() {
    if (!info_ || GetFeatureState() != kStateNormal) return true;
    return CheckAndStore(GetText());
}

// ---- The dialogs -----------------------------------------------------------------------------

INT_PTR CDlgSeparatorsCovers::OnOK() {
    // Only the presence of text is checked here, since an empty list is a valid parse and would
    // pass Validate.
    std::string separators;
    if (SUCCEEDED(data_->GetOption("InsertSeparators", separators)) && separators == "On") {
        HWND box = nullptr;
        std::u16string dlls;
        UINT id = 0;
        try {
            if (data_->GetLayoutResource("EDT_D008_SeparatorLocations", "Resource", dlls, id) &&
                id != 0)
                box = GetDlgItem(window_, static_cast<int>(id));
        } catch (const std::exception&) {
            box = nullptr;
        }
        // Room for the 255 characters the box accepts and the terminating zero.
        WCHAR text[256] = {};
        if (box) GetDlgItemTextW(window_, static_cast<int>(id), text, 256);
        // A box that could not be found leaves the text empty as well. Returning 0 without calling
        // the base keeps the dialog open.
        if (text[0] == 0) {
            CCstMessage_68(data_, StringDlls(data_), window_).Show();
            if (box) SetFocus(box);
            return 0;
        }
    }
    return CDlgWithOpenSetting::OnOK();
}

bool CDlgTransparencySeparators::UseToolTip() {
    std::string pdl;
    // ZLT models get tool tips whatever the base class would answer.
    if (SUCCEEDED(data_->GetOption("PDLKind", pdl)) && pdl == "ZLT") return true;
    return CDlgWithOpenSetting::UseToolTip();
}

}  // namespace Qzpf
