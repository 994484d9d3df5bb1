// Private heaps with Windows' HeapCreate family: a heap owns every block
// allocated from it, and HeapDestroy frees them all at once. Blocks come from
// the C heap, so the sanitizers see each one.
#pragma once

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// A new growable heap (dwMaximumSize 0); null with the last error otherwise.
HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
// Frees every block of the heap and the heap; FALSE with ERROR_INVALID_HANDLE
// for a handle that is not a live heap.
BOOL WINAPI HeapDestroy(HANDLE hHeap);
// A block of dwBytes (at least one byte is allocated for 0), zero-filled with
// HEAP_ZERO_MEMORY; null with the last error.
LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// FALSE with ERROR_INVALID_PARAMETER for a block this heap did not hand out.
BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// The block's size, or (SIZE_T)-1 for a block this heap did not hand out.
SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
