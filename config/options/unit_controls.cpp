/*
 * Makes option controls follow a second setting. A rule can replace a feature's constraint state
 * with dimmed or hidden, depending on what another setting holds; InstallOverride puts such a
 * handler between a control and its display info. The tab margin shift controls share
 * TabMarginShift and TabMarginShiftValue: choosing a template fixes both the stored value and the
 * unit. The creep paper type copies one of two sizes, read at initialization, into CreepSize. A
 * creep margin range is widened to allow for decimals the box does not show.
 */
#include "config/options/unit_controls.h"

#include "config/core/prop_sheet.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/msg_info.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// The constraint actions a feature state override answers.
constexpr LONG kDimmed = 9;
constexpr LONG kHidden = 10;

}  // namespace

// Hidden while PrintPosition is "NotAdjust"; if the setting can't be read, the inner state stands.
const FeatureStateRule CCstHandler_PrintPositionUnits::kRule = {"PrintPosition", "NotAdjust", true,
                                                                kHidden, false};
// With whenEqual false the rule fires on every value but "Booklet".
const FeatureStateRule CCstHandler_BookletFinishingUnits::kRule = {"PageLayout", "Booklet", false,
                                                                   kDimmed, false};
const FeatureStateRule CCstHandler_BookletFinishingUnitsText::kRule = {"CenterMargin", "Off", true,
                                                                       kDimmed, false};
// The one rule here that also fires when its setting can't be read, so the control is dimmed
// unless "Custom" is positively known.
const FeatureStateRule CCstHandler_TabMarginShift::kRule = {"TabMarginShift", "Custom", false,
                                                            kDimmed, true};
const FeatureStateRule CCstHandler_CreepSettingUnits::kRule = {"Creep", "Off", true, kDimmed,
                                                               false};

CCstHandler_FeatureStateOverride::CCstHandler_FeatureStateOverride(ICstHandler* inner,
                                                                   IDataMgr* data,
                                                                   const FeatureStateRule& rule)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr),
      data_(data),
      rule_(rule) {}

// The rule's state replaces the inner one and is not combined with it. The feature name goes only
// to the base call; the rule applies whichever feature is asked about.
LONG CCstHandler_FeatureStateOverride::GetFeatureConstraintState(const char* feature) {
    const LONG state = CCstHandler_Override::GetFeatureConstraintState(feature);
    std::string value;
    if (!data_ || FAILED(data_->GetOption(rule_.setting, value)))
        return rule_.unreadFires ? rule_.state : state;
    // For the PageLayout rule, "Booklet" gives true == false, so the inner state is returned; any
    // other value gives false == false, so 9 is returned.
    return (value == rule_.value) == rule_.whenEqual ? rule_.state : state;
}

ICstHandler* SheetCstHandler(const CCtrlBase& control) {
    return control.GetDataMgr()->GetCstHandler();
}

// The display info is made with a raw pointer to the handler, so this must happen before the move
// empties `handler`. The owner then keeps the handler alive and has to outlive the info's use of
// it. A control without a layout feature gets an info with an empty feature name.
void InstallOverride(CCtrlBase& control, COwnedCstHandler& owner,
                     std::unique_ptr<ICstHandler> handler) {
    IDataMgr* data = control.GetDataMgr();
    std::string feature;
    if (!data->GetLayoutFeature(control.GetName().c_str(), feature)) feature.clear();
    control.SetDspInfo(CreateDspInfo(data, feature, handler.get()));
    owner.SetOwnedCstHandler(std::move(handler));
}

// Returns false and leaves `value` alone for other options, "Custom" included, so callers keep the
// user's own shift.
bool TabMarginShiftTemplateValue(const std::string& option, LONG& value) {
    if (option == "LetterTemplate" || option == "A4Template")
        value = 127;
    else if (option == "NoShift")
        value = 0;
    else
        return false;
    return true;
}

// Moves each nonzero end away from zero by half a unit of the last shown decimal. With scale 100
// and one decimal shown, two are stored and half is 5: a maximum of 1006 appears as 10.1, which
// reads back as 1010 and fits the new 1011. With none shown, half is 50. Nothing changes when all
// stored decimals are shown.
void WidenRangeForShownDecimals(LONG& maximum, LONG& minimum, LONG scale, int shownDecimals) {
    int stored = 0;
    for (LONG s = scale; s >= 10; s /= 10) ++stored;
    if (shownDecimals >= stored) return;
    LONG half = 5;
    for (int i = shownDecimals + 1; i < stored; ++i) half *= 10;
    for (LONG* end : {&maximum, &minimum}) {
        if (*end > 0)
            *end += half;
        else if (*end < 0)
            *end -= half;
    }
}

// ---- tab margin shift -------------------------------------------------------------------------

int CRadioButtons_TabMarginShiftUnits::GetUpdateFlags() {
    CRadioButtons_UnitsOverride::GetUpdateFlags();
    std::string shift;
    if (FAILED(data_->GetOption("TabMarginShift", shift))) return 1;
    const char* unit = shift == "LetterTemplate" ? "Inches"
                       : shift == "A4Template"   ? "Millimeter"
                                                 : nullptr;
    if (!unit || !info_) return 1;
    const int index = info_->FindOption(unit);
    // The index is checked against the count before the name is read, and the name is compared
    // too, so a unit the feature doesn't offer leaves the selection alone.
    if (index >= info_->GetOptionCount() || info_->GetOptionName(index) != unit) return 1;
    info_->SetCurrentIndex(index);
    std::string stored;
    // Writes only when the stored unit is missing or different, so repeated refreshes don't
    // rewrite the same value.
    if (FAILED(data_->GetOption(info_->GetFeatureName(), stored)) || stored != unit)
        info_->WriteValue();
    return 1;
}

bool CSpinEditBox_TabMarginShiftValue::Initialize(CToolTip* toolTip) {
    // A control that already has its display info is not bound a second time.
    if (HasDspInfo()) return true;
    if (!CSpinEditBox_Decimal::Initialize(toolTip)) return false;
    BindThroughOverride<CCstHandler_TabMarginShift>(*this, *this);
    return true;
}

int CSpinEditBox_TabMarginShiftValue::UpdateDisplay() {
    std::string shift;
    LONG value = 0;
    // The template's value is stored before the base refresh, so the box shows it at once.
    if (SUCCEEDED(data_->GetOption("TabMarginShift", shift)) &&
        TabMarginShiftTemplateValue(shift, value))
        data_->SetOptionInt("TabMarginShiftValue", value);
    return CSpinEditBox_Decimal::UpdateDisplay();
}

INT_PTR CComboBox_TabMarginShift::OnSelectAction(int option) {
    const INT_PTR result = CComboBox::OnSelectAction(option);
    LONG value = 0;
    if (info_ && TabMarginShiftTemplateValue(info_->GetOptionName(option), value))
        data_->SetOptionInt("TabMarginShiftValue", value);
    return result;
}

// ---- print position ---------------------------------------------------------------------------

void CButton_PrintPosition_Default::ExecuteDefault() {
    // Without an owner the command runs as for a document.
    CUICmd_Default_PrintPosition(data_, GetTargetName(),
                                 owner_ ? owner_->UIKind() : kUIKindDocument)
        .Execute();
}

// ---- creep ------------------------------------------------------------------------------------

bool CComboBox_CreepPaperType::Initialize(CToolTip* toolTip) {
    // Both sizes are read once here; the flags keep a size that couldn't be read from being
    // written later.
    normalRead_ = SUCCEEDED(data_->GetOptionInt("NormalPaperCreepSize", &normalSize_));
    thickRead_ = SUCCEEDED(data_->GetOptionInt("ThickPaperCreepSize", &thickSize_));
    return CComboBox::Initialize(toolTip);
}

// Paper types other than "Normal" and "Thick" leave CreepSize as it is. The count check comes
// first because an empty list has no current name.
void CComboBox_CreepPaperType::ApplyCreepSize() {
    if (!info_ || info_->GetOptionCount() == 0) return;
    const std::string& paper = info_->GetOptionName(info_->GetCurrentIndex());
    if (paper == "Normal" && normalRead_)
        data_->SetOptionInt("CreepSize", normalSize_);
    else if (paper == "Thick" && thickRead_)
        data_->SetOptionInt("CreepSize", thickSize_);
}

void CComboBox_CreepPaperType::UpdateState() {
    // Runs before the base update, so that update already finds the matching CreepSize.
    ApplyCreepSize();
    CComboBox::UpdateState();
}

INT_PTR CComboBox_CreepPaperType::OnSelEndOK(CMsgInfo& message) {
    const INT_PTR result = CComboBox::OnSelEndOK(message);
    // Runs after the base has handled the choice, because ApplyCreepSize reads the current index.
    ApplyCreepSize();
    return result;
}

}  // namespace Qzpf

// Takes the base range first, then widens it in place; both calls pass the maximum before the
// minimum.
void CSpinEditBox_CreepMarginSize::GetRange(LONG& maximum, LONG& minimum) {
    CSpinEditBox_Decimal::GetRange(maximum, minimum);
    Qzpf::WidenRangeForShownDecimals(maximum, minimum, GetScale(), GetDisplayDecimals());
}
