// The push buttons of particular features and dialogs, as the control tables
// make them: each gets the display's layout name as its target name (a
// summary or paper-selection button the target its table entry gives), and
// no string follows its caption unless its entry gives one; the members they
// add and what they own or only point to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/favorites/favorite_edit.h"
#include "config/finishing/tovrel_dialog.h"
#include "config/options/layout_watermark_tab.h"
#include "config/options/accounting_controls.h"
#include "config/options/device_info_controls.h"
#include "config/options/launcher_controls.h"
#include "config/options/output_controls.h"
#include "config/options/form_browse.h"
#include "config/options/profile_settings.h"
#include "config/options/address_controls.h"
#include "config/options/sp_buttons.h"
#include "config/options/unit_controls.h"
#include "config/options/watermark_form_tab.h"
#include "config/specialpages/sp_dialogs.h"
#include "config/specialpages/sp_paper_controls.h"
#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/forms/custom_form_dialog.h"
#include "config/ui/creation/specific_control.h"
#include "config/watermarks/watermark_edit_controls.h"

namespace Qzpf {

class CFavoriteDataCache;
class CFavoriteRegInfo;
class CFavoriteUIInfo;
class CForm;
class CVtgHandler;
class CWaterMarkList;

// A button with the text ID its class fixes (0: nothing follows its caption).
#define QZ_BUTTON(Class)                                                                 \
    class Class : public CButton {                                                       \
      public:                                                                            \
        Class(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,       \
              std::string targetName)                                                    \
            : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {} \
    };
#define QZ_BUTTON_WITH_HANDLER(Class)                                                    \
    class Class : public CButton, public COwnedCstHandler {                              \
      public:                                                                            \
        Class(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,       \
              std::string targetName)                                                    \
            : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {} \
    };

QZ_BUTTON(CButton_CustomFormOK)

// Buttons that take their text ID from the table (0 in every entry).
// Opens the dialog of the current job type.
class CButton_JobType : public CButton_DOT {
  public:
    using CButton_DOT::CButton_DOT;
    INT_PTR OpenDialog(const std::string& dialogName) override;
};

// Moves a special page up (direction 0) or down (1) the list. A button
// whose feature has a "*Bitmap:" (resource DLL, bitmap ID) shows that
// picture, or the greyed arrow of its direction while it cannot move.
class CButton_SP_Move : public CButton {
  public:
    // The greyed pictures: up, and down one after it.
    static constexpr UINT kGreyedPicture = 54448;

    CButton_SP_Move(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                    std::string targetName, DWORD direction)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0),
          direction_(direction) {}
    DWORD GetDirection() const { return direction_; }
    // Greyed while the selection cannot move its way; chooses the picture.
    void UpdateState() override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    // Also has the parent redraw the button's area when anything changed.
    void ApplyUpdate(int flags, bool valueChanged) override;
    // Draws the picture again over what the button painted.
    LRESULT ButtonWndProc(CMsgInfo& message) override;
    // Paints the chosen picture centred in the button, magenta transparent.
    virtual void DrawPicture();
    UINT GetPictureId() const { return pictureId_; }

  protected:
    // The "*Bitmap:" values of the feature, else of its current option.
    bool PictureValues(std::vector<std::string>& values);

    DWORD direction_;
    UINT pictureId_ = 0;
    HMODULE pictureModule_ = nullptr;
};


// The save dialog's OK button: greyed at every refresh unless the name box
// holds a name (not empty, not the box's no-name text).
class CButton_FavoriteOk_PS : public CButton {
  public:
    CButton_FavoriteOk_PS(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                          std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void ApplyUpdate(int flags, bool valueChanged) override;
};

// Deletes a favourite in the save and load dialogs: it acts on the dialog's
// favourites registry information and shows its names. Greyed while
// "SettingName" names no stored favourite; a click asks (message 36) before
// the favourite goes.
class CButton_DeleteSetting : public CButton, public COwnedCstHandler {
  public:
    CButton_DeleteSetting(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                          std::string targetName, CFavoriteRegInfo* regInfo,
                          CFavoriteUIInfo* uiInfo)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0),
          regInfo_(regInfo),
          uiInfo_(uiInfo) {}
    CFavoriteRegInfo* GetFavoriteRegInfo() const { return regInfo_; }
    CFavoriteUIInfo* GetFavoriteUIInfo() const { return uiInfo_; }
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnCommand(CMsgInfo& message) override;

  protected:
    CFavoriteRegInfo* regInfo_;
    CFavoriteUIInfo* uiInfo_;
};

#define QZ_BUTTON_WITH_TEXT(Class)                                                       \
    class Class : public CButton {                                                       \
      public:                                                                            \
        Class(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,       \
              std::string targetName)                                                    \
            : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {} \
                                                                                         \
      protected:                                                                         \
        std::u16string text_;                                                            \
    };
QZ_BUTTON_WITH_TEXT(CButton_CustomFormCancel)
#undef QZ_BUTTON_WITH_TEXT

// Paper-selection buttons with a summary box (re-base onto CButtonSummary).
QZ_SPEC_CONTROL(CButton_SelectPaper, CButtonSummary)
QZ_SPEC_CONTROL(CButton_SPSelectPaper, CButtonSummary)

}  // namespace Qzpf
