/*
 * Keeps the paper settings of covers, inserts and exceptions in step with the controls that show
 * them. The settings live in the data manager, and the combo boxes, menus, buttons and summary
 * boxes here read and write them by feature name, with "2nd" marking the back cover. Two modes cut
 * across the controls. In cover "Both" mode a change to one side is copied to its twin after the
 * base class has stored it. In multi-edit a "No change" flag beside a feature overrides its stored
 * value, and the display information adds a matching entry.
 */
#include "config/specialpages/sp_paper_controls.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/specialpages/sp_list.h"
#include "config/specialpages/sp_shared.h"
#include "config/ui/controls/menu_specific.h"
#include "config/ui/display/dsp_base.h"
#include "config/ui/display/dsp_basic.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "platform/base/format_message.h"
#include "platform/base/text.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The front-cover settings and their "2nd" twins kept equal in "Both" mode.
constexpr std::array<const char*, 5> kCoverPairs = {"SPPaperSize", "SPPaperType", "SPPaperColor",
                                                    "SPTray8Inserter",
                                                    "OpenSPAdvancedPaperSelection"};

// A failed read gives an empty string, whatever the call may have left in the value, so callers
// can compare the result without checking for failure.
std::string Read(IDataMgr* data, const std::string& feature) {
    std::string value;
    if (FAILED(data->GetOption(feature, value))) value.clear();
    return value;
}

// A setting that can't be read equals no option. Hence Is(x, "Off") and !Is(x, "On") differ for a
// missing setting: the first is false, the second true. Callers pick one or the other according to
// how a missing setting should count.
bool Is(IDataMgr* data, const std::string& feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

// Both tray-8 settings go "Off" where they were "On".
void Tray8Off(IDataMgr* data) {
    // Writing just where the value is "On" leaves a tray-8 setting that is absent or already "Off"
    // untouched.
    for (const char* tray8 : {"SPTray8Inserter", "SPTray8Inserter2nd"})
        if (Is(data, tray8, "On")) data->SetOption(tray8, "Off");
}

bool IsFrontPaperFeature(const std::string& feature) {
    return feature == "SPPaperSize" || feature == "SPPaperColor" || feature == "SPPaperType";
}

bool IsBackPaperFeature(const std::string& feature) {
    return feature == "SPPaperSize2nd" || feature == "SPPaperColor2nd" ||
           feature == "SPPaperType2nd";
}

// The whole millimetres of a length in tenths.
std::u16string Millimetres(IDataMgr* data, const char* feature) {
    // Integer division drops the tenths: 2100 gives "210" and 2159 gives "215". A failed read
    // gives "0".
    LONG value = 0;
    if (FAILED(data->GetOptionInt(feature, &value))) value = 0;
    return qz::ToUtf16(std::to_string(value / 10));
}

// The layout lookup can report failure by its result or by an exception. Both end as an empty
// name, so callers have one case to test.
std::string LayoutFeature(IDataMgr* data, const std::string& name) {
    std::string feature;
    try {
        if (!data->GetLayoutFeature(name.c_str(), feature)) feature.clear();
    } catch (const std::exception&) {
        feature.clear();
    }
    return feature;
}

}  // namespace

bool IsCoverBothMode(IDataMgr* data) {
    return Is(data, "CoverOptions", "Both");
}

// Copies the front settings to their "2nd" twins, or the other way when toBack is false. A pair is
// skipped if either side can't be read, so a model that lacks one twin gets no stray setting. With
// toBack, "A4" in SPPaperSize and "A3" in SPPaperSize2nd leaves "A4" in both.
void CopyCoverPairs(IDataMgr* data, bool toBack) {
    for (const char* front : kCoverPairs) {
        const std::string back = std::string(front) + "2nd";
        const std::string& from = toBack ? std::string(front) : back;
        const std::string to = toBack ? back : std::string(front);
        std::string value;
        if (FAILED(data->GetOption(from, value))) continue;
        std::string current;
        // Equal values are not written again, which spares the data manager a needless SetOption.
        if (FAILED(data->GetOption(to, current)) || current == value) continue;
        data->SetOption(to, value);
    }
}

// Accepts a null data manager and a sheet without a list; both count as no multi-edit. The
// constraint override for inserts relies on this, since its constructor admits null data.
bool IsSPMultiEdit(IDataMgr* data) {
    CSP_ListViewDisplayInfo* list = data ? GetSheetSPList(data) : nullptr;
    return list && list->IsMultiEdit();
}

// ---- the defaults command -----------------------------------------------------------------------

void CUICmd_Default_SP::CollectFeatures(const std::string& name, FeatureList& list) {
    // The base collects the features of the named dialog itself; the loop below then adds those
    // found in menus that its child controls open.
    CUICmd_Default::CollectFeatures(name, list);
    // The paper menus the dialog's buttons open belong to the dialog.
    std::list<std::string> children;
    ReadLayout([&] { return data_->EnumLayout(name.c_str(), children, true); });
    for (const std::string& child : children) {
        const std::string feature = LayoutFeature(data_, child);
        std::vector<std::string> action;
        // A child counts when its feature's action has at least two values, the first being
        // "OpenMenu"; the second is then the name of the menu to collect from. The size test must
        // come before the values are indexed.
        if (feature.empty() ||
            FAILED(data_->GetFeatureAttributeValues(feature, "*Action:", action)) ||
            action.size() < 2 || action[0] != "OpenMenu")
            continue;
        FeatureList menu;
        CUICmd_Default::CollectFeatures(action[1], menu);
        // A feature reachable both from the dialog and from a menu is listed once, at the place
        // where it was first found.
        for (const std::string& f : menu)
            if (std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
    }
}

// Takes the base list and removes the features that open the advanced paper selection, so the
// defaults command does not reset them. In multi-edit the page texts go too, which leaves the page
// lists of the entries being edited out of the reset.
FeatureList CUICmd_Default_SP::BuildFeatureList() {
    FeatureList list = CUICmd_Default::BuildFeatureList();
    const bool multiEdit = IsSPMultiEdit(data_);
    std::erase_if(list, [&](const std::string& f) {
        return f == "OpenAdvancedPaperSelection" || f == "OpenSPAdvancedPaperSelection" ||
               f == "OpenSPAdvancedPaperSelection2nd" ||
               (multiEdit && (f == "InsertPages" || f == "ExceptionPages"));
    });
    return list;
}

// ---- display information ------------------------------------------------------------------------

bool CDspInfo_SPPaper::BuildOptionList(std::vector<Option>& list) {
    if (!CDspInfo_Select::BuildOptionList(list)) return false;
    for (Option& option : list) {
        // Just the custom size entry is rewritten, as its text is a message template to be filled
        // with the current width and length. An empty text has nothing to fill.
        if (option.name != kSPCustomSize || option.text.empty()) continue;
        const bool back = feature_.ends_with("2nd");
        const std::u16string width =
            Millimetres(data_, back ? "SPCustomPageWidth2nd" : "SPCustomPageWidth");
        const std::u16string length =
            Millimetres(data_, back ? "SPCustomPageLength2nd" : "SPCustomPageLength");
        // With FORMAT_MESSAGE_ARGUMENT_ARRAY the system reads the inserts from this array, not
        // from a real va_list, hence the cast in the call. %1 is the width and %2 the length. The
        // array holds bare pointers, so both strings must outlive the call. A template "%1 x %2"
        // with 2100 and 2970 tenths becomes "210 x 297".
        const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(width.c_str()),
                                     reinterpret_cast<DWORD_PTR>(length.c_str())};
        WCHAR text[256] = {};
        const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                       option.text.c_str(), 0, 0, text, 256,
                                       reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts)));
        // Zero means the formatting failed, for instance because the result did not fit the 256
        // characters; the entry then keeps its template text.
        if (n > 0) option.text.assign(text, n);
    }
    return true;
}

// The flag's name is the feature's name plus the kNoChange suffix. It is set before the base
// binds, so that it is ready if binding already reads the value through the overrides.
bool CDspInfo_NoChange::BindFeature(const std::string& feature) {
    flag_ = feature + kNoChange;
    return CDspInfo_SPPaper::BindFeature(feature);
}

bool CDspInfo_NoChange::BuildOptionList(std::vector<Option>& list) {
    if (!CDspInfo_SPPaper::BuildOptionList(list)) return false;
    std::u16string text;
    if (!data_->LoadDefaultString(kStringNoChange, text)) text = u"NoChange";
    // "No change" must stay the first entry, because ReadValue reports an active flag as index 0.
    // The real options move up by one.
    list.insert(list.begin(), Option{kNoChange, text, 0});
    return true;
}

// The flag wins over the stored option: while it is "On", index 0 is current whatever the feature
// holds. The result tells whether the current index changed, so a second read with the flag still
// "On" returns false.
bool CDspInfo_NoChange::ReadValue() {
    if (Is(data_, flag_, "On")) {
        if (current_ == 0) return false;
        current_ = 0;
        return true;
    }
    return CDspInfo_SPPaper::ReadValue();
}

bool CDspInfo_NoChange::WriteValue() {
    if (GetOptionName(current_) == kNoChange) {
        if (Is(data_, flag_, "On")) return false;
        return SUCCEEDED(data_->SetOption(flag_, "On"));
    }
    // The flag has to go "Off" along with the write, or the next ReadValue would still show "No
    // change" and hide the stored option.
    data_->SetOption(flag_, "Off");
    return CDspInfo_SPPaper::WriteValue();
}

// Maps the shown row to an option index, which may differ, and gives up on a negative one. "No
// change" just raises the flag and leaves the feature's stored value alone; a real option clears
// the flag and goes through the constraint check.
bool CDspInfo_NoChange::ChangeSelection(CCstMessageCreator* creator, int shown) {
    const int index = ShownOption(shown);
    if (index < 0) return false;
    if (GetOptionName(index) == kNoChange) {
        current_ = index;
        if (Is(data_, flag_, "On")) return false;
        return SUCCEEDED(data_->SetOption(flag_, "On"));
    }
    // Remembered before the flag is cleared. Leaving "No change" is a change in itself, even if
    // the picked option equals the one already stored and ChangeOption reports nothing new, so the
    // result is true in that case as well.
    const bool wasNoChange = Is(data_, flag_, "On");
    data_->SetOption(flag_, "Off");
    if (index == current_ && !wasNoChange) return false;
    current_ = index;
    return data_->ChangeOption(feature_, options_[index].name, GetCstHandler(), creator) ||
           wasNoChange;
}

// The choice is made once, when the control is initialized: a control created outside multi-edit
// has no "No change" entry.
std::unique_ptr<CDspInfo> CreateSPPaperDspInfo(IDataMgr* data, ICstHandler* handler) {
    std::unique_ptr<CDspInfo> info;
    if (IsSPMultiEdit(data))
        info = std::make_unique<CDspInfo_NoChange>(data, handler);
    else
        info = std::make_unique<CDspInfo_SPPaper>(data, handler);
    return info;
}

// ---- combo boxes and menus ----------------------------------------------------------------------

bool CComboBox_NoChange::Initialize(CToolTip* toolTip) {
    // A repeated call succeeds at once and keeps the display information, with its current
    // selection, from the first one.
    if (HasDspInfo()) return true;
    if (!CComboBox::Initialize(toolTip)) return false;
    SetDspInfo(CreateSPPaperDspInfo(data_, nullptr));
    return true;
}

INT_PTR CComboBox_NoChange::OnSelEndOK(CMsgInfo& message) {
    // The base class stores the selection first; the follow-up steps below read the settings back
    // and would otherwise copy the old paper to the twin.
    const INT_PTR handled = CComboBox::OnSelEndOK(message);
    const std::string feature = GetFeatureName();
    if (IsFrontPaperFeature(feature)) {
        // Choosing a front paper takes the place of the tray-8 inserter. It is switched off before
        // the copy, so the twin can't receive an "On" through the tray-8 pair.
        Tray8Off(data_);
        if (IsCoverBothMode(data_)) CopyCoverPairs(data_, true);
    } else if (IsBackPaperFeature(feature) && IsCoverBothMode(data_)) {
        CopyCoverPairs(data_, false);
    }
    return handled;
}

bool CMenuItems_SPPaper::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CMenuItems::Initialize(toolTip)) return false;
    SetDspInfo(CreateSPPaperDspInfo(data_, nullptr));
    return true;
}

// A command the base does not take is passed back as not handled, with no setting touched.
// Otherwise the order matters: tray 8 goes off, the display is refreshed, the cover twins are made
// equal, and the dialog is told last, when the settings are final.
bool CMenuItems_SPPaper::OnMenuCommand(WORD commandId) {
    if (!CMenuItems::OnMenuCommand(commandId)) return false;
    Tray8Off(data_);
    UpdateDisplay();
    if (IsCoverBothMode(data_)) {
        // The menu item's name decides the direction of the copy, as the side just edited is the
        // source. Other items, such as those for inserts, copy nothing.
        if (name_ == "MI_CoverPaperSize" || name_ == "MI_CoverPaperColor" ||
            name_ == "MI_CoverPaperType")
            CopyCoverPairs(data_, true);
        else if (name_ == "MI_BackCoverPaperSize" || name_ == "MI_BackCoverPaperColor" ||
                 name_ == "MI_BackCoverPaperType")
            CopyCoverPairs(data_, false);
    }
    PostMessageW(dialog_, kMsgSettingsChanged, 0, 0);
    return true;
}

void CMenuAction_SPNoChange::BuildItems() {
    // Outside multi-edit the menu entry is simply not built, since there is no flag for it to set.
    if (!IsSPMultiEdit(data_)) return;
    CMenuAction::BuildItems();
}

UINT CMenuAction_SPNoChange::GetMenuFlags() {
    UINT flags = CMenuAction::GetMenuFlags();
    // Checked when none of the three flags is "Off". A flag that can't be read does not count as
    // "Off", so a missing one does not keep the entry from being checked.
    if (!Is(data_, "SPPaperSizeNoChange", "Off") && !Is(data_, "SPPaperColorNoChange", "Off") &&
        !Is(data_, "SPPaperTypeNoChange", "Off"))
        flags |= MFS_CHECKED;
    return flags;
}

bool CMenuAction_SPNoChange::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    // Already checked means there is nothing to write. The command is still reported as handled,
    // and no settings message is posted.
    if (GetMenuFlags() & MFS_CHECKED) return true;
    for (const char* flag : {"SPPaperSizeNoChange", "SPPaperColorNoChange", "SPPaperTypeNoChange"})
        if (Is(data_, flag, "Off")) data_->SetOption(flag, "On");
    PostMessageW(dialog_, kMsgSettingsChanged, 0, 0);
    return true;
}

const char* CMenuAction_SPTray8Inserter::Feature() const {
    return name_ == "MI_SPTray8Inserter2nd" ? "SPTray8Inserter2nd" : "SPTray8Inserter";
}

UINT CMenuAction_SPTray8Inserter::GetMenuFlags() {
    return CMenuAction::GetMenuFlags() | (Is(data_, Feature(), "On") ? MFS_CHECKED : 0);
}

bool CMenuAction_SPTray8Inserter::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    // Acts just on a setting that reads "Off". One that is "On" or can't be read is left alone,
    // though the command counts as handled, so picking the entry again does not toggle it off.
    if (!Is(data_, Feature(), "Off")) return true;
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    CCstMessageCreator creator(data_, dlls, dialog_);
    // Goes through ChangeOption rather than SetOption so that the constraint handler can judge the
    // change and the creator can put its messages before the dialog.
    data_->ChangeOption(Feature(), "On", data_->GetCstHandler(), &creator);
    PostMessageW(dialog_, kMsgSettingsChanged, 0, 0);
    return true;
}

// ---- summaries ----------------------------------------------------------------------------------

std::u16string CEditBox_SPPaperSummary::Line(const std::string& feature) {
    // Builds one "name: option" line ending in CR LF. Each text falls back to its internal name,
    // so a model without display strings still gets a readable line.
    std::u16string name, option;
    // A "2nd" twin without a name of its own has its front-cover twin's.
    auto named = [&](const std::string& f) {
        return data_->GetFeatureDisplayName(f, name) && !name.empty() && name != u"unknown";
    };
    // The lambda fills name as a side effect, so the order of these tests decides which name is
    // used. For "SPPaperSize2nd" without a name of its own, the last three characters are cut and
    // "SPPaperSize" is asked; if that fails too, the raw feature name is shown.
    if (!named(feature) &&
        !(feature.ends_with("2nd") && named(feature.substr(0, feature.size() - 3))))
        name = qz::ToUtf16(feature);
    const std::string value = Read(data_, feature);
    if (!data_->GetOptionDisplayName(feature, value, option)) option = qz::ToUtf16(value);
    return name + u": " + option + u"\r\n";
}

std::u16string CEditBox_SPPaperSummary::BuildSummaryText() {
    if (name_.ends_with("_JobSettingReferenceSummary")) {
        // The output size is shown when FitToNewPage has a value other than "Off". The second test
        // is needed because a missing setting also passes the first.
        const bool output =
            !Is(data_, "FitToNewPage", "Off") && !Read(data_, "FitToNewPage").empty();
        std::u16string text = Line(output ? "OutputPaperSize" : "PaperSize");
        // Only the features the model describes: a DEVMODE field without
        // options of its own (the media type of a model without paper types)
        // would show as a bare number.
        for (const char* feature : {"PaperColor", "PaperType"}) {
            std::string value;
            std::vector<std::string> options;
            if (SUCCEEDED(data_->GetOption(feature, value)) &&
                SUCCEEDED(data_->GetOptionNames(feature, options, 0)) && !options.empty())
                text += Line(feature);
        }
        return text;
    }
    const bool back = name_ == "EDT_D035_BackCoverPaperSummary" || name_.ends_with("2nd");
    const std::string suffix = back ? "2nd" : "";
    const std::string tray8 = "SPTray8Inserter" + suffix;
    // An active tray-8 inserter replaces the paper lines with its own name. This does not apply
    // where the constraints hide the feature or while the add-exceptions dialog is open.
    if (data_->GetFeatureConstraintState(tray8.c_str()) != kCstHide &&
        !Is(data_, "IsOpenAddExceptionsDialog", "True") && Is(data_, tray8, "On")) {
        std::u16string name;
        if (!data_->GetFeatureDisplayName(tray8, name)) name = qz::ToUtf16(tray8);
        return name;
    }
    std::u16string text;
    for (const char* part : {"SPPaperSize", "SPPaperColor", "SPPaperType"}) {
        const std::string feature = part + suffix;
        // The flag's name is built without the "2nd" suffix, so front and back summaries look at
        // the same three flags. A flagged part gets no line.
        if (Is(data_, std::string(part) + kNoChange, "On")) continue;
        text += Line(feature);
    }
    // Reached with an empty text when all three parts are flagged; the box then says "No change"
    // instead of staying blank.
    if (text.empty() && !data_->LoadDefaultString(kStringNoChange, text)) text = u"NoChange";
    return text;
}

int CEditBox_SPPaperSummary::UpdateDisplay() {
    const int result = CEditBox_Summary::UpdateDisplay();
    if (window_) {
        const std::u16string text = BuildSummaryText();
        WCHAR shown[1024] = {};
        GetWindowTextW(window_, shown, 1024);
        // The text is set just when it differs, which avoids needless repainting and change
        // notifications on each display update.
        if (text != shown) SetWindowTextW(window_, text.c_str());
    }
    return result;
}

// Gives the menu for a summary box, tied to the state of the button that opens the same menu. An
// empty name means no menu, which is also the result for a box outside the table.
std::string CEditBox_SPPaperSummary::GetMenuName() {
    struct Box {
        const char* box;
        const char* menu;
        const char* button;
    };
    static constexpr Box kBoxes[] = {
        {"EDT_D036_InsertPaperSummary", "MN_InsertSelectPaper", "BTN_D036_InsertSelectPaper"},
        {"EDT_D035_CoverPaperSummary", "MN_CoverSelectPaper", "BTN_D035_CoverSelectPaper"},
        {"EDT_D035_BackCoverPaperSummary", "MN_BackCoverSelectPaper",
         "BTN_D035_BackCoverSelectPaper"},
        {"EDT_D037_ExceptionPaperSummary", "MN_ExceptionSelectPaper",
         "BTN_D037_ExceptionSelectPaper"},
    };
    for (const Box& b : kBoxes) {
        if (name_ != b.box) continue;
        std::u16string dlls;
        UINT id = 0;
        bool inLayout = false;
        try {
            inLayout = data_->GetLayoutResource(b.button, "Resource", dlls, id) && id != 0;
        } catch (const std::exception&) {
            inLayout = false;
        }
        HWND button = inLayout ? GetDlgItem(dialog_, static_cast<int>(id)) : nullptr;
        // A button that is absent from the layout or the dialog does not block the menu; one that
        // exists but is disabled does.
        if (!button || IsWindowEnabled(button)) return b.menu;
        return {};
    }
    return {};
}

// ---- defaults -----------------------------------------------------------------------------------

INT_PTR CButton_DefaultSPPaper::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != BN_CLICKED) return 0;
    // The defaults must be applied before the steps below, which correct the result for multi-edit
    // or copy it to the other cover.
    CUICmd_Default_SP(data_, GetTargetName(), owner_ ? owner_->UIKind() : kUIKindDocument)
        .Execute();
    if (IsSPMultiEdit(data_)) {
        std::vector<const char*> flags = {"SPPaperSizeNoChange", "SPPaperColorNoChange",
                                          "SPPaperTypeNoChange"};
        if (name_ == "BTN_D037_Defaults") flags.push_back("ExceptionDuplexNoChange");
        // After a reset in multi-edit the entries go back to "No change" rather than to the
        // default paper. Testing for "Off" leaves flags the model lacks unwritten.
        for (const char* flag : flags)
            if (Is(data_, flag, "Off")) data_->SetOption(flag, "On");
    } else if (IsCoverBothMode(data_)) {
        const bool toBack = name_ == "BTN_D039_Defaults";
        if (toBack || name_ == "BTN_D039_Defaults2nd") {
            // The tray-8 pair is not in this list, unlike in CopyCoverPairs, so a reset of one
            // cover does not carry its inserter setting across.
            for (const char* front :
                 {"SPPaperSize", "SPPaperType", "SPPaperColor", "OpenSPAdvancedPaperSelection"}) {
                const std::string back = std::string(front) + "2nd";
                std::string value;
                if (SUCCEEDED(data_->GetOption(toBack ? front : back, value)))
                    data_->SetOption(toBack ? back : front, value);
            }
        }
    }
    if (window_) SetFocus(window_);
    message.PostSettingsChanged();
    return 1;
}

// ---- constraint overrides -----------------------------------------------------------------------

CCstHandler_CoverOptions::CCstHandler_CoverOptions(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

// True just for a move to "Both" from "FrontOnly" or "BothDifferent". It reads the setting as it
// is now, so it must be asked before the new option is stored.
bool CCstHandler_CoverOptions::BecomesBoth(const char* feature, const char* option) {
    if (!feature || !option || std::string_view(feature) != "CoverOptions" ||
        std::string_view(option) != "Both")
        return false;
    const std::string current = Read(data_, "CoverOptions");
    return current == "FrontOnly" || current == "BothDifferent";
}

LONG CCstHandler_CoverOptions::CheckConstraintDefault(DWORD context1, DWORD context2,
                                                      const char* feature, const char* option,
                                                      CWhyCstInfo& why) {
    LONG kind =
        CCstHandler_Override::CheckConstraintDefault(context1, context2, feature, option, why);
    // Just a result of kCstNormal is turned into a silent change; another kind found by the base
    // stays as it is.
    if (BecomesBoth(feature, option) && kind == kCstNormal) {
        // The back cover is about to change with it: a silent change.
        why.SetResult(kCstSilentChange);
        kind = kCstSilentChange;
    }
    return kind;
}

bool CCstHandler_CoverOptions::ResolveConstraints(DWORD context1, DWORD context2,
                                                  const char* feature, const char* option,
                                                  CFinalSolutionsInfo& solutions) {
    // Asked before the base resolves, while the setting still holds its old value.
    const bool both = BecomesBoth(feature, option);
    const bool resolved =
        CCstHandler_Override::ResolveConstraints(context1, context2, feature, option, solutions);
    if (!both) return resolved;
    // The picked option itself joins the solutions unless the base has already put it there. The
    // loop then adds a back-cover solution for each front setting that can be read, and the result
    // is true even where the base returned false.
    if (!solutions.Contains(feature, option)) solutions.SetSolution(feature, option);
    for (const char* front : kCoverPairs) {
        std::string value;
        if (SUCCEEDED(data_->GetOption(front, value)))
            solutions.SetSolution(std::string(front) + "2nd", value);
    }
    return true;
}

CCstHandler_InsertOptions::CCstHandler_InsertOptions(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

LONG CCstHandler_InsertOptions::GetFeatureConstraintState(const char* feature) {
    // In multi-edit the state is "hide" for whichever feature is asked about; otherwise the base
    // decides.
    if (IsSPMultiEdit(data_)) return kCstHide;
    return CCstHandler_Override::GetFeatureConstraintState(feature);
}

bool CComboBox_CoverOptions::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CComboBox::Initialize(toolTip)) return false;
    const std::string feature = LayoutFeature(data_, name_);
    auto handler = std::make_unique<CCstHandler_CoverOptions>(data_->GetCstHandler(), data_);
    SetDspInfo(CreateDspInfo(data_, feature, handler.get()));
    // The display information holds a plain pointer to the handler, so the control takes ownership
    // to keep it alive. Moving the unique_ptr does not move the handler, and the pointer stays
    // valid.
    SetOwnedCstHandler(std::move(handler));
    return true;
}

INT_PTR CComboBox_CoverOptions::OnSelEndOK(CMsgInfo& message) {
    // Read before the base stores the selection, as the copy depends on where the change came
    // from. Picking "Both" while it is already "Both" copies nothing.
    const std::string before = Read(data_, "CoverOptions");
    const INT_PTR handled = CComboBox::OnSelEndOK(message);
    // The back cover starts equal to the front cover (what the override's
    // solutions say, also where the engine took the change as it was).
    if ((before == "FrontOnly" || before == "BothDifferent") && IsCoverBothMode(data_))
        CopyCoverPairs(data_, true);
    return handled;
}

bool CComboBox_InsertOptions::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CComboBox::Initialize(toolTip)) return false;
    const std::string feature = LayoutFeature(data_, name_);
    auto handler = std::make_unique<CCstHandler_InsertOptions>(data_->GetCstHandler(), data_);
    SetDspInfo(CreateDspInfo(data_, feature, handler.get()));
    SetOwnedCstHandler(std::move(handler));
    return true;
}

// ---- the exception duplex picture -------------------------------------------------------------

bool CSelectOptionBitmap_NoChange::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CSelectOptionBitmap::Initialize(toolTip)) return false;
    SetDspInfo(CreateSPPaperDspInfo(data_, nullptr));
    return true;
}

int CSelectOptionBitmap_NoChange::GetBitmapId() {
    // Without option-type display information, or with a real option selected, the base picks the
    // picture.
    if (!info_ || !info_->IsOptionKind() ||
        info_->GetOptionName(info_->GetCurrentIndex()) != kNoChange)
        return CSelectOptionBitmap::GetBitmapId();
    std::vector<std::string> options, values;
    // The first option stands for the feature: the "No change" picture is used if that option has
    // a bitmap of its own, and 0 is returned otherwise.
    if (FAILED(data_->GetOptionNames(GetFeatureName(), options, 0)) || options.empty()) return 0;
    return SUCCEEDED(data_->GetOptionAttributeValues(GetFeatureName(), options.front(),
                                                     "*Bitmap:", values)) &&
                   !values.empty()
               ? kBitmapNoChange
               : 0;
}

// ---- the papers loaded in the device ------------------------------------------------------------

std::string CMenuItems_SPPaperInDevice::Suffix() const {
    return name_ == "MI_SPPaperInDevice2nd" ? "2nd" : "";
}

void CMenuItems_SPPaperInDevice::SetPaperFeatureNames() {
    sizeFeature_ = "SPPaperSize" + Suffix();
    typeFeature_ = "SPPaperType" + Suffix();
    colorFeature_ = "SPPaperColor" + Suffix();
}

bool CMenuItems_SPPaperInDevice::IsCurrentCombination(const TrayPaper& paper) {
    // With a "No change" flag "On" the stored paper is not what the entry shows, so no tray paper
    // can be the current one.
    for (const char* flag : {"SPPaperSizeNoChange", "SPPaperColorNoChange", "SPPaperTypeNoChange"})
        if (Is(data_, flag, "On")) return false;
    if (Read(data_, sizeFeature_) != paper.size || Read(data_, typeFeature_) != paper.type ||
        Read(data_, colorFeature_) != paper.color)
        return false;
    if (paper.size != "SpecifySize") return true;
    // The custom size of special pages, in tenths of a millimetre.
    LONG width = 0, length = 0;
    // The tray's lengths are divided by 100 to reach tenths of a millimetre: 210000 gives 2100,
    // which is 210 mm. ApplyToSet divides the same way, so a tray paper it has stored compares
    // equal here.
    return SUCCEEDED(data_->GetOptionInt("SPCustomPageWidth" + Suffix(), &width)) &&
           SUCCEEDED(data_->GetOptionInt("SPCustomPageLength" + Suffix(), &length)) &&
           width == paper.width / 100 && length == paper.length / 100;
}

bool CMenuItems_SPPaperInDevice::ApplyToSet(const TrayPaper& paper, const std::string& suffix) {
    // The custom lengths are stored before the size changes to "SpecifySize", so whatever reacts
    // to that change finds the new measures.
    if (paper.size == "SpecifySize") {
        data_->SetOptionInt("SPCustomPageWidth" + suffix, paper.width / 100);
        data_->SetOptionInt("SPCustomPageLength" + suffix, paper.length / 100);
    }
    // The three results are kept apart and joined at the end. A chained && would skip type and
    // color once the size was refused.
    const bool size = TryChangeFeature("SPPaperSize" + suffix, paper.size);
    const bool type = TryChangeFeature("SPPaperType" + suffix, paper.type);
    const bool color = TryChangeFeature("SPPaperColor" + suffix, paper.color);
    return size && type && color;
}

bool CMenuItems_SPPaperInDevice::ApplyTrayPaper(const TrayPaper& paper) {
    // The flags are cleared first, or they would go on overriding the paper about to be applied.
    // The test also writes "Off" to a flag that can't be read.
    for (const char* flag : {"SPPaperSizeNoChange", "SPPaperColorNoChange", "SPPaperTypeNoChange"})
        if (!Is(data_, flag, "Off")) data_->SetOption(flag, "Off");
    if (IsCoverBothMode(data_)) {
        Tray8Off(data_);
        const bool front = ApplyToSet(paper, "");
        // The back set is applied even when the front one failed, because the call stands to the
        // left of &&. Success needs both.
        return ApplyToSet(paper, "2nd") && front;
    }
    const std::string tray8 = "SPTray8Inserter" + Suffix();
    if (Is(data_, tray8, "On")) data_->SetOption(tray8, "Off");
    return ApplyToSet(paper, Suffix());
}

}  // namespace Qzpf
