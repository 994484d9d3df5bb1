#include "platform/kernel/memoryapi.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

constexpr SIZE_T kLargePage = SIZE_T{2} << 20;

// Block start -> the whole mapping (start, length) that VirtualFree unmaps.
struct Mapping {
    void* start;
    size_t length;
};

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<void*, Mapping>& Blocks() {
    static auto* blocks = new std::unordered_map<void*, Mapping>();
    return *blocks;
}

}  // namespace

LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType,
                           DWORD flProtect) {
    const DWORD kinds = flAllocationType & ~MEM_LARGE_PAGES;
    if (lpAddress || dwSize == 0 || !(kinds & MEM_COMMIT) ||
        (kinds & ~(MEM_COMMIT | MEM_RESERVE)) || flProtect != PAGE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool large = flAllocationType & MEM_LARGE_PAGES;
    // Large pages need large-page aligned extents: map one page more and
    // start at the first boundary.
    const size_t length = large ? dwSize + kLargePage : dwSize;
    void* start =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = start;
    if (large) {
        const uintptr_t at =
            (reinterpret_cast<uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
        block = reinterpret_cast<void*>(at);
        ::madvise(block, dwSize, MADV_HUGEPAGE);  // a hint: without it, small pages
    }
    std::lock_guard<std::mutex> hold(Lock());
    Blocks()[block] = {start, length};
    return block;
}

BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    if (!lpAddress || dwSize != 0 || dwFreeType != MEM_RELEASE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Mapping mapping{};
    {
        std::lock_guard<std::mutex> hold(Lock());
        auto it = Blocks().find(lpAddress);
        if (it == Blocks().end()) {
            SetLastError(487 /*ERROR_INVALID_ADDRESS*/);
            return FALSE;
        }
        mapping = it->second;
        Blocks().erase(it);
    }
    ::munmap(mapping.start, mapping.length);
    return TRUE;
}

SIZE_T WINAPI GetLargePageMinimum() {
    return kLargePage;
}

HANDLE WINAPI GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

BOOL WINAPI PrefetchVirtualMemory(HANDLE hProcess, ULONG_PTR NumberOfEntries,
                                  PWIN32_MEMORY_RANGE_ENTRY VirtualAddresses, ULONG Flags) {
    if (hProcess != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Flags != 0 || (NumberOfEntries != 0 && VirtualAddresses == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (ULONG_PTR i = 0; i < NumberOfEntries; ++i) {
        const auto at = reinterpret_cast<uintptr_t>(VirtualAddresses[i].VirtualAddress);
        if (VirtualAddresses[i].NumberOfBytes == 0) continue;
        // madvise takes whole pages: the range is widened to its pages.
        const uintptr_t first = at & ~(page - 1);
        const uintptr_t end = at + VirtualAddresses[i].NumberOfBytes;
        if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0)
            continue;
        // An older kernel (EINVAL) or a system that will not (EPERM): a hint
        // not taken. A hole in the range is the caller's error.
        if (errno == ENOMEM || errno == EFAULT) {
            SetLastError(487 /*ERROR_INVALID_ADDRESS*/);
            return FALSE;
        }
    }
    return TRUE;
}
