// The user-identification (accounting) component: an outside in-process COM
// server of the driver package that shows its own dialog for a user ID, a
// password and an account ID. Its class, its interface and the interface's
// operations in slot order; the accounting settings test whether it is
// installed, the print-time entry talks to it.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"

namespace Qzpf {

inline constexpr CLSID kUserIdServerClass = {
    0xF2A5AEC9, 0x686E, 0x4C95, {0xBD, 0x6D, 0xDD, 0x58, 0xDD, 0x40, 0xE3, 0xA7}};
inline constexpr IID kUserIdServerInterface = {
    0xF8CEAD2F, 0xBF3E, 0x4DA0, {0xA9, 0x61, 0x29, 0x74, 0x14, 0xCF, 0xCA, 0x4C}};

// The component's interface, in its slot order after IUnknown's three.
struct IUserIdServer : IUnknown {
    // Slot 3: the language of the dialog (a Windows language identifier).
    virtual HRESULT SetLanguage(DWORD language) = 0;
    // Slot 4: not used by the driver.
    virtual HRESULT Reserved() = 0;
    // Slot 5: the input rules of a field (a multi-string); 0 when accepted.
    virtual LONG SetInputRules(LPCWSTR field, LPCWSTR rules) = 0;
    // Slot 6: the entry dialog; the answer is a narrow multi-string of
    // "name=value" pairs in `answer` (`size` characters). 0 when the user
    // confirmed, 1 when the user cancelled, another value on failure.
    virtual LONG ShowEntryDialog(HWND owner, LPCWSTR title, LPSTR answer, DWORD size) = 0;

  protected:
    ~IUserIdServer() = default;
};

}  // namespace Qzpf
