// One window message as a display received it and hands it to its controls:
// which control it concerns (by ID or by window), and the settings-changed
// notice that a handled message posts to the page once.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

class CMsgInfo {
  public:
    CMsgInfo(UINT message, WPARAM wParam, LPARAM lParam, HWND window)
        : message_(message), wParam_(wParam), lParam_(lParam), window_(window) {}
    virtual ~CMsgInfo() = default;

    UINT Message() const { return message_; }
    WPARAM WParam() const { return wParam_; }
    LPARAM LParam() const { return lParam_; }
    HWND Window() const { return window_; }
    bool IsPosted() const { return posted_ != 0; }

    // The control ID the message names: WM_DRAWITEM its wParam, WM_NOTIFY the
    // sender's ID, WM_COMMAND the low word of wParam; 0 for other messages.
    int GetControlID() const;
    // The control window the message concerns: the tool of a tool-tip text
    // request, the item of a help request, the window under a right click,
    // the sender of WM_COMMAND, scroll and static-colour messages; null for
    // other messages.
    HWND GetTargetWindow() const;
    // Posts WM_APP+1 (refresh every control) to the message's window, once
    // however many controls the message changed.
    void PostSettingsChanged();
    // Asks the message's window to collect every control's hot keys (WM_APP+4).
    void RequestHotKeyTable();

  private:
    HWND ContextMenuTarget() const;

    UINT message_;
    WPARAM wParam_;
    LPARAM lParam_;
    HWND window_;
    BYTE posted_ = 0;
};

}  // namespace Qzpf
