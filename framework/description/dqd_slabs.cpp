/*
 * Requests are cut one after another from the current slab, tracked by free_ and left_, and a new
 * slab is begun when one no longer fits. slabs_ records each block with the way it was obtained,
 * so that the destructor can give it back by the matching call. Nothing is freed singly.
 */
#include "framework/description/dqd_slabs.h"

#include <algorithm>
#include <cstdint>

#include "platform/kernel/memoryapi.h"

namespace Qzpf {
namespace {

constexpr size_t kFirstSlab = 4 * 1024;
constexpr size_t kLastSlab = 4 * 1024 * 1024;

}  // namespace

DqdSlabs::~DqdSlabs() {
    for (const Slab& slab : slabs_) {
        if (slab.pages)
            VirtualFree(slab.memory, 0, MEM_RELEASE);
        else
            delete[] slab.memory;
    }
}

std::byte* DqdSlabs::NewBlock(size_t size, bool& pages) {
    pages = size >= GetLargePageMinimum();
    if (pages) {
        void* memory =
            VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, PAGE_READWRITE);
        if (memory) return static_cast<std::byte*>(memory);
        pages = false;
    }
    return new std::byte[size];
}

void* DqdSlabs::Allocate(size_t bytes, size_t align) {
    const size_t pad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(free_)) & (align - 1);
    if (free_ && pad + bytes <= left_) {
        std::byte* at = free_ + pad;
        free_ = at + bytes;
        left_ -= pad + bytes;
        return at;
    }
    const size_t size = std::min(kFirstSlab << std::min<size_t>(grown_, 10), kLastSlab);
    bool pages = false;
    // With grown_ at 0 the next slab has 4096 bytes, so a request over 1024 is kept apart;
    // anything smaller is sure to fit the new slab.
    if (bytes > size / 4) {
        // A block of its own; the slab being filled stays the one with room.
        std::byte* block = NewBlock(bytes, pages);
        slabs_.push_back({block, bytes, pages});
        return block;
    }
    ++grown_;
    free_ = NewBlock(size, pages);
    slabs_.push_back({free_, size, pages});
    std::byte* at = free_;  // new[] and VirtualAlloc align to at least 16
    free_ += bytes;
    left_ = size - bytes;
    return at;
}

}  // namespace Qzpf
