/*
 * Loads the question and its caption from the module passed in and shows them in a modal warning
 * box; anything but OK, a box that fails to open included, counts as Cancel.
 */
#include "render/job/folder_prompt.h"

#include "platform/user/message_box.h"
#include "platform/user/messages.h"
#include "render/encoder/file_output.h"

namespace {

constexpr UINT kCaption = 4111;
constexpr UINT kText = 4112;

}  // namespace

int AskFolderFailure(HMODULE strings) {
    const std::u16string text = LoadResourceText(strings, kText);
    const std::u16string caption = LoadResourceText(strings, kCaption);
    return MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(),
                       MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND) == IDOK
               ? 1
               : 0;
}
