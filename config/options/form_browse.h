// Choosing a form (page overlay) file: the Browse buttons of the form name
// dialog, the form overlay dialog and the watermark and form tab fill the
// folder and name settings from a file dialog once the choice fits the
// description's limits, and the folder, form name and overlay name boxes.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_edit.h"

namespace Qzpf {

class CButton_BrowseForm : public CButton {
  public:
    CButton_BrowseForm(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                       std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
    // The dialog until the choice fits or is cancelled; then the settings.
    virtual void BrowseForm();
    // True when the folder and name fit "FormFolder"'s and the name
    // feature's "*MaxLength:" and the name's characters are allowed.
    virtual bool CheckFormPath(const std::u16string& folder, const std::u16string& name);
    // "FormName" for the form name dialog, else "FormOverlayName".
    std::string NameFeature() const;
};

// On a "Brillen" device the typed folder becomes the value at once.
class CEditBox_FormFolder : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
};

// An empty form name is accepted; an invalid one shows message 41.
class CEditBox_FormName : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    bool IsValidText(const std::u16string& text) override;
    void ShowInputError() override;
};

// The overlay name: stored when the box is left, checked only when its page
// closes (message 05); no hot keys of its own.
class CEditBox_FormOverlayName : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    void ShowInputError() override;
    LRESULT OnEditMessage(CMsgInfo& message) override;
};

}  // namespace Qzpf
