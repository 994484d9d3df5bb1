// The keyboard shortcuts of the subclassed text fields (edit boxes, the edit
// field of edit combo boxes): F1 asks for help, Alt+D marks a Defaults or
// Cancel press, Alt+H asks for help without leaving a field that cannot be
// left, and an Alt+letter that is a control's hot key keeps the focus in a
// field whose input is not valid. Made on the stack for each key message.
#pragma once

#include "config/ui/controls/msg_info.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CCtrlBase;
class IDataMgr;

class CHotKeyEvent {
  public:
    CHotKeyEvent(CMsgInfo& message, IDataMgr* data, CCtrlBase* control, HWND textWindow,
                 HWND dialog)
        : message_(message),
          data_(data),
          control_(control),
          textWindow_(textWindow),
          dialog_(dialog) {}
    virtual ~CHotKeyEvent() = default;

    // Non-zero when the key was consumed.
    virtual LRESULT Handle();

  protected:
    CMsgInfo& message_;
    IDataMgr* data_;
    CCtrlBase* control_;
    HWND textWindow_;
    HWND dialog_;
};

// Alt+D keeps the focus in a field that cannot be left instead of marking
// a Defaults press.
class CHotKeyEvent_DeleteAction : public CHotKeyEvent {
  public:
    using CHotKeyEvent::CHotKeyEvent;
    LRESULT Handle() override;
};

}  // namespace Qzpf
