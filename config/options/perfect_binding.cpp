/*
 * Supplies the controls of a perfect binding page: size and cut method boxes, finishing size
 * fields, two pictures and a summary list. They share no state directly but work through settings
 * in the data manager, such as "FinishingSize", "CutMethod" and "CenterPaperSize". Choosing a cut
 * method runs through a constraint handler that adds resets of dependent features to the
 * solutions. Editing a finishing dimension switches the size to "SpecifySize", and the pictures
 * and the summary read the settings afresh when they are drawn.
 */
#include "config/options/perfect_binding.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "config/ui/controls/dsp_info.h"
#include "framework/constraints/cst_info.h"
#include "framework/drawing/unit_value.h"
#include "framework/model/data_mgr.h"
#include "framework/model/os_helpers.h"
#include "framework/util/display_text.h"
#include "framework/util/settings_queries.h"
#include "platform/base/muldiv.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr UINT kSummaryWarningIcon = 32515;
constexpr UINT kSummaryInfoIcon = 32516;

// False for a null data manager or a failed read. An empty value still counts as read, so callers
// that can't use one must check for it.
bool ReadSetting(IDataMgr* data, const char* feature, std::string& value) {
    return data && SUCCEEDED(data->GetOption(feature, value));
}

// The control's display info made over its own override handler (once: a
// control that has its display information keeps it).
template <typename Control, typename BaseInitialize>
bool InitializeWithCutMethodHandler(Control& control, BaseInitialize baseInitialize,
                                    IDataMgr* data) {
    // A second call returns here and doesn't put another handler around the data manager's own.
    if (control.GetDspInfo()) return true;
    if (!baseInitialize()) return false;
    // The display information receives a plain pointer to the handler, and the control then takes
    // ownership. Moving the unique_ptr leaves the handler at the same address, so that pointer
    // stays valid while the control keeps the handler.
    auto handler = std::make_unique<CCstHandler_CutMethod>(data->GetCstHandler(), data);
    std::string feature;
    if (!data->GetLayoutFeature(control.GetName().c_str(), feature)) feature.clear();
    control.SetDspInfo(CreateDspInfo(data, feature, handler.get()));
    control.SetOwnedCstHandler(std::move(handler));
    return true;
}

// A stored integer: hexadecimal after "0x", else decimal; 0 for no number.
long long ParseStoredInteger(std::string_view text) {
    // strtoll needs a terminated string, which a string_view doesn't promise, hence the copy.
    // "0x1F" is read from its third character as 31; a bare "0x" takes the decimal path and gives
    // 0. Reading stops at the first character that doesn't fit, so "12a" gives 12.
    std::string copy(text);
    const bool hex = copy.size() > 2 && copy[0] == '0' && (copy[1] == 'x' || copy[1] == 'X');
    return std::strtoll(hex ? copy.c_str() + 2 : copy.c_str(), nullptr, hex ? 16 : 10);
}

}  // namespace

// ---- tables -----------------------------------------------------------------------------------

int BindingPositionIndex(std::string_view option) {
    // The result is a row of the picture tables. Names not listed here, the empty one included,
    // share row 0.
    if (option == "TopBind") return 1;
    if (option == "RightBind") return 2;
    return 0;
}

// The result is a column of the picture tables. Two sets of names are accepted because
// CurrentCutIndex passes either the stored cut method or the relation ClassifyPrintableArea found;
// "Auto" and unknown names give 0.
int CutMethodIndex(std::string_view option) {
    if (option == "FACE" || option == "CutMinForeEdge") return 1;
    if (option == "FULLBLEED" || option == "CutMinThreeEdges") return 2;
    return 0;
}

UINT PictureOf(const PictureTable& table, int binding, int cut) {
    // An index outside the 3 by 3 table falls back to the first picture, so the array is never
    // read out of bounds.
    if (binding < 0 || binding > 2 || cut < 0 || cut > 2) return table[0][0];
    return table[static_cast<size_t>(binding)][static_cast<size_t>(cut)];
}

// Stored lengths are tenths of a millimetre, so a factor of 100 gives the micrometres CUnitValue
// is set with: 2100 becomes 210000, which is 210 mm. The sign is written separately and only the
// magnitude is converted. With units other than "Millimeter" or "Inches" the result is just the
// sign, if any, and a blank.
std::u16string FormatPerfectBindingLength(std::string_view option, std::string_view units,
                                          const std::u16string& millimetre,
                                          const std::u16string& inch) {
    const long long n = ParseStoredInteger(option);
    std::u16string text = n < 0 ? u"-" : u"";
    const bool inches = units == "Inches";
    if (units != "Millimeter" && !inches) return text + u" ";
    CUnitValue value('.', true);
    // Stored values are 32-bit; anything larger is cut there.
    // (the most negative number has no positive counterpart: it is cut too).
    const long long magnitude =
        n < -0x7FFFFFFFLL ? 0x7FFFFFFFLL : std::min<long long>(n < 0 ? -n : n, 0x7FFFFFFF);
    value.SetValue(magnitude * 100, CUnitValue::kMicrometre);
    char buffer[64] = {};
    value.Format(buffer, sizeof(buffer), inches ? 2 : 1,
                 inches ? CUnitValue::kInch : CUnitValue::kMillimetre);
    return text + qz::ToUtf16(buffer) + u" " + (inches ? inch : millimetre);
}

// ---- cut method handler -----------------------------------------------------------------------

CCstHandler_CutMethod::CCstHandler_CutMethod(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

// An unreadable current value counts as a change, so the extra handling runs when in doubt.
// Choosing the cut method that is already set is no change.
bool CCstHandler_CutMethod::IsCutMethodChange(const char* feature, const char* option) {
    if (!feature || !option || std::string_view(feature) != "CutMethod") return false;
    std::string current;
    return !ReadSetting(data_, "CutMethod", current) || current != option;
}

LONG CCstHandler_CutMethod::CheckConstraintDefault(DWORD context1, DWORD context2,
                                                   const char* feature, const char* option,
                                                   CWhyCstInfo& why) {
    LONG kind =
        CCstHandler_Override::CheckConstraintDefault(context1, context2, feature, option, why);
    // The base class's verdict is only ever raised: std::max keeps a result that is already larger
    // than kCstSilentChange. `why` is raised before AddSolution, so the solution is filed with the
    // final result.
    if (IsCutMethodChange(feature, option)) {
        kind = std::max(kind, kCstSilentChange);
        why.SetResult(std::max(why.GetResult(), kCstSilentChange));
        why.AddSolution(feature, option, why.GetResult());
    }
    return kind;
}

// The cut method can change because the user chose it or because another choice forces it, so both
// the request and the solutions found by the base class are checked. When the base class fails, no
// resets are added.
bool CCstHandler_CutMethod::ResolveConstraints(DWORD context1, DWORD context2, const char* feature,
                                               const char* option, CFinalSolutionsInfo& solutions) {
    if (!CCstHandler_Override::ResolveConstraints(context1, context2, feature, option, solutions))
        return false;
    bool cutMethodChanges = IsCutMethodChange(feature, option);
    for (const CstSolution& solution : solutions.GetSolutionList())
        cutMethodChanges = cutMethodChanges ||
                           IsCutMethodChange(solution.feature.c_str(), solution.option.c_str());
    if (!cutMethodChanges) return true;
    // The resets are added after the loop over the solution list has ended, since SetSolution may
    // alter that list. A feature without a readable default gets no reset.
    for (const char* reset : kCutMethodResetFeatures) {
        std::vector<std::string> defaults;
        if (SUCCEEDED(data_->GetFeatureAttributeValues(reset, "*DefaultOption:", defaults)) &&
            !defaults.empty())
            solutions.SetSolution(reset, defaults.front());
    }
    return true;
}

// ---- paper sizes and cut method ---------------------------------------------------------------

bool CComboBox_PerfectBindingPaperSize::Initialize(CToolTip* toolTip) {
    return InitializeWithCutMethodHandler(
        *this, [&] { return CComboBox::Initialize(toolTip); }, data_);
}

INT_PTR CComboBox_PerfectBindingPaperSize::OnSelEndOK(CMsgInfo& message) {
    // "CenterPaperSize" names the size feature the user touched last. It is set before the base
    // class handles the selection, so it is already up to date for whatever that sets off.
    data_->SetOption("CenterPaperSize", GetFeatureName());
    return CComboBox::OnSelEndOK(message);
}

}  // namespace Qzpf

bool CComboBox_CutMethod::Initialize(Qzpf::CToolTip* toolTip) {
    return Qzpf::InitializeWithCutMethodHandler(
        *this, [&] { return CComboBox::Initialize(toolTip); }, data_);
}

namespace Qzpf {

// ---- spin boxes -------------------------------------------------------------------------------

int CSpinEditBox_PerfectBinding::GetUnit() {
    std::string units;
    return ReadSetting(data_, "PerfectBindingUnits", units) && units == "Inches" ? 1 : 0;
}

// Has to run when the user edits a dimension: while "FinishingSize" still names a real size, the
// next UpdateDisplay would write that size's dimensions over the user's value. The setting is left
// alone if it is "SpecifySize" already, but "CenterPaperSize" is set either way.
void CSpinEditBox_FinishingSize::SwitchToCustomSize() {
    std::string size;
    if (!ReadSetting(data_, "FinishingSize", size) || size != "SpecifySize")
        data_->SetOption("FinishingSize", "SpecifySize");
    data_->SetOption("CenterPaperSize", "FinishingSize");
}

INT_PTR CSpinEditBox_FinishingSize::OnKillFocus(CMsgInfo& message) {
    std::u16string text = GetText();
    if (info_ && !IsInvalidInput(text)) {
        const size_t first = text.find_first_not_of(u' ');
        const size_t last = text.find_last_not_of(u' ');
        text = first == std::u16string::npos ? u"" : text.substr(first, last - first + 1);
        LONG stored = 0;
        if (FAILED(data_->GetOptionInt(GetFeatureName(), &stored))) stored = 0;
        // The trimmed text is compared with the stored value in its displayed form, so merely
        // leaving the field doesn't turn a named size into a custom one. This comes before the
        // base class handles the message, while the stored value is still the old one.
        if (text != FormatValue(ToDisplay(stored))) SwitchToCustomSize();
    }
    return CSpinEditBox_Decimal::OnKillFocus(message);
}

INT_PTR CSpinEditBox_FinishingSize::OnDeltaPos(CMsgInfo& message) {
    // The value is taken before and after the base class's step, so a click that changes nothing,
    // for instance at a limit, leaves the chosen size alone.
    const int before = info_ ? info_->GetValue() : 0;
    CSpinEditBox_Decimal::OnDeltaPos(message);
    if (info_) {
        info_->ReadValue();
        if (info_->GetValue() != before) SwitchToCustomSize();
    }
    return 1;
}

namespace {

// The finished size's own dimension (0 width, 1 length) in tenths of a
// millimetre into `feature`.
void StoreFinishingDimension(IDataMgr* data, size_t which, const char* feature) {
    std::string size;
    std::vector<std::string> values;
    if (!ReadSetting(data, "FinishingSize", size) ||
        FAILED(data->GetOptionAttributeValues("FinishingSize", size, "PaperDimension", values)) ||
        values.size() < 2)
        return;
    // The attribute is in thousandths of a millimetre, so dividing by 100 gives tenths: "210000"
    // becomes 2100, or 210 mm.
    const std::string& text = values[which];
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end) / 100.0;
    // Only a real dimension is shown: a custom size has none (0), and the
    // value the user gives stays.
    if (text.empty() || end != text.c_str() + text.size() || !(value >= 1.0) ||
        value > 2147483647.0)
        return;
    data->SetOptionInt(feature, static_cast<LONG>(value));
}

}  // namespace

int CSpinEditBox_FinishingSizeWidth::UpdateDisplay() {
    // The named size's width is stored first, so that the base class then displays it.
    StoreFinishingDimension(data_, 0, "FinishingSizeWidth");
    return CSpinEditBox_FinishingSize::UpdateDisplay();
}

int CSpinEditBox_FinishingSizeLength::UpdateDisplay() {
    StoreFinishingDimension(data_, 1, "FinishingSizeLength");
    return CSpinEditBox_FinishingSize::UpdateDisplay();
}

// ---- pictures ---------------------------------------------------------------------------------

bool CBitmapCtrl_PerfectBinding::NeedsRedraw(int, bool) {
    // The picture depends on the binding position, the cut method and two paper sizes, so a
    // comparison of one value of its own wouldn't show that it is out of date.
    return true;
}

UINT CBitmapCtrl_PerfectBinding::SelectPicture(int, int) {
    return 0;
}

// "Auto" is replaced by what the body and finished sizes imply. If a size is missing or can't be
// classified, `cut` stays "Auto" and CutMethodIndex turns it into 0.
int CBitmapCtrl_PerfectBinding::CurrentCutIndex() {
    std::string cut;
    if (!ReadSetting(data_, "CutMethod", cut)) return 0;
    if (cut == "Auto") {
        std::array<LONG, 2> body{}, finished{};
        IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
        std::string relation;
        if (GetPaperDimensionMm(manager, "BodyPaperSize", body) &&
            GetPaperDimensionMm(manager, "FinishingSize", finished) &&
            ClassifyPrintableArea(body, finished, relation))
            cut = relation;
    }
    return CutMethodIndex(cut);
}

int CBitmapCtrl_PerfectBinding::GetBitmapId() {
    std::string binding;
    if (!ReadSetting(data_, "BindingPosition", binding)) binding.clear();
    return static_cast<int>(SelectPicture(BindingPositionIndex(binding), CurrentCutIndex()));
}

}  // namespace Qzpf

// The base class works out both indices; the derived classes differ in the table they look them up
// in.
UINT CBitmapCtrl_CutMethod::SelectPicture(int binding, int cut) {
    return Qzpf::PictureOf(Qzpf::kCutMethodPictures, binding, cut);
}

UINT CBitmapCtrl_FinishingSizeShift::SelectPicture(int binding, int cut) {
    return Qzpf::PictureOf(Qzpf::kFinishingSizeShiftPictures, binding, cut);
}

namespace Qzpf {

// ---- summary list -----------------------------------------------------------------------------

CListBox_PB_Summary::~CListBox_PB_Summary() {
    if (summaryWarning_) DestroyIcon(summaryWarning_);
    if (summaryInfo_) DestroyIcon(summaryInfo_);
}

// The options of this list are themselves names of features, so a row leads to a setting. An index
// past the last option gives an empty name, which callers take as no feature.
std::string CListBox_PB_Summary::RowFeature(int shown) {
    if (!info_) return {};
    const int index = info_->ShownToIndex(shown);
    return index < info_->GetOptionCount() ? info_->GetOptionName(index) : std::string();
}

// The row reads as label, colon and current value. A label is cut at "%s", so "Trim%s" shows as
// "Trim: " and the value. If the setting can't be read, the label stands alone.
std::u16string CListBox_PB_Summary::GetItemText(int shown) {
    const std::string feature = RowFeature(shown);
    if (feature.empty()) return {};
    std::u16string label;
    if (!data_->GetOptionDisplayName(GetFeatureName(), feature, label)) label.clear();
    label = RemoveMnemonics(label);
    const size_t placeholder = label.find(u"%s");
    if (placeholder != std::u16string::npos) label.resize(placeholder);
    std::string current;
    if (!ReadSetting(data_, feature.c_str(), current)) return label;
    std::u16string value;
    // Lengths are stored as numbers and need the unit conversion; other settings hold option names
    // and show their display name, or the raw option where there is none.
    if (std::find_if(kPerfectBindingLengths.begin(), kPerfectBindingLengths.end(),
                     [&](const char* name) { return feature == name; }) !=
        kPerfectBindingLengths.end()) {
        std::string units;
        if (!ReadSetting(data_, "PerfectBindingUnits", units)) units.clear();
        std::u16string millimetre, inch;
        if (!data_->LoadDefaultString(kStringMillimetreUnit, millimetre)) millimetre.clear();
        if (!data_->LoadDefaultString(kStringInchUnit, inch)) inch.clear();
        value = FormatPerfectBindingLength(current, units, millimetre, inch);
    } else {
        if (!data_->GetOptionDisplayName(feature, current, value)) value = qz::ToUtf16(current);
        value = RemoveMnemonics(value);
    }
    return label + u": " + value;
}

// The indent grows by one small icon for each rank: with icons 16 pixels wide, rank "1" gives 17
// and rank "2" gives 33. Other ranks, or none, give 0.
int CListBox_PB_Summary::GetItemIndent(int shown) {
    std::vector<std::string> rank;
    if (FAILED(
            data_->GetOptionAttributeValues(GetFeatureName(), RowFeature(shown), "*Rank:", rank)) ||
        rank.empty())
        return 0;
    const int icon = GetSystemMetrics(SM_CXSMICON);
    if (rank.front() == "1") return icon + 1;
    if (rank.front() == "2") return 2 * icon + 1;
    return 0;
}

bool CListBox_PB_Summary::IsRowMarked(int shown) {
    const std::string feature = RowFeature(shown);
    std::string current;
    if (feature.empty() || !ReadSetting(data_, feature.c_str(), current)) return false;
    CCstOptionsInfo options;
    if (FAILED(data_->GetConstrainedOptions(0, 0, feature.c_str(), options))) return false;
    // The mark has to be on the option that is currently set; a marked option the user hasn't
    // chosen doesn't flag the row.
    for (const CstOptionState& state : options.GetList())
        if (state.option == current && state.state == kCstMarked) return true;
    return false;
}

void CListBox_PB_Summary::SetItemTextColor(DRAWITEMSTRUCT* item, COLORREF& old) {
    // The base class goes first. The colour that the later SetTextColor returns is dropped, so
    // `old` keeps what the base class put there.
    CListBox::SetItemTextColor(item, old);
    const std::string feature = RowFeature(static_cast<int>(item->itemID));
    if (!feature.empty() && data_->GetFeatureConstraintState(feature.c_str()) == kCstDimOut)
        SetTextColor(item->hDC, GetSysColor(COLOR_GRAYTEXT));
}

int CListBox_PB_Summary::GetItemHeight(HDC dc) {
    if (!dc) return 0;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // Scales with the resolution: a text height of 16 at 96 dpi gives 14, and one of 24 at 144 dpi
    // gives 22 * 144 / 96 = 33.
    return MulDiv(metrics.tmHeight - 2, GetDeviceCaps(dc, LOGPIXELSY), 96);
}

// Width and height are capped separately by the row height, less one pixel from Windows Vista on:
// a row height of 14 reduces a 16 by 16 icon to 13 by 13.
SIZE CListBox_PB_Summary::LimitIconSize(SIZE size) {
    HDC dc = GetDC(window_);
    int height = GetItemHeight(dc);
    if (dc) ReleaseDC(window_, dc);
    if (IsWindowsVistaOrLater()) --height;
    if (height == 0) return size;
    return {std::min<LONG>(size.cx, height), std::min<LONG>(size.cy, height)};
}

void CListBox_PB_Summary::DrawItemIcon(DRAWITEMSTRUCT* item) {
    if (!IsRowMarked(static_cast<int>(item->itemID))) return;
    const bool warning = IsWarningDisplayOn(data_->GetDeviceModelMgr());
    // `slot` refers to the member, so an icon loaded here is kept for later rows and repaints.
    // Each kind has its own slot, so switching the warning display doesn't bring up the other
    // kind's icon.
    HICON& slot = warning ? summaryWarning_ : summaryInfo_;
    const SIZE size = LimitIconSize({GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)});
    if (!slot) {
        const UINT id = warning ? kSummaryWarningIcon : kSummaryInfoIcon;
        // LoadIconWithScaleDown exists from Windows Vista on, so older systems take the LoadImageW
        // path.
        if (IsWindowsVistaOrLater()) {
            if (FAILED(
                    LoadIconWithScaleDown(nullptr, MAKEINTRESOURCEW(id), size.cx, size.cy, &slot)))
                slot = nullptr;
        } else {
            slot = static_cast<HICON>(
                LoadImageW(nullptr, MAKEINTRESOURCEW(id), IMAGE_ICON, size.cx, size.cy, LR_SHARED));
        }
    }
    if (slot)
        DrawIconEx(item->hDC, item->rcItem.left + 1, item->rcItem.top, slot, size.cx, size.cy, 0,
                   nullptr, DI_NORMAL);
}

void CListBox_PB_Summary::DrawItemText(DRAWITEMSTRUCT* item) {
    SetBkMode(item->hDC, TRANSPARENT);
    const int shown = static_cast<int>(item->itemID);
    const std::u16string text = GetItemText(shown);
    RECT rect = item->rcItem;
    rect.left = 1 + GetItemIndent(shown);
    SIZE extent{};
    GetTextExtentPoint32W(item->hDC, text.c_str(), static_cast<int>(text.size()), &extent);
    // The right edge lies at least as far out as the text reaches, so the text isn't shortened to
    // an ellipsis and can be scrolled to instead.
    rect.right = std::max<LONG>(width_, rect.left + extent.cx);
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

void CListBox_PB_Summary::ApplyUpdate(int flags, bool valueChanged) {
    CListBox::ApplyUpdate(flags, valueChanged);
    if (!window_) return;
    InvalidateRect(window_, nullptr, TRUE);
    UpdateWindow(window_);
    // The client width is taken once, while `width_` is still 0, and later updates keep it.
    // DrawItemText uses it as the smallest right edge.
    if ((flags != 0 || valueChanged) && width_ == 0) {
        RECT client{};
        GetClientRect(window_, &client);
        width_ = client.right - client.left;
    }
    // Measured anew on each update, so the scroll range also shrinks when the texts get shorter. A
    // text 100 pixels wide with a 16 pixel icon needs 118.
    widest_ = 0;
    const int rows = static_cast<int>(SendMessageW(window_, LB_GETCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        const SIZE size = MeasureText(window_, dialog_, GetItemText(row));
        widest_ = std::max<int>(widest_, size.cx + GetSystemMetrics(SM_CXSMICON) + 2);
    }
    SendMessageW(window_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest_), 0);
}

}  // namespace Qzpf
