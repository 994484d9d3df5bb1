// The base of the plug-in's controls: one dialog control window (and its
// title label), named by a layout element, bound to one feature through a
// display info. It works out the display state from the feature's constraint
// state, its availability and the user's permission, builds the title text,
// and refreshes what changed after every settings change of the page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/controls/dsp_info.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDataMgr;
class CSystemUIInfo;

// One window message as the page received it, handed to the controls.
class CMsgInfo {
  public:
    CMsgInfo(UINT message, WPARAM wParam, LPARAM lParam, HWND window)
        : message_(message), wParam_(wParam), lParam_(lParam), window_(window) {}
    virtual ~CMsgInfo() = default;
    UINT Message() const { return message_; }
    WPARAM WParam() const { return wParam_; }
    LPARAM LParam() const { return lParam_; }
    HWND Window() const { return window_; }
    // The control ID the message concerns (WM_COMMAND: its low word; 0 otherwise).
    int GetControlID() const;
    // The control window the message concerns (WM_COMMAND: lParam; none otherwise).
    HWND GetTargetWindow() const;
    // Posts the settings-changed message to the page, once per message.
    void PostSettingsChanged();

  private:
    UINT message_;
    WPARAM wParam_;
    LPARAM lParam_;
    HWND window_;
    bool posted_ = false;
};

class CCtrlBase {
  public:
    CCtrlBase(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name, int textId);
    virtual ~CCtrlBase();
    CCtrlBase(const CCtrlBase&) = delete;
    CCtrlBase& operator=(const CCtrlBase&) = delete;

    virtual bool Initialize();
    virtual void SetState(int state, HWND window);
    virtual bool HasControlID(int id) const { return id != 0 && id == controlId_; }
    virtual bool HasWindow(HWND window) const { return window && window == window_; }
    virtual bool Validate() { return true; }
    virtual void OnCloseDisplay(int) {}
    virtual void OnShowDisplay(int) {}
    // The refresh after a change: rebinds, re-reads the value and the states,
    // and redraws what changed.
    virtual int UpdateDisplay();
    virtual INT_PTR OnCommand(CMsgInfo&) { return 0; }
    virtual void RefreshText();
    virtual void RefreshState();
    virtual void ApplyUpdate(int flags, bool valueChanged);
    virtual bool IsAvailable();
    virtual int GetState();
    // The state a user without permission sees.
    virtual int AdjustStateForDevice(int state);
    std::u16string BuildDisplayText();

    const std::string& GetName() const { return name_; }
    HWND GetWindow() const { return window_; }
    HWND GetDialog() const { return dialog_; }
    int GetControlID() const { return controlId_; }
    CDspInfo* GetDspInfo() const { return info_.get(); }

  protected:
    int GetUpdateFlags();
    bool ReloadDspInfo();

    CSystemUIInfo* owner_;
    CDataMgr* data_;
    HWND dialog_;
    HWND titleWindow_ = nullptr;
    int titleId_ = 0;
    HWND window_ = nullptr;
    int controlId_ = 0;
    std::string name_;
    std::unique_ptr<CDspInfo> info_;
    std::u16string displayText_;
    int textId_;
};

// A drop-down list of the feature's options; the user's pick is written
// through the data manager with the constraint engine's messages.
class CComboBox : public CCtrlBase {
  public:
    CComboBox(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    virtual INT_PTR OnSelEndOK(CMsgInfo& message);
};

// The check box of an on/off feature; its caption is the feature's name.
class CCheckBox : public CCtrlBase {
  public:
    CCheckBox(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void RefreshText() override;
    void RefreshState() override;
    // The option that stands for checked ("On", "True") or unchecked ("Off", "False").
    int GetOptionIndexForState(bool checked) const;
};

// A group of radio buttons: button i stands for option i of the feature.
class CRadioButtons : public CCtrlBase {
  public:
    CRadioButtons(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name);
    bool Initialize() override;
    bool HasControlID(int id) const override;
    bool HasWindow(HWND window) const override;
    void OnShowDisplay(int) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void RefreshText() override;
    void RefreshState() override;

  private:
    struct Button {
        HWND window = nullptr;
        int id = 0;
    };
    void BuildButtons();
    std::vector<Button> buttons_;
};

}  // namespace Qzpf
