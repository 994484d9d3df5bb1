// Memory for a parse tree's entries and texts, handed out from slabs that
// grow from 4 KiB to 4 MiB and are freed together with the tree. Slabs of
// 2 MiB and more ask for large pages: a one-shot parse of a large description
// would otherwise spend much of its time faulting in small fresh pages.
#pragma once

#include <cstddef>
#include <vector>

namespace Qzpf {

class DqdSlabs {
  public:
    DqdSlabs() = default;
    DqdSlabs(const DqdSlabs&) = delete;
    DqdSlabs& operator=(const DqdSlabs&) = delete;
    ~DqdSlabs();

    // `bytes` bytes aligned to `align` (at most 16). A request larger than
    // a slab gets a block of its own.
    void* Allocate(size_t bytes, size_t align);

  private:
    struct Slab {
        std::byte* memory;
        size_t size;
        bool pages;  // from VirtualAlloc, else from new[]
    };
    std::byte* NewBlock(size_t size, bool& pages);

    std::vector<Slab> slabs_;
    size_t grown_ = 0;  // slabs of the growing sequence so far
    std::byte* free_ = nullptr;
    size_t left_ = 0;
};

}  // namespace Qzpf
