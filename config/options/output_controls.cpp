#include "config/options/output_controls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "config/ui/controls/tool_tip.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

// The constraint state that shows a control greyed.
constexpr LONG kDimOutConstraintState = 9;

bool OutputOptionIs(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

// The leading decimal number of `text` as the C library reads it: blanks,
// a sign and digits; 0 when there is none, the nearest limit when too large.
int LeadingInteger(const std::u16string& text) {
    const std::string narrow = qz::ToUtf8(text);
    errno = 0;
    const long value = std::strtol(narrow.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The hidden-unless-available step of a control that makes its own adapter.
bool HideUnlessAvailable(CCtrlBase& control) {
    if (control.IsAvailable()) return true;
    control.SetState(kStateHidden, nullptr);
    return false;
}

}  // namespace

bool GetPaperOutputLayoutShift(IDataMgr* data, int& dx, int& dy) {
    dx = 0;
    dy = 0;
    if (OutputOptionIs(data, "PDLKind", "ZLT")) return false;
    if (!OutputOptionIs(data, "Finisher", "None")) return false;
    if (OutputOptionIs(data, "pfsst_FeatureSet", "QZ")) return false;
    if (OutputOptionIs(data, "CoilPunch", "True")) return false;
    std::u16string text;
    if (!data->LoadDefaultString(kPaperOutputShiftString, text)) text.clear();
    dy = LeadingInteger(text);
    return true;
}

void ShiftForPaperOutput(CCtrlBase& control, bool withTitle) {
    int dx = 0;
    int dy = 0;
    if (!GetPaperOutputLayoutShift(control.GetDataMgr(), dx, dy)) return;
    control.MoveBy(dx, dy, control.GetWindow());
    if (withTitle && control.GetTitleID() != 0) control.MoveBy(dx, dy, control.GetTitleWindow());
}

// The shift moves the windows once: a control that is initialised again
// (its display shown anew) keeps its place. The base's initialisation hides
// (state 9) a control that is not available.
bool CComboBox_OutputMethod::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    ShiftForPaperOutput(*this, true);
    return CComboBox::Initialize(toolTip);
}

bool CComboBox_OutputColor::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    ShiftForPaperOutput(*this, true);
    return CComboBox::Initialize(toolTip);
}

bool CBitmapCtrl_OutputColor::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    ShiftForPaperOutput(*this, false);
    return CSelectOptionBitmap::Initialize(toolTip);
}

CCstHandler_OpenLoadSetting::CCstHandler_OpenLoadSetting(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

LONG CCstHandler_OpenLoadSetting::GetFeatureConstraintState(const char* feature) {
    const LONG state = CCstHandler_Override::GetFeatureConstraintState(feature);
    HANDLE printer = data_ ? data_->GetPrinterHandle() : nullptr;
    if (!printer) return state;
    CFavoriteRegInfo favorites(printer);
    favorites.ReadNames();
    return favorites.Names().empty() ? kDimOutConstraintState : state;
}

bool CButton_OpenLoadSetting::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    auto handler = std::make_unique<CCstHandler_OpenLoadSetting>(data_->GetCstHandler(), data_);
    std::string feature;
    try {
        if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    } catch (const std::exception&) {
        feature.clear();
    }
    SetDspInfo(CreateDspInfo(data_, feature, handler.get()));
    SetOwnedCstHandler(std::move(handler));
    if (toolTip) toolTip->AddTool(window_);
    ShiftForPaperOutput(*this, false);
    return HideUnlessAvailable(*this);
}

namespace {

// Save and edit buttons, the favourites picture and caption: shifted, then
// as any control of their kind while available.
template <typename Base>
bool InitializeShiftedFavoriteControl(Base& control, CToolTip* toolTip) {
    if (control.HasDspInfo()) return true;
    ShiftForPaperOutput(control, false);
    return control.Base::Initialize(toolTip);
}

}  // namespace

bool CButton_OpenSaveSetting::Initialize(CToolTip* toolTip) {
    return InitializeShiftedFavoriteControl<CButton>(*this, toolTip);
}

bool CButton_OpenEditSetting::Initialize(CToolTip* toolTip) {
    return InitializeShiftedFavoriteControl<CButton>(*this, toolTip);
}

bool CBitmapCtrl_Favorites::Initialize(CToolTip* toolTip) {
    return InitializeShiftedFavoriteControl<CBitmapCtrl>(*this, toolTip);
}

bool CStaticText_Favorites::Initialize(CToolTip* toolTip) {
    return InitializeShiftedFavoriteControl<CStaticTextTitle>(*this, toolTip);
}

void CButton_DefaultPaperOutput::ExecuteDefault() {
    std::string pdl;
    if (FAILED(data_->GetOption("PDLKind", pdl))) pdl.clear();
    if (pdl == "PCL" || pdl == "ZLT" || pdl == "RXPL")
        data_->SetOption("FavoriteCurrentSelName", "");
    if (pdl == "PS" || pdl == "PCL" || pdl == "RXPL")
        ExecuteDefaultFuncID1646();
    else
        CButton::ExecuteDefault();
}

}  // namespace Qzpf
