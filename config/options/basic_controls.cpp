// The controls of the basic tab: the copies that sample print needs, the
// application zoom's check box and field with the poster check after a typed
// zoom.
#include "config/forms/poster_checker.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_list.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

bool Is(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

}  // namespace

// ---- copies ----------------------------------------------------------------------------------

bool CSpinEditBox_Copies::IsSamplePrint() {
    return Is(data_, "JobType", "SamplePrint");
}

bool CSpinEditBox_Copies::IsInvalidInput(std::u16string& text) {
    if (IsSamplePrint() && text == u"1") return true;
    return CSpinEditBox::IsInvalidInput(text);
}

void CSpinEditBox_Copies::ShowSampleCopiesMessage() {
    CCstMessage_07(data_, StringDlls(data_), dialog_)
        .ConfirmChange("Copies", "1", {{"JobType", "SamplePrint", 0}});
}

void CSpinEditBox_Copies::ShowInputError() {
    if (IsSamplePrint() && GetText() == u"1") {
        ShowSampleCopiesMessage();
        return;
    }
    CSpinEditBox::ShowInputError();
}

INT_PTR CSpinEditBox_Copies::OnDeltaPos(CMsgInfo& message) {
    auto* step = reinterpret_cast<NMUPDOWN*>(message.LParam());
    if (!step || !info_ || !IsSamplePrint() || int64_t{step->iPos} + step->iDelta >= 2)
        return CSpinEditBox::OnDeltaPos(message);
    if (step->iPos < 2) ShowValue(info_->GetValue());
    ShowSampleCopiesMessage();
    message.PostSettingsChanged();
    return 1;
}

// ---- application zoom ------------------------------------------------------------------------

void CEditBox_ApplicationZoom::ApplyUpdate(int flags, bool valueChanged) {
    const bool off = Is(data_, "ApplicationZoom", "Off");
    const bool poster = Is(data_, "PageLayout", "Poster");
    const bool unscaled = Is(data_, "MultipleUp", "None") && Is(data_, "PageLayout", "None");
    if (window_) SendMessageW(window_, EM_SETREADONLY, off && (unscaled || poster), 0);
    CEditBox_Value::ApplyUpdate(flags | kUpdateBinding, valueChanged);
}

bool CEditBox_ApplicationZoom::IsInvalidInput(std::u16string& text) {
    if (Is(data_, "ApplicationZoom", "Off")) return false;
    return CEditBox_Value::IsInvalidInput(text);
}

INT_PTR CEditBox_ApplicationZoom::OnKillFocus(CMsgInfo& message) {
    if (inPosterMessage_ || !info_) return 0;
    std::u16string text = GetText();
    // Off, the zoom follows the paper sizes: a text that is no zoom is not
    // stored (nor refused), the field shows the value again.
    if (Is(data_, "ApplicationZoom", "Off") && CEditBox_Value::IsInvalidInput(text)) {
        ShowValue(info_->GetValue());
        return 1;
    }
    const bool valid = !IsInvalidInput(text);
    const bool realLoss = ShouldValidate(&message);
    const INT_PTR result = CEditBox_Value::OnKillFocus(message);
    if (!valid || !realLoss) return result;
    std::string zoom;
    if (FAILED(data_->GetOption("SpecifyZoomValue", zoom))) return result;
    CCstPosterChecker checker(data_, dialog_);
    if (!checker.CollectValues("SpecifyZoomValue", zoom)) return result;
    inPosterMessage_ = 1;
    checker.ShowConflictMessage("SpecifyZoomValue", zoom);
    inPosterMessage_ = 0;
    return result;
}

INT_PTR CCheckBox_ApplicationZoom::OnCommand(CMsgInfo& message) {
    const INT_PTR result = CCheckBox::OnCommand(message);
    if (!window_ || SendMessageW(window_, BM_GETCHECK, 0, 0) != BST_CHECKED) return result;
    std::u16string dlls;
    UINT id = 0;
    if (data_->GetLayoutResource("EDT_T013_SpecifyZoomValue", "Resource", dlls, id) && id != 0)
        if (HWND field = GetDlgItem(dialog_, static_cast<int>(id))) SetFocus(field);
    data_->SetOption("SpecifyZoomValue", "100");
    message.PostSettingsChanged();
    return result;
}

}  // namespace Qzpf
