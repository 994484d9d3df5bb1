// The favourites drop-down list of the paper/output and basic tabs: it
// lists the stored favourites in their order, applies the one the user
// picks (its values set where the customised driver allows them, the
// constraints solved as when the sheet opens, and the user told when values
// could not be used or had to change), marks the chosen favourite as changed
// once the settings differ from it, draws each favourite's icon, and shows
// the chosen favourite's comment as its tool tip.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/constraints/cst_info.h"

namespace Qzpf {

class IDataMgr;

// Default strings of the list.
inline constexpr UINT kFavoriteChangedMarkString = 20627;
inline constexpr UINT kDefaultHeaderFooterFontString = 20540;
// The icon group that marks the resource DLL holding the favourites' icons.
inline constexpr UINT kFavoriteIconGroup = 20503;

// The list's binding: its options are the favourite names (no keyword,
// state 0); the current one is the favourite named in
// "FavoriteCurrentSelName", the built-in default favourite when that is empty.
class CDspInfo_SelectFavoriteName : public CDspInfo_Select {
  public:
    explicit CDspInfo_SelectFavoriteName(IDataMgr* data) : CDspInfo_Select(data, nullptr) {}

    // Appends the stored names in their order.
    virtual void FillOptions();
    // True when the names changed (the list then filled again).
    virtual bool RefreshOptions();
    // True when the current index changed.
    virtual bool RefreshCurrentIndex();

    bool BindFeature(const std::string& feature) override;
    bool UpdateOptionStates() override { return false; }
    bool ReadValue() override { return RefreshCurrentIndex(); }
    bool WriteValue() override { return false; }
    bool BuildOptionList(std::vector<Option>& list) override;
};

class CComboBox_SelectFavoriteName : public CComboBox {
  public:
    CComboBox_SelectFavoriteName(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name)
        : CComboBox_SelectFavoriteName(owner, data, dialog, std::move(name), "*Bitmap:") {}
    const std::string& GetPictureAttribute() const { return iconAttribute_; }
    CUICmd_Favorite& GetFavorites() { return favorites_; }

    bool Initialize(CToolTip* toolTip = nullptr) override;
    int UpdateDisplay() override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
    void DrawItemIcons(DRAWITEMSTRUCT* item) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    void SetToolTip(CToolTip* toolTip) override;
    void UpdateToolTipText() override;

    // Applies the favourite's stored values (see the header comment).
    virtual void ApplyFavorite(const std::u16string& name);
    // On OK of message 59: the constraint solution into the favourite, whole,
    // without `staleValues`; only the features a favourite stores, never a
    // secret. False when it could not be written.
    bool WriteSolutionToFavorite(const std::u16string& name,
                                 const std::vector<std::string>& staleValues,
                                 const std::vector<CstSolution>& solution);
    // Sets "IsFavoriteChanged" from a comparison of the settings with the
    // chosen favourite.
    virtual void CheckFavoriteChanged();
    // Cuts `text` to the "*MaxLength:" of "FavoriteCurrentSelName" in bytes
    // of the ANSI code page, never inside a character.
    virtual void TruncateFavoriteName(std::u16string& text);
    // The row's icon (null when there is none); the caller destroys it.
    virtual HICON LoadFavoriteIcon(const DRAWITEMSTRUCT* item);
    virtual void ResolveDriverResolution();
    // The features the changed test never compares.
    virtual bool IsNeverCompared(const std::string& feature);
    virtual void DrawIconImage(const DRAWITEMSTRUCT* item, HICON icon);
    // How far right of the row's left the text starts.
    virtual int GetTextOffset(HDC dc);

  protected:
    CComboBox_SelectFavoriteName(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name, std::string iconAttribute)
        : CComboBox(owner, data, dialog, std::move(name)),
          iconAttribute_(std::move(iconAttribute)),
          favorites_(data) {}
    // The text of the row's option in this control's variant.
    std::u16string RowText(const DRAWITEMSTRUCT* item);
    std::u16string CurrentComment();

    std::string iconAttribute_;
    std::u16string comment_;
    CUICmd_Favorite favorites_;
};

// The basic tab's kind: its own icon attribute, the icon at 4 units from the
// left and the text 31 units in.
class CComboBox_SelectFavoriteName_Tarvik : public CComboBox_SelectFavoriteName {
  public:
    CComboBox_SelectFavoriteName_Tarvik(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                        std::string name)
        : CComboBox_SelectFavoriteName(owner, data, dialog, std::move(name), "*Bitmap2:") {}
    void DrawIconImage(const DRAWITEMSTRUCT* item, HICON icon) override;
    int GetTextOffset(HDC dc) override;
};

}  // namespace Qzpf
