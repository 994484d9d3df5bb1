// The static texts of particular features, as the control tables make them:
// each gets the display's layout name as its text key; the members they add
// and what they own or only point to.
#pragma once

#include <string>

#include "config/finishing/finishing_dialogs.h"
#include "config/finishing/mixed_size_pictures.h"
#include "config/finishing/tovrel_dialog.h"
#include "config/options/about_dialog.h"
#include "config/options/device_info_controls.h"
#include "config/options/output_controls.h"
#include "config/options/unit_controls.h"
#include "config/options/zoom_info.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/forms/custom_form_dialog.h"
#include "config/ui/creation/specific_control.h"

namespace Qzpf {

class CForm;

// A static text with the text ID its class fixes.
#define QZ_STATIC_TEXT(Class, Base, textId)                                             \
    class Class : public Base {                                                         \
      public:                                                                           \
        Class(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,      \
              std::string textKey)                                                      \
            : Base(owner, data, dialog, std::move(name), std::move(textKey), textId) {} \
    };

// The centre margin's note: the feature's text with the booklet limit's
// option name in its first "%s".
class CStaticText_CenterMarginInfo : public CStaticText {
  public:
    CStaticText_CenterMarginInfo(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name, std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    int UpdateDisplay() override;
    // The note as UpdateDisplay shows it; empty when the limit cannot be read.
    std::u16string BuildInfoText();
};

// The information texts of the configuration tab: the text ID the table gives.
class CStaticText_Info : public CStaticText {
  public:
    using CStaticText::CStaticText;
};

}  // namespace Qzpf
