// The controls of the favourites edit dialog ("DLG_D048_EditSetting"): the
// list of favourites, the name and comment boxes, the up, down and delete
// buttons, export and import. Every one of them works on the dialog's
// favourites data cache (config/favorites/favorite_cache.h); the list goes
// back into the registry store only when the user leaves the dialog with OK
// (WriteBackFavorites), except deletions, which reach the store at once.
//
// A failure reaches the user: an export that could not be written, a file
// that could not be read (nothing of a half-read file joins the list), a
// favourite whose values cannot be read for the export, a deletion the
// store refused and a write-back that did not go through whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class CFavoriteDataCache;
struct CFavoriteEntry;

// The strings of the dialog's own messages (the "String" resource DLLs).
inline constexpr UINT kFavoriteMessageCaptionId = 4600;  // the caption
inline constexpr UINT kFavoriteMessageTextId = 4601;     // "%1": the reason

// Availability of the dialog's controls: 9 (greyed) for the name, comment,
// delete and export controls while a built-in favourite is selected, for
// the import while the user favourites fill every option of
// "SelectFavoriteName", for up at the first and down at the last row.
class CCstHandler_EditSetting : public CCstHandler_Override {
  public:
    CCstHandler_EditSetting(IDataMgr* data, ICstHandler* inner, CFavoriteDataCache* cache);
    LONG GetFeatureConstraintState(const char* feature) override;

  private:
    IDataMgr* data_;
    CFavoriteDataCache* cache_;
};

// The options of the list: the cache's names, in order; the selection is the
// cache's current row (row 0 past the end).
class CDspInfo_SelectFavoriteList : public CDspInfo_Select {
  public:
    CDspInfo_SelectFavoriteList(IDataMgr* data, CFavoriteDataCache* cache)
        : CDspInfo_Select(data, nullptr), cache_(cache) {}
    bool BindFeature(const std::string& feature) override;
    bool UpdateFeatureState() override { return false; }
    bool UpdateOptionStates() override { return false; }
    bool ReadValue() override;
    bool WriteValue() override { return false; }
    bool BuildOptionList(std::vector<Option>& list) override;

  private:
    CFavoriteDataCache* cache_;
};

// The selected favourite's name; each read also sets "FavoriteNameEdit".
class CDspInfo_FavoriteNameEdit : public CDspInfo_Text {
  public:
    CDspInfo_FavoriteNameEdit(IDataMgr* data, ICstHandler* handler, CFavoriteDataCache* cache)
        : CDspInfo_Text(data, handler), cache_(cache) {}
    bool ReadValue() override;
    bool WriteValue() override { return false; }

  private:
    CFavoriteDataCache* cache_;
};

// The selected favourite's comment; a write sets it in the cache.
class CDspInfo_FavoriteCommentEdit : public CDspInfo_Text {
  public:
    CDspInfo_FavoriteCommentEdit(IDataMgr* data, ICstHandler* handler, CFavoriteDataCache* cache)
        : CDspInfo_Text(data, handler), cache_(cache) {}
    bool ReadValue() override;
    bool WriteValue() override;

  private:
    CFavoriteDataCache* cache_;
};

// The favourites of the editing dialog, one owner-drawn row each with the
// favourite's icon.
class CListBox_FavoriteList : public CListBox {
  public:
    CListBox_FavoriteList(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                          CFavoriteDataCache* cache)
        : CListBox(owner, data, dialog, std::move(name)), cache_(cache) {}
    CFavoriteDataCache* GetDataCache() const { return cache_; }

    bool Initialize(CToolTip* toolTip = nullptr) override;
    bool IsAvailable() override { return true; }
    // Refills the rows when the names changed, selects the current one; the
    // scroll bar shows exactly when the rows do not fit.
    int UpdateDisplay() override;
    INT_PTR OnSelChange(CMsgInfo& message) override;
    void DrawItemIcon(DRAWITEMSTRUCT* item) override;
    // The icon of a favourite: its "*Bitmap:" of "FavoriteDefaultList" for a
    // built-in one, 20642 for the user's own.
    UINT IconOf(const std::u16string& name);

  protected:
    CFavoriteDataCache* cache_;
    DWORD selection_ = 0;
    int rowHeight_ = 0;
};

// The name box: a name must be valid and no other favourite's.
class CEditBox_SettingName : public CEditBoxMBCS, public COwnedCstHandler {
  public:
    CEditBox_SettingName(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                         CFavoriteDataCache* cache)
        : CEditBoxMBCS(owner, data, dialog, std::move(name)), cache_(cache) {}
    CFavoriteDataCache* GetDataCache() const { return cache_; }

    bool Initialize(CToolTip* toolTip = nullptr) override;
    int UpdateDisplay() override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    // The check of OK: an invalid text (message 24) or the name of another
    // favourite (message 57) refuses, with the focus back in the box.
    bool Validate() override;
    // The MBCS check, the length limits in characters, not blanks only.
    bool IsValidText(const std::u16string& text) override;
    // Alt+D keeps the focus in the box while the OK check refuses its text.
    LRESULT OnEditMessage(CMsgInfo& message) override;

  protected:
    CFavoriteDataCache* cache_;
};

// The comment box.
class CEditBox_CommentEdit : public CEditBoxMBCS, public COwnedCstHandler {
  public:
    CEditBox_CommentEdit(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                         CFavoriteDataCache* cache)
        : CEditBoxMBCS(owner, data, dialog, std::move(name)), cache_(cache) {}
    CFavoriteDataCache* GetDataCache() const { return cache_; }

    bool Initialize(CToolTip* toolTip = nullptr) override;
    int UpdateDisplay() override;
    // Alt+D keeps the focus in the box while its text is refused.
    LRESULT OnEditMessage(CMsgInfo& message) override;

  protected:
    CFavoriteDataCache* cache_;
};

// The buttons of the favourites editing dialog: they act on its data cache.
class CButton_WithFavoriteCache : public CButton, public COwnedCstHandler {
  public:
    CButton_WithFavoriteCache(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                              std::string targetName, CFavoriteDataCache* cache)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0), cache_(cache) {}
    CFavoriteDataCache* GetDataCache() const { return cache_; }

    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    // Before the button greys while it has the focus, the focus moves on.
    void UpdateState() override;

  protected:
    // The click; the base posts nothing.
    virtual void OnClicked(CMsgInfo& message) = 0;

    CFavoriteDataCache* cache_;
};

class CButton_FavoriteUp : public CButton_WithFavoriteCache {
  public:
    using CButton_WithFavoriteCache::CButton_WithFavoriteCache;

  protected:
    void OnClicked(CMsgInfo& message) override;
    virtual bool Down() const { return false; }
};

class CButton_FavoriteDown : public CButton_FavoriteUp {
  public:
    using CButton_FavoriteUp::CButton_FavoriteUp;

  protected:
    bool Down() const override { return true; }
};

// Asks (message 36), then deletes the selected favourite, at once also from
// the store.
class CButton_FavoriteDelete : public CButton_WithFavoriteCache {
  public:
    using CButton_WithFavoriteCache::CButton_WithFavoriteCache;

  protected:
    void OnClicked(CMsgInfo& message) override;
};

// Imports a favourite from an exchange file.
class CButton_FavoriteFileRead : public CButton_WithFavoriteCache {
  public:
    using CButton_WithFavoriteCache::CButton_WithFavoriteCache;
    // False when the favourite's name was in the list already (the focus is
    // then in the name box).
    bool Import();

  protected:
    void OnClicked(CMsgInfo& message) override;
};

// Exports the selected favourite into an exchange file.
class CButton_OpenFavoriteFileSave : public CButton_WithFavoriteCache {
  public:
    using CButton_WithFavoriteCache::CButton_WithFavoriteCache;
    // The file name the save dialog suggests for a favourite name: without
    // blanks at both ends and without \ / : , ; * ? " < > |.
    static std::u16string SuggestedFileName(const std::u16string& name);
    // False when the export failed (the user was told).
    bool Export();

  protected:
    void OnClicked(CMsgInfo& message) override;
};

// Writes the cache back into the registry store: new names, comments,
// imported favourites with their values, the order. False when a step
// failed (the others are still done).
bool WriteBackFavorites(CFavoriteDataCache& cache);

// The first favourite (by position) whose name an earlier one bears; -1
// when every name is unique.
int FindRepeatedFavoriteName(CFavoriteDataCache& cache);

// Shows the dialog's own message with `reason` (owner: `owner`).
void ShowFavoriteFailure(IDataMgr* data, HWND owner, const std::u16string& reason);

}  // namespace Qzpf
