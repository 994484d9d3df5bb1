#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/sysinfo.h"

// A fixed block's handle is its address; a moveable block's handle is a
// small number, and GlobalLock gives the address (GlobalUnlock answers TRUE
// while locks remain).

namespace {

// ERROR_NOT_LOCKED: GlobalUnlock of a moveable block that holds no lock.
constexpr DWORD kErrorNotLocked = 158;

template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

// Memory blocks carry their size in front so GlobalSize/LocalSize can answer.
struct alignas(16) BlockHeader {
    size_t size;
    uint32_t magic;
};
constexpr uint32_t kBlockMagic = 0x517A4D42u;

void* AllocBlock(UINT flags, SIZE_T bytes) {
    if (bytes > (SIZE_T(1) << 40)) return Fail<void*>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                        : std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw) return Fail<void*>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = bytes;
    h->magic = kBlockMagic;
    return h + 1;
}

BlockHeader* HeaderOf(void* p) {
    if (!p) return nullptr;
    auto* h = static_cast<BlockHeader*>(p) - 1;
    return h->magic == kBlockMagic ? h : nullptr;
}

void* FreeBlock(void* p) {
    if (!p) return nullptr;
    BlockHeader* h = HeaderOf(p);
    if (!h) return Fail(ERROR_INVALID_HANDLE, p);
    h->magic = 0;
    std::free(h);
    return nullptr;
}

// Moveable blocks are reached through a handle that is not their address
// (a number that is never 16-byte aligned, so never the address of a fixed
// block), with the block and its lock count behind it: the memory is only
// reached through GlobalLock, as on Windows.
struct MoveableBlock {
    void* data;
    uint32_t locks;
};
struct MoveableTable {
    std::mutex mutex;
    std::map<uintptr_t, MoveableBlock> blocks;
    uintptr_t next = 0x10004;
};
MoveableTable& Moveables() {
    static MoveableTable table;
    return table;
}
bool IsMoveableHandle(const void* h) {
    return (reinterpret_cast<uintptr_t>(h) & 0xF) == 4;
}

void* AllocAny(UINT flags, SIZE_T bytes) {
    void* data = AllocBlock(flags, bytes);
    if (!data || !(flags & GMEM_MOVEABLE)) return data;
    std::lock_guard lock(Moveables().mutex);
    const uintptr_t handle = Moveables().next;
    Moveables().next += 16;
    Moveables().blocks[handle] = {data, 0};
    return reinterpret_cast<void*>(handle);
}

void* FreeAny(void* h) {
    if (!h || !IsMoveableHandle(h)) return FreeBlock(h);
    std::lock_guard lock(Moveables().mutex);
    auto it = Moveables().blocks.find(reinterpret_cast<uintptr_t>(h));
    if (it == Moveables().blocks.end()) return Fail(ERROR_INVALID_HANDLE, h);
    FreeBlock(it->second.data);
    Moveables().blocks.erase(it);
    return nullptr;
}

// The block's data, for a fixed block or a moveable handle; null when neither.
void* DataOf(void* h, MoveableBlock** moveable) {
    *moveable = nullptr;
    if (!h) return nullptr;
    if (!IsMoveableHandle(h)) return HeaderOf(h) ? h : nullptr;
    auto it = Moveables().blocks.find(reinterpret_cast<uintptr_t>(h));
    if (it == Moveables().blocks.end()) return nullptr;
    *moveable = &it->second;
    return it->second.data;
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    return AllocAny(uFlags, dwBytes);
}
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    return FreeAny(hMem);
}
LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    std::lock_guard lock(Moveables().mutex);
    MoveableBlock* moveable = nullptr;
    void* data = DataOf(hMem, &moveable);
    if (!data) return Fail<LPVOID>(ERROR_INVALID_HANDLE, nullptr);
    if (moveable) ++moveable->locks;
    return data;
}
BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    std::lock_guard lock(Moveables().mutex);
    MoveableBlock* moveable = nullptr;
    if (!DataOf(hMem, &moveable)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (moveable && moveable->locks == 0) return Fail(kErrorNotLocked, FALSE);
    if (moveable && --moveable->locks > 0) return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;  // no longer locked
}
SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    std::lock_guard lock(Moveables().mutex);
    MoveableBlock* moveable = nullptr;
    BlockHeader* h = HeaderOf(DataOf(hMem, &moveable));
    return h ? h->size : Fail<SIZE_T>(ERROR_INVALID_HANDLE, 0);
}
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    if (dwBytes > (SIZE_T(1) << 40)) return Fail<HGLOBAL>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    std::lock_guard lock(Moveables().mutex);
    MoveableBlock* moveable = nullptr;
    void* data = DataOf(hMem, &moveable);
    if (!data) return Fail<HGLOBAL>(ERROR_INVALID_HANDLE, nullptr);
    // A fixed block, or a locked moveable one, may not move unless asked.
    const bool mayMove = moveable ? moveable->locks == 0 : (uFlags & GMEM_MOVEABLE) != 0;
    BlockHeader* h = HeaderOf(data);
    const size_t old = h->size;
    if (!mayMove) {
        if (dwBytes > old) return Fail<HGLOBAL>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
        h->size = dwBytes;  // shrinks in place
        return hMem;
    }
    void* raw = std::realloc(h, sizeof(BlockHeader) + dwBytes);
    if (!raw) return Fail<HGLOBAL>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    h = static_cast<BlockHeader*>(raw);
    h->size = dwBytes;
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > old)
        std::memset(reinterpret_cast<BYTE*>(h + 1) + old, 0, dwBytes - old);
    if (moveable) {
        moveable->data = h + 1;
        return hMem;
    }
    return h + 1;
}
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return AllocAny(uFlags, uBytes);
}
HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    return FreeAny(hMem);
}
SIZE_T WINAPI LocalSize(HLOCAL hMem) {
    return GlobalSize(hMem);
}
