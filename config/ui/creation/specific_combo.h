// The combo boxes of particular features, as the control tables make them:
// their base, the members they add and what they own. What each does beyond
// the generic combo box comes with the dialogs they belong to.
#pragma once

#include <memory>
#include <string>

#include "config/options/layout_watermark_tab.h"
#include "config/options/accounting_controls.h"
#include "config/options/booklet_controls.h"
#include "config/options/device_info_controls.h"
#include "config/options/favorite_list.h"
#include "config/options/output_controls.h"
#include "config/options/graphics_controls.h"
#include "config/options/profile_settings.h"
#include "config/options/density_controls.h"
#include "config/options/hf_font_controls.h"
#include "config/options/perfect_binding.h"
#include "config/options/unit_controls.h"
#include "config/options/zoom_info.h"
#include "config/specialpages/sp_paper_controls.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_tray_combo.h"
#include "config/ui/creation/specific_control.h"
#include "config/ui/favorites/ui_cmd_favorite.h"

namespace Qzpf {

class CFavoriteRegInfo;
class CFavoriteUIInfo;

// Its option icons sit 13 units right and 3 up of the item's corner.
class CIconicComboBox_DualColorHue : public CIconicComboBox {
  public:
    using CIconicComboBox::CIconicComboBox;
    void AdjustOptionIconRect(RECT& rect) override;
};
// The poster mode of the poster/booklet dialog: changes run the poster check.
class CIconicComboBox_PosterMode : public CIconicComboBox, public COwnedCstHandler {
  public:
    using CIconicComboBox::CIconicComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The job type: sample print of one copy is refused with its message.
class CComboBox_JobType : public CComboBox {
  public:
    using CComboBox::CComboBox;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
};

// The paper size of the selected margins entry: sizes other entries name
// cannot be chosen, and a new size puts the entry's margins back to their
// defaults.
class CComboBox_MarginsPaperSize : public CComboBox, public COwnedCstHandler {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
};
// The paper sizes of the basic tab: changes run the poster check.
class CComboBox_PaperSizeZLT : public CComboBox_PaperSize, public COwnedCstHandler {
  public:
    using CComboBox_PaperSize::CComboBox_PaperSize;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The font-size box of headers and footers.

// The favourite-name box: an auxiliary object of its own (made by its
// behaviour, deleted with the box) and a flag. Its name rules
// (config/favorites/favorite_save_dialogs.cpp): a name is cut to the byte
// limit as it is typed, and a name is valid when its characters are allowed
// by the character rules of `feature`, its length in characters lies between
// the limits, its length in bytes of the description's code page is within
// the maximum and, with `refuseBlank`, it is not only white space.
class CEditComboBox_Favorite : public CEditComboBox {
  public:
    using CEditComboBox::CEditComboBox;
    // True when `text` was cut (from its end, whole characters) to `maxBytes`.
    virtual bool ToAnsiText(std::u16string& text, int maxBytes);
    virtual bool IsValidFavoriteName(const std::u16string& text, const std::string& feature,
                                     int minLength, int maxLength, bool refuseBlank);

  protected:
    // Puts `text` into the edit field with the caret at its end.
    void PutEditText(const std::u16string& text);

    // Set by its behaviour; deleted with the box.
    struct Auxiliary {
        virtual ~Auxiliary() = default;
    };
    std::unique_ptr<Auxiliary> auxiliary_;
    BYTE flag_ = 0;
};

// The favourite-name boxes of the save and load dialogs: they list the names
// of the dialog's favourites registry information (then one more row, the
// text of the box's first option, which stands for no name) and carry the
// chosen or typed name as "SettingName".
class CEditComboBox_Favorite_PS : public CEditComboBox_Favorite {
  public:
    CEditComboBox_Favorite_PS(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                              CFavoriteRegInfo* regInfo, CFavoriteUIInfo* uiInfo)
        : CEditComboBox_Favorite(owner, data, dialog, std::move(name)),
          regInfo_(regInfo),
          uiInfo_(uiInfo) {}
    CFavoriteRegInfo* GetFavoriteRegInfo() const { return regInfo_; }
    CFavoriteUIInfo* GetFavoriteUIInfo() const { return uiInfo_; }

    void ApplyUpdate(int flags, bool valueChanged) override;
    void RefreshState() override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    INT_PTR OnDrawItem(DRAWITEMSTRUCT* item) override;
    LRESULT EditWndProc(CMsgInfo& message) override;
    // The typed name is taken as leaving the field takes it.
    bool Validate() override;

    // The last row's text: the display text of the box's first option.
    virtual std::u16string GetNoNameText();
    // The save dialog's box takes typed names; the load dialog's does not.
    virtual bool TakesTypedName() const { return true; }
    // The stored names (at most the largest count), then the last row.
    virtual void FillNameList();
    // The row of the stored favourite `name`, or the last row.
    virtual void SelectNameRow(const std::u16string& name);
    // The typed text as leaving the field takes it; false when refused.
    virtual bool TakeTypedName();

  protected:
    std::u16string SettingName();

    DWORD count_ = 0;
    CFavoriteRegInfo* regInfo_;
    CFavoriteUIInfo* uiInfo_;
};

class CComboBox_Favorite_PS : public CEditComboBox_Favorite_PS {
  public:
    using CEditComboBox_Favorite_PS::CEditComboBox_Favorite_PS;
    bool TakesTypedName() const override { return false; }
};

// The name box of the PCL and ZLT save dialog, bound to "FavoriteNameSelect":
// its options are the user's favourites (the stored ones with a comment),
// its free text the name typed; OK accepts a name only when it may be
// written (config/favorites/favorite_save_dialogs.cpp).
class CEditComboBox_Favoriate_PCLZLT : public CEditComboBox_Favorite {
  public:
    using CEditComboBox_Favorite::CEditComboBox_Favorite;

    bool Initialize(CToolTip* toolTip = nullptr) override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    void RefreshState() override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    // The acceptance of the name when the dialog is confirmed.
    bool Validate() override;

  protected:
    // The text remembered last (put back after a refused name).
    std::u16string name_;
    // The description's string libraries, read when the box initialises.
    std::u16string comment_;
};

}  // namespace Qzpf
