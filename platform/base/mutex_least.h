// The least of the named mutexes that the print-time services need: creating
// one (or opening the existing one of that name) and closing it with
// CloseHandle. Names are shared by the threads of this process; "Local\"
// names the same object as no prefix. Waiting and releasing are not offered
// here.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/fileapi.h"

// A new mutex, or the existing one of that name (last error
// ERROR_ALREADY_EXISTS; bInitialOwner is then ignored, as on Windows). A null
// name makes an unnamed mutex. A name of more than MAX_PATH characters fails
// with ERROR_FILENAME_EXCED_RANGE.
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                           LPCWSTR lpName);
