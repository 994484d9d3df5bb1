/*
 * Connects the tab's controls to the settings behind `IDataMgr`. The option "wmName" is the state
 * shared by the list adapter, the menu entries, the summary box and the settling done on entering
 * the tab. A pick in the menu goes through `CDspInfo_WaterMarkList::ChangeSelection`, which has
 * the `CWaterMarkList` load the definition. New and Edit must set "IsNewWatermark" before the
 * editor opens, because the opening code reads it. The editor opener is process-wide and guarded
 * by a mutex. Page layout and image order stand apart: they install adapters that filter or rename
 * the options of a plain select.
 */
#include "config/options/layout_watermark_tab.h"

#include <mutex>

#include "config/options/summary_boxes.h"
#include "config/options/watermark_form_tab.h"
#include "config/ui/controls/menu_specific.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/tool_tip.h"
#include "config/ui/display/dsp_tabs.h"
#include "config/watermarks/watermark_edit_dialog.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Handed to `CCstMessage_32::ShowMessage` in pairs, caption first, so one message class tells both
// outcomes of storing a new name.
constexpr UINT kStoredAsNewCaption = 4063;
constexpr UINT kStoredAsNewText = 4064;
constexpr UINT kListFullCaption = 4065;
constexpr UINT kListFullText = 4066;
constexpr UINT kTwoUpRegularText = 13423;
constexpr UINT kTwoUpConverseText = 13424;

std::mutex& EditorOpenerLock() {
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared slot without locking, so callers must hold
// `EditorOpenerLock()` while they use it.
WatermarkEditorOpener& EditorOpenerSlot() {
    static WatermarkEditorOpener opener;
    return opener;
}

std::u16string WmTabStringDlls(IDataMgr* data) {
    std::u16string dlls;
    if (!data->GetDefaultDll("String", dlls)) dlls.clear();
    return dlls;
}

// A failed read and an empty option both give an empty name, which the callers take as no
// watermark.
std::u16string WmTabCurrentName(IDataMgr* data) {
    std::u16string name;
    if (FAILED(data->GetOptionW("wmName", name))) name.clear();
    return name;
}

// A feature that cannot be read counts as not holding the value. The comparison is exact,
// including case.
bool WmTabHolds(IDataMgr* data, const char* feature, const char* value) {
    std::string option;
    return SUCCEEDED(data->GetOption(feature, option)) && option == value;
}

// The display name of the first "*DefaultOption:" of "Watermark" (its first
// option when it names none): the no-watermark text.
std::u16string NoWatermarkText(IDataMgr* data) {
    // The option names are read only when the attribute fails, has no values or starts with an
    // empty one. If neither source gives a choice, the result is an empty text.
    std::vector<std::string> defaults, options;
    std::string choice;
    if (SUCCEEDED(data->GetFeatureAttributeValues("Watermark", "*DefaultOption:", defaults)) &&
        !defaults.empty() && !defaults.front().empty())
        choice = defaults.front();
    else if (SUCCEEDED(data->GetOptionNames("Watermark", options, 0)) && !options.empty())
        choice = options.front();
    std::u16string text;
    if (choice.empty() || !data->GetOptionDisplayName("Watermark", choice, text)) text.clear();
    return text;
}

// Sets the adapter once, then the tooltip and the hiding of an unavailable control.
template <typename Control>
bool InitializeWithOwnInfo(Control& control, CToolTip* toolTip,
                           const std::function<std::unique_ptr<CDspInfo>()>& make) {
    // A second call must neither replace the adapter nor add the tooltip again.
    if (control.HasDspInfo()) return true;
    control.SetDspInfo(make());
    if (toolTip && control.GetWindow()) toolTip->AddTool(control.GetWindow());
    // The hidden control keeps the adapter set above; only the result tells the caller that it is
    // unavailable.
    if (!control.IsAvailable()) {
        control.SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

// The texts are loaded once and kept by the adapter. An id that does not load gives an empty text,
// on which `GetOptionText` falls back to the option's own.
std::unique_ptr<CDspInfo> MakeImageOrderInfo(IDataMgr* data) {
    std::u16string regular, converse;
    if (!data->LoadDefaultString(kTwoUpRegularText, regular)) regular.clear();
    if (!data->LoadDefaultString(kTwoUpConverseText, converse)) converse.clear();
    return std::make_unique<CDspInfo_ImageOrder>(data, nullptr, regular, converse);
}

}  // namespace

// ---- the edit dialog ---------------------------------------------------------------------------

WatermarkEditorOpener SetWatermarkEditorOpener(WatermarkEditorOpener opener) {
    // After the swap the parameter holds the earlier opener, which goes back to the caller so that
    // it can be restored later.
    std::lock_guard guard(EditorOpenerLock());
    std::swap(EditorOpenerSlot(), opener);
    return opener;
}

bool OpenWatermarkEditor(IDataMgr* data, HWND owner, const std::function<bool()>& ownAction) {
    WatermarkEditorOpener opener;
    {
        // The opener is copied under the lock and called after the lock is released. It may run
        // for as long as a dialog is open, and one that calls `SetWatermarkEditorOpener` would
        // otherwise wait on a mutex its own thread holds.
        std::lock_guard guard(EditorOpenerLock());
        opener = EditorOpenerSlot();
    }
    if (opener) return opener(data, owner);
    return ownAction && ownAction();
}

bool OpenWatermarkEditorFor(CCtrlBase& control, const std::function<bool()>& ownAction) {
    IDataMgr* data = control.GetDataMgr();
    // The lambda runs only when no opener is set, and before this call returns, so capturing by
    // reference is valid.
    return OpenWatermarkEditor(data, control.GetDialog(), [&] {
        CSystemUIInfo* sheet = control.GetOwner();
        // The edit dialog needs the concrete `CDataMgr`. For another kind of `IDataMgr` the cast
        // gives null and the caller's own action runs.
        auto* settings = dynamic_cast<CDataMgr*>(data);
        if (!sheet || !settings) return ownAction && ownAction();
        return OpenWatermarkEditDialog(*sheet, *settings, control.GetDialog(),
                                       WmTabHolds(data, "IsNewWatermark", "True"));
    });
}

// The cases are tried in order and each ends the call: no list or no name, a name the list has, a
// name the user deleted, then a new name. `Exists` must come before `WasDeleted`, so that a name
// deleted once and stored again is treated as a present one.
void ConfirmWatermarkChanges(IDataMgr* data, HWND owner) {
    CWaterMarkList* list = FindWaterMarkList(data);
    if (!list) return;
    const std::u16string name = WmTabCurrentName(data);
    if (name.empty()) return;
    const std::u16string dlls = WmTabStringDlls(data);
    if (list->Exists(name)) {
        if (!list->IsModified(data)) return;
        const int answer = CCstMessage_31(data, dlls, owner).Show();
        // The last argument means revert: `IDOK` gives false and keeps the change, while any other
        // answer puts the stored definition back.
        list->SaveOrRevert(data, answer != IDOK);
        return;
    }
    // A user watermark the user deleted (the document still names it) stays
    // deleted: the document no longer has it.
    if (list->UserDefined() && list->UserDefined()->WasDeleted(name)) {
        list->Select(data, u"");
        return;
    }
    // A new name: stored while the list has room. Only what was stored is
    // said to be: a store that fails (a name too long for its key) is told as
    // a full list, and the watermark is dropped.
    if (list->GetCount() < list->GetLimit() && SUCCEEDED(list->SaveAs(data, name))) {
        CCstMessage_32(data, dlls, owner).ShowMessage(kStoredAsNewCaption, kStoredAsNewText);
        return;
    }
    CCstMessage_32(data, dlls, owner).ShowMessage(kListFullCaption, kListFullText);
    list->Select(data, u"");
}

INT_PTR CTabLayoutWatermark::OnSetActive() {
    // Settling comes first because it can drop the name or change the definition; the preview
    // settings and the base activation then start from the settled options.
    ConfirmWatermarkChanges(data_, window_);
    InitWatermarkPreviewSettings(data_);
    return CDspTab::OnSetActive();
}

// ---- page layout and image order ---------------------------------------------------------------

bool CDspInfo_PageLayout::BuildOptionList(std::vector<Option>& list) {
    if (!CDspInfo_Select::BuildOptionList(list)) return false;
    // Indexes count the items that are left: "None", "Poster", "Booklet" becomes 0 for "None" and
    // 1 for "Poster".
    std::erase_if(list, [](const Option& option) { return option.name == "Booklet"; });
    return true;
}

bool CDspInfo_PageLayout::WriteValue() {
    std::string current;
    // A failed read counts as an empty value, which differs from "Booklet", so the write below is
    // still tried.
    if (FAILED(data_->GetOption(feature_, current))) current.clear();
    // The chosen item is ignored while the booklet setting is on: with "Poster" chosen and "None"
    // stored, "Booklet" is written. When "Booklet" is stored already, nothing is written and the
    // result is false.
    if (WmTabHolds(data_, "BookletLayout", "On"))
        return current != "Booklet" && SUCCEEDED(data_->SetOption(feature_, "Booklet"));
    return CDspInfo_Select::WriteValue();
}

const std::u16string& CDspInfo_ImageOrder::GetOptionText(int index) const {
    // Tested at each call, so the texts follow "MultipleUp" without the options being built again.
    if (WmTabHolds(data_, "MultipleUp", "2Up")) {
        // (A text the resources lack leaves the option's own.)
        const std::string& option = GetOptionName(index);
        if (option == "Regular_Horz" && !regularText_.empty()) return regularText_;
        if (option == "Converse_Horz" && !converseText_.empty()) return converseText_;
    }
    return CDspInfo_Select::GetOptionText(index);
}

bool CRadioButtons_PageLayout::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    // Set before the base initialises, so that the group works with the list that lacks "Booklet".
    SetDspInfo(std::make_unique<CDspInfo_PageLayout>(data_, nullptr));
    // The buttons, their tooltips, and hidden while the feature is unavailable.
    return CRadioButtons::Initialize(toolTip);
}

bool CComboBox_ImageOrder::Initialize(CToolTip* toolTip) {
    return InitializeWithOwnInfo(*this, toolTip, [&] { return MakeImageOrderInfo(data_); });
}

bool CIconicComboBox_ImageOrder::Initialize(CToolTip* toolTip) {
    return InitializeWithOwnInfo(*this, toolTip, [&] { return MakeImageOrderInfo(data_); });
}

// ---- the watermark list ------------------------------------------------------------------------

CDspInfo_WaterMarkList::CDspInfo_WaterMarkList(IDataMgr* data, ICstHandler* handler)
    : CDspInfo_Select(data, handler), list_(FindWaterMarkList(data)) {}

bool CDspInfo_WaterMarkList::BuildOptionList(std::vector<Option>& list) {
    // Item 0 is added even without a list; `NameAt` and `FindName` rely on it when they take 0 as
    // no watermark. The first watermark name is therefore item 1.
    list.push_back({"", NoWatermarkText(data_), 0});
    std::vector<std::u16string> names;
    if (list_) list_->GetNames(names);
    for (const std::u16string& name : names) list.push_back({WideToUtf8(name), name, 0});
    return true;
}

std::u16string CDspInfo_WaterMarkList::NameAt(int index) const {
    // (An index past the items has the empty text too.)
    return index > 0 ? GetOptionText(index) : std::u16string();
}

int CDspInfo_WaterMarkList::FindName(const std::u16string& name) const {
    // Starts at 1 so that a watermark named like the no-watermark text cannot match item 0. An
    // empty name skips the loop and gives 0.
    for (int i = 1; !name.empty() && i < GetOptionCount(); ++i)
        if (GetOptionText(i) == name) return i;
    return 0;
}

// The result tells whether the current item changed, not whether the settings did. With item 0
// current, an unknown name is dropped from the settings and the result is still false.
bool CDspInfo_WaterMarkList::ReadValue() {
    const std::u16string name = WmTabCurrentName(data_);
    int index = FindName(name);
    // A watermark stored since the items were made (by the edit dialog) is
    // looked for among the list's names of now.
    if (index == 0 && !name.empty() && ReloadOptions()) index = FindName(name);
    if (index == 0 && !name.empty()) {
        // A name no list holds: no watermark.
        if (list_) list_->Select(data_, u"");
        InitWatermarkPreviewSettings(data_);
    }
    if (index == current_) return false;
    current_ = index;
    return true;
}

bool CDspInfo_WaterMarkList::ChangeSelection(CCstMessageCreator* creator, int shown) {
    // `shown` is a position among the shown items and is turned into an option index first; a
    // negative one selects nothing.
    const int index = ShownOption(shown);
    if (index < 0 || index == current_) return false;
    current_ = index;
    if (list_) list_->Select(data_, NameAt(index));
    // Done for the no-watermark item too. It goes through `ChangeOption`, with the constraint
    // handler and the message creator, where the other writes here use a plain `SetOption`.
    data_->ChangeOption("Watermark", "None", GetCstHandler(), creator);
    return true;
}

// ---- the watermark menu ------------------------------------------------------------------------

void CMenuItems_Watermark::BuildItems() {
    auto info = std::make_unique<CDspInfo_WaterMarkList>(data_, nullptr);
    // Binding makes the items, `ReadValue` then finds the current one among them, and only after
    // that can the base build entries with the right one checked.
    info->CDspInfo_Select::BindFeature("Watermark");
    info->ReadValue();
    SetDspInfo(std::move(info));
    CMenuItems::BuildItems();
}

namespace {

// An entry without an owner counts as permitted.
bool MayChangeSettings(CSystemUIInfo* owner) {
    return !owner || owner->Permission();
}

// The edit dialog for the entry (OpenWatermarkEditorFor, the entry's
// "*Action:" standing last).
bool RunWatermarkEditor(CCtrlBase& entry) {
    IDataMgr* data = entry.GetDataMgr();
    return OpenWatermarkEditorFor(entry, [&] {
        std::vector<std::string> values;
        // Needs two values, as in "OpenDialog", "DLG_D026_EditWatermark": the second names the
        // dialog. Fewer values, another first value or an answer other than `IDOK` give false.
        return SUCCEEDED(
                   data->GetFeatureAttributeValues(entry.GetFeatureName(), "*Action:", values)) &&
               values.size() > 1 && values[0] == "OpenDialog" &&
               entry.OpenDialog(values[1]) == IDOK;
    });
}

}  // namespace

UINT CMenuAction_NewWM::GetMenuFlags() {
    return StateToMenuFlags(MayChangeSettings(owner_) ? DisplayState() : kStateGreyed);
}

bool CMenuAction_NewWM::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    // Tested before "IsNewWatermark" is set, so a full list leaves that option as it was. The
    // command still counts as handled, although nothing opens.
    if (list_ && list_->GetCount() >= list_->GetLimit()) {
        CCstMessage_29(data_, WmTabStringDlls(data_), dialog_, "Watermark",
                       static_cast<LONG>(list_->GetUserLimit()))
            .Show();
        return true;
    }
    data_->SetOption("IsNewWatermark", "True");
    RunWatermarkEditor(*this);
    return true;
}

bool CMenuAction_EditWM::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    // Clears a "True" left by an earlier New, which would make the editor start a new watermark.
    data_->SetOption("IsNewWatermark", "False");
    RunWatermarkEditor(*this);
    return true;
}

UINT CMenuAction_DelWM::GetMenuFlags() {
    int state = DisplayState();
    // Only an entry that would otherwise be usable is greyed for a predefined watermark, so a
    // hidden one stays hidden. The permission test comes last and overrides every state.
    if (state != kStateHidden && state != kStateGreyed && list_ &&
        list_->IsPredefined(WmTabCurrentName(data_)))
        state = kStateGreyed;
    if (!MayChangeSettings(owner_)) state = kStateGreyed;
    return StateToMenuFlags(state);
}

bool CMenuAction_DelWM::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    // Nothing is deleted unless the answer is `IDOK`, but the command is handled either way.
    if (CCstMessage_36(data_, WmTabStringDlls(data_), dialog_, "wmName").Show() == IDOK && list_)
        list_->Delete(data_, WmTabCurrentName(data_));
    return true;
}

// ---- summary and buttons -----------------------------------------------------------------------

std::u16string CEditBox_WatermarkSummary::BuildSummary() {
    const std::u16string name = WmTabCurrentName(data_);
    return name.empty() ? NoWatermarkText(data_) : name;
}

int CEditBox_WatermarkSummary::UpdateDisplay() {
    GetUpdateFlags();
    const std::u16string text = BuildSummary();
    std::string emphasis;
    // Refreshing the box also changes a setting: while a watermark is named, emphasis print is put
    // back to "None". Without a name, or when the option cannot be read, it is left alone.
    if (!WmTabCurrentName(data_).empty() &&
        SUCCEEDED(data_->GetOption("UniversalEmphasisPrint", emphasis)) && emphasis != "None")
        data_->SetOption("UniversalEmphasisPrint", "None");
    if (window_) {
        char16_t shown[256] = {};
        GetWindowTextW(window_, shown, static_cast<int>(std::size(shown)));
        // Setting the text only when it differs avoids a needless redraw and change notification.
        if (text != std::u16string(shown)) SetWindowTextW(window_, text.c_str());
    }
    UpdateState();
    return 0;
}

std::string CEditBox_WatermarkSummary::GetMenuName() {
    return SummaryMenuName(*this, "MN_SelectWatermark", "BTN_T006_Watermark");
}

void CButton_DefaultLayoutWatermark::ExecuteDefault() {
    // Another kind, or none that can be read, takes the base's default.
    if (WmTabHolds(data_, "PDLKind", "PS") || WmTabHolds(data_, "PDLKind", "PCL"))
        ExecuteDefaultFuncID1646();
    else
        CButton::ExecuteDefault();
}

INT_PTR CButton_OpenBookletFinishing::OnCommand(CMsgInfo& message) {
    const INT_PTR handled = CButton::OnCommand(message);
    // The state is read again after the click, because what the click opened may have changed the
    // settings the button depends on.
    if (CDspInfo* info = GetDspInfo()) info->UpdateFeatureState();
    // `TRUE` asks for the tab stop before the button. Without this the focus would stay on a
    // hidden window and the keyboard would have no visible target.
    if (handled && GetFeatureState() == kStateHidden && dialog_)
        if (HWND previous = GetNextDlgTabItem(dialog_, window_, TRUE)) SetFocus(previous);
    return handled;
}

}  // namespace Qzpf
