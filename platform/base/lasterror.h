// The calling thread's last-error value that Windows' calls set on failure.
#pragma once

#include "platform/base/wintypes.h"

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);
