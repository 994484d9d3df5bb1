// The controls of the basic tab: the copies that sample print needs, the
// job type and its set-up button, the application zoom's check box and field
// with the poster check after a typed zoom, the paper sizes, and the controls
// that carry the poster constraint handler.
#include <exception>
#include <memory>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/forms/poster_checker.h"
#include "config/options/job_type_check.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_combo.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_list.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// A read that fails counts as "no match", so a feature the data does not have makes the comparison
// false and raises no error.
bool Is(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

// Replaces the control's display information by one over the poster
// handler (once: a control that has its display information keeps it).
template <typename Control, typename BaseInitialize>
bool InitializeWithPosterHandler(Control& control, BaseInitialize baseInitialize, IDataMgr* data,
                                 HWND window) {
    if (control.GetDspInfo()) return true;
    // The control's own set-up must succeed first; if it fails, no handler is built and the
    // control is left as the base left it.
    if (!baseInitialize()) return false;
    auto handler = std::make_unique<CCstHandler_Poster>(data->GetCstHandler(), data, window);
    std::string feature;
    if (!data->GetLayoutFeature(control.GetName().c_str(), feature)) feature.clear();
    // The display information keeps working with this pointer after the next line, because moving
    // the unique_ptr does not move the handler.
    control.SetDspInfo(CreateDspInfo(data, feature, handler.get()));
    control.SetOwnedCstHandler(std::move(handler));
    return true;
}

}  // namespace

// ---- copies ----------------------------------------------------------------------------------

bool CSpinEditBox_Copies::IsSamplePrint() {
    return Is(data_, "JobType", "SamplePrint");
}

// Under sample print "1" is refused even though it may be a valid number of copies for the base;
// other texts get the base's check.
bool CSpinEditBox_Copies::IsInvalidInput(std::u16string& text) {
    if (IsSamplePrint() && text == u"1") return true;
    return CSpinEditBox::IsInvalidInput(text);
}

void CSpinEditBox_Copies::ShowSampleCopiesMessage() {
    CCstMessage_07(data_, StringDlls(data_), dialog_)
        .ConfirmChange("Copies", "1", {{"JobType", "SamplePrint", 0}});
}

void CSpinEditBox_Copies::ShowInputError() {
    // The same condition as in IsInvalidInput, so that a refused "1" gets the sample print message
    // and other bad input gets the usual one.
    if (IsSamplePrint() && GetText() == u"1") {
        ShowSampleCopiesMessage();
        return;
    }
    CSpinEditBox::ShowInputError();
}

INT_PTR CSpinEditBox_Copies::OnDeltaPos(CMsgInfo& message) {
    auto* step = reinterpret_cast<NMUPDOWN*>(message.LParam());
    // Only a step that would end below 2 is caught: from 3 down by 1 gives 2 and goes to the base,
    // from 2 down by 1 gives 1 and is refused. The sum is taken in 64 bits because two int values
    // could overflow.
    if (!step || !info_ || !IsSamplePrint() || int64_t{step->iPos} + step->iDelta >= 2)
        return CSpinEditBox::OnDeltaPos(message);
    // A position already below 2 means the field may show a number that is not the stored one, so
    // the value is shown again; at 2 or more it is left as it is.
    if (step->iPos < 2) ShowValue(info_->GetValue());
    ShowSampleCopiesMessage();
    message.PostSettingsChanged();
    // UDN_DELTAPOS takes a nonzero answer as a refusal of the step, and the base is not called.
    return 1;
}

// ---- application zoom ------------------------------------------------------------------------

void CEditBox_ApplicationZoom::ApplyUpdate(int flags, bool valueChanged) {
    // The options are read anew at each update, since the field's state depends on three of them.
    // With the zoom "Off" the field is read-only for a poster or a plain single-page layout, but
    // stays writable when, for example, MultipleUp has another value than "None" and the layout is
    // no poster.
    const bool off = Is(data_, "ApplicationZoom", "Off");
    const bool poster = Is(data_, "PageLayout", "Poster");
    const bool unscaled = Is(data_, "MultipleUp", "None") && Is(data_, "PageLayout", "None");
    if (window_) SendMessageW(window_, EM_SETREADONLY, off && (unscaled || poster), 0);
    CEditBox_Value::ApplyUpdate(flags | kUpdateBinding, valueChanged);
}

bool CEditBox_ApplicationZoom::IsInvalidInput(std::u16string& text) {
    // While the zoom is off, no text is reported as invalid here; OnKillFocus therefore calls the
    // base's check by name when it needs the real answer.
    if (Is(data_, "ApplicationZoom", "Off")) return false;
    return CEditBox_Value::IsInvalidInput(text);
}

INT_PTR CEditBox_ApplicationZoom::OnKillFocus(CMsgInfo& message) {
    // Showing the poster message takes the focus and can bring this handler in again; the flag,
    // set around that call, stops a second message from inside the first.
    if (inPosterMessage_ || !info_) return 0;
    std::u16string text = GetText();
    // Off, the zoom follows the paper sizes: a text that is no zoom is not
    // stored (nor refused), the field shows the value again.
    if (Is(data_, "ApplicationZoom", "Off") && CEditBox_Value::IsInvalidInput(text)) {
        ShowValue(info_->GetValue());
        return 1;
    }
    // Both answers are taken before the base handles the loss, so that they describe the text and
    // the focus as the user left them.
    const bool valid = !IsInvalidInput(text);
    const bool realLoss = ShouldValidate(&message);
    const INT_PTR result = CEditBox_Value::OnKillFocus(message);
    if (!valid || !realLoss) return result;
    std::string zoom;
    // The check uses the zoom read back from the data after the base has run, not the typed text.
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
    // The base has handled the click by now, so this reads the new state; clearing the box ends
    // here and leaves the zoom value alone.
    if (!window_ || SendMessageW(window_, BM_GETCHECK, 0, 0) != BST_CHECKED) return result;
    std::u16string dlls;
    UINT id = 0;
    try {
        if (data_->GetLayoutResource("EDT_T013_SpecifyZoomValue", "Resource", dlls, id) && id != 0)
            if (HWND field = GetDlgItem(dialog_, static_cast<int>(id))) SetFocus(field);
    } catch (const std::exception&) {
        // A layout without the zoom field: the focus stays.
    }
    // Each time the box is checked the zoom starts at 100, whatever value was stored before.
    data_->SetOption("SpecifyZoomValue", "100");
    message.PostSettingsChanged();
    return result;
}

// ---- job type ------------------------------------------------------------------------------

INT_PTR CComboBox_JobType::OnSelEndOK(CMsgInfo& message) {
    if (!info_ || !window_) return CComboBox::OnSelEndOK(message);
    const LRESULT shown = SendMessageW(window_, CB_GETCURSEL, 0, 0);
    // The list position and the option index can differ, so one is converted to the other.
    // CB_GETCURSEL gives -1 without a selection, which becomes index -1 and goes to the base.
    const int index = shown >= 0 ? info_->ShownToIndex(static_cast<int>(shown)) : -1;
    if (index < 0 || index >= info_->GetOptionCount() ||
        info_->GetOptionName(index) != "SamplePrint" || !Is(data_, "Copies", "1"))
        return CComboBox::OnSelEndOK(message);
    // Shown as chosen, not written: one copy cannot be a sample.
    info_->SetCurrentIndex(index);
    CCstFixedMessage(data_, StringDlls(data_), dialog_, 4144, 4145).Show();
    message.PostSettingsChanged();
    return 1;
}

// Returns 0 without opening anything if the owner, the data manager, the dialog or the job type's
// action is not there; otherwise it returns the command's result.
INT_PTR CButton_JobType::OpenDialog(const std::string& dialogName) {
    auto* manager = dynamic_cast<CDataMgr*>(data_);
    if (!owner_ || !manager) return 0;
    // Owns the display until the function returns; `dialog` is only a view of it, so the commands
    // below must finish before that.
    std::unique_ptr<CDspBase> display =
        CDspCreator::CreateDlgByName(*owner_, *manager, owner_->Permission(), dialogName);
    auto* dialog = dynamic_cast<CDspDlg*>(display.get());
    if (!dialog) return 0;
    dialog->SetParentWindow(dialog_);
    std::string jobType;
    std::vector<std::string> action;
    if (FAILED(data_->GetOption("JobType", jobType)) ||
        FAILED(data_->GetOptionAttributeValues("JobType", jobType, "*Action:", action)) ||
        action.empty())
        return 0;
    // With a held default in effect the second action value is used when there is one: two values
    // give action[1], a single value falls back to dialogName.
    if (IsHeldJobTypeDefaultInEffect(data_, data_->GetPrinterHandle()))
        return CUICmd_OpenDlg_JobType(dialog, data_, action.size() > 1 ? action[1] : dialogName)
            .Execute();
    return CUICmd_OpenDlg(dialog, data_).Execute();
}

// ---- paper sizes and the poster handler ------------------------------------------------------

INT_PTR CComboBox_PaperSize::OnSelEndOK(CMsgInfo& message) {
    if (!info_ || !window_) return CComboBox::OnSelEndOK(message);
    const LRESULT shown = SendMessageW(window_, CB_GETCURSEL, 0, 0);
    const int index = shown >= 0 ? info_->ShownToIndex(static_cast<int>(shown)) : -1;
    if (index < 0 || index >= info_->GetOptionCount() ||
        info_->GetOptionName(index) != "SpecifySize")
        return CComboBox::OnSelEndOK(message);
    CWhyCstInfo why;
    const LONG kind = data_->CheckConstraintDefault(0, 0, "PaperSize", "SpecifySize", why);
    // Kinds above kCstSelectionChange take the base's normal path. Up to that kind the choice is
    // carried out here: the index is set first, then its action is run, and the base is not
    // called.
    if (kind > kCstSelectionChange) return CComboBox::OnSelEndOK(message);
    info_->SetCurrentIndex(index);
    OnSelectAction(index);
    message.PostSettingsChanged();
    return 1;
}

bool CComboBox_PaperSizeZLT::Initialize(CToolTip* toolTip) {
    // The qualified call inside the lambda keeps the paper size box's own set-up; an unqualified
    // one would come back to this method.
    return InitializeWithPosterHandler(
        *this, [&] { return CComboBox_PaperSize::Initialize(toolTip); }, data_, window_);
}

bool CIconicComboBox_PosterMode::Initialize(CToolTip* toolTip) {
    return InitializeWithPosterHandler(
        *this, [&] { return CIconicComboBox::Initialize(toolTip); }, data_, window_);
}

bool CRadioButtons_PageLayoutZLT::Initialize(CToolTip* toolTip) {
    return InitializeWithPosterHandler(
        *this, [&] { return CRadioButtons::Initialize(toolTip); }, data_, window_);
}

// ---- the Tarvik copies, the dual colour hue, the output colour
// -----------------------------------

bool CSpinEditBox_Copies_Tarvik::Initialize(CToolTip* toolTip) {
    if (window_) {
        RECT rect{};
        GetClientRect(window_, &rect);
        TEXTMETRICW metrics{};
        int textHeight = 0;
        if (HDC dc = GetDC(window_)) {
            // The text height is scaled from 96 dots per inch to the device's resolution: 16
            // becomes 24 at 144. The DC is released whether or not the metrics could be read.
            if (GetTextMetricsW(dc, &metrics))
                textHeight = MulDiv(metrics.tmHeight, GetDeviceCaps(dc, LOGPIXELSY), 96);
            ReleaseDC(window_, dc);
        }
        const int gap = (rect.bottom - rect.top) - textHeight;
        // Half of the free height goes above and below the text, rounded to the nearest pixel: a
        // gap of 8 gives 4, and a gap of 7 gives 3.5 + 0.5 = 4.
        const auto margin = static_cast<int>(gap * 0.5 + 0.5);
        rect.top += margin;
        rect.bottom -= margin;
        // Sets the text area without redrawing the field, before the inherited set-up runs.
        SendMessageW(window_, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
    }
    return CSpinEditBox_Copies::Initialize(toolTip);
}

void CIconicComboBox_DualColorHue::AdjustOptionIconRect(RECT& rect) {
    // Only the left and top edges move, so the icon area gets narrower by 13 and taller by 3
    // scaled units.
    rect.left += ScaleX(13);
    rect.top -= ScaleY(3);
}

bool CRadioButtons_OutputColor::Initialize(CToolTip* toolTip) {
    // With display information already there the base is not called, so repeating the call is
    // harmless and reports success.
    return HasDspInfo() || CRadioButtons::Initialize(toolTip);
}

}  // namespace Qzpf
