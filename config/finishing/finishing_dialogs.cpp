/*
 * Keeps fold-and-staple booklets within a limit of sheets per subset, and converts the centre
 * margin and the trim width between the stored settings and what the dialogs show. The settings in
 * IDataMgr are the shared state, read afresh when a rule or a display needs them. A change goes
 * from a control to its own constraint handler, which asks the inner handler first and then adds
 * the subset limit as a conflict or a solution. Trimming sizes pass through TrimmingSizeFor, which
 * depends on the long edge that the trimmer dialog's OK stores.
 */
#include "config/finishing/finishing_dialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "config/finishing/booklet_subsets.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/constraints/cst_output_bin.h"
#include "framework/drawing/unit_value.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/locale_helpers.h"
#include "framework/util/units.h"
#include "platform/base/format_message.h"
#include "platform/base/text.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// An option that cannot be read counts as a mismatch, so the condition is false.
bool Is(IDataMgr* data, const char* feature, std::string_view option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

LONG CurrentSheetsPerSubset(IDataMgr* data) {
    LONG sheets = 0;
    if (FAILED(data->GetOptionInt("SheetsPerSubsets", &sheets))) return 0;
    return sheets;
}

// Custom subsets of a booklet with more sheets than fold-and-staple takes
// (the other two conditions are the change itself or its rule).
bool SubsetsTooLarge(IDataMgr* data) {
    // The limit itself is allowed: with a limit of 15, 15 sheets give 15 < 15, which is false,
    // while 16 sheets are too many. An unreadable count is 0 and so does not exceed a limit of 0
    // or more.
    return Is(data, "PageLayout", "Booklet") &&
           GetMaxBookletNumber(data) < CurrentSheetsPerSubset(data);
}

// The folding options of each group title.
struct TitleGroup {
    const char* title;
    // Looked up by exact spelling among the options of "FoldingType"; a name not found there keeps
    // its title enabled.
    const char* options[2];
};
constexpr TitleGroup kTitleGroups[] = {
    {"BiFoldSingleTitle", {"BiFoldSingleInside", "BiFoldSingleOutside"}},
    {"BiFoldMultipleTitle", {"BiFoldMutiple", "BiFoldAndStapleMultiple"}},
    {"CTriFoldSingleTitle", {"CTriFoldSingleInside", "CTriFoldSingleOutside"}},
    {"ZTriFoldSingleTitle", {"ZTriFoldSingleInside", "ZTriFoldSingleOutside"}},
};

}  // namespace

// ---- subset-limit handlers ---------------------------------------------------------------------

CCstHandler_SubsetLimit::CCstHandler_SubsetLimit(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

void CCstHandler_SubsetLimit::Explain(CWhyCstInfo& why) {
    why.SetResult(kCstSilentChange);
}

LONG CCstHandler_SubsetLimit::CheckConstraintDefault(DWORD context1, DWORD context2,
                                                     const char* feature, const char* option,
                                                     CWhyCstInfo& why) {
    // The inner check runs even when a conflict follows, because its answer is returned when this
    // handler has nothing to add.
    const LONG kind =
        CCstHandler_Override::CheckConstraintDefault(context1, context2, feature, option, why);
    // The null tests come before IsConflict, which uses data_ and both names unchecked. On a
    // conflict the result that Explain sets replaces the inner handler's answer.
    if (!data_ || !feature || !option || !IsConflict(feature, option)) return kind;
    Explain(why);
    return why.GetResult();
}

bool CCstHandler_SubsetLimit::ResolveConstraints(DWORD context1, DWORD context2,
                                                 const char* feature, const char* option,
                                                 CFinalSolutionsInfo& solutions) {
    if (!CCstHandler_Override::ResolveConstraints(context1, context2, feature, option, solutions))
        return false;
    // The sheet count gives way, not the requested option: with 20 sheets and a limit of 15 the
    // solution is "15".
    if (data_ && feature && option && IsConflict(feature, option))
        solutions.SetSolution("SheetsPerSubsets", std::to_string(GetMaxBookletNumber(data_)));
    return true;
}

// The requested option comes from the arguments and the settings it clashes with from the data,
// where "Divide" may still hold its old value.
bool CCstHandler_Divide::IsConflict(const char* feature, const char* option) {
    return std::string_view(feature) == "Divide" && std::string_view(option) == "CustomSubsets" &&
           Is(data_, "BookletFinishing", "FoldAndStaple") && SubsetsTooLarge(data_);
}

void CCstHandler_Divide::Explain(CWhyCstInfo& why) {
    if (!Is(data_, "PDLKind", "ZLT")) {
        why.SetResult(kCstSilentChange);
        return;
    }
    why.SetResult(kCstSelectionChange);
    // The sheet count is listed first. If it cannot be read, it is still listed, with an empty
    // option.
    std::string sheets;
    if (FAILED(data_->GetOption("SheetsPerSubsets", sheets))) sheets.clear();
    why.AddConflict("SheetsPerSubsets", sheets, 0);
    why.AddConflict("PageLayout", "Booklet", 0);
    why.AddConflict("Divide", "CustomSubsets", 0);
    why.AddConflict("BookletFinishing", "FoldAndStaple", 0);
}

// The mirror of CCstHandler_Divide: "CustomSubsets" is already in the data and the finishing is
// the requested change.
bool CCstHandler_BookletFinishing::IsConflict(const char* feature, const char* option) {
    return Is(data_, "PDLKind", "PS") && std::string_view(feature) == "BookletFinishing" &&
           std::string_view(option) == "FoldAndStaple" && Is(data_, "Divide", "CustomSubsets") &&
           SubsetsTooLarge(data_);
}

// Of the folding options only "BiFoldAndStapleMultiple" can conflict; "BiFoldMutiple" passes
// whatever the sheet count.
bool CCstHandler_FoldingType::IsConflict(const char* feature, const char* option) {
    return Is(data_, "PDLKind", "PS") && std::string_view(feature) == "FoldingType" &&
           std::string_view(option) == "BiFoldAndStapleMultiple" &&
           Is(data_, "Divide", "CustomSubsets") && SubsetsTooLarge(data_);
}

LONG CCstHandler_FoldingType::GetFeatureConstraintState(const char* feature) {
    // Stays null for a null feature or a name that is no group title; the inherited answer is then
    // used.
    const TitleGroup* group = nullptr;
    for (const TitleGroup& g : kTitleGroups)
        if (feature && std::string_view(feature) == g.title) group = &g;
    if (!group) return CCstHandler_Override::GetFeatureConstraintState(feature);
    ICstHandler* handler = data_ ? data_->GetCstHandler() : nullptr;
    if (!handler) return kCstNormal;
    // One option that is missing, or in any state but kCstDimOut, settles the title as normal.
    // That includes a hidden option. Only when the loop gets past both is the title dimmed.
    for (const char* option : group->options) {
        CCstOptionsInfo options;
        handler->GetConstrainedOptions(0, 0, "FoldingType", options);
        const auto& list = options.GetList();
        const auto found = std::find_if(
            list.begin(), list.end(), [&](const CstOptionState& s) { return s.option == option; });
        if (found == list.end() || found->state != kCstDimOut) return kCstNormal;
    }
    return kCstDimOut;
}

// ---- booklet creation ---------------------------------------------------------------------------

INT_PTR CEditBox_SheetsPerSubsets::OnKillFocus(CMsgInfo& message) {
    // The base runs first so that the typed count is stored before the limit is checked. The count
    // stays and the finishing goes: with a limit of 15, typing 16 turns both settings off and
    // typing 15 leaves them.
    const INT_PTR result = CEditBox_Value::OnKillFocus(message);
    if (IsBookletSubsetLimitExceeded(data_)) {
        data_->SetOption("BookletFinishing", "Off");
        data_->SetOption("FoldingType", "Off");
    }
    return result;
}

LONG CenterMarginInchesToStored(LONG hundredthsInch) {
    const uint64_t magnitude = static_cast<uint64_t>(std::llabs(int64_t{hundredthsInch}));
    CUnitValue value('.', true);
    // SetValue takes hundred-thousandths of an inch, so 50 (half an inch) goes in as 50000. That
    // is 12.7 mm, which rounds to 13 and is returned as 130.
    value.SetValue(static_cast<int64_t>(magnitude * 100000 / 100), CUnitValue::kInch);
    // Whole millimetres (rounded half up), in tenths.
    return static_cast<LONG>(value.GetValue(0, CUnitValue::kMillimetre) / 1000 * 10);
}

LONG CenterMarginStoredToInches(LONG tenthsMm, bool rounding) {
    CUnitValue value('.', rounding);
    // A stored 140 goes in as 14000 micrometres, which is 0.551 inch. Held to one decimal that is
    // 0.6 with rounding and 0.5 without, so the result is 60 or 50.
    value.SetValue(std::llabs(int64_t{tenthsMm}) * 100, CUnitValue::kMicrometre);
    // A tenth of an inch, as hundredths.
    return static_cast<LONG>(value.GetValue(1, CUnitValue::kInch) * 10 / 100000 * 10);
}

LONG CSpinEditBox_CenterMarginWidth::ToStored(LONG value) {
    if (GetUnit() == 1) return CenterMarginInchesToStored(value);
    // Points (never offered for the margin) convert as every length does.
    return CSpinEditBox_Decimal::ToStored(value);
}

LONG CSpinEditBox_CenterMarginWidth::ToDisplay(LONG value) {
    if (GetUnit() != 1) return CSpinEditBox_Decimal::ToDisplay(value);
    // The ends of the range are truncated, so neither shows beyond itself.
    const bool inside = info_ && value > info_->GetMinValue() && value < info_->GetMaxValue();
    // One inch is stored as 250, which is 0.984 inch. Inside the range it rounds back to 1.0; as
    // an end of the range it would show as 0.9. Without info_ the value is truncated as well.
    return CenterMarginStoredToInches(value, inside);
}

// ---- folding ------------------------------------------------------------------------------------

bool CStaticTextTitle_FoldingType::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CStaticTextTitle::Initialize(toolTip)) return false;
    // The title is passed twice, as the control to bind and as the owner of the handler made for
    // it.
    BindThroughOverride<CCstHandler_FoldingType>(*this, *this);
    return true;
}

// ---- trimming -----------------------------------------------------------------------------------

bool StandardPaperLongEdge(IDataMgr* data, LONG& longEdge) {
    std::string feature, paper;
    // "StandardPaperSize" gives the name of a feature, and the option of that feature is the
    // paper.
    if (FAILED(data->GetOption("StandardPaperSize", feature)) ||
        FAILED(data->GetOption(feature, paper)))
        return false;
    // The paper's size alone (micrometres): its imageable area is not needed.
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    std::vector<std::string> size;
    if (!manager ||
        FAILED(manager->GetOptionAttributeValues("PaperSize", paper, "PaperDimension", size)) ||
        size.size() < 2)
        return false;
    int64_t larger = 0;
    for (size_t i = 0; i < 2; ++i) {
        char* end = nullptr;
        const long long value = std::strtoll(size[i].c_str(), &end, 10);
        // A dimension must be a number to its last character. The upper bound keeps the result, at
        // most 1000000, within a LONG.
        if (end == size[i].c_str() || *end != 0 || value < 0 || value > 100000000) return false;
        larger = std::max<int64_t>(larger, value);
    }
    // Rounds micrometres to the nearest tenth of a millimetre: 420000 gives 4200.
    longEdge = static_cast<LONG>((larger + 50) / 100);
    return true;
}

namespace {

bool InchDisplay(IDataMgr* data) {
    return Is(data, "Units", "Inches");
}

std::u16string DecimalSeparator(IDataMgr* data) {
    std::u16string separator;
    if (FAILED(data->GetOptionW("DecimalComma", separator))) separator = u".";
    return separator;
}

}  // namespace

bool GetTrimLongEdge(IDataMgr* data, LONG& longEdge) {
    longEdge = 0;
    std::string trim;
    if (!data || FAILED(data->GetOption("BookletTrim", trim))) return false;
    // Any value but "Off" takes the current standard paper. "Off" takes the length that
    // CDlgTrimmerSquareFold::OnOK stored while trimming was on.
    if (trim != "Off") return StandardPaperLongEdge(data, longEdge);
    return SUCCEEDED(data->GetOptionInt("TrimWidthLongEdgeSize", &longEdge));
}

LONG TrimmingSizeFor(IDataMgr* data, LONG trimWidth) {
    LONG longEdge = 0;
    if (!GetTrimLongEdge(data, longEdge)) return 0;
    // While the long edge can be read, the formula is its own inverse: with 4200, a trim width of
    // 50 gives a size of 2050, and 2050 gives 50 again. CDspInfo_TrimWidth relies on this to
    // convert both ways. An odd edge is halved downwards, so 3641 counts as 1820.
    return longEdge / 2 - trimWidth;
}

std::u16string FormatTrimLength(LONG value, bool inches, const std::u16string& separator) {
    // Integer division and remainder split the number, so 2050 becomes "205.0" without
    // floating-point rounding. The inch form pads its fraction, or 5 would read as half an inch
    // instead of "0.05".
    const int64_t magnitude = std::llabs(int64_t{value});
    char text[48];
    if (inches)
        std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(magnitude / 100),
                      static_cast<long long>(magnitude % 100));
    else
        std::snprintf(text, sizeof text, "%lld.%1lld", static_cast<long long>(magnitude / 10),
                      static_cast<long long>(magnitude % 10));
    std::u16string result = qz::ToUtf16(text);
    if (const size_t dot = result.find(u'.'); dot != std::u16string::npos)
        result.replace(dot, 1, separator);
    return result;
}

// The ends swap because a wider trim leaves a smaller size. Trim widths of 0 to 200 on a long edge
// of 4200 give sizes of 1900 to 2100.
int CDspInfo_TrimWidth::GetMaxValue() const {
    return TrimmingSizeFor(data_, minValue_);
}

int CDspInfo_TrimWidth::GetMinValue() const {
    return TrimmingSizeFor(data_, maxValue_);
}

// value_ holds the trimming size, not the stored trim width, so it also changes when only the long
// edge does.
bool CDspInfo_TrimWidth::ReadValue() {
    LONG trim = 0;
    if (FAILED(data_->GetOptionInt(feature_, &trim))) trim = 0;
    const LONG size = TrimmingSizeFor(data_, trim);
    if (size == value_) return false;
    value_ = size;
    return true;
}

bool CDspInfo_TrimWidth::WriteValue() {
    LONG trim = 0;
    if (FAILED(data_->GetOptionInt(feature_, &trim))) trim = 0;
    // False also means that the stored width already gives this size and nothing had to be
    // written.
    if (TrimmingSizeFor(data_, trim) == value_) return false;
    // The trim width that leaves this trimming size.
    return SUCCEEDED(data_->SetOptionInt(feature_, TrimmingSizeFor(data_, value_)));
}

bool CDspInfo_TrimWidth::ChangeValue(CCstMessageCreator* creator, int value) {
    if (value == value_) return false;
    value_ = value;
    // Unlike WriteValue, this passes the change through the constraint handler. The size is turned
    // into a trim width only here, on its way to the setting.
    return data_->ChangeOptionInt(feature_, TrimmingSizeFor(data_, value), GetCstHandler(),
                                  creator);
}

namespace {

// The trim-width display info of a control: made once.
template <class Control>
bool BindTrimWidth(Control& control, IDataMgr* data, CToolTip* toolTip) {
    std::string feature;
    if (!data->GetLayoutFeature(control.GetName().c_str(), feature)) feature.clear();
    auto info = std::make_unique<CDspInfo_TrimWidth>(data, nullptr);
    info->BindFeature(feature);
    control.SetDspInfo(std::move(info));
    (void)toolTip;
    return true;
}

}  // namespace

bool CSpinEditBox_TrimWidth::Initialize(CToolTip* toolTip) {
    if (info_) return true;
    // The base's answer is kept for the caller, but the display info is bound either way, and
    // after the base so that this one stays in place.
    const bool available = CSpinEditBox_Decimal::Initialize(toolTip);
    BindTrimWidth(*this, data_, nullptr);
    return available;
}

bool CStaticText_DisplayTrimWidth::Initialize(CToolTip* toolTip) {
    if (info_) return true;
    const bool available = CStaticText::Initialize(toolTip);
    BindTrimWidth(*this, data_, nullptr);
    return available;
}

std::u16string CStaticText_DisplayTrimWidth::BuildRangeText() {
    if (!info_) return {};
    const bool inches = InchDisplay(data_);
    // The limits are tenths of a millimetre and must be converted before FormatTrimLength, which
    // takes the unit of its number from `inches`.
    LONG minimum = info_->GetMinValue(), maximum = info_->GetMaxValue();
    if (inches) {
        minimum = MmToHundredthsInch(minimum);
        maximum = MmToHundredthsInch(maximum);
    }
    const std::u16string separator = DecimalSeparator(data_);
    std::u16string unit, format;
    if (!data_->GetFeatureDisplayName(inches ? "Units_Inches" : "Units_Millimeter", unit))
        unit.clear();
    if (!data_->GetFeatureDisplayName("InputRange", format)) format.clear();
    // The description's format fills its "%s" in order: minimum, maximum, unit.
    const std::u16string parts[] = {FormatTrimLength(minimum, inches, separator),
                                    FormatTrimLength(maximum, inches, separator), unit};
    std::u16string text;
    size_t from = 0;
    for (const std::u16string& part : parts) {
        // Only the format is searched, from behind the last insert, so inserted text is not
        // scanned again. With fewer than three inserts the remaining parts are dropped.
        const size_t at = format.find(u"%s", from);
        if (at == std::u16string::npos) break;
        text.append(format, from, at - from);
        text += part;
        from = at + 2;
    }
    text.append(format, from, std::u16string::npos);
    if (text.size() > 127) text.resize(127);
    return text;
}

int CStaticText_DisplayTrimWidth::UpdateDisplay() {
    GetUpdateFlags();
    shown_ = BuildRangeText();
    if (window_) SetWindowTextW(window_, shown_.c_str());
    UpdateState();
    return 0;
}

std::u16string CStaticText_TrimmingSize::BuildSizeText() {
    LONG trim = 0;
    // This text shows the stored trim width itself, so TrimmingSizeFor has no part in it.
    if (FAILED(data_->GetOptionInt("TrimWidth", &trim))) trim = 0;
    const bool inches = InchDisplay(data_);
    const std::u16string number =
        FormatTrimLength(inches ? MmToHundredthsInch(trim) : trim, inches, DecimalSeparator(data_));
    // Both strings must live until FormatMessageW returns, because the insert array holds only
    // pointers to their characters.
    const std::u16string unit = inches ? u"\"" : u"mm";
    const std::u16string label = BuildDisplayText();
    // The label's "%1" and "%2"; any other insert makes the label fail
    // instead of reading past the two.
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(number.c_str()),
                           reinterpret_cast<DWORD_PTR>(unit.c_str()), 0};
    WCHAR buffer[512];
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, label.c_str(), 0, 0, buffer,
        static_cast<DWORD>(std::size(buffer)), reinterpret_cast<va_list*>(inserts));
    if (length == 0) return label;
    return std::u16string(buffer, length);
}

int CStaticText_TrimmingSize::UpdateDisplay() {
    GetUpdateFlags();
    shown_ = BuildSizeText();
    if (window_) SetWindowTextW(window_, shown_.c_str());
    UpdateState();
    return 0;
}

INT_PTR CCheckBox_TrimWidth::OnCommand(CMsgInfo& message) {
    if (!info_ || !controlId_) return 0;
    const bool checked = IsDlgButtonChecked(dialog_, controlId_) == BST_CHECKED;
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    // The selection changes first, so the settings read below already reflect it.
    info_->ChangeSelection(&creator, info_->IndexToShown(GetOptionIndexForState(checked)));
    if (checked) {
        std::string pdl;
        if (FAILED(data_->GetOption("PDLKind", pdl))) {
            // The selection may have changed by now, so the settings change is announced even
            // though a later read failed.
            message.PostSettingsChanged();
            return 0;
        }
        if (pdl == "PS") {
            std::string paper;
            if (FAILED(data_->GetOption("PaperSize", paper))) {
                message.PostSettingsChanged();
                return 0;
            }
            static constexpr std::string_view kBookletPapers[] = {
                "A3", "A4", "A5", "B4", "B5", "Statement", "Letter", "Tabloid"};
            // A paper in the list leaves "BookletOutputPaperSize" as it was.
            if (std::find(std::begin(kBookletPapers), std::end(kBookletPapers), paper) ==
                std::end(kBookletPapers))
                data_->SetOption("BookletOutputPaperSize", IsLetterCountry() ? "Tabloid" : "A3");
        }
    }
    message.PostSettingsChanged();
    return 1;
}

// ---- output tray ------------------------------------------------------------------------------

bool CStaticText_OutputBin::Initialize(CToolTip* toolTip) {
    // The handler has to be in place before the base initialises, and one from an earlier call is
    // kept.
    if (!GetOwnedCstHandler())
        SetOwnedCstHandler(std::make_unique<CCstHandler_OutputBin>(data_->GetCstHandler(),
                                                                   data_->GetDeviceModelMgr()));
    return CStaticTextDescription::Initialize(toolTip);
}

int CStaticText_OutputBin::UpdateDisplay() {
    if (ICstHandler* handler = GetOwnedCstHandler()) {
        CFinalSolutionsInfo solutions;
        // With no solution, or with several to choose from, the settings stay as they are. A
        // single one is written before the base refresh, so the text shows the new tray.
        if (handler->ResolveConstraints(0, 0, "", "", solutions) &&
            solutions.GetSolutionList().size() == 1) {
            const CstSolution& only = solutions.GetSolutionList().front();
            data_->SetOption(only.feature, only.option);
        }
    }
    return CStaticTextDescription::UpdateDisplay();
}

INT_PTR CDlgTrimmerSquareFold::OnOK() {
    if (!ValidateDisplay()) return 0;
    std::string trim;
    if (FAILED(data_->GetOption("BookletTrim", trim))) return 0;
    LONG longEdge = 0;
    // Kept so that GetTrimLongEdge still has a length once trimming is off. If the paper cannot be
    // read, the old length stays and the dialog closes all the same.
    if (trim == "On" && StandardPaperLongEdge(data_, longEdge))
        data_->SetOptionInt("TrimWidthLongEdgeSize", longEdge);
    EndDialog(window_, IDOK);
    return 0;
}

}  // namespace Qzpf
