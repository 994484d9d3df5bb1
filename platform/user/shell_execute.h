// ShellExecuteW: programs are not started on this machine; each call is
// recorded (verb, file, parameters, folder, show command) so that hosts and
// tests can see what would have run, and answered as a successful start
// (a value above 32), or with the answer a test sets.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;

HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                               LPCWSTR lpDirectory, INT nShowCmd);

namespace qz {

struct ShellExecuteCall {
    std::u16string verb;
    std::u16string file;
    std::u16string parameters;
    std::u16string directory;
    INT show = 0;
};

// The calls made since the last clear, oldest first.
std::vector<ShellExecuteCall> ShellExecuteCalls();
void ClearShellExecuteCalls();
// What the next calls answer (default 42, a successful start).
void SetShellExecuteAnswer(INT_PTR answer);

}  // namespace qz
