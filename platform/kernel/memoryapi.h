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

// The calling process's pseudo-handle (Windows: processthreadsapi.h).
HANDLE WINAPI GetCurrentProcess();

struct WIN32_MEMORY_RANGE_ENTRY {
    LPVOID VirtualAddress;
    SIZE_T NumberOfBytes;
};
using PWIN32_MEMORY_RANGE_ENTRY = WIN32_MEMORY_RANGE_ENTRY*;

// Brings the pages of the ranges in at once, one request a range, instead of
// one fault a page at their first touch; the contents do not change. Here:
// ranges of the calling process's own read-write memory (hProcess is
// GetCurrentProcess(), Flags 0), which the pages are made present and
// writable for. A system that cannot do it leaves the pages to their faults
// and the call still succeeds, as a prefetch is only a hint; FALSE with the
// last error for another process, flags or a range that is not mapped.
BOOL WINAPI PrefetchVirtualMemory(HANDLE hProcess, ULONG_PTR NumberOfEntries,
                                  PWIN32_MEMORY_RANGE_ENTRY VirtualAddresses, ULONG Flags);
