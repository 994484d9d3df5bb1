// The e-mail job confirmation and web-address dialogs (OK only with a text
// in their field; a cancelled web address that stays empty turns the
// browser launch off), and the fax tab's phone book button and sender name.
#pragma once

#include <memory>
#include <string>

#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class CDFaxHandlerProxy;

// The dialog item that keeps the e-mail field from checking its text.
inline constexpr int kEmailCancelItem = 3604;

// A feature whose state is "shown, disabled" while another feature's text
// is empty (the OK buttons of the two dialogs).
class CCstHandler_EmptyTextDisables : public CCstHandler_Override {
  public:
    CCstHandler_EmptyTextDisables(ICstHandler* inner, IDataMgr* data, std::string textFeature);
    LONG GetFeatureConstraintState(const char* feature) override;

  private:
    IDataMgr* data_;
    std::string textFeature_;
};
class CCstHandler_EmailAddressOk : public CCstHandler_EmptyTextDisables {
  public:
    CCstHandler_EmailAddressOk(ICstHandler* inner, IDataMgr* data)
        : CCstHandler_EmptyTextDisables(inner, data, "EMailAddress") {}
};
class CCstHandler_URLOk : public CCstHandler_EmptyTextDisables {
  public:
    CCstHandler_URLOk(ICstHandler* inner, IDataMgr* data)
        : CCstHandler_EmptyTextDisables(inner, data, "SpecifyURL") {}
};

// The OK buttons: bound through their handler.
class CButton_EmailAddressOk : public CButton, public COwnedCstHandler {
  public:
    CButton_EmailAddressOk(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};
class CButton_URLOk : public CButton, public COwnedCstHandler {
  public:
    CButton_URLOk(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                  std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The e-mail address: OK is enabled exactly while it is not empty.
class CEditBox_EmailAddress : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    bool IsCancelFocus(CMsgInfo* message) override;
    // The dialog's check before it closes: the focus goes to the item that
    // keeps the field from checking its text again.
    bool RunValidate() override;
};

// The web address: OK is enabled exactly while it is not empty.
class CEditBox_URL : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
};

// Opens the web-address dialog; Cancel restores the settings and, when the
// address is then still empty, turns the browser launch off.
class CUICmd_OpenDlg_SpecifyURL : public CUICmd_OpenDlg {
  public:
    using CUICmd_OpenDlg::CUICmd_OpenDlg;

  protected:
    void OnCancelled() override;
};

// Opens the fax component's phone book.
class CButton_FaxExeTool : public CButton_DOT {
  public:
    CButton_FaxExeTool(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                       std::string targetName);
    ~CButton_FaxExeTool() override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    CDFaxHandlerProxy* GetFaxProxy() const { return fax_.get(); }

  protected:
    std::unique_ptr<CDFaxHandlerProxy> fax_;
};

// The sender name is checked on every loss of the focus, also to Cancel.
class CEditBox_SenderName : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
};

}  // namespace Qzpf
