// Read-only views of a file with Windows' file mapping calls (on Windows they
// are declared in memoryapi.h): the bytes read where the system caches them,
// with no copy into a buffer of the caller. A mapping holds the file's size at
// its creation; a view lies inside it. Every call sets GetLastError on failure
// as Windows does.
#pragma once

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/fileapi.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

// A read-only mapping (PAGE_READONLY) of a file opened with read access;
// only unnamed mappings of real files are supported (a name or
// INVALID_HANDLE_VALUE: ERROR_INVALID_PARAMETER). A maximum size of 0 is the
// file's size now; an empty file then fails with ERROR_FILE_INVALID, a size
// beyond the file with ERROR_NOT_ENOUGH_MEMORY (a read-only mapping cannot
// grow the file). Null on failure; CloseHandle closes it. The file's handle
// may be closed while the mapping is open.
HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes,
                                 DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                 LPCWSTR lpName);
// A view of `dwNumberOfBytesToMap` bytes (0: to the mapping's end) from the
// offset, which must be a multiple of the allocation granularity (64 KiB,
// else ERROR_MAPPED_ALIGNMENT). FILE_MAP_READ only: a write access fails with
// ERROR_ACCESS_DENIED, as does a view that does not lie inside the mapping.
// The view stays valid after the mapping's handle is closed, until
// UnmapViewOfFile. Null on failure.
LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                            DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                            SIZE_T dwNumberOfBytesToMap);
// Unmaps the view holding the address (its base or any byte of it);
// ERROR_INVALID_ADDRESS where no view lies.
BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
