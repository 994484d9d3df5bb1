// The pictures of particular features (bitmaps, clickable bitmaps and icons)
// as the control tables make them: their base, the members they add and
// what they own. What each shows comes with the dialogs they belong to.
#pragma once

#include <map>
#include <string>

#include "config/finishing/finishing_bitmap.h"
#include "config/finishing/mixed_size_pictures.h"
#include "config/options/booklet_controls.h"
#include "config/options/density_controls.h"
#include "config/options/perfect_binding.h"
#include "config/options/sp_buttons.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/creation/specific_control.h"

namespace Qzpf {

QZ_SPEC_CONTROL(CActionBitmap_Corporation, CActionBitmap)
QZ_SPEC_CONTROL(CBitmapCtrl_OutputColor, CSelectOptionBitmap)
QZ_SPEC_CONTROL(CSelectOptionBitmap_NoChange, CSelectOptionBitmap)

QZ_SPEC_CONTROL(CBitmapCtrl_Favorites, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_CustomFormPreview, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_Lightness, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_ObjectType, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_GuidanceBitmap, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_CorporationLogo, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_StatusStep, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_WatermarkPreview, CBitmapCtrl)

// The link to the device's web page: an auxiliary object and a timer of its
// own while it shows it.
class CActionBitmap_BidiLink : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    ~CActionBitmap_BidiLink() override;

  protected:
    // Set by its behaviour; deleted (with timer 1 killed) by the destructor.
    struct Link {
        virtual ~Link() = default;
    };
    Link* link_ = nullptr;
    DWORD state_ = 0;
};

class CBitmapCtrl_FinisherSummaryA : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;

  protected:
    DWORD summary_ = 0;
};

class CBitmapCtrl_FinisherSummaryB : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;

  protected:
    DWORD summary_ = 0;
};

// The image-type preview: two tables from an option name to the offset of its
// picture, filled by its construction steps (subsystem 8 supplies their rows).
class CBitmapCtrl_ImageTypePreview : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    const std::map<std::string, int>& GetImageTypeTable() const { return imageTypes_; }
    const std::map<std::string, int>& GetColorTable() const { return colors_; }

  protected:
    std::map<std::string, int> imageTypes_;
    std::map<std::string, int> colors_;
};

}  // namespace Qzpf
