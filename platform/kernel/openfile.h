// The 16-bit era's file opening, as far as the system uses it: OF_EXIST
// opens the file for reading and closes it again at once, to tell whether it
// exists.
#pragma once

#include "platform/kernel/fileapi.h"

using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;
constexpr UINT OF_EXIST = 0x4000;
constexpr int OFS_MAXPATHNAME = 128;
struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
};
static_assert(sizeof(OFSTRUCT) == 136);
// The name is in the ANSI code page; the out record gets the name (cut to
// 127 bytes) or the error code. Returns a positive value (no usable handle)
// or HFILE_ERROR; other styles fail with ERROR_INVALID_PARAMETER.
HFILE WINAPI OpenFile(LPCSTR lpFileName, OFSTRUCT* lpReOpenBuff, UINT uStyle);
