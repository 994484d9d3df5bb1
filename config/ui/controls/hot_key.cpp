/*
 * Sorts one key message by type and key, and returns 1 for a consumed key or 0 for one left to the
 * caller. Key presses reach other code as "True" and "False" options in the shared data, while
 * CheckInput tells whether the field's input lets the focus go. The delete-action variant looks at
 * Alt+D first and passes whatever it does not consume to the base handler.
 */
#include "config/ui/controls/hot_key.h"

#include <cctype>
#include <string>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/display/dsp_base.h"
#include "framework/model/data_mgr.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Virtual key codes of digits and letters equal their upper-case ASCII codes. Lower-case ranges
// must stay out: F4 is 0x73, the code of 's', so Alt+F4 would be consumed.
bool IsLetterOrDigit(WPARAM key) {
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
}

}  // namespace

LRESULT CHotKeyEvent::Handle() {
    const WPARAM key = message_.WParam();
    switch (message_.Message()) {
        case WM_KEYDOWN:
            if (key != VK_F1) return 0;
            data_->SetOption("IsHelpHotKeyDown", "True");
            if (control_->CheckInput()) control_->OnHelpRequest(message_);
            return 1;
        case WM_SYSKEYDOWN: {
            if (!IsLetterOrDigit(key)) return 0;
            if (key == 'D') {
                data_->SetOption("IsDefultCancelBtnDown", "True");
            } else if (key == 'H') {
                if (!control_->CheckInput()) data_->SetOption("IsHelpHotKeyDown", "True");
            } else {
                // SendMessageW returns only after the dialog has processed the message, so the
                // table must be read after it.
                SendMessageW(dialog_, kMsgSaveHotKeys, 0, 0);
                std::string table;
                if (FAILED(data_->GetOption("HotKeyTable", table))) table.clear();
                bool listed = false;
                for (char c : table)
                    if (std::toupper(static_cast<unsigned char>(c)) == static_cast<int>(key))
                        listed = true;
                if (listed && !control_->CheckInput()) SetFocus(textWindow_);
            }
            return 1;
        }
        case WM_SYSKEYUP:
            if (key != 'D') return 0;
            data_->SetOption("IsDefultCancelBtnDown", "False");
            return 1;
        default:
            return 0;
    }
}

LRESULT CHotKeyEvent_DeleteAction::Handle() {
    if (message_.Message() == WM_SYSKEYDOWN && message_.WParam() == 'D' &&
        !control_->CheckInput()) {
        SetFocus(textWindow_);
        return 1;
    }
    return CHotKeyEvent::Handle();
}

}  // namespace Qzpf
