/*
 * Backs the dialogs that save, load and delete named favourites. The controls do not hand the name
 * to the dialogs directly: a name box checks what was typed or picked and puts it into a setting,
 * and OnOK validates the display first and then reads that setting back. The
 * CEditComboBox_Favorite_PS box, the delete button and the CDlgSaveSetting and CDlgLoadSetting
 * dialogs share SettingName, the stored-name list in regInfo_ and the changed flag in uiInfo_,
 * which makes the box refill its rows after a delete. The PCL and ZLT save dialog keeps the typed
 * name in its box's info_ and writes the favourite through CUICmd_Favorite. A refused or failed
 * save shows a message and leaves the dialog open.
 */
#include "config/favorites/favorite_save_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "config/core/prop_sheet.h"
#include "config/favorites/favorite_context.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/edit_text.h"
#include "config/ui/controls/hot_key.h"
#include "config/ui/controls/subclass.h"
#include "config/ui/controls/tool_tip.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_combo.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/display/dsp_dialogs.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/customize_info.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"
#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace favorite_save {

// Feature through which the CEditComboBox_Favorite_PS box, the delete button and the save and load
// dialogs pass the chosen name; empty means that no name is chosen.
constexpr char kSettingName[] = "SettingName";
constexpr char kSettingNameSelect[] = "SettingNameSelect";
constexpr char kFavoritesFeature[] = "Favorites";
// This and the next are layout element names, not features: LayoutWindow turns them into the
// window of a control.
constexpr char kSaveNameBox[] = "CMB_D018_SaveSettingName";
constexpr char kSaveButton[] = "BTN_D018_SaveSetting";
// Features of the PCL and ZLT save dialog: CDlgFavoriteSaveSetting::OnOK reads the name and
// comment from the first two and records the saved name in the third, from which the boxes are
// preset.
constexpr char kNameSelect[] = "FavoriteNameSelect";
constexpr char kCommentSave[] = "FavoriteCommentSave";
constexpr char kCurrentName[] = "FavoriteCurrentSelName";
constexpr char kUserFavoriteCount[] = "SelectFavoriteName";
// WM_APP+1: the settings-changed message of a display.
constexpr UINT kSettingsChanged = 0x8001;
// The constraint state of an unavailable (greyed) control.
constexpr LONG kUnavailableState = 9;

// A setting that cannot be read comes back as empty text, so callers treat a missing name and a
// cleared one alike. The text is cleared on failure in case the call left something in it.
std::u16string ReadSetting(IDataMgr* data, const char* feature) {
    std::u16string text;
    if (!data || FAILED(data->GetOptionW(feature, text))) text.clear();
    return text;
}

// A cleared text is written as the empty option (the wide form refuses a
// text of no bytes).
HRESULT WriteSetting(IDataMgr* data, const char* feature, const std::u16string& text) {
    return text.empty() ? data->SetOption(feature, std::string()) : data->SetOptionW(feature, text);
}

// A feature that cannot be read matches no option, so the result is then false.
bool SettingIs(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return data && SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

// The first value of a feature attribute as a number; 0 when it is missing.
int FirstNumber(IDataMgr* data, const char* feature, const char* keyword) {
    std::vector<std::string> values;
    if (!data || FAILED(data->GetFeatureAttributeValues(feature, keyword, values)) ||
        values.empty())
        return 0;
    // Limits end up as int lengths and counts, so the number is held to 0..65535: "31" gives 31,
    // "-5" gives 0, "70000" gives 65535, and a text without leading digits gives 0.
    const long value = std::strtol(values[0].c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, 0, 0xFFFF));
}

// A failed read counts as no options. Callers use the count as a limit on stored favourites, so a
// missing feature leaves no room for new ones.
int OptionCount(IDataMgr* data, const char* feature) {
    std::vector<std::string> options;
    if (!data || FAILED(data->GetOptionNames(feature, options, 0))) return 0;
    return static_cast<int>(std::min<size_t>(options.size(), 0xFFFF));
}

// The window of a layout element on `dialog`; null when it has none.
HWND LayoutWindow(IDataMgr* data, HWND dialog, const char* name) {
    std::u16string dlls;
    UINT id = 0;
    // An id of 0 counts as no control. Callers test for null before they use the window.
    if (!data->GetLayoutResource(name, "Resource", dlls, id) || id == 0) return nullptr;
    return GetDlgItem(dialog, static_cast<int>(id));
}

// The display text of the first option of the layout element's feature.
std::u16string FirstOptionText(IDataMgr* data, const char* element) {
    // The tests run in order: options[0] is touched only once the list is known to hold something.
    // On any failure the result is empty, even if a call had already put text in.
    std::string feature;
    std::vector<std::string> options;
    std::u16string text;
    if (!data->GetLayoutFeature(element, feature) ||
        FAILED(data->GetOptionNames(feature, options, 0)) || options.empty() ||
        !data->GetOptionDisplayName(feature, options[0], text))
        text.clear();
    return text;
}

// Reads at most 256 characters, as the buffer keeps one place for the closing NUL; a longer text
// is cut. The clamp keeps the length within what was really copied.
std::u16string WindowText(HWND window) {
    WCHAR text[257] = {};
    const int length = GetWindowTextW(window, text, 257);
    return std::u16string(text, static_cast<size_t>(std::clamp(length, 0, 256)));
}

// The save button's rule: the name box holds a name.
bool IsUsableTypedName(const std::u16string& text, const std::u16string& noName) {
    // The entry for "no name" shows in the same field as real names, so it can only be told apart
    // by its text. A typed name equal to it therefore counts as no name.
    return !text.empty() && text != noName;
}

// The button lies outside the name box and is looked up through the layout; a dialog without it is
// left as it is.
void EnableSaveButton(IDataMgr* data, HWND dialog, const std::u16string& text,
                      const std::u16string& noName) {
    if (HWND button = LayoutWindow(data, dialog, kSaveButton))
        EnableWindow(button, IsUsableTypedName(text, noName));
}

// Messages with the name of the failed favourite.
class CCstMessage_FavoriteNotWritten : public CCstFeatureMessage {
  public:
    // The caption and text ids are passed in so that one class reports both a failed save
    // (ShowFavoriteNotSaved) and a failed delete (CButton_DeleteSetting::OnCommand).
    CCstMessage_FavoriteNotWritten(IDataMgr* data, HWND owner, std::u16string name, UINT captionId,
                                   UINT textId)
        : CCstFeatureMessage(data, StringDlls(data), owner, {}, std::move(name)),
          captionId_(captionId),
          textId_(textId) {}
    int Show() override { return ShowText(captionId_, textId_, {Text()}, kCstStyleWarning); }

  private:
    UINT captionId_;
    UINT textId_;
};

}  // namespace favorite_save

using namespace favorite_save;

// ---- shared ------------------------------------------------------------------------------------

void CFavoriteUIInfo::ReadFavoriteNameLimits(IDataMgr* data, int& maxLength, int& minLength,
                                             int& maxCount) {
    maxLength = FirstNumber(data, kSettingName, "*MaxLength:");
    minLength = FirstNumber(data, kSettingName, "*MinLength:");
    // One option of the list does not count as a place for a favourite: 21 options allow 20 names.
    // A list that is empty or cannot be read would give -1 and is raised to 0.
    maxCount = std::max(0, OptionCount(data, kSettingNameSelect) - 1);
}

// The order of the tests matters: a stored name is judged before the limit, since saving over it
// needs no new place. With 20 names stored and a limit of 20, a stored name gives kAskOverwrite
// and a new one kStoreFull; with 19 stored, the new one gives kSave. A negative limit counts as 0,
// as the cast to size_t would otherwise make it huge.
FavoriteSaveVerdict JudgeFavoriteSave(const std::u16string& name, bool stored, size_t storedCount,
                                      int maxCount) {
    if (name.empty()) return FavoriteSaveVerdict::kEmptyName;
    if (stored) return FavoriteSaveVerdict::kAskOverwrite;
    if (storedCount >= static_cast<size_t>(std::max(0, maxCount)))
        return FavoriteSaveVerdict::kStoreFull;
    return FavoriteSaveVerdict::kSave;
}

void ShowFavoriteNotSaved(IDataMgr* data, HWND owner, const std::u16string& name) {
    CCstMessage_FavoriteNotWritten(data, owner, name, kFavoriteNotSavedCaption,
                                   kFavoriteNotSavedText)
        .Show();
}

// Collects the current value of each storable feature first and hands them to the store in a
// single call. A feature whose value cannot be read is left out and does not fail the save; the
// result is that of SaveFavorite alone.
bool WriteCurrentSettingsAsFavorite(IDataMgr* data, const std::u16string& name,
                                    const std::u16string& comment) {
    CUICmd_Favorite store(data);
    // Written whole: a favourite saved over keeps its old values until the new
    // ones are all in.
    std::vector<std::pair<std::string, std::u16string>> values;
    for (const std::string& feature : store.GetStorableFeatures()) {
        std::u16string value;
        if (FAILED(data->GetOptionW(feature, value))) continue;
        values.emplace_back(feature, std::move(value));
    }
    return store.SaveFavorite(name, &comment, values);
}

// ---- the name box ------------------------------------------------------------------------------

bool CEditComboBox_Favorite::ToAnsiText(std::u16string& text, int maxBytes) {
    // Cuts the text in place, measured in bytes of the description's code page, not in UTF-16
    // units. Callers take a true result to mean that the text had to be cut.
    return TruncateToAnsiLength(text, GetDescriptionCodePage(data_->GetDeviceModelMgr()),
                                static_cast<size_t>(std::max(0, maxBytes)));
}

// Checks the length twice because the limit holds for units and for code page bytes: with a limit
// of 31, twenty double-byte characters pass as 20 units but need 40 bytes and are refused.
// refuseBlank is off where a name of blanks may stand for the moment, as when the PCL and ZLT box
// loses the focus.
bool CEditComboBox_Favorite::IsValidFavoriteName(const std::u16string& text,
                                                 const std::string& feature, int minLength,
                                                 int maxLength, bool refuseBlank) {
    const int length = static_cast<int>(std::min<size_t>(text.size(), 0xFFFF));
    if (length < minLength || length > maxLength) return false;
    // The cut is tried on a copy; only whether it was needed counts here, and the caller's text
    // stays as typed.
    std::u16string cut = text;
    if (ToAnsiText(cut, maxLength)) return false;
    if (refuseBlank && IsBlankString(text)) return false;
    return IsAllowedFeatureText(data_, feature, text, false);
}

void CEditComboBox_Favorite::PutEditText(const std::u16string& text) {
    if (!window_) return;
    SetDlgItemTextW(dialog_, controlId_, text.c_str());
    // Setting the text loses the caret position, so the caret goes to the end without a selection
    // and typing can go on. Both positions travel as 16-bit halves of one parameter, hence the
    // bound.
    const WORD end = static_cast<WORD>(std::min<size_t>(text.size(), 0xFFFF));
    SendMessageW(window_, CB_SETEDITSEL, 0, MAKELPARAM(end, end));
}

// ---- the name boxes of the save and load dialogs -----------------------------------------------

std::u16string CEditComboBox_Favorite_PS::SettingName() {
    return ReadSetting(data_, kSettingName);
}

std::u16string CEditComboBox_Favorite_PS::GetNoNameText() {
    return info_ ? info_->GetOptionText(0) : std::u16string();
}

// Rebuilds the rows from the store: rows 0 to count_-1 are names and row count_ is the "no name"
// entry. SelectNameRow and OnSelEndOK rely on this layout, so the last row must be added after the
// names and not be counted.
void CEditComboBox_Favorite_PS::FillNameList() {
    if (!window_ || !regInfo_ || !uiInfo_) return;
    regInfo_->ReadNames();
    // This empties the edit field as well as the rows, so the caller has to select a row or set
    // the text again afterwards.
    SendMessageW(window_, CB_RESETCONTENT, 0, 0);
    count_ = 0;
    for (const std::u16string& name : regInfo_->Names()) {
        if (count_ >= static_cast<DWORD>(uiInfo_->GetMaxCount())) break;
        SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ++count_;
    }
    const std::u16string last = GetNoNameText();
    SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(last.c_str()));
    // Cleared only after the rows are rebuilt. An early return above leaves the flag set, and the
    // next update tries again.
    uiInfo_->SetChanged(false);
}

void CEditComboBox_Favorite_PS::SelectNameRow(const std::u16string& name) {
    if (!window_) return;
    // Starts at the "no name" row, which stays selected when the name is empty or matches no row.
    DWORD row = count_;
    for (DWORD i = 0; i < count_ && !name.empty(); ++i) {
        const LRESULT length = SendMessageW(window_, CB_GETLBTEXTLEN, i, 0);
        // Comparing lengths first saves copying rows that cannot match. It also skips a failed
        // query, whose -1 equals no length.
        if (length != static_cast<LRESULT>(name.size())) continue;
        // The length leaves out the closing NUL that CB_GETLBTEXT writes, so the buffer is one
        // longer and is cut back afterwards.
        std::u16string text(static_cast<size_t>(length) + 1, u'\0');
        SendMessageW(window_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
        if (text == name) {
            row = i;
            break;
        }
    }
    SendMessageW(window_, CB_SETCURSEL, row, 0);
    // The field shows the name even when no row holds it.
    if (TakesTypedName()) PutEditText(name.empty() ? GetNoNameText() : name);
}

// Refills when the names changed or the box is newly bound. The box that takes typed names then
// starts again with no name, while the load box selects the name in the setting. Without a refill
// a typing box is not reselected, since that would replace what the user is entering.
void CEditComboBox_Favorite_PS::ApplyUpdate(int flags, bool) {
    const bool refill = uiInfo_ && (uiInfo_->IsChanged() || (flags & kUpdateBinding));
    if (refill) {
        FillNameList();
        if (TakesTypedName()) WriteSetting(data_, kSettingName, u"");
    }
    if (refill || !TakesTypedName()) SelectNameRow(SettingName());
    RefreshText();
    RefreshState();
    UpdateToolTipText();
}

// UpdateState runs first; the save button then follows the text in the field now, which may not
// have reached the setting yet.
void CEditComboBox_Favorite_PS::RefreshState() {
    UpdateState();
    if (!TakesTypedName() || !window_) return;
    const std::u16string noName = GetNoNameText();
    EnableSaveButton(data_, dialog_, GetEditText(), noName);
}

// A pick takes effect at once: the name goes into the setting and the display is told. The "no
// name" row lies at count_, fails the test below and so clears the setting.
INT_PTR CEditComboBox_Favorite_PS::OnSelEndOK(CMsgInfo& message) {
    if (!window_) return 1;
    const LRESULT row = SendMessageW(window_, CB_GETCURSEL, 0, 0);
    if (row < 0) return 1;
    std::u16string name;
    if (static_cast<DWORD>(row) < count_) {
        const LRESULT length = SendMessageW(window_, CB_GETLBTEXTLEN, row, 0);
        if (length > 0) {
            name.assign(static_cast<size_t>(length) + 1, u'\0');
            SendMessageW(window_, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(name.data()));
            name.resize(static_cast<size_t>(length));
        }
    }
    if (info_) info_->SetCurrentIndex(static_cast<int>(row));
    WriteSetting(data_, kSettingName, name);
    message.PostSettingsChanged();
    return 1;
}

// Cuts the text to the byte limit while the user types. The field is rewritten only when something
// was cut, because PutEditText moves the caret to the end.
INT_PTR CEditComboBox_Favorite_PS::OnEditUpdate(CMsgInfo&) {
    if (!TakesTypedName() || !uiInfo_) return 1;
    std::u16string text = GetEditText();
    if (ToAnsiText(text, uiInfo_->GetMaxLength())) PutEditText(text);
    EnableSaveButton(data_, dialog_, text, GetNoNameText());
    return 1;
}

// Moves the typed text into the setting. The "no name" text clears it, a valid name is stored, and
// a refused one brings a message and leaves the earlier name in place. An empty field changes
// nothing and counts as taken.
bool CEditComboBox_Favorite_PS::TakeTypedName() {
    if (!uiInfo_) return true;
    const std::u16string text = GetEditText();
    if (text.empty()) return true;
    bool taken = true;
    if (text == GetNoNameText()) {
        WriteSetting(data_, kSettingName, u"");
    } else if (IsValidFavoriteName(text, kSettingName, uiInfo_->GetMinLength(),
                                   uiInfo_->GetMaxLength(), true)) {
        WriteSetting(data_, kSettingName, text);
    } else {
        CCstMessage_24(data_, StringDlls(data_), dialog_, kSettingName).Show();
        taken = false;
    }
    // Shows what the setting now holds, so after a refusal the field goes back to the last
    // accepted name.
    SelectNameRow(SettingName());
    return taken;
}

// The result of TakeTypedName is not needed here: a refused name has already been reported and
// replaced in the field. Returning 0 leaves the message to further handling.
INT_PTR CEditComboBox_Favorite_PS::OnKillFocus(CMsgInfo& message) {
    if (!TakesTypedName() || !ShouldValidate(&message)) return 0;
    TakeTypedName();
    message.PostSettingsChanged();
    return 1;
}

bool CEditComboBox_Favorite_PS::Validate() {
    if (!TakesTypedName() || !window_ || GetState() == kStateHidden) return true;
    const std::u16string name = SettingName();
    // The field already shows what the setting stands for, so nothing is taken again and a name
    // accepted when the focus left is not checked twice.
    if (GetEditText() == (name.empty() ? GetNoNameText() : name)) return true;
    if (TakeTypedName()) return true;
    SetFocus(window_);
    return false;
}

// The hot key handler sees each message of the edit field first; only what it returns 0 for goes
// on to the window procedure that was there before.
LRESULT CEditComboBox_Favorite_PS::EditWndProc(CMsgInfo& message) {
    if (const LRESULT handled =
            CHotKeyEvent_DeleteAction(message, data_, this, edit_, dialog_).Handle())
        return handled;
    return CallSavedProc(previous_, edit_, message.Message(), message.WParam(), message.LParam());
}

INT_PTR CEditComboBox_Favorite_PS::OnDrawItem(DRAWITEMSTRUCT* item) {
    // Windows asks with an item id of -1 when there is no row to draw, as in an empty list.
    if (!item || !window_ || static_cast<int>(item->itemID) < 0) return 1;
    const LRESULT length = SendMessageW(window_, CB_GETLBTEXTLEN, item->itemID, 0);
    std::u16string text;
    if (length > 0) {
        text.assign(static_cast<size_t>(length) + 1, u'\0');
        SendMessageW(window_, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
    }
    COLORREF oldText = 0, oldBack = 0;
    SetOwnerDrawTextColor(item, oldText);
    FillOwnerDrawBackground(item, oldBack);
    // The background is filled already, so the text is drawn transparently over it. The device
    // context belongs to the caller, and its mode and both colours are put back below.
    const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
    RECT rect = item->rcItem;
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER);
    SetBkMode(item->hDC, oldMode);
    SetTextColor(item->hDC, oldText);
    SetBkColor(item->hDC, oldBack);
    return 1;
}

// The base update goes first so that the enabled state set here is the last one. Without a name
// box the text is empty and the button is disabled.
void CButton_FavoriteOk_PS::ApplyUpdate(int flags, bool valueChanged) {
    CButton::ApplyUpdate(flags, valueChanged);
    if (!window_) return;
    const HWND box = LayoutWindow(data_, dialog_, kSaveNameBox);
    const std::u16string text = box ? WindowText(box) : std::u16string();
    EnableWindow(window_, IsUsableTypedName(text, FirstOptionText(data_, kSaveNameBox)));
}

// ---- the delete button -------------------------------------------------------------------------

CCstHandler_DeleteSetting::CCstHandler_DeleteSetting(ICstHandler* inner, IDataMgr* data,
                                                     CFavoriteRegInfo* regInfo)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr),
      data_(data),
      regInfo_(regInfo) {}

// Makes the delete button unavailable unless the name in the setting is stored. The names are read
// anew at each query, so a favourite deleted or added meanwhile counts; for a stored name the
// inherited state stands.
LONG CCstHandler_DeleteSetting::GetFeatureConstraintState(const char* feature) {
    const LONG state = CCstHandler_Override::GetFeatureConstraintState(feature);
    if (!regInfo_) return state;
    regInfo_->ReadNames();
    size_t index = 0;
    const std::u16string name = ReadSetting(data_, kSettingName);
    return regInfo_->FindIndex(name, index) ? state : kUnavailableState;
}

// Gives the button its own constraint handler, which ties it to the chosen name. A second call
// finds the display info and does nothing.
bool CButton_DeleteSetting::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    auto handler =
        std::make_unique<CCstHandler_DeleteSetting>(data_->GetCstHandler(), data_, regInfo_);
    std::string feature;
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    SetDspInfo(CreateDspInfo(data_, feature, handler.get()));
    // The display info was made with a plain pointer to the handler. Moving the unique_ptr hands
    // over ownership without moving the handler, so the pointer stays valid as long as the button
    // keeps it.
    SetOwnedCstHandler(std::move(handler));
    if (toolTip) toolTip->AddTool(window_);
    if (IsAvailable()) return true;
    SetState(kStateHidden, nullptr);
    return false;
}

INT_PTR CButton_DeleteSetting::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != BN_CLICKED) return 0;
    if (!regInfo_ || !uiInfo_) return 1;
    const std::u16string name = ReadSetting(data_, kSettingName);
    if (CCstMessage_36(data_, StringDlls(data_), dialog_, kSettingName).Show() != IDOK) return 1;
    size_t index = 0;
    // The delete counts as failed also when the name can still be found after a call that reported
    // success.
    if (!regInfo_->DeleteFavorite(name) || regInfo_->FindIndex(name, index))
        CCstMessage_FavoriteNotWritten(data_, dialog_, name, kFavoriteNotDeletedCaption,
                                       kFavoriteNotDeletedText)
            .Show();
    // Set after a failure too, so that the name box reads the store again at its next update. In
    // the load dialog a deleted name then matches no row, and the "no name" row is selected.
    uiInfo_->SetChanged(true);
    const UINT box = uiInfo_->GetNameControlId();
    // Posted, not sent, so the box is updated only after this handler has returned.
    PostMessageW(dialog_, kSettingsChanged, box, 0);
    if (HWND window = GetDlgItem(dialog_, static_cast<int>(box))) SetFocus(window);
    message.PostSettingsChanged();
    return 1;
}

// ---- the save and load dialogs -----------------------------------------------------------------

void CDlgSaveSetting::FocusNameBox() {
    if (!favorites_) return;
    if (HWND box = GetDlgItem(window_, static_cast<int>(favorites_->UIInfo().GetNameControlId())))
        SetFocus(box);
}

// Returning 0 does not close the dialog; only EndDialog does, so each refusal puts the focus back
// into the name box and leaves the user where they were. ValidateDisplay must come before the
// setting is read, because the name box's Validate is what stores typed text there.
INT_PTR CDlgSaveSetting::OnOK() {
    if (!favorites_ || !ValidateDisplay()) return 0;
    const std::u16string name = ReadSetting(data_, kSettingName);
    CFavoriteRegInfo& stored = favorites_->RegInfo();
    // Read again just before judging, so that the overwrite question and the limit go by the store
    // as it is now.
    stored.ReadNames();
    size_t index = 0;
    const int maxCount = favorites_->UIInfo().GetMaxCount();
    const std::u16string dlls = StringDlls(data_);
    switch (
        JudgeFavoriteSave(name, stored.FindIndex(name, index), stored.Names().size(), maxCount)) {
        case FavoriteSaveVerdict::kEmptyName:
            CCstMessage_24(data_, dlls, window_, kSettingName).Show();
            FocusNameBox();
            return 0;
        case FavoriteSaveVerdict::kAskOverwrite:
            if (CCstMessage_30(data_, dlls, window_, kFavoritesFeature, name).Show() != IDOK) {
                FocusNameBox();
                return 0;
            }
            break;
        case FavoriteSaveVerdict::kStoreFull:
            CCstMessage_29(data_, dlls, window_, kFavoritesFeature, maxCount).Show();
            FocusNameBox();
            return 0;
        case FavoriteSaveVerdict::kSave:
            break;
    }
    if (!data_->SaveSettings(owner_ ? owner_->Printer() : nullptr, kFavoriteStorageKind)) {
        ShowFavoriteNotSaved(data_, window_, name);
        FocusNameBox();
        return 0;
    }
    EndDialog(window_, IDOK);
    return 0;
}

// Works in a fixed order: load the favourite, put locked printer settings back, solve the
// constraints that result, then offer to save the favourite with the solved values. Nothing is
// loaded unless the name is found in a freshly read list.
INT_PTR CDlgLoadSetting::OnOK() {
    if (!ValidateDisplay()) return 0;
    const std::u16string name = ReadSetting(data_, kSettingName);
    HANDLE printer = owner_ ? owner_->Printer() : nullptr;
    const std::u16string dlls = StringDlls(data_);
    size_t index = 0;
    if (favorites_) favorites_->RegInfo().ReadNames();
    if (name.empty() || !favorites_ || !favorites_->RegInfo().FindIndex(name, index)) {
        // Nothing is stored under the name: the settings stay as they are.
        CCstMessage_24(data_, dlls, window_, kSettingName).Show();
        FocusNameBox();
        return 0;
    }
    data_->LoadSettings(printer, kFavoriteStorageKind, true, false);
    data_->LoadSettings(printer, kFavoriteStorageKind, true, false);

    // Settings of the printer that the customised driver locks go back to
    // their defaults; the user hears of it when one had to.
    bool locked = false;
    std::vector<std::string> features;
    DataMgrCustomizeSource source(data_);
    CCustomizeInfo customize(&source, nullptr);
    if (SUCCEEDED(data_->GetFeatureNames(features))) {
        for (const std::string& feature : features) {
            std::vector<std::string> type;
            // Document settings are passed over; a feature whose type is missing or cannot be read
            // is still tested for a lock.
            if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "*Featuretype:", type)) &&
                !type.empty() && type[0] == "DOC_PROPERTY")
                continue;
            if (!customize.IsLocked(feature.c_str())) continue;
            std::vector<std::string> defaults;
            std::string current;
            // A feature without a default has nothing to go back to, and one already at its first
            // default needs no message. If the current option cannot be read, the default is
            // written anyway.
            if (FAILED(data_->GetFeatureAttributeValues(feature, "DefaultOption", defaults)) ||
                defaults.empty() ||
                (SUCCEEDED(data_->GetOption(feature, current)) && current == defaults[0]))
                continue;
            data_->SetOption(feature, defaults[0]);
            locked = true;
        }
    }
    if (locked) CCstMessage_112(data_, dlls, window_).Show();

    CFinalSolutionsInfo solutions;
    data_->SolveConstraintFor(0, 0, "DocProp", "OPEN", solutions);
    const BYTE excludeDeviceCollate = SettingIs(data_, "pfsst_DevicePF", "Brillen") ? 1 : 0;
    std::vector<CstRecord> conflicts;
    for (const CstSolution& pair : solutions.GetSolutionList()) {
        // Each solution is applied, but only those a favourite may store and that have a display
        // name are listed for the user below.
        data_->SetOption(pair.feature, pair.option);
        std::u16string display;
        if (!IsFavoriteStorableFeature(pair.feature, excludeDeviceCollate) ||
            !data_->GetFeatureDisplayName(pair.feature, display) || display.empty() ||
            display == u"unknown")
            continue;
        conflicts.push_back(CstRecord{pair.feature, pair.option, 0});
    }
    // Written again because the steps above load and change settings; the name must stand here
    // before SaveSettings runs and when the dialog closes.
    WriteSetting(data_, kSettingName, name);
    // The tests run from left to right: without conflicts nothing is asked, and without the user's
    // consent nothing is saved. A failed save is only reported; the dialog still closes with IDOK,
    // as the loaded settings are in place already.
    if (!conflicts.empty() &&
        CCstMessage_59(data_, dlls, window_, kFavoritesFeature, name).ConfirmFeature(conflicts) &&
        !data_->SaveSettings(printer, kFavoriteStorageKind))
        ShowFavoriteNotSaved(data_, window_, name);
    EndDialog(window_, IDOK);
    return 0;
}

// ---- the PCL and ZLT save dialog ---------------------------------------------------------------

bool CDspInfo_SaveSettings_EditComboBox::BuildOptionList(std::vector<Option>& list) {
    CUICmd_Favorite store(data_);
    std::vector<std::u16string> names;
    if (!store.GetCommentedFavoriteNames(names)) return false;
    for (std::u16string& name : names) list.push_back(Option{{}, std::move(name), 0});
    return true;
}

bool CDspInfo_SaveSettings_EditComboBox::ReadValue() {
    // The free text is the typed name; only the options follow the store.
    return ReloadOptions();
}

// Fetches the string libraries first because the messages of OnKillFocus and Validate use them. A
// box that is not available is hidden, and false is returned.
bool CEditComboBox_Favoriate_PCLZLT::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    stringDlls_ = StringDlls(data_);
    SetDspInfo(std::make_unique<CDspInfo_SaveSettings_EditComboBox>(data_, nullptr));
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    SetToolTip(toolTip);
    return true;
}

void CEditComboBox_Favoriate_PCLZLT::ApplyUpdate(int flags, bool valueChanged) {
    if (window_ && info_ && (flags & kUpdateBinding || valueChanged)) {
        // Clearing the list also empties the edit field; RefreshState below puts the text kept in
        // info_ back.
        SendMessageW(window_, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < info_->GetOptionCount(); ++i) {
            const std::u16string& text = info_->GetOptionText(i);
            SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    RefreshText();
    RefreshState();
    UpdateToolTipText();
}

// The first refresh presets the name and sets flag_; later ones only bring the field in line with
// info_, so a typed name is not replaced by the preset. A built-in name is dropped because
// Validate would refuse it.
void CEditComboBox_Favoriate_PCLZLT::RefreshState() {
    if (info_ && window_) {
        if (!flag_) {
            // The favourite chosen or saved last, unless it is a built-in one.
            std::u16string current = ReadSetting(data_, kCurrentName);
            if (!current.empty() && CUICmd_Favorite(data_).IsDefaultFavorite(current))
                current.clear();
            info_->SetText(current);
            name_ = current;
            flag_ = 1;
        }
        // Compared first, since rewriting an equal text would move the caret to the end.
        if (GetEditText() != info_->GetText()) PutEditText(info_->GetText());
    }
    UpdateState();
}

INT_PTR CEditComboBox_Favoriate_PCLZLT::OnSelEndOK(CMsgInfo& message) {
    if (!window_ || !info_) return 1;
    const LRESULT row = SendMessageW(window_, CB_GETCURSEL, 0, 0);
    if (row < 0 || row >= info_->GetOptionCount()) return 1;
    const std::u16string name = info_->GetOptionText(static_cast<int>(row));
    info_->SetCurrentIndex(static_cast<int>(row));
    info_->SetText(name);
    info_->WriteValue();
    // name_ keeps the last name taken, to which Validate returns when the typed one is invalid.
    name_ = name;
    message.PostSettingsChanged();
    return 1;
}

INT_PTR CEditComboBox_Favoriate_PCLZLT::OnEditUpdate(CMsgInfo&) {
    if (!info_) return 1;
    std::u16string text = GetEditText();
    if (ToAnsiText(text, info_->GetMaxLength())) PutEditText(text);
    // Kept in step with each change, or the next RefreshState would put the older text back over
    // the typing. The setting itself is written only when a name is picked, the focus leaves or
    // Validate accepts.
    info_->SetText(text);
    return 1;
}

// Milder than Validate: an empty field or a name of blanks may stand while the user works
// elsewhere in the dialog. A refused text is undone in the field, and info_ then takes whatever
// the field holds after that.
INT_PTR CEditComboBox_Favoriate_PCLZLT::OnKillFocus(CMsgInfo& message) {
    if (!info_ || !ShouldValidate(&message)) return 0;
    const std::u16string text = GetEditText();
    if (!text.empty() && !IsValidFavoriteName(text, GetFeatureName(), info_->GetMinLength(),
                                              info_->GetMaxLength(), false)) {
        CCstMessage_24(data_, stringDlls_, dialog_, GetFeatureName()).Show();
        if (edit_) SendMessageW(edit_, EM_UNDO, 0, 0);
        info_->SetText(GetEditText());
        if (HWND field = edit_ ? edit_ : window_) SetFocus(field);
    } else {
        info_->SetText(text);
        if (info_->WriteValue()) message.PostSettingsChanged();
        name_ = text;
    }
    // An edit control can undo its own undo, so the buffer is emptied to keep a later undo from
    // bringing the refused text back.
    if (edit_) SendMessageW(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

// The last check before saving. Built-in names are refused, and so are new names once the user
// limit is reached: with a limit of 10 and 10 names listed, an eleventh is refused while a stored
// name still passes, as it takes no new place. A limit that cannot be read is 0 and refuses every
// new name.
bool CEditComboBox_Favoriate_PCLZLT::Validate() {
    if (!window_ || !info_ || GetState() == kStateHidden) return true;
    const std::u16string text = GetEditText();
    CUICmd_Favorite store(data_);
    std::vector<std::u16string> commented;
    if (!store.GetCommentedFavoriteNames(commented)) commented.clear();
    const int userLimit = OptionCount(data_, kUserFavoriteCount);
    bool accepted = false;
    // At least one character is required here, even if the description allows a minimum of 0.
    if (!IsValidFavoriteName(text, GetFeatureName(), std::max(1, info_->GetMinLength()),
                             info_->GetMaxLength(), true)) {
        CCstMessage_24(data_, stringDlls_, dialog_, GetFeatureName()).Show();
        // Only an invalid name is replaced by the last one taken; in the other refusals the typed
        // text stays for the user to change.
        PutEditText(name_);
        info_->SetText(name_);
    } else if (store.IsDefaultFavorite(text)) {
        CCstMessage_57(data_, stringDlls_, dialog_, kFavoritesFeature, text).Show();
    } else if (const bool stored = store.IsFavoriteRegistered(text);
               stored && SettingIs(data_, "pfsst_DevicePF", "Brillen")) {
        CCstMessage_57(data_, stringDlls_, dialog_, kFavoritesFeature, text).Show();
    } else if (!stored && commented.size() >= static_cast<size_t>(userLimit)) {
        CCstMessage_29(data_, stringDlls_, dialog_, kFavoritesFeature, userLimit).Show();
    } else {
        info_->SetText(text);
        info_->WriteValue();
        name_ = text;
        accepted = true;
    }
    if (!accepted) SetFocus(edit_ ? edit_ : window_);
    return accepted;
}

// Presets the comment of the current favourite. The setting has to be written before the base
// class shows the box; without a current name or a readable comment it keeps its value.
void CEditBox_CommentSave::OnShowDisplay(int argument) {
    const std::u16string current = ReadSetting(data_, kCurrentName);
    std::u16string comment;
    // The box is bound at its first refresh, after this.
    std::string feature;
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature = kCommentSave;
    if (!current.empty() && CUICmd_Favorite(data_).ReadFavoriteComment(current, comment))
        WriteSetting(data_, feature.c_str(), comment);
    CEditBoxMBCS::OnShowDisplay(argument);
}

INT_PTR CEditBox_CommentSave::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBoxMBCS::OnEditUpdate(message);
    // Written at each change, because CDlgFavoriteSaveSetting::OnOK takes the comment from the
    // setting and not from the box.
    if (info_) info_->WriteValue();
    return result;
}

// committed_ is true only while the favourite is being written and the current name updated; both
// ways out reset it. After a failure the current name is unchanged and the dialog stays open for
// another try.
INT_PTR CDlgFavoriteSaveSetting::OnOK() {
    if (!ValidateDisplay()) return 0;
    committed_ = true;
    const std::u16string name = ReadSetting(data_, kNameSelect);
    if (!WriteCurrentSettingsAsFavorite(data_, name, ReadSetting(data_, kCommentSave))) {
        committed_ = false;
        ShowFavoriteNotSaved(data_, window_, name);
        return 0;
    }
    WriteSetting(data_, kCurrentName, name);
    committed_ = false;
    EndDialog(window_, IDOK);
    return 0;
}

}  // namespace Qzpf
