#include <cstdlib>

#include "platform/base/sysinfo.h"

namespace {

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

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    return AllocBlock(uFlags, dwBytes);
}
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    return FreeBlock(hMem);
}
LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    return HeaderOf(hMem) ? hMem : Fail<LPVOID>(ERROR_INVALID_HANDLE, nullptr);
}
BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    if (!HeaderOf(hMem)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    SetLastError(ERROR_SUCCESS);
    return FALSE;  // "no longer locked", as for a block locked once
}
SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    BlockHeader* h = HeaderOf(hMem);
    return h ? h->size : Fail<SIZE_T>(ERROR_INVALID_HANDLE, 0);
}
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return AllocBlock(uFlags, uBytes);
}
HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    return FreeBlock(hMem);
}
SIZE_T WINAPI LocalSize(HLOCAL hMem) {
    return GlobalSize(hMem);
}
