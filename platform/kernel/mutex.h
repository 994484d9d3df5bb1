// Mutexes as Windows has them: owned by one thread at a time, taken again by
// their owner without blocking (each take needs its ReleaseMutex), and, when
// named, one object for every process of the machine root. A holder that ends
// (its thread or its whole process) without releasing leaves the mutex
// abandoned: the next wait gets it with WAIT_ABANDONED. docs/platform.md says
// how the layer shares them between processes.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/threads.h"

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// A new mutex, or the existing one of that name (last error ERROR_ALREADY_EXISTS;
// bInitialOwner is then ignored, as on Windows). A null name makes a mutex of
// this process only. A name of more than MAX_PATH characters fails with
// ERROR_FILENAME_EXCED_RANGE. "Local\" names the same object as no prefix.
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                           LPCWSTR lpName);
// The existing mutex of that name; null with ERROR_FILE_NOT_FOUND when no
// process of the machine has it open. The access and inherit flags are not
// checked.
HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// Gives back one take of the calling thread; ERROR_NOT_OWNER when the thread
// does not own the mutex.
BOOL WINAPI ReleaseMutex(HANDLE hMutex);
