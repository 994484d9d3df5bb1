// Window-backed displays: CDspBasic (a display with a window and controls)
// and CDspTab (a page of the core's property sheet), with the dialog
// procedure that hands every message of a page to its display object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/display/dsp_base.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDspBasic : public CDspBase {
  public:
    CDspBasic(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);

    HWND GetWindow() const { return window_; }
    UINT GetTemplateID() const { return templateId_; }
    const std::u16string& GetTitle() const { return title_; }
    // Binds the display to its window (the window's DWLP_USER holds it).
    virtual void AttachWindow(HWND window);
    // The display's message routing; the dialog procedure's answer.
    virtual INT_PTR DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_APP+1 and the palette messages: re-evaluates the constraints and
    // refreshes every control.
    virtual INT_PTR OnSettingsChanged(UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnNotify(WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnDestroy();
    // True when every control accepts its value (subclasses add their checks).
    virtual bool ValidateDisplay();
    // Tells every control that the display closes.
    virtual bool NotifyControls(int argument);
    // "Units" back to its description default when the user changed it.
    void ResetUnitsToDefault();
    int RefreshCount() const { return refreshes_; }

    // The element's controls from the control factory; those that do not
    // initialise are dropped.
    void CreateControls();
    CCtrlBase* FindControl(const CMsgInfo& message);
    // Every control's OnShowDisplay; TRUE (the dialog manager sets the focus).
    INT_PTR SetInitialFocus(int argument);
    size_t ControlCount() const { return controls_.size(); }

  protected:
    UINT templateId_ = 0;
    std::u16string templateDlls_;
    HWND window_ = nullptr;
    std::u16string title_;
    int refreshes_ = 0;
    std::vector<std::unique_ptr<CCtrlBase>> controls_;
};

class CDspTab : public CDspBasic {
  public:
    CDspTab(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);

    LONG_PTR CreatePage() override;
    INT_PTR DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual INT_PTR OnInitDialog();
    virtual INT_PTR OnTabSettingsChanged(UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnSetActive();
    virtual INT_PTR OnApply();
    virtual INT_PTR OnKillActive();
    virtual INT_PTR OnReset() { return 0; }
    virtual INT_PTR OnQueryCancel();
    virtual INT_PTR OnRebuild();
};

// The dialog procedure of pages: on WM_INITDIALOG the display is the lParam
// of the PROPSHEETPAGEW that lParam points to; afterwards the window's DWLP_USER.
INT_PTR CALLBACK DspPropPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace Qzpf
