#include "platform/base/lasterror.h"

namespace {
// Each thread has its own value, as on Windows.
thread_local DWORD tlsLastError = 0;
}  // namespace

DWORD WINAPI GetLastError() {
    return tlsLastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    tlsLastError = dwErrCode;
}
