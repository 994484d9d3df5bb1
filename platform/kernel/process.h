// CreateProcessW: programs are not started on this machine; each call is
// recorded (application name, command line, flags, folder and the show
// command of the start-up information) so that hosts and tests can see what
// would have run, and answered as a started process (with a process and a
// thread handle to close) or with the failure a test sets.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/kernel/fileapi.h"

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                           DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                           STARTUPINFOW* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation);

namespace qz {

struct CreateProcessCall {
    std::u16string application;  // empty for none
    std::u16string commandLine;
    BOOL inheritHandles = FALSE;
    DWORD flags = 0;
    std::u16string directory;
    DWORD startFlags = 0;
    WORD show = 0;
};

// The calls made since the last clear, oldest first.
std::vector<CreateProcessCall> CreateProcessCalls();
void ClearCreateProcessCalls();
// The error the next calls fail with (0: they start).
void SetCreateProcessFailure(DWORD error);

}  // namespace qz
