// One window message as a display received it, as its controls see it, and
// the settings-changed notice a handled message posts to the page once.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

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

}  // namespace Qzpf
