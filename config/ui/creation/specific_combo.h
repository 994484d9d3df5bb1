// The combo boxes of particular features, as the control tables make them:
// their base, the members they add and what they own. What each does beyond
// the generic combo box comes with the dialogs they belong to.
#pragma once

#include <memory>
#include <string>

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

QZ_SPEC_CONTROL(CIconicComboBox_ImageOrder, CIconicComboBox)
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

QZ_SPEC_CONTROL(CComboBox_ImageOrder, CComboBox)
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
// behaviour, deleted with the box) and a flag.
class CEditComboBox_Favorite : public CEditComboBox {
  public:
    using CEditComboBox::CEditComboBox;

  protected:
    // Set by its behaviour; deleted with the box.
    struct Auxiliary {
        virtual ~Auxiliary() = default;
    };
    std::unique_ptr<Auxiliary> auxiliary_;
    BYTE flag_ = 0;
};

// The favourite-name boxes of the save and load dialogs: they show the names
// of the dialog's favourites registry information.
class CEditComboBox_Favorite_PS : public CEditComboBox_Favorite {
  public:
    CEditComboBox_Favorite_PS(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                              CFavoriteRegInfo* regInfo, CFavoriteUIInfo* uiInfo)
        : CEditComboBox_Favorite(owner, data, dialog, std::move(name)),
          regInfo_(regInfo),
          uiInfo_(uiInfo) {}
    CFavoriteRegInfo* GetFavoriteRegInfo() const { return regInfo_; }
    CFavoriteUIInfo* GetFavoriteUIInfo() const { return uiInfo_; }

  protected:
    DWORD count_ = 0;
    CFavoriteRegInfo* regInfo_;
    CFavoriteUIInfo* uiInfo_;
};

class CComboBox_Favorite_PS : public CEditComboBox_Favorite_PS {
  public:
    using CEditComboBox_Favorite_PS::CEditComboBox_Favorite_PS;
};

class CEditComboBox_Favoriate_PCLZLT : public CEditComboBox_Favorite {
  public:
    using CEditComboBox_Favorite::CEditComboBox_Favorite;

  protected:
    std::u16string name_;
    std::u16string comment_;
};

}  // namespace Qzpf
