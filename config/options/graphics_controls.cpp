/*
 * Refines the generic controls of the graphics tab by overriding their state, validation and
 * display steps. Most overrides do a small extra job, such as passing the control's state on to
 * labels or a title, and then call the base class. The colour-correction list instead gets a
 * constraint handler of its own, wrapped around the shared one, which hides it in the general
 * mode. The shift summary is built as plain text from the options each time it is displayed.
 */
#include "config/options/graphics_controls.h"

#include <cstdlib>
#include <exception>
#include <vector>

#include "config/ui/controls/dsp_info.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "framework/util/units.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr int kZoomScaleLabels[] = {10533, 10534, 10535, 10536, 10537};

// Which control owns the toner-save title: its layout feature names it.
bool OwnsTonerSaveTitle(IDataMgr* data, const char* titleFeature) {
    // A missing title and a lookup that throws both count as not owned, so a layout without this
    // title doesn't stop the control's own update.
    std::string feature;
    try {
        if (!data->GetLayoutFeature("TXT_T005_TonerSave", feature)) return false;
    } catch (const std::exception&) {
        return false;
    }
    return feature == titleFeature;
}

void ApplyTonerSaveTitle(CCtrlBase& control, const char* titleFeature) {
    IDataMgr* data = control.GetDataMgr();
    if (!OwnsTonerSaveTitle(data, titleFeature)) return;
    std::u16string dlls;
    UINT id = 0;
    if (!data->GetLayoutResource("TXT_T005_TonerSave", "Resource", dlls, id) || id == 0) return;
    // The title takes the control's state only when the dialog really has that item.
    if (HWND title = GetDlgItem(control.GetDialog(), static_cast<int>(id)))
        control.SetState(control.GetState(), title);
}

std::u16string DisplayNameOf(IDataMgr* data, const char* feature) {
    std::u16string name;
    if (!data->GetFeatureDisplayName(feature, name)) name.clear();
    return name;
}

}  // namespace

std::u16string FormatShiftValue(LONG value, int decimals) {
    // Widened before the sign is dropped, because the smallest 32-bit value has no positive
    // counterpart in 32 bits. It comes out as "-214748364.8" with one decimal.
    const long long magnitude = std::llabs(static_cast<long long>(value));
    const long long scale = decimals == 2 ? 100 : 10;
    // The sign is written separately since the whole part can be zero: -5 with one decimal gives
    // "-" and "0.5".
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(magnitude / scale) + ".";
    const std::string rest = std::to_string(magnitude % scale);
    // A remainder below ten needs its leading zero: 7 with two decimals is "0.07", not "0.7".
    if (decimals == 2 && rest.size() < 2) text += "0";
    text += rest;
    return std::u16string(text.begin(), text.end());
}

std::u16string BuildImageShiftSummary(IDataMgr* data) {
    std::vector<std::string> units;
    // Only the first default value counts; a missing attribute or any other value means
    // millimetres.
    const bool inches =
        SUCCEEDED(data->GetFeatureAttributeValues("Units", "DefaultOption", units)) &&
        !units.empty() && units.front() == "Inches";
    std::u16string text;
    std::string position;
    if (SUCCEEDED(data->GetOption("SpecifyPrintPosition", position))) {
        std::u16string option;
        if (!data->GetOptionDisplayName("SpecifyPrintPosition", position, option)) option.clear();
        text +=
            RemoveMnemonics(DisplayNameOf(data, "PrintPositionTitle")) + u": " + option + u"\r\n";
    }
    std::string mode;
    if (SUCCEEDED(data->GetOption("PrintPosition", mode)) && mode == "Adjust") {
        auto shift = [&](const char* feature) {
            LONG value = 0;
            // Shifts are stored in tenths of a millimetre, and an unreadable one shows as zero. A
            // value of 30 prints as "3.0mm", or converted to 12 hundredths as 0.12 inches.
            if (FAILED(data->GetOptionInt(feature, &value))) value = 0;
            return inches ? FormatShiftValue(MmToHundredthsInch(value), 2) + u"\""
                          : FormatShiftValue(value, 1) + u"mm";
        };
        text += DisplayNameOf(data, "AdjustPrintPosition") + u": X:" + shift("LeftRightShift") +
                u", Y:" + shift("UpDownShift");
    }
    return text;
}

CCstHandler_GraphicsMode::CCstHandler_GraphicsMode(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

// The mode is read at every query, so a mode change takes effect without binding the list again.
// The feature asked for doesn't matter: in the general mode each one is reported hidden.
LONG CCstHandler_GraphicsMode::GetFeatureConstraintState(const char* feature) {
    std::string mode;
    if (data_ && SUCCEEDED(data_->GetOption("GraphicsMode", mode)) && mode == "General")
        return kCstHide;
    return CCstHandler_Override::GetFeatureConstraintState(feature);
}

bool CListBox_GraphicsMode::Initialize(CToolTip* toolTip) {
    if (!CListBox::Initialize(toolTip)) return false;
    // Without the sheet's handler there is nothing to refine.
    if (!data_->GetCstHandler()) return true;
    std::string feature;
    if (!data_->GetLayoutFeature(GetName().c_str(), feature)) feature.clear();
    // The display info keeps using the raw pointer, so the handler must be handed over to the
    // control afterwards and live there. Moving it first would leave handler.get() null.
    auto handler = std::make_unique<CCstHandler_GraphicsMode>(data_->GetCstHandler(), data_);
    SetDspInfo(CreateDspInfo(data_, feature, handler.get()));
    SetOwnedCstHandler(std::move(handler));
    return true;
}

void CSliderCtrl_AppZoomValue::UpdateState() {
    const int state = GetState();
    // Labels that the dialog lacks are skipped.
    for (int id : kZoomScaleLabels)
        if (HWND label = GetDlgItem(dialog_, id)) SetState(state, label);
    CSliderCtrl::UpdateState();
}

bool CEditBox_AppZoomValue::Validate() {
    // The current display can name several tabs, as in "TAB_T013_Basic,TAB_T005_Graphics", hence
    // the search inside the string. Off the graphics tab the box passes unchecked and its text
    // isn't stored.
    std::string current;
    if (FAILED(data_->GetOption("CurrentDisplay", current)) ||
        current.find("TAB_T005_Graphics") == std::string::npos)
        return true;
    return CEditBox_Value::Validate();
}

void CCheckBox_TonerSave::UpdateState() {
    ApplyTonerSaveTitle(*this, "TonerSaveTitle");
    CCheckBox::UpdateState();
}

void CComboBox_TonerSave::UpdateState() {
    ApplyTonerSaveTitle(*this, "TonerSaveTitleComboBox");
    CComboBox::UpdateState();
}

int CEditBox_ImageShiftSummary::UpdateDisplay() {
    // The text is built anew on each call, so it follows the options without keeping a copy.
    const std::u16string text = BuildImageShiftSummary(data_);
    if (window_) SetWindowTextW(window_, text.c_str());
    UpdateState();
    return 0;
}

}  // namespace Qzpf
