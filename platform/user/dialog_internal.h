// Dialog creation shared by dialogs and property sheets (not for use outside
// platform/user).
#pragma once

#include <functional>
#include <optional>

#include "platform/modules/dialog_template.h"
#include "platform/user/dialog.h"

namespace qz::detail {

// The module's dialog template, or nullopt with the reason in `error`.
std::optional<DialogTemplate> LoadDialogTemplate(HINSTANCE module, LPCWSTR name, DWORD* error);
// Makes the dialog and its controls and sends WM_INITDIALOG(param).
HWND CreateDialogFromTemplate(const DialogTemplate& t, HINSTANCE module, HWND parent, DLGPROC proc,
                              LPARAM param);
// Templates built in the process (the common pages) stand for binary
// in-memory templates: a page with PSP_DLGINDIRECT names one by address, and
// only addresses remembered here are ever read.
void RememberInProcessTemplate(const DialogTemplate* t);
void ForgetInProcessTemplate(const DialogTemplate* t);
const DialogTemplate* FindInProcessTemplate(const void* address);

// Runs `script` on a modal window, then posted messages until it ends.
void RunModal(HWND h, const std::function<void(HWND)>& script);

}  // namespace qz::detail
