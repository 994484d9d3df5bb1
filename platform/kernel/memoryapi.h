// Memory of whole pages with Windows' VirtualAlloc and VirtualFree, for
// allocators that get memory in large blocks. MEM_LARGE_PAGES asks for large
// pages where the system has them (here: transparent huge pages), so that a
// block is backed by a few large pages instead of many small ones.
#pragma once

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD MEM_LARGE_PAGES = 0x20000000;
constexpr DWORD PAGE_READWRITE = 0x04;

// Only new blocks (lpAddress null) committed read-write are supported; the
// block is zero-filled. Null with the last error on failure.
LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType,
                           DWORD flProtect);
// Frees a whole block from VirtualAlloc (dwSize 0, MEM_RELEASE).
BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
// The large-page size (2 MiB here).
SIZE_T WINAPI GetLargePageMinimum();
