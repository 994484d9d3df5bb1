// Push buttons: a button whose feature is a command. Its "*Action:" opens a
// menu or a dialog (Cancel there restores the settings) or restores the
// defaults of its page or of every setting; a button bound to "Help" opens
// its page's help. The button watches its own mouse input so that pressing
// Cancel or Defaults does not trip the validation of a half-typed value
// elsewhere on the page.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

class CButton : public CCtrlBase {
  public:
    // `targetName`: the layout name of the page or dialog the button is on.
    CButton(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
            std::string targetName, int textId);
    ~CButton() override;

    void OnShowDisplay(int argument) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void SetTitleFont() override {}
    std::u16string BuildDisplayText() override;
    int AdjustStateForDevice(int state) override;
    void ApplyUpdate(int flags, bool valueChanged) override;

    virtual const std::string& GetTargetName() const { return targetName_; }
    // Builds the menu element and shows it below the anchor window.
    virtual void OpenMenu(const std::string& menuName);
    // The dialog's result, 0 when none opened.
    virtual INT_PTR OpenActionDialog(const std::string& dialogName);
    virtual void ExecuteDefault();
    virtual void ExecuteDefaultFuncID1646();
    virtual void ExecuteDefaultAll();
    virtual void ShowHelp();
    virtual HWND GetButtonWindow() const { return window_; }
    virtual void SubclassButton();
    virtual LRESULT ButtonWndProc(CMsgInfo& message);

    int GetDeferredControlID() const { return deferredId_; }

  protected:
    // The window a menu opens below.
    virtual HWND MenuAnchor();
    bool IsDefaultOrCancel() const;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::string targetName_;
    WNDPROC previous_ = nullptr;
    int deferredId_ = 0;
};

// A button whose caption always ends with the "..." string.
class CButton_DOT : public CButton {
  public:
    using CButton::CButton;
    std::u16string BuildDisplayText() override;
};

// A button with an icon that opens its menu below a related control.
class CButtonSummary : public CButton {
  public:
    CButtonSummary(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                   std::string targetName, std::string relatedName, int textId);
    void OnShowDisplay(int argument) override;
    const std::string& GetRelatedName() const { return relatedName_; }

  protected:
    HWND MenuAnchor() override;

  private:
    std::string relatedName_;
};

}  // namespace Qzpf
