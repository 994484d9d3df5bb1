/*
 * Answers an existence query by a trial open through CreateFileW and reports the outcome in both
 * the return value and the caller's record.
 */
#include "platform/kernel/openfile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"

HFILE WINAPI OpenFile(LPCSTR lpFileName, OFSTRUCT* lpReOpenBuff, UINT uStyle) {
    if (!lpFileName || !lpReOpenBuff || uStyle != OF_EXIST) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    // Must come before the results are stored: a failed open then leaves an empty path, a
    // successful one a zero error code.
    std::memset(lpReOpenBuff, 0, sizeof *lpReOpenBuff);
    lpReOpenBuff->cBytes = sizeof *lpReOpenBuff;
    const std::u16string name = qz::FromCodePage(lpFileName, CP_ACP);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        lpReOpenBuff->nErrCode = static_cast<WORD>(GetLastError());
        return HFILE_ERROR;
    }
    CloseHandle(file);
    // A 200-byte name gives n = 127, so szPathName[127] stays zero from the memset and ends the
    // string.
    const size_t n = std::min<size_t>(std::strlen(lpFileName), OFS_MAXPATHNAME - 1);
    std::memcpy(lpReOpenBuff->szPathName, lpFileName, n);
    lpReOpenBuff->fFixedDisk = 1;
    return 1;
}
