// The pictures of particular features (bitmaps, clickable bitmaps and icons)
// as the control tables make them: their base, the members they add and
// what they own. What each shows comes with the dialogs they belong to.
#pragma once

#include <map>
#include <string>

#include "config/finishing/finishing_bitmap.h"
#include "config/finishing/mixed_size_pictures.h"
#include "config/options/about_dialog.h"
#include "config/options/booklet_controls.h"
#include "config/options/density_controls.h"
#include "config/options/finisher_pictures.h"
#include "config/options/image_type_preview.h"
#include "config/options/launcher_controls.h"
#include "config/options/output_controls.h"
#include "config/options/perfect_binding.h"
#include "config/options/sp_buttons.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/forms/custom_form_dialog.h"
#include "config/ui/creation/specific_control.h"
#include "config/watermarks/watermark_preview.h"

namespace Qzpf {

QZ_SPEC_CONTROL(CBitmapCtrl_ObjectType, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_GuidanceBitmap, CBitmapCtrl)
QZ_SPEC_CONTROL(CBitmapCtrl_StatusStep, CBitmapCtrl)

}  // namespace Qzpf
