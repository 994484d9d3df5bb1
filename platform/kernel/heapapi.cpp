/*
 * Implements Windows private heaps on top of malloc. Each heap is an object behind a handle and
 * keeps a table of its live blocks and their sizes. Allocating adds to the table, freeing and size
 * queries check against it, and a mutex guards it so threads can share a heap.
 */
#include "platform/kernel/heapapi.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/handles.h"

namespace {

class Heap : public qz::KernelObject {
  public:
    // Releases blocks the caller never freed. A call still holding a shared_ptr to the heap delays
    // this until it returns.
    ~Heap() override {
        for (auto& [block, size] : blocks_) std::free(block);
    }
    void* Alloc(size_t bytes, bool zero) {
        // malloc(0) may return null, which would look like running out of memory, so one byte is
        // requested. The recorded size stays 0.
        void* block = std::malloc(bytes ? bytes : 1);
        if (!block) return nullptr;
        if (zero) std::memset(block, 0, bytes ? bytes : 1);
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_[block] = bytes;
        return block;
    }
    bool Free(void* block) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = blocks_.find(block);
        // Pointers this heap does not know, including blocks already freed, never reach free().
        if (it == blocks_.end()) return false;
        // Freed and erased under one lock: another thread may get the same address from malloc at
        // once, and its new entry must not be the one erased.
        std::free(block);
        blocks_.erase(it);
        return true;
    }
    bool Size(const void* block, size_t* size) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = blocks_.find(const_cast<void*>(block));
        if (it == blocks_.end()) return false;
        *size = it->second;
        return true;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<void*, size_t> blocks_;
};

std::shared_ptr<Heap> FindHeap(HANDLE heap) {
    return heap ? qz::LookupHandleAs<Heap>(heap) : nullptr;
}

}  // namespace

HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T dwMaximumSize) {
    // A nonzero maximum asks for a fixed-size heap, which is refused. Heaps here grow as needed.
    if (dwMaximumSize != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return qz::RegisterHandle(std::make_shared<Heap>());
}

BOOL WINAPI HeapDestroy(HANDLE hHeap) {
    if (!FindHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return qz::ReleaseHandle(hHeap) ? TRUE : FALSE;
}

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    auto heap = FindHeap(hHeap);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* block = heap->Alloc(dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
    if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    // Freeing null succeeds before the handle is even looked at.
    if (!lpMem) return TRUE;
    auto heap = FindHeap(hHeap);
    if (!heap || !heap->Free(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
    auto heap = FindHeap(hHeap);
    size_t size = 0;
    if (!heap || !heap->Size(lpMem, &size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // 0 is a valid block size, so failure needs a value of its own.
        return static_cast<SIZE_T>(-1);
    }
    return size;
}
