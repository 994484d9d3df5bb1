// The margins dialog: the margin boxes rotated by the orientation and
// checked against the selected entry's paper, the entry list, and the
// entry's paper-size box with its constraint handler.
#include "config/options/print_margins.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "config/forms/margins.h"
#include "config/ui/creation/specific_combo.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_list.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/constraints/cst_messages.h"
#include "framework/features/attribute_text.h"
#include "framework/features/paper_geometry.h"
#include "framework/model/data_mgr.h"
#include "framework/util/text_convert.h"
#include "framework/util/units.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr const char* kMarginsEntryList = "MarginsEntryList";
constexpr const char* kNotDefined = "NotDefined";
constexpr UINT kOtherSizesRowText = 35407;

// A feature that cannot be read counts as not having the option. Callers that negate the answer
// therefore take an unread SpecifyMargins as specified, and an unread Orientation as turned for
// the left and right boxes.
bool Is(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

bool IsDefinedPaper(const std::string& paper) {
    return !paper.empty() && paper != kNotDefined;
}

// The stored integer of the feature the layout gives `control`; 0 when
// there is none.
LONG LayoutFeatureValue(IDataMgr* data, const std::string& control) {
    std::string feature;
    try {
        if (!data->GetLayoutFeature(control.c_str(), feature)) return 0;
    } catch (const std::exception&) {
        return 0;  // a layout without the control
    }
    LONG value = 0;
    return SUCCEEDED(data->GetOptionInt(feature, &value)) ? value : 0;
}

}  // namespace

bool ReadMarginsEntryPaperSize(IDataMgr* data, const std::string& entry, std::string& paperSize) {
    if (!data || entry.empty()) return false;
    // The entry's own name is tried first. For "MarginsEntry3" the second attempt reads
    // "MarginsEntry3_PaperSize"; a name that already contains "_PaperSize" is not extended again.
    if (SUCCEEDED(data->GetOption(entry, paperSize))) return true;
    return entry.find("_PaperSize") == std::string::npos &&
           SUCCEEDED(data->GetOption(entry + "_PaperSize", paperSize));
}

std::string RotateMarginFeature(const std::string& feature) {
    // The words are tried in table order, not in their order within the name, and the first hit
    // ends the search, so a turned word is not turned again. "TopMargin_Left" matches Left before
    // Top and becomes "TopMargin_Bottom".
    static constexpr struct {
        const char* word;
        const char* rotated;
    } kTurns[] = {{"Bottom", "Right"}, {"Left", "Bottom"}, {"Right", "Top"}, {"Top", "Left"}};
    for (const auto& turn : kTurns) {
        const size_t at = feature.find(turn.word);
        if (at != std::string::npos) return feature.substr(0, at) + turn.rotated;
    }
    return feature;
}

// ---- display information ------------------------------------------------------------------------

bool CDspInfo_Margins::BindFeature(const std::string& feature) {
    if (feature != asked_) {
        asked_ = feature;
        nameRead_ = false;
    }
    // The base class gets the turned name while asked_ keeps the one asked for, so a box edits the
    // turned margin under the name of its own position. An orientation that cannot be read also
    // turns.
    std::string bound = feature;
    std::string orientation;
    if (FAILED(data_->GetOption("Orientation", orientation)) || orientation != "Portrait")
        bound = RotateMarginFeature(feature);
    return CDspInfo_Value::BindFeature(bound);
}

const std::u16string& CDspInfo_Margins::GetDisplayName() const {
    if (!nameRead_) {
        // The mark is set before the read, so a failed read leaves an empty name and is not
        // repeated until another feature is bound.
        nameRead_ = true;
        if (asked_.empty() || !data_->GetFeatureDisplayName(asked_, askedName_)) askedName_.clear();
    }
    return askedName_;
}

// ---- margin boxes -------------------------------------------------------------------------------

BYTE CSpinEditBox_PrintMargins::inMarginsMessage = 0;

std::string CSpinEditBox_PrintMargins::ControlOf(Edge edge) {
    // The order Left, Right, Top, Bottom is that of Edge's values. The tables in OwnEdge(),
    // OppositeEdge() and DefaultValue() are indexed the same way and rely on it too.
    static constexpr const char* kNames[] = {
        "SPN_D071_MarginsEntry_Left", "SPN_D071_MarginsEntry_Right", "SPN_D071_MarginsEntry_Top",
        "SPN_D071_MarginsEntry_Bottom"};
    return kNames[static_cast<int>(edge)];
}

LONG CSpinEditBox_PrintMargins::StoredValueOf(Edge edge) {
    return LayoutFeatureValue(data_, ControlOf(edge));
}

bool CSpinEditBox_PrintMargins::Rotated() {
    // Left and right turn in every orientation but portrait, top and bottom
    // in landscape.
    if (edge_ == Edge::kLeft || edge_ == Edge::kRight) return !Is(data_, "Orientation", "Portrait");
    return Is(data_, "Orientation", "Landscape");
}

// Answers the margin the box really edits. The table makes the same turns as
// RotateMarginFeature(), and the two must agree: info_ reaches the margin by its turned feature
// name, StoredValueOf() by its edge.
CSpinEditBox_PrintMargins::Edge CSpinEditBox_PrintMargins::OwnEdge() {
    static constexpr Edge kTurned[] = {Edge::kBottom, Edge::kTop, Edge::kLeft, Edge::kRight};
    return Rotated() ? kTurned[static_cast<int>(edge_)] : edge_;
}

// The opposite is taken after the turn. In landscape the left box edits the bottom margin, so its
// counterpart is the top margin, not the right one.
CSpinEditBox_PrintMargins::Edge CSpinEditBox_PrintMargins::OppositeEdge() {
    static constexpr Edge kOpposite[] = {Edge::kRight, Edge::kLeft, Edge::kBottom, Edge::kTop};
    return kOpposite[static_cast<int>(OwnEdge())];
}

bool CSpinEditBox_PrintMargins::MarginsSpecified() {
    return !Is(data_, "SpecifyMargins", "Off");
}

bool CSpinEditBox_PrintMargins::TypedValue(LONG& own) {
    std::u16string text = GetText();
    if (IsInvalidInput(text)) return false;
    own = ToStored(pending_);
    return true;
}

void CSpinEditBox_PrintMargins::ShowTooLargeMessage() {
    CCstMessage_50(data_, StringDlls(data_), dialog_).Show();
}

bool CSpinEditBox_PrintMargins::Initialize(CToolTip* toolTip) {
    if (info_) return true;
    SetDspInfo(std::make_unique<CDspInfo_Margins>(data_, nullptr));
    if (toolTip) toolTip->AddTool(window_);
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        if (HWND spin = GetDlgItem(dialog_, GetSpinID())) SetState(kStateHidden, spin);
        return false;
    }
    return true;
}

int CSpinEditBox_PrintMargins::UpdateDisplay() {
    // Rebinding follows a change of the orientation to the rotated feature.
    const int flags = GetUpdateFlags();
    const bool changed = info_ && info_->ReadValue();
    ApplyUpdate(flags, changed);
    if (!subclassed_) {
        SubclassEdit();
        subclassed_ = true;
    }
    return 0;
}

void CSpinEditBox_PrintMargins::UpdateState() {
    if (MarginsSpecified()) {
        CSpinEditBox_Decimal::UpdateState();
        return;
    }
    if (window_) SetState(kStateGreyed, window_);
    if (HWND spin = GetDlgItem(dialog_, GetSpinID())) SetState(kStateGreyed, spin);
}

void CSpinEditBox_PrintMargins::ShowValue(LONG value) {
    // Without specified margins the value passed in is replaced for display: 0 when Margins is
    // None, otherwise the paper's own margin. The stored margin is not changed here.
    if (!MarginsSpecified()) value = Is(data_, "Margins", "None") ? 0 : DefaultValue();
    CSpinEditBox_Decimal::ShowValue(value);
}

std::unique_ptr<CPaperInfo> CSpinEditBox_PrintMargins::SelectedEntryPaperInfo() {
    std::string entry, paper;
    if (FAILED(data_->GetOption(kMarginsEntryList, entry)) ||
        !ReadMarginsEntryPaperSize(data_, entry, paper) || !IsDefinedPaper(paper))
        return nullptr;
    return CreatePaperInfo(data_->GetDeviceModelMgr(), paper);
}

// The stored margin is the fallback when no paper is known. The paper's margins are in micrometres
// and are converted twice, first to the stored tenths of a millimetre, then to the unit shown.
LONG CSpinEditBox_PrintMargins::DefaultValue() {
    LONG value = OwnStoredValue();
    if (const std::unique_ptr<CPaperInfo> paper = SelectedEntryPaperInfo()) {
        const LONG margins[] = {paper->leftMargin_, paper->rightMargin_, paper->topMargin_,
                                paper->bottomMargin_};
        value = MicrometresToTenthsMm(margins[static_cast<int>(edge_)]);
    }
    return ToDisplay(value);
}

LONG CSpinEditBox_PrintMargins::OwnStoredValue() {
    return StoredValueOf(OwnEdge());
}

// Summed in 64 bits and held within the LONG range: 2147483647 plus an opposite 480 stays at
// 2147483647 and still counts as too large, where a plain LONG sum would overflow.
LONG CSpinEditBox_PrintMargins::OwnPlusOpposite(LONG own) {
    return static_cast<LONG>(
        std::clamp<int64_t>(int64_t{own} + StoredValueOf(OppositeEdge()), INT32_MIN, INT32_MAX));
}

LONG CSpinEditBox_PrintMargins::ExtentAlongAxis(const CPaperInfo& paper) {
    // Across the page turned or not: the width where the box's edge runs
    // along the length.
    const bool across = (edge_ == Edge::kLeft || edge_ == Edge::kRight) ? !Rotated() : Rotated();
    // For A5, 148 x 210 mm, the left box is measured against 1480 in portrait and 2100 in
    // landscape, the top box the other way round.
    return MicrometresToTenthsMm(across ? paper.paperWidth_ : paper.paperLength_);
}

// The entry for the other sizes has no single paper to measure against, so no margin is refused
// there. Equality counts as too large, because margins that just meet leave nothing printable:
// with a width of 1480 and an opposite margin of 480, 999 passes and 1000 does not.
bool CSpinEditBox_PrintMargins::IsTooLarge(LONG own) {
    std::string entry, paper;
    if (SUCCEEDED(data_->GetOption(kMarginsEntryList, entry)) && entry == kMarginsOtherSizeEntry)
        return false;
    if (!ReadMarginsEntryPaperSize(data_, entry, paper) || !IsDefinedPaper(paper)) return false;
    // A paper whose size cannot be read is not judged.
    const std::unique_ptr<CPaperInfo> info = CreatePaperInfo(data_->GetDeviceModelMgr(), paper);
    return info && OwnPlusOpposite(own) >= ExtentAlongAxis(*info);
}

INT_PTR CSpinEditBox_PrintMargins::OnKillFocus(CMsgInfo& message) {
    // The message's own focus changes are no leaving of the field.
    if (inMarginsMessage || inStepMessage_) return 1;
    if (!info_ || !MarginsSpecified()) return 0;
    const bool check = ShouldValidate(&message);
    LONG own = 0;
    if (!TypedValue(own)) {
        if (!check) return 1;
        // After the error the stored value is back in the box, so the reading further down picks
        // up that value and not the bad text.
        ShowInputError();
        SetText(FormatValue(ToDisplay(info_->GetValue())));
        SetFocus(window_);
    } else if (check && IsTooLarge(own)) {
        SendMessageW(window_, EM_UNDO, 0, 0);
        // What the undo brought back must itself be a margin that fits;
        // otherwise the stored one comes back.
        if (!TypedValue(own) || IsTooLarge(own)) SetText(FormatValue(ToDisplay(info_->GetValue())));
        // The message box takes the focus, which could bring this method back for the same text.
        // The flag is shared by the margin boxes, so it silences them together, not just this one.
        inMarginsMessage = 1;
        ShowTooLargeMessage();
        inMarginsMessage = 0;
        SetFocus(window_);
    }
    // The text is read once more because the branches above may have replaced it; own could still
    // hold the refused value.
    if (!TypedValue(own)) return 1;
    // The field's value is stored, within the limits, through the rules.
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    // std::clamp needs a lower bound that is not above the upper one; the inner max keeps that
    // true even if the feature reports a maximum under its minimum.
    info_->ChangeValue(&creator, std::clamp(own, info_->GetMinValue(),
                                            std::max(info_->GetMinValue(), info_->GetMaxValue())));
    message.PostSettingsChanged();
    return 1;
}

INT_PTR CSpinEditBox_PrintMargins::OnDeltaPos(CMsgInfo& message) {
    if (!CSpinEditBox_Decimal::OnDeltaPos(message)) return 0;
    // The base class has handled the step by now, and pending_ holds the result. A step that goes
    // too far is reported but not taken back, unlike a typed value.
    if (IsTooLarge(ToStored(pending_))) {
        inStepMessage_ = 1;
        ShowTooLargeMessage();
        inStepMessage_ = 0;
    }
    return 1;
}

bool CSpinEditBox_PrintMargins::Validate() {
    if (!info_) return true;
    LONG own = 0;
    const bool valid = TypedValue(own);
    const int state = info_->GetState();
    // In any other state the text is not judged: bad input then passes without being stored.
    if (state == kStateNormal || state == kStateGreyed || state == kStateHidden) {
        const bool tooLarge = valid && IsTooLarge(own);
        if (!valid || tooLarge) {
            // suppress_ stays up while the text, the focus and the message change, and comes down
            // before the method answers false, which keeps the dialog open.
            suppress_ = 1;
            SetText(FormatValue(ToDisplay(info_->GetValue())));
            SetFocus(window_);
            if (tooLarge)
                ShowTooLargeMessage();
            else
                ShowInputError();
            suppress_ = 0;
            return false;
        }
    }
    if (!valid) return true;
    info_->SetValue(own);
    // The value reaches the settings only when SpecifyMargins reads On. With Off the box shows the
    // paper's own margin or 0, and writing that would overwrite the margin the user had specified.
    if (Is(data_, "SpecifyMargins", "On")) info_->WriteValue();
    return true;
}

// ---- entry list ---------------------------------------------------------------------------------

int CListBox_MarginsEntry::UpdateDisplay() {
    CListBox::UpdateDisplay();
    // A row's text comes from the entry's paper size, which can change while the list's own
    // options stay the same, so the rows are painted afresh.
    if (window_) InvalidateRect(window_, nullptr, TRUE);
    return 0;
}

std::u16string CListBox_MarginsEntry::RowText(const std::string& option) {
    std::u16string text;
    if (option == kMarginsOtherSizeEntry) {
        if (!data_->LoadResourceString(StringDlls(data_), kOtherSizesRowText, text)) text.clear();
        return text;
    }
    std::string paper;
    if (ReadMarginsEntryPaperSize(data_, option, paper) && IsDefinedPaper(paper)) {
        // The paper sizes answer their names as UTF-16.
        DWORD type = 0, size = 0;
        const BYTE* name = nullptr;
        // The name is looked up under PaperSize, not under the entry's feature: an entry on A5
        // shows "A5 (148 x 210 mm)". If the lookup fails, the row is empty.
        if (SUCCEEDED(data_->GetOptionAttribute("PaperSize", paper.c_str(), "DisplayNameBase",
                                                &type, &name, &size)))
            text = Utf8ToWide(AttributeText(type, name, size));
        return text;
    }
    if (!data_->GetOptionDisplayName(kMarginsOtherSizeEntry, kNotDefined, text)) text.clear();
    return text;
}

std::u16string CListBox_MarginsEntry::GetItemText(int shown) {
    return RowText(info_->GetOptionName(info_->ShownToIndex(shown)));
}

// ---- entry paper size ---------------------------------------------------------------------------

bool CComboBox_MarginsPaperSize::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CComboBox::Initialize(toolTip)) return false;
    auto handler =
        std::make_unique<CCstHandler_PrintMarginsPaperSize>(data_->GetCstHandler(), data_);
    std::string feature;
    try {
        if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    } catch (const std::exception&) {
        feature.clear();
    }
    // The display information gets the raw pointer before ownership moves to the box, as std::move
    // leaves the local handler null. The object itself does not move, so the pointer stays good
    // while the box keeps the handler.
    SetDspInfo(CreateDspInfo(data_, feature, handler.get()));
    SetOwnedCstHandler(std::move(handler));
    return true;
}

INT_PTR CComboBox_MarginsPaperSize::OnSelEndOK(CMsgInfo& message) {
    auto* handler = dynamic_cast<CCstHandler_PrintMarginsPaperSize*>(GetOwnedCstHandler());
    if (info_ && window_ && handler) {
        const std::string current = info_->GetOptionName(info_->GetCurrentIndex());
        const LRESULT shown = SendMessageW(window_, CB_GETCURSEL, 0, 0);
        if (IsDefinedPaper(current) && shown >= 0) {
            const std::string picked =
                info_->GetOptionName(info_->ShownToIndex(static_cast<int>(shown)));
            CFinalSolutionsInfo solutions;
            // The solutions are applied before the base class takes the selection.
            // ResolveConstraints() compares the pick with the current setting, so once the paper
            // was stored it would no longer count as new and the margins would keep their old
            // values.
            if (handler->ResolveConstraints(0, 0, info_->GetFeatureName().c_str(), picked.c_str(),
                                            solutions))
                for (const CstSolution& solution : solutions.GetSolutionList())
                    data_->SetOption(solution.feature, solution.option);
        }
    }
    return CComboBox::OnSelEndOK(message);
}

// ---- the paper size's constraint handler
// ---------------------------------------------------------

CCstHandler_PrintMarginsPaperSize::CCstHandler_PrintMarginsPaperSize(ICstHandler* inner,
                                                                     IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

bool CCstHandler_PrintMarginsPaperSize::IsNewOption(const char* feature, const char* option) {
    std::string current;
    return !feature || !option || FAILED(data_->GetOption(feature, current)) || current != option;
}

HRESULT CCstHandler_PrintMarginsPaperSize::GetConstrainedOptions(DWORD context1, DWORD context2,
                                                                 const char* feature,
                                                                 CCstOptionsInfo& options) {
    const HRESULT hr =
        CCstHandler_Override::GetConstrainedOptions(context1, context2, feature, options);
    if (FAILED(hr)) return hr;
    const std::string asked = feature ? feature : "";
    for (int number = 1; number <= CMargins::kEntryCount; ++number) {
        const std::string other = CMargins::SettingName(number, "_PaperSize");
        std::string paper;
        // The asking entry is skipped, so its own size stays on offer. With entry 2 on A3, a
        // question for entry 1 gets A3 hidden, while one for entry 2 does not.
        if (other == asked || FAILED(data_->GetOption(other, paper)) || paper == kNotDefined)
            continue;
        options.Add(paper, kCstHide, "");
    }
    return hr;
}

LONG CCstHandler_PrintMarginsPaperSize::CheckConstraintDefault(DWORD context1, DWORD context2,
                                                               const char* feature,
                                                               const char* option,
                                                               CWhyCstInfo& why) {
    if (!ICstHandler::CheckConstraintDefault(context1, context2, feature, option, why)) return 0;
    if (IsNewOption(feature, option)) {
        why.SetResult(kCstSilentChange);
        why.AddConflict(feature ? feature : "", option ? option : "", 0);
    }
    return 1;
}

bool CCstHandler_PrintMarginsPaperSize::ResolveConstraints(DWORD context1, DWORD context2,
                                                           const char* feature, const char* option,
                                                           CFinalSolutionsInfo& solutions) {
    if (!CCstHandler_Override::ResolveConstraints(context1, context2, feature, option, solutions))
        return false;
    // Picking the size the entry already has gives the inner solution alone, so margins the user
    // set are not reset.
    if (!feature || !IsNewOption(feature, option)) return true;
    // "MarginsEntry3_PaperSize" (or "MarginsEntry3"): the margins of "MarginsEntry3".
    const std::string prefix = std::string(feature).substr(0, 13);
    // The 13 characters kept are "MarginsEntry" and one digit, so entry numbers have to stay below
    // 10. A margin whose default cannot be read is left out of the solutions.
    for (const char* part : {"_Left", "_Right", "_Top", "_Bottom"}) {
        std::vector<std::string> defaults;
        if (SUCCEEDED(data_->GetFeatureAttributeValues(prefix + part, "DefaultOption", defaults)) &&
            !defaults.empty())
            solutions.GetSolutionList().push_back({prefix + part, defaults.front(), 0});
    }
    return true;
}

}  // namespace Qzpf
