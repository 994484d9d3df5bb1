// Threads as Windows starts and ends them: CreateThread runs a start routine
// on a new thread behind a HANDLE that CloseHandle drops (the thread runs on),
// WaitForSingleObject waits for its end. FreeLibraryAndExitThread ends the
// calling thread and drops one reference of a module without returning into
// it, so a thread may unload the module whose code it runs.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/fileapi.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;

// Flags other than 0 fail with ERROR_INVALID_PARAMETER (no suspended start here).
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
// Ends the calling thread, which must have been started by CreateThread.
[[noreturn]] void WINAPI ExitThread(DWORD dwExitCode);
// FreeLibrary(hLibModule), then ExitThread(dwExitCode); the module's code is
// not returned to.
[[noreturn]] void WINAPI FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode);
// A thread handle: WAIT_OBJECT_0 once the thread has ended, WAIT_TIMEOUT when
// it runs on after dwMilliseconds. A mutex handle: see kernel/mutex.h.
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// STILL_ACTIVE while the thread runs.
BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

namespace qz {

// How many threads started by CreateThread are running.
int RunningThreadCount();

}  // namespace qz
