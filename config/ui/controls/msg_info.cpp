#include "config/ui/controls/msg_info.h"

#include <list>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {

// ---- CMsgInfo ---------------------------------------------------------------------------------

int CMsgInfo::GetControlID() const {
    if (message_ == WM_COMMAND) return static_cast<int>(wParam_ & 0xFFFF);
    return 0;
}

HWND CMsgInfo::GetTargetWindow() const {
    if (message_ == WM_COMMAND) return reinterpret_cast<HWND>(lParam_);
    return nullptr;
}

void CMsgInfo::PostSettingsChanged() {
    if (posted_ || !window_) return;
    PostMessageW(window_, kMsgSettingsChanged, 0, 0);
    posted_ = true;
}

}  // namespace Qzpf
