// The list boxes, list views, trees, check boxes, radio groups and sliders
// of particular features, as the control tables make them: their base, the
// members they add and what they own or only point to.
#pragma once

#include <string>

#include "config/favorites/favorite_edit.h"
#include "config/favorites/favorite_tree.h"
#include "config/finishing/finishing_dialogs.h"
#include "config/options/layout_watermark_tab.h"
#include "config/options/device_info_controls.h"
#include "config/options/graphics_controls.h"
#include "config/options/profile_settings.h"
#include "config/options/hf_font_controls.h"
#include "config/options/perfect_binding.h"
#include "config/options/sp_list_view.h"
#include "config/options/unit_controls.h"
#include "config/options/watermark_form_tab.h"
#include "config/options/zoom_info.h"
#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/forms/custom_form_dialog.h"
#include "config/ui/creation/specific_control.h"
#include "config/watermarks/watermark_edit_controls.h"

namespace Qzpf {

class CFavoriteDataCache;
class CForm;

// ---- list boxes and list views ------------------------------------------------------------------

// The entries of the margins dialog: each row names the paper size of its
// entry, or the other sizes.
class CListBox_MarginsEntry : public CListBox {
  public:
    using CListBox::CListBox;
    int UpdateDisplay() override;
    std::u16string GetItemText(int shown) override;
    // The text of the row of `option` (an entry name or "MarginsEntry_OtherSize").
    std::u16string RowText(const std::string& option);
};

// A list of options, each drawn with an icon of the "Layout" resource DLL:
// the second value of the option's "*Icon:", else the list's own default
// icon. Sizes are pixels at 96 dpi.
class CIconicListBox : public CListBox {
  public:
    struct Geometry {
        UINT defaultIcon;
        short iconSize;
        short iconLeft;
        short itemHeight;
        short textLeft;
    };
    const Geometry& GetGeometry() const { return geometry_; }
    // The icon an option is drawn with.
    UINT IconOf(const std::string& option);
    // The row height scaled to the screen (config/options/density_controls.cpp).
    void SetItemHeight(HDC dc) override;
    // The option's icon of the "Layout" resource DLL, scaled to the screen.
    void DrawItemIcon(DRAWITEMSTRUCT* item) override;
    // The option's text from the list's text column.
    void DrawItemText(DRAWITEMSTRUCT* item) override;

  protected:
    CIconicListBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                   Geometry geometry)
        : CListBox(owner, data, dialog, std::move(name)), geometry_(geometry) {}

    Geometry geometry_;
};

class CListBox_ImageType : public CIconicListBox {
  public:
    CListBox_ImageType(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
        : CIconicListBox(owner, data, dialog, std::move(name), {22142, 36, 18, 38, 57}) {}
};

class CListBox_DualColorHue : public CIconicListBox {
  public:
    CListBox_DualColorHue(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
        : CIconicListBox(owner, data, dialog, std::move(name), {28242, 32, 12, 34, 53}) {}
};


// ---- trees
// ----------------------------------------------------------------------------------------

// ---- check boxes (no string follows their captions) ---------------------------------------------

// Checking the application zoom starts it at 100 % in the zoom field.
class CCheckBox_ApplicationZoom : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    INT_PTR OnCommand(CMsgInfo& message) override;
};


// ---- radio groups
// ---------------------------------------------------------------------------------

QZ_SPEC_CONTROL(CRadioButtons_ObjectType, CRadioButtons)
// Initialised once: a second initialisation keeps the binding.
class CRadioButtons_OutputColor : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};
// The page layout of the poster/booklet dialog: changes run the poster check.
class CRadioButtons_PageLayoutZLT : public CRadioButtons, public COwnedCstHandler {
  public:
    using CRadioButtons::CRadioButtons;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// ---- sliders
// --------------------------------------------------------------------------------------

}  // namespace Qzpf
