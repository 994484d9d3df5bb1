// The check of the values a job type needs before the sheet may be left:
// mailbox jobs a mailbox number (and the document name when documents are
// retrieved by name), secure, sample and mailbox print a user ID (and secure
// and private mailbox print a passcode of the minimum length), the
// background-form job a form name. A missing value is told to the user, and
// the dialog that holds it opens with the focus on its field.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CDspBase;
class IDataMgr;

// The resource string of the message for an empty document name.
inline constexpr UINT kStringNullDocName = 12300;

// True when the page may be left; false after the message and the dialog of
// the missing value (`ownerWindow` is the page's window, the dialog's parent
// and the messages' owner).
bool CheckJobTypeSettings(IDataMgr* data, CDspBase* owner, HWND* ownerWindow);

// Opens `dialogName` with the focus on `focusControl`, under the owner's
// window: the secure and sample print dialogs of a "ZLT" model whose
// customised or pre-configured default is secure or sample print fall back
// to normal printing when cancelled without a user ID; any other dialog only
// restores the settings on Cancel. The dialog's result, 0 when none opened.
INT_PTR OpenJobTypeSettingsDialog(IDataMgr* data, CDspBase* owner, HWND* ownerWindow,
                                  const std::string& dialogName, const std::string& focusControl);

// True when a customised default of "JobType" or the pre-configuration's
// default for `printer` makes sample or secure print the job type in effect.
bool IsHeldJobTypeDefaultInEffect(IDataMgr* data, HANDLE printer);

}  // namespace Qzpf
