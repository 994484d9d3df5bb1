/*
 * Decodes the parameters of one stored window message, where wParam and lParam hold an ID, a
 * handle or a pointer depending on the message number. Both lookups switch on that number and
 * change no member, so they can be asked in either order. The two notices go to the window stored
 * with the message, one posted and one sent directly.
 */
#include "config/ui/controls/msg_info.h"

#include "config/ui/display/dsp_base.h"
#include "platform/user/commctrl.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {

int CMsgInfo::GetControlID() const {
    switch (message_) {
        case WM_DRAWITEM:
            return static_cast<int>(wParam_);
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam_);
            return header ? static_cast<int>(header->idFrom) : 0;
        }
        case WM_COMMAND:
            return static_cast<int>(wParam_ & 0xFFFF);
        default:
            return 0;
    }
}

HWND CMsgInfo::GetTargetWindow() const {
    switch (message_) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam_);
            // Tools are registered by their window: the request names it as its ID.
            if (header && header->code == TTN_GETDISPINFOW)
                return reinterpret_cast<HWND>(header->idFrom);
            // Other notifications give no window here; GetControlID still reads their sender's ID.
            return nullptr;
        }
        case WM_HELP: {
            const auto* help = reinterpret_cast<const HELPINFO*>(lParam_);
            return help ? static_cast<HWND>(help->hItemHandle) : nullptr;
        }
        case WM_CONTEXTMENU:
            return ContextMenuTarget();
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<HWND>(lParam_);
        default:
            return nullptr;
    }
}

HWND CMsgInfo::ContextMenuTarget() const {
    HWND clicked = reinterpret_cast<HWND>(wParam_);
    if (clicked != window_) return clicked;
    // A click on the page itself: the shown control under the cursor, if any.
    POINT point{GET_X_LPARAM(lParam_), GET_Y_LPARAM(lParam_)};
    // The message carries screen coordinates, while the child search below expects the page's
    // client coordinates.
    ScreenToClient(window_, &point);
    HWND child = ChildWindowFromPointEx(window_, point, CWP_SKIPINVISIBLE);
    // The search returns the page itself where no child lies and null outside its client area, so
    // either way the page is the target.
    return child ? child : clicked;
}

void CMsgInfo::PostSettingsChanged() {
    if (posted_ || !window_) return;
    PostMessageW(window_, kMsgSettingsChanged, 0, 0);
    posted_ = 1;
}

void CMsgInfo::RequestHotKeyTable() {
    // A send returns only after the window has handled the request, unlike the post above.
    SendMessageW(window_, kMsgSaveHotKeys, 0, 0);
}

}  // namespace Qzpf
