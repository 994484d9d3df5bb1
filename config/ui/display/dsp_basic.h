// CDspBasic: a display that owns a window and the controls on it. It binds
// the window to the display object, routes the window's messages to the
// controls, runs the change-and-refresh loop, validates on leaving, and
// answers help, tool tips and the hot-key table for its controls.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/creation/ctrl_table.h"
#include "config/ui/display/dsp_base.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// A layout read of a name the description may not have: the layout handler
// throws for unknown names, which counts as "not there" (false).
template <typename Read>
bool ReadLayout(Read read) {
    try {
        return read();
    } catch (const std::exception&) {
        return false;
    }
}

class CToolTip;

class CDspBasic : public CDspBase {
  public:
    CDspBasic(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspBasic() override;

    // The control that gets the focus when the display opens (its layout
    // name); empty leaves the focus to the dialog manager.
    virtual void SetInitialFocusControl(std::string name);
    virtual HWND GetWindow() const { return window_; }
    virtual UINT GetTemplateID() const { return templateId_; }
    virtual const std::u16string& GetTitle() const { return title_; }
    // The context object some dialogs hand to every control they create
    // (not owned here: the dialog that made it deletes it).
    // The object is tagged with its kind, so that a control that wants the
    // other kind is not made from it.
    virtual void* GetDisplayContext() const { return context_.Object(); }
    virtual const CtrlContext& GetTaggedDisplayContext() const { return context_; }
    virtual void SetDisplayContext(CtrlContext context) { context_ = context; }
    // Initialises the control with the display's tool tip (or none when the
    // control does not want one) and keeps it; a control that fails is deleted.
    virtual void AddControl(std::unique_ptr<CCtrlBase> control);
    // Binds the display to its window (DWLP_USER holds the object) and makes
    // the tool tip owned by that window.
    virtual void AttachWindow(HWND window);
    // The display's message routing; the dialog procedure's answer.
    virtual INT_PTR DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_APP+1 and the palette messages: re-evaluates the constraints and
    // refreshes every control once; the OR of their answers.
    virtual INT_PTR OnSettingsChanged(UINT message, WPARAM wParam, LPARAM lParam);
    // "HotKeyTable" := every control's hot keys in control order.
    virtual INT_PTR SaveHotKeyTable();
    virtual INT_PTR OnInitDialog() { return 0; }
    // WM_NOTIFY: the notification codes of the controls to their routers;
    // 0 for other codes and for the messages that carry no notification.
    virtual INT_PTR OnNotify(CMsgInfo& message);

    // Control routers: the message's control handles it; 0 when none does.
    virtual INT_PTR OnDrawItem(CMsgInfo& message);
    virtual INT_PTR OnCommand(CMsgInfo& message);
    virtual INT_PTR OnHScroll(CMsgInfo& message);
    virtual INT_PTR OnDateTimeChange(CMsgInfo& message);
    virtual INT_PTR OnDeltaPos(CMsgInfo& message);
    virtual INT_PTR OnClick(CMsgInfo& message);
    virtual INT_PTR OnDblClk(CMsgInfo& message);
    virtual INT_PTR OnItemChanged(CMsgInfo& message);
    virtual INT_PTR OnKeyDown(CMsgInfo& message);
    virtual INT_PTR OnGetToolTipText(CMsgInfo& message);
    virtual INT_PTR OnCtlColorStatic(CMsgInfo& message);

    // Every control's OnShowDisplay; FALSE when the initial-focus control
    // took the focus, TRUE to let the dialog manager choose.
    virtual INT_PTR SetInitialFocus(int argument);
    // Closes the help viewer when it is open.
    virtual INT_PTR OnDestroy();
    virtual INT_PTR OnContextMenu(CMsgInfo& message);
    // The control under the help request (by window or ID, else by title).
    virtual INT_PTR OnHelp(CMsgInfo& message);
    // True when every control accepts its value; stops at the first refusal.
    virtual bool ValidateControls();
    // The display's own checks (subclasses add theirs), then the controls'.
    virtual bool ValidateDisplay();
    // Tells every control that the display closes.
    virtual bool NotifyControls(int argument);
    virtual CCtrlBase* FindControl(CMsgInfo& message);
    virtual CCtrlBase* FindControlByTitle(CMsgInfo& message);
    // The element's controls from the control factory.
    virtual void CreateControls();

    // "Units" back to its description default when the user changed it.
    void ResetUnitsToDefault();
    size_t ControlCount() const { return controls_.size(); }
    // How many refreshes (OnSettingsChanged) the display has run.
    int RefreshCount() const { return refreshes_; }
    CCtrlBase* ControlAt(size_t index) const {
        return index < controls_.size() ? controls_[index].get() : nullptr;
    }
    CToolTip* GetToolTip() const { return toolTip_.get(); }
    const std::string& GetInitialFocusControl() const { return initialFocus_; }
    const std::string& GetHelpTopic() const { return helpTopic_; }

  protected:
    UINT templateId_ = 0;
    // The resource DLL list of the template ("Resource").
    std::u16string templateDlls_;
    HWND window_ = nullptr;
    std::string helpTopic_;
    std::u16string title_;
    std::unique_ptr<CToolTip> toolTip_;
    std::vector<std::unique_ptr<CCtrlBase>> controls_;
    CtrlContext context_;
    std::string initialFocus_;
    int refreshes_ = 0;
};

}  // namespace Qzpf
