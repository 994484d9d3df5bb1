// The user identification entry: the driver's side of the conversation with
// the user-identification (accounting) component, an outside in-process COM
// server that shows its own dialog for a user ID, a password and an account
// ID. The entry gives the component the language and the input rules of the
// three fields, lets it show its dialog over the caller's window and copies
// the answers into the caller's record.
#pragma once

#include <string>
#include <string_view>

#include "framework/features/user_id_component.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// The characters of the answer buffer the dialog fills.
inline constexpr DWORD kUserIdAnswerSize = 1024;
// The caller's record: user ID, password and account ID, each NUL-terminated.
inline constexpr size_t kUserIdRecordUnits = 83;
inline constexpr size_t kUserIdUserOffset = 0, kUserIdPasswordOffset = 33,
                        kUserIdAccountOffset = 50;
inline constexpr size_t kUserIdNameBytes = 66, kUserIdPasswordBytes = 34;
// The printer DLL's string holding the language identifier in decimal.
inline constexpr UINT kUserIdLanguageString = 8308;

// The rules multi-string of a field (each item NUL-terminated, one more NUL
// at the end): the code range chosen by `flags` (bit 0, else 2, else 1, else
// 3), "ValidLength=<min>-<max>" and "NullValid=False" (bit 5) or "=True".
std::u16string BuildInputRules(DWORD flags, DWORD minimum, DWORD maximum);

// The password as the job carries it: the text in the multibyte code page
// (at most 128 bytes), scrambled with the framework's four-byte mask and
// Base64-encoded, written with its NUL into `output` of `outputBytes` bytes.
// An empty text gives an empty result. 1 on success; 0 when a step fails or
// the result with its NUL does not fit the output (nothing is written then).
int ProtectPassword(std::u16string_view text, WCHAR* output, size_t outputBytes);

class CUserIdEntry {
  public:
    // `record` holds kUserIdRecordUnits units; `scramble`: store the password
    // protected (ProtectPassword) rather than as typed.
    CUserIdEntry(WCHAR* record, bool scramble) : record_(record), scramble_(scramble) {}
    CUserIdEntry(const CUserIdEntry&) = delete;
    CUserIdEntry& operator=(const CUserIdEntry&) = delete;

    // True when the user confirmed and the answers were taken. A missing
    // component, a refused rule or a failed dialog answer false; a cancel
    // answers false with `cancelled` set. A password that cannot be stored
    // (too long for its field once protected) answers false.
    bool Run(HWND owner, bool& cancelled);
    // Copies the names of the component's answer (a multi-string of
    // "name=value" pairs ending in two NULs) that fit into the record; false
    // only when a password to protect cannot be stored.
    bool TakeAnswer(const char* answer);

  private:
    bool Converse(IUserIdServer& server, HWND owner, bool& cancelled);

    WCHAR* record_;
    bool scramble_;
};

}  // namespace Qzpf
