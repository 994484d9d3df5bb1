/*
 * Drives the controls that edit the printer's favourites, which work on one shared
 * CFavoriteDataCache. Display infos copy the cache's current favourite into the list and the edit
 * boxes, while selection, focus and click handlers change the cache and post a settings-changed
 * message so that the controls are refreshed. Export and import move a single favourite between
 * the cache and an exchange file. Most edits stay in the cache until WriteBackFavorites compares
 * it with the store and replaces the stored set in one call. Names may repeat in the cache for a
 * while, for instance after an import, but the write-back refuses a list with a repeated name.
 */
#include "config/favorites/favorite_edit.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <type_traits>

#include "config/favorites/favorite_cache.h"
#include "config/favorites/favorite_file.h"
#include "config/ui/controls/file_dialog.h"
#include "config/ui/controls/hot_key.h"
#include "config/ui/controls/subclass.h"
#include "config/ui/controls/tool_tip.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/model/default_doc_folder.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/display_text.h"
#include "framework/util/text_convert.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"
#include "platform/user/scroll_bars.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace favorite_edit {

// Used for a favourite that is not built in, and as the fallback when a built-in one names no
// usable icon of its own.
constexpr UINT kUserFavoriteIcon = 20642;
constexpr UINT kFavoriteFolderString = 26106;
// Without a dot, as it is handed to the save dialog as its default extension.
constexpr char16_t kFavoriteFileExtension[] = u"qzv";
constexpr char kNameEditControl[] = "EDT_D048_FavoriteNameEdit";

// Clears the text on failure, so callers can take an empty result to mean that there is no name.
std::u16string DisplayName(IDataMgr* data, const char* feature) {
    std::u16string text;
    if (!data->GetFeatureDisplayName(feature, text)) text.clear();
    return text;
}

// The number of favourites in the cache that are not built-in.
size_t UserFavoriteCount(CFavoriteDataCache& cache) {
    size_t count = 0;
    // GetAt gives null past the last entry, which is what ends the loop.
    for (size_t i = 0; CFavoriteEntry* entry = cache.GetAt(i); ++i)
        if (!cache.IsDefaultFavorite(entry->name)) ++count;
    return count;
}

// The file type and pattern of the exchange files, as both file dialogs show them.
std::pair<std::u16string, std::u16string> FileFilter(IDataMgr* data) {
    // The type text may hold a "%s" where the pattern belongs: "Favorites (%s)" with the pattern
    // "*.qzv" becomes "Favorites (*.qzv)". Just the first "%s" is replaced, and a type without one
    // is shown as it is.
    const std::u16string pattern = DisplayName(data, "FavoriteFileFilter");
    std::u16string type = DisplayName(data, "FavoriteFileType");
    const size_t at = type.find(u"%s");
    if (at != std::u16string::npos) type.replace(at, 2, pattern);
    return {type, pattern};
}

std::u16string FavoriteFolder(IDataMgr* data) {
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    return DefaultDocFolder(manager ? manager->GetPlugInDescription() : nullptr,
                            kFavoriteFolderString)
        .BuildPath();
}

// Puts no separator between the two parts, so the folder has to end in one. An empty result means
// that there is no file to work on; Export and Import then stop as if the dialog had been
// cancelled.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty() || name.empty()) return {};
    return folder + name;
}

// The features' display names (their keywords when they have none), quoted,
// separated by commas.
std::u16string DroppedListOf(IDataMgr* data, const std::vector<std::string>& features) {
    std::u16string text;
    for (const std::string& feature : features) {
        std::u16string name = DisplayName(data, feature.c_str());
        if (name.empty()) name = Utf8ToWide(feature);
        // The separator depends on whether the text is still empty, so there is none before the
        // first name: two features give "Size", "Tray", each in its quotes.
        text += (text.empty() ? u"\"" : u", \"") + name + u"\"";
    }
    return text;
}

// Makes the edit handler and the display info of a dialog control; false,
// with the control hidden, when its feature is not available.
template <typename Control, typename Info>
bool InitializeWithHandler(Control& control, IDataMgr* data, CFavoriteDataCache* cache, HWND window,
                           CToolTip* toolTip) {
    // A control that already has its display info is left alone, so a repeated call neither
    // replaces the info nor adds the tool tip twice.
    if (control.HasDspInfo()) return true;
    auto handler = std::make_unique<CCstHandler_EditSetting>(data, data->GetCstHandler(), cache);
    std::string feature;
    try {
        if (!data->GetLayoutFeature(control.GetName().c_str(), feature)) feature.clear();
    } catch (const std::exception&) {
        // A failed lookup counts as a control without a feature, and initialization goes on with
        // an empty name instead of letting the exception out into the dialog code.
        feature.clear();
    }
    std::unique_ptr<CDspInfo> info;
    // The plain CDspInfo is made by the factory from the feature name; the favourites' own infos
    // are built from the cache and do not use that name.
    if constexpr (std::is_same_v<Info, CDspInfo>)
        info = CreateDspInfo(data, feature, handler.get());
    else
        info = std::make_unique<Info>(data, handler.get(), cache);
    // The info was built with a plain pointer to the handler, so the control takes ownership of
    // both. The handler must stay alive for as long as the info may ask it for a state.
    control.SetDspInfo(std::move(info));
    control.SetOwnedCstHandler(std::move(handler));
    if (toolTip && window) toolTip->AddTool(window);
    if (!control.IsAvailable()) {
        control.SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

// The key messages of a favourites box: Alt+D is a delete action.
LRESULT DeleteActionKeys(CEditBox& box, CMsgInfo& message, IDataMgr* data, HWND window, HWND dialog,
                         WNDPROC previous) {
    // A key that the delete action has used ends here with 0. Other messages go on to the window
    // procedure that was in place before the box was subclassed, otherwise ordinary typing would
    // stop working.
    if (CHotKeyEvent_DeleteAction(message, data, &box, window, dialog).Handle()) return 0;
    return CallSavedProc(previous, window, message.Message(), message.WParam(), message.LParam());
}

}  // namespace favorite_edit

using namespace favorite_edit;

void ShowFavoriteFailure(IDataMgr* data, HWND owner, const std::u16string& reason) {
    CCstMessage_10(data, StringDlls(data), owner, reason, kCstStyleWarning)
        .ShowMessage(kFavoriteMessageCaptionId, kFavoriteMessageTextId);
}

// ---- availability ------------------------------------------------------------------------------

CCstHandler_EditSetting::CCstHandler_EditSetting(IDataMgr* data, ICstHandler* inner,
                                                 CFavoriteDataCache* cache)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr),
      data_(data),
      cache_(cache) {}

// Adds the states that depend on the cache to those of the wrapped handler. A rule that applies
// answers kCstDimOut at once; otherwise the inner handler decides, and without one the answer is
// 0, no constraint. Without a cache none of the rules here apply.
LONG CCstHandler_EditSetting::GetFeatureConstraintState(const char* feature) {
    const std::string name = feature ? feature : "";
    if (cache_) {
        if (name == "FavoriteNameEdit" || name == "FavoriteCommentEdit" ||
            name == "FavoriteDelete" || name == "OpenFavoriteFileSave") {
            // Built-in favourites can be neither renamed, commented on, deleted nor exported, so
            // these four controls follow the current selection.
            if (cache_->IsDefaultFavorite(cache_->GetCurrentName())) return kCstDimOut;
        } else if (name == "OpenFavoriteFileRead") {
            std::vector<std::string> options;
            // Just the favourites that are not built in count against the limit. When the options
            // cannot be read, the limit is skipped and the inner handler decides.
            if (data_ && SUCCEEDED(data_->GetOptionNames("SelectFavoriteName", options, 0)) &&
                UserFavoriteCount(*cache_) >= options.size())
                return kCstDimOut;
        } else if (name == "FavoriteUp") {
            if (!cache_->CanMoveUp()) return kCstDimOut;
        } else if (name == "FavoriteDown") {
            if (!cache_->CanMoveDown()) return kCstDimOut;
        }
    }
    return GetInnerHandler() ? CCstHandler_Override::GetFeatureConstraintState(feature) : 0;
}

// ---- display information -----------------------------------------------------------------------

bool CDspInfo_SelectFavoriteList::BindFeature(const std::string& feature) {
    feature_ = feature;
    return ReloadOptions();
}

// The name serves both as the option's key, in UTF-8, and as its label. Two favourites with the
// same name therefore give two options with the same key, and it is the index that tells them
// apart.
bool CDspInfo_SelectFavoriteList::BuildOptionList(std::vector<Option>& list) {
    if (!cache_) return false;
    std::vector<std::u16string> names;
    cache_->GetNames(names);
    for (const std::u16string& name : names) list.push_back({WideToUtf8(name), name, 0});
    return true;
}

// Returns true when the selected row has changed. A cache index past the end, as may remain once
// entries are gone, is shown as row 0; the cache itself is not corrected here.
bool CDspInfo_SelectFavoriteList::ReadValue() {
    if (!cache_) return false;
    DWORD index = cache_->GetCurrentIndex();
    if (index >= cache_->GetCount()) index = 0;
    if (static_cast<int>(index) == current_) return false;
    current_ = static_cast<int>(index);
    return true;
}

bool CDspInfo_FavoriteNameEdit::ReadValue() {
    std::u16string name = cache_ ? cache_->GetCurrentName() : std::u16string();
    // Set before the comparison, so the data manager holds the current name even when the box
    // needs no redraw. The export reads its name from this option.
    data_->SetOptionW("FavoriteNameEdit", name);
    if (name == text_) return false;
    text_ = std::move(name);
    return true;
}

bool CDspInfo_FavoriteCommentEdit::ReadValue() {
    std::u16string comment = cache_ ? cache_->GetCurrentComment() : std::u16string();
    if (comment == text_) return false;
    text_ = std::move(comment);
    return true;
}

// Reports true just for a real change, so leaving the box with the comment untouched does not
// count as an edit.
bool CDspInfo_FavoriteCommentEdit::WriteValue() {
    if (!cache_ || cache_->GetCurrentComment() == text_) return false;
    cache_->SetCurrentComment(text_);
    return true;
}

// ---- the list ----------------------------------------------------------------------------------

bool CListBox_FavoriteList::Initialize(CToolTip* toolTip) {
    if (info_) return true;
    info_ = std::make_unique<CDspInfo_SelectFavoriteList>(data_, cache_);
    if (toolTip && window_) toolTip->AddTool(window_);
    return true;
}

int CListBox_FavoriteList::UpdateDisplay() {
    const int flags = GetUpdateFlags();
    // Read before ApplyUpdate, which needs to know whether the selection has moved. ReadValue also
    // stores the new row, so a second call here would report no change.
    const bool changed = info_ && info_->ReadValue();
    ApplyUpdate(flags, changed);
    if (!window_) return 0;
    InvalidateRect(window_, nullptr, TRUE);
    // The scroll bar is fitted when the content or the selection may have changed, while a plain
    // repaint leaves it as it is.
    if (flags != 0 || changed) FitListScrollBar(window_, rowHeight_);
    return 0;
}

INT_PTR CListBox_FavoriteList::OnSelChange(CMsgInfo& message) {
    if (!window_ || !cache_) return 0;
    const LRESULT row = SendMessageW(window_, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected. That and a row beyond the
    // cache count as handled but leave the current favourite unchanged.
    if (row < 0 || static_cast<size_t>(row) >= cache_->GetCount()) return 1;
    cache_->SetCurrentIndex(static_cast<DWORD>(row));
    selection_ = static_cast<DWORD>(row);
    message.PostSettingsChanged();
    return 1;
}

// A built-in favourite takes its icon from the first "*Bitmap:" value of its option. Each failure
// on the way, be it a missing option, a missing attribute or a bad number, ends at the common user
// icon, so the result is never 0.
UINT CListBox_FavoriteList::IconOf(const std::u16string& name) {
    std::string option;
    if (cache_ && cache_->IsDefaultFavorite(name) &&
        cache_->Store().GetDefaultFavoriteOption(name, option)) {
        std::vector<std::string> bitmap;
        if (SUCCEEDED(data_->GetOptionAttributeValues("FavoriteDefaultList", option,
                                                      "*Bitmap:", bitmap)) &&
            !bitmap.empty()) {
            char* end = nullptr;
            const unsigned long id = std::strtoul(bitmap.front().c_str(), &end, 10);
            // The whole text must be a number from 1 to 65535, as MAKEINTRESOURCEW carries 16
            // bits. "120" gives 120, while "120x", "0" and "70000" fall back to the user icon.
            if (end && *end == '\0' && id > 0 && id <= 0xFFFF) return static_cast<UINT>(id);
        }
    }
    return kUserFavoriteIcon;
}

void CListBox_FavoriteList::DrawItemIcon(DRAWITEMSTRUCT* item) {
    if (!item || !cache_) return;
    CFavoriteEntry* entry = cache_->GetAt(item->itemID);
    // An owner-drawn list box can ask for item -1 when it is empty, to draw its focus; no entry
    // belongs to it, so nothing is painted.
    if (!entry) return;
    const UINT id = IconOf(entry->name);
    std::u16string dlls;
    data_->GetDefaultDll("Layout", dlls);
    HMODULE module = data_->GetResourceModule(dlls, id, RT_GROUP_ICON, 0);
    if (!module) return;
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // Loaded without LR_SHARED, so this copy belongs to the caller and has to be destroyed after
    // drawing. Otherwise each repaint of each row would leak an icon handle.
    auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0));
    if (!icon) return;
    DrawIconEx(item->hDC, item->rcItem.left - 2, item->rcItem.top - 2, icon, cx, cy, 0, nullptr,
               DI_NORMAL);
    DestroyIcon(icon);
}

void CListBox_FavoriteList::DrawItemText(DRAWITEMSTRUCT* item) {
    if (!item || !cache_) return;
    CFavoriteEntry* entry = cache_->GetAt(item->itemID);
    if (!entry) return;
    SetBkMode(item->hDC, TRANSPARENT);
    RECT rect = item->rcItem;
    rect.left = GetSystemMetrics(SM_CXSMICON) + 1;
    // DT_NOPREFIX keeps an "&" in a name visible instead of turning it into an underline, and
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DrawTextW(item->hDC, entry->name.c_str(), static_cast<int>(entry->name.size()), &rect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// ---- the name and comment boxes ----------------------------------------------------------------

bool CEditBox_SettingName::Initialize(CToolTip* toolTip) {
    return InitializeWithHandler<CEditBox_SettingName, CDspInfo_FavoriteNameEdit>(
        *this, data_, cache_, window_, toolTip);
}

int CEditBox_SettingName::UpdateDisplay() {
    CEditBoxMBCS::UpdateDisplay();
    // Text that comes from the cache becomes the new last valid text, so that this value follows
    // the selection from one favourite to the next.
    if (info_) lastValid_ = info_->GetText();
    return 0;
}

// An empty text passes here once the base class accepts it, but one made up of blanks is refused,
// since it would look like a nameless row in the list.
bool CEditBox_SettingName::IsValidText(const std::u16string& text) {
    if (!CEditBoxMBCS::IsValidText(text)) return false;
    return text.empty() || !IsBlankText(text);
}

// Takes the typed name over into the cache when the box loses the focus. An invalid name is
// replaced by the current one; a name in use stays in the box to be corrected. Both put the focus
// back, and the cache changes only after both checks have passed.
INT_PTR CEditBox_SettingName::OnKillFocus(CMsgInfo& message) {
    if (!info_ || !cache_ || !ShouldValidate(&message)) return 0;
    const std::u16string text = GetText();
    const std::u16string current = cache_->GetCurrentName();
    if (!IsValidText(text)) {
        // Raised around the message and SetFocus, as both move the focus and so raise further
        // focus messages for this box while the first is still being handled.
        suppress_ = 1;
        SetText(current);
        ShowInputError();
        SetFocus(window_);
        suppress_ = 0;
        return 1;
    }
    // Nothing was typed, so no refresh is posted. This also lets the focus leave a freshly
    // imported favourite whose name is already in use; Validate is the check that stops that case.
    if (text == current) return 1;
    // The entry's own row is no clash. With "A" at 0 and "B" at 1 as the current one, typing "A"
    // finds index 0, not 1, and is refused.
    if (cache_->Contains(text) && cache_->IndexOf(text) != cache_->GetCurrentIndex()) {
        suppress_ = 1;
        CCstMessage_57(data_, StringDlls(data_), dialog_, "Favorites", text).Show();
        SetFocus(window_);
        suppress_ = 0;
        return 1;
    }
    cache_->SetCurrentName(text);
    lastValid_ = text;
    message.PostSettingsChanged();
    return 1;
}

// The check for the name box as a whole, which reports false when the name cannot stay. A box that
// is greyed or hidden passes, since the user could not correct it. Unlike OnKillFocus it also
// looks at an unchanged name: an imported "A" at row 3 with another "A" at row 0 gives index 0,
// not 3, and is refused.
bool CEditBox_SettingName::Validate() {
    if (!info_ || !cache_ || GetState() != kStateNormal) return true;
    const std::u16string text = GetText();
    if (!IsValidText(text)) {
        suppress_ = 1;
        ShowInputError();
        SetFocus(window_);
        SetText(cache_->GetCurrentName());
        suppress_ = 0;
        return false;
    }
    if (cache_->Contains(text) && cache_->IndexOf(text) != cache_->GetCurrentIndex()) {
        suppress_ = 1;
        CCstMessage_57(data_, StringDlls(data_), dialog_, "Favorites", text).Show();
        SetFocus(window_);
        suppress_ = 0;
        return false;
    }
    // A name typed and not yet taken over by leaving the box.
    if (text != cache_->GetCurrentName()) cache_->SetCurrentName(text);
    return true;
}

LRESULT CEditBox_SettingName::OnEditMessage(CMsgInfo& message) {
    return DeleteActionKeys(*this, message, data_, window_, dialog_, previous_);
}

LRESULT CEditBox_CommentEdit::OnEditMessage(CMsgInfo& message) {
    return DeleteActionKeys(*this, message, data_, window_, dialog_, previous_);
}

bool CEditBox_CommentEdit::Initialize(CToolTip* toolTip) {
    return InitializeWithHandler<CEditBox_CommentEdit, CDspInfo_FavoriteCommentEdit>(
        *this, data_, cache_, window_, toolTip);
}

int CEditBox_CommentEdit::UpdateDisplay() {
    CEditBoxMBCS::UpdateDisplay();
    if (info_) lastValid_ = info_->GetText();
    return 0;
}

// ---- buttons -----------------------------------------------------------------------------------

bool CButton_WithFavoriteCache::Initialize(CToolTip* toolTip) {
    return InitializeWithHandler<CButton_WithFavoriteCache, CDspInfo>(*this, data_, cache_, window_,
                                                                      toolTip);
}

// Returns 0 for anything but a click, leaving it to others. OnClicked is called only with a cache
// present, and the derived buttons rely on that by using cache_ unchecked.
INT_PTR CButton_WithFavoriteCache::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != BN_CLICKED) return 0;
    if (!cache_) return 1;
    OnClicked(message);
    return 1;
}

void CButton_WithFavoriteCache::UpdateState() {
    const int state = GetState();
    // Moves the focus on before the button is greyed or hidden, because a disabled window that
    // keeps the focus leaves the dialog deaf to the keyboard. GetNextDlgTabItem can come back to
    // the same button when there is no other stop, hence the comparison.
    if (window_ && GetFocus() == window_ && (state == kStateGreyed || state == kStateHidden))
        if (HWND next = GetNextDlgTabItem(dialog_, window_, FALSE); next && next != window_)
            SetFocus(next);
    CButton::UpdateState();
}

void CButton_FavoriteUp::OnClicked(CMsgInfo& message) {
    // A favourite that shares its name with an earlier one stays where it is.
    const std::u16string name = cache_->GetCurrentName();
    // IndexOf finds the name at a lower row than the current one exactly when an earlier entry has
    // it. With "A" at 0 and a second "A" at 2 as the current one, 0 < 2 and nothing moves. The
    // focus goes back to the button.
    if (cache_->IndexOf(name) < cache_->GetCurrentIndex()) {
        if (window_) SetFocus(window_);
        return;
    }
    if (Down())
        cache_->MoveDown();
    else
        cache_->MoveUp();
    message.PostSettingsChanged();
}

void CButton_FavoriteDelete::OnClicked(CMsgInfo& message) {
    // Copied before the deletion, because the failure message needs the name after the cache may
    // have moved on to another entry.
    const std::u16string name = cache_->GetCurrentName();
    const int answer = CCstMessage_36(data_, StringDlls(data_), dialog_).ShowMessage(name);
    if (answer == IDOK && !cache_->DeleteCurrent()) {
        std::u16string reason = u"The favorite \"" + name + u"\" could not be deleted.";
        ShowFavoriteFailure(data_, dialog_, reason);
    }
    message.PostSettingsChanged();
}

// Trims the spaces at both ends, then drops the characters in kForbidden: "  A/B: 1 " becomes "AB
// 1". A name of nothing but spaces gives an empty suggestion.
std::u16string CButton_OpenFavoriteFileSave::SuggestedFileName(const std::u16string& name) {
    static constexpr std::u16string_view kForbidden = u"\\/:,;*?\"<>|";
    size_t first = name.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    const size_t last = name.find_last_not_of(u' ');
    std::u16string out;
    for (size_t i = first; i <= last; ++i)
        if (kForbidden.find(name[i]) == std::u16string_view::npos) out.push_back(name[i]);
    return out;
}

// Writes the current favourite to a file the user picks. Cancelling the dialog is no failure and
// returns true; false means that the settings could not be read or the file could not be written,
// which the user has then been told.
bool CButton_OpenFavoriteFileSave::Export() {
    std::u16string name;
    // The option holds the name that the name box last took from the cache; the cache is asked
    // directly when the option cannot be read.
    if (FAILED(data_->GetOptionW("FavoriteNameEdit", name))) name = cache_->GetCurrentName();
    CCommSaveFileDlg save(dialog_, data_);
    const auto [type, pattern] = FileFilter(data_);
    save.AddFilter(type, pattern);
    save.SetInitialFolder(FavoriteFolder(data_));
    save.SetTitle(DisplayName(data_, "FavoriteFileSaveTitle"));
    save.SetFileName(SuggestedFileName(name));
    save.SetDefaultExtension(kFavoriteFileExtension);
    std::u16string folder, fileName;
    if (!save.Show(folder, fileName)) return true;
    const std::u16string path = JoinPath(folder, fileName);
    if (path.empty()) return true;

    CFavoriteEntry entry;
    // The values are collected before the file object is made, so a favourite that cannot be read
    // never leads to a write.
    if (!cache_->CollectValues(entry.values)) {
        ShowFavoriteFailure(data_, dialog_,
                            u"The settings of the favorite \"" + name +
                                u"\" could not be read. Nothing was exported.");
        return false;
    }
    entry.comment = cache_->GetCurrentComment();
    entry.name = entry.storedName = name;
    CFavoriteINIFileInfo file(path, data_);
    if (!file.Write(entry)) {
        ShowFavoriteFailure(data_, dialog_, FavoriteFileMessage(file));
        return false;
    }
    // The file has been written at this point; the message tells which settings are missing from
    // it, and the export still counts as done.
    if (!file.DroppedFeatures().empty())
        ShowFavoriteFailure(data_, dialog_,
                            u"These settings were left out of the file: " +
                                DroppedListOf(data_, file.DroppedFeatures()) + u".");
    return true;
}

void CButton_OpenFavoriteFileSave::OnClicked(CMsgInfo& message) {
    Export();
    message.PostSettingsChanged();
    if (window_) SetFocus(window_);
}

// Adds the favourite of a chosen file to the cache, not to the store. The result tells OnClicked
// where the focus belongs: true for a cancel, a reported failure or a normal import, false when
// the name is already in use and the name box waits for a new one.
bool CButton_FavoriteFileRead::Import() {
    const auto [type, pattern] = FileFilter(data_);
    const std::u16string folder = FavoriteFolder(data_);
    const std::u16string title = DisplayName(data_, "FavoriteFileReadTitle");
    HWND owner = window_ ? window_ : dialog_;
    std::u16string path;
    // A file for another model brings the dialog up again, so the user can pick a different one. A
    // cancel or a file that fails the size check ends the import.
    for (;;) {
        CCommOpenFileDlg open(owner, data_, false);
        open.AddFilter(type, pattern);
        open.SetInitialFolder(folder);
        open.SetTitle(title);
        std::u16string chosenFolder, fileName;
        if (!open.Show(chosenFolder, fileName)) return true;
        path = JoinPath(chosenFolder, fileName);
        if (path.empty()) return true;
        CFavoriteINIFileInfo probe(path, data_);
        // The size is checked before the model, so an unsuitable file is turned away before more
        // of it is looked at.
        if (!probe.CheckSize()) {
            ShowFavoriteFailure(data_, owner,
                                FavoriteFileMessage(probe) + u" Nothing was imported.");
            return true;
        }
        if (probe.IsSameModel()) break;
        CCstMessage_10(data_, StringDlls(data_), owner, fileName, kCstStyleWarning)
            .ShowMessage(4093, 4094);
    }

    auto entry = std::make_unique<CFavoriteEntry>();
    CFavoriteINIFileInfo file(path, data_);
    // Read into an entry that the cache does not know yet; on failure the unique_ptr frees it and
    // the list stays as it was.
    if (!file.Read(*entry)) {
        // Nothing of a file read half way joins the list.
        ShowFavoriteFailure(data_, owner, FavoriteFileMessage(file) + u" Nothing was imported.");
        return true;
    }
    if (!file.DroppedFeatures().empty())
        ShowFavoriteFailure(data_, owner,
                            u"These settings of the file were left out: " +
                                DroppedListOf(data_, file.DroppedFeatures()) + u".");
    // Fitted to the device's rules whatever its name: one in use is renamed
    // later, in the list, and stored as it stands then.
    CheckImportedFavorite(data_, cache_->Store(), *entry, dialog_);
    if (cache_->Contains(entry->name)) {
        // Copied because the entry is moved into the cache on the next line, while the message
        // still needs the name.
        const std::u16string name = entry->name;
        cache_->Add(std::move(entry));
        CCstMessage_57(data_, StringDlls(data_), dialog_, "Favorites", name).Show();
        if (HWND edit = GetLayoutDialogItem(data_, dialog_, kNameEditControl)) SetFocus(edit);
        return false;
    }
    cache_->Add(std::move(entry));
    return true;
}

void CButton_FavoriteFileRead::OnClicked(CMsgInfo& message) {
    const bool done = Import();
    message.PostSettingsChanged();
    // Otherwise the focus is in the name box, for a new name.
    if (done && window_) SetFocus(window_);
}

// ---- writing back ------------------------------------------------------------------------------

int FindRepeatedFavoriteName(CFavoriteDataCache& cache) {
    // Gives the index of the first entry that repeats an earlier name, or -1. For A, B, A the
    // result is 2, the later of the pair, which is the one to rename. Index 0 has nothing before
    // it, so the search starts at 1.
    std::vector<std::u16string> names;
    cache.GetNames(names);
    for (size_t i = 1; i < names.size(); ++i)
        if (std::find(names.begin(), names.begin() + static_cast<long>(i), names[i]) !=
            names.begin() + static_cast<long>(i))
            return static_cast<int>(i);
    return -1;
}

// Turns the cached list into a full set of images and hands it to the store. Everything before the
// last call just reads and builds, so each early false leaves the stored favourites as they were.
bool WriteBackFavorites(CFavoriteDataCache& cache) {
    CUICmd_Favorite& store = cache.Store();
    // No other writer between what is read here and the write below.
    CFavoriteStoreLock lock;
    if (!lock.Held() || FindRepeatedFavoriteName(cache) >= 0) return false;
    // `stored` is what the store holds now, `handled` the stored names that an entry of the list
    // has claimed, and `removed` the old names of renamed favourites.
    std::vector<std::u16string> names, stored, handled, removed;
    cache.GetNames(names);
    if (!store.GetFavoriteNamesInOrder(stored)) return false;
    auto holds = [](const std::vector<std::u16string>& list, const std::u16string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // Every favourite as it is to be stored, written in one go: renames in any
    // order (a swap, a chain) happen all together or not at all.
    std::vector<FavoriteImage> images;
    for (size_t i = 0; i < names.size(); ++i) {
        CFavoriteEntry* entry = cache.GetAt(i);
        if (!entry) return false;
        const std::u16string& name = names[i];
        FavoriteImage image;
        // An imported favourite is always new, whatever name its file gave it.
        if (entry->fromFile || !holds(stored, entry->storedName) ||
            holds(handled, entry->storedName)) {
            image.name = name;
            for (const auto& [feature, value] : entry->values)
                store.PutFeatureValue(image, feature, value);
        } else {
            handled.push_back(entry->storedName);
            // A known favourite starts from its complete stored image, so values the dialogs do
            // not touch survive a rename or a move.
            if (!store.ReadFavoriteImage(entry->storedName, image)) return false;
            if (name != entry->storedName) {
                if (store.IsDefaultFavorite(entry->storedName)) return false;
                // For a swap of A and B, both old names land here and both new names are among the
                // images: A's values go under B and B's under A. As each image was read before
                // anything is written, neither overwrites the other.
                removed.push_back(entry->storedName);
            }
            image.name = name;
        }
        // A built-in favourite keeps its own comment.
        if (!store.IsDefaultFavorite(name)) {
            const std::u16string* comment = image.Find(u"Comment");
            // A missing comment counts as an empty one, so a favourite without a comment does not
            // gain an empty value.
            if ((comment ? *comment : std::u16string()) != entry->comment)
                image.Set(u"Comment", entry->comment);
        }
        // The position in the list becomes the stored order, counted from 0 without gaps.
        image.Set(u"Order", Utf8ToWide(std::to_string(i)));
        images.push_back(std::move(image));
    }
    // A favourite another process stored meanwhile keeps its values and follows
    // the list; one whose name the list now gives another favourite would be
    // lost: then nothing is written.
    for (const std::u16string& name : stored) {
        if (holds(handled, name)) continue;
        if (holds(names, name)) return false;
        FavoriteImage image;
        if (!store.ReadFavoriteImage(name, image)) return false;
        // Continues the count after the list: with three entries numbered 0 to 2, the first
        // favourite added here gets 3 and the next one 4.
        image.Set(u"Order", Utf8ToWide(std::to_string(images.size())));
        images.push_back(std::move(image));
    }
    return store.ReplaceFavorites(removed, images);
}

}  // namespace Qzpf
