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
#include "config/ui/controls/msg_info.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDataMgr;
class CSystemUIInfo;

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

}  // namespace Qzpf
