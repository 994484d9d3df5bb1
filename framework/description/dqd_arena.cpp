#include "framework/description/dqd_arena.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/kernel/memoryapi.h"

namespace Qzpf {
namespace {

// Freed blocks of 1, 2, 4, 8 and 16 pages, one of each size, for the next
// arena (any thread's).
struct SpareBlocks {
    static constexpr size_t kSizes = 5;
    std::mutex lock;
    std::array<std::byte*, kSizes> blocks{};
    // And one block of large pages (kPagesPerBlock pages), in memory whole.
    void* large = nullptr;
    bool closed = false;  // the module is unloaded or the process ends: keep none
};
static_assert(std::is_trivially_destructible_v<SpareBlocks>,
              "the spare blocks must stay usable while the module's other statics go");

// Constant-initialised and never destroyed, so an arena freed by another
// static's destructor still finds it.
constinit SpareBlocks gDqdSpareBlocks;

SpareBlocks& Spares() {
    return gDqdSpareBlocks;
}

// The blocks go back when the module is unloaded (a plug-in module can be) or
// the process ends; an arena freed after that frees its blocks at once.
struct SpareBlocksRelease {
    ~SpareBlocksRelease() {
        const std::lock_guard<std::mutex> held(gDqdSpareBlocks.lock);
        for (std::byte*& block : gDqdSpareBlocks.blocks) {
            if (block != nullptr) ::operator delete (block, std::align_val_t{DqdArena::kPageBytes});
            block = nullptr;
        }
        if (gDqdSpareBlocks.large != nullptr) VirtualFree(gDqdSpareBlocks.large, 0, MEM_RELEASE);
        gDqdSpareBlocks.large = nullptr;
        gDqdSpareBlocks.closed = true;
    }
} gDqdSpareBlocksRelease;

// The slot of a block of `bytes`, or kSizes when it is not one to keep.
size_t SpareSlot(size_t bytes, size_t pageBytes) {
    for (size_t slot = 0; slot < SpareBlocks::kSizes; ++slot)
        if (bytes == pageBytes << slot) return slot;
    return SpareBlocks::kSizes;
}

void FreeAligned(std::byte* memory, size_t alignment) {
    ::operator delete (memory, std::align_val_t{alignment});
}

}  // namespace

DqdArena::~DqdArena() {
    for (const Block& block : blocks_) {
        if (block.largePages) {
            // One block of large pages is kept for the next arena: a program
            // that reads one description after another would otherwise have
            // the system clear a fresh one for each read.
            if (block.bytes == kPagesPerBlock * kPageBytes) {
                SpareBlocks& spares = Spares();
                const std::lock_guard<std::mutex> held(spares.lock);
                if (!spares.closed && spares.large == nullptr) {
                    spares.large = block.memory;
                    continue;
                }
            }
            VirtualFree(block.memory, 0, MEM_RELEASE);
            continue;
        }
        if (const size_t slot = SpareSlot(block.bytes, kPageBytes); slot < SpareBlocks::kSizes) {
            SpareBlocks& spares = Spares();
            const std::lock_guard<std::mutex> held(spares.lock);
            if (!spares.closed && spares.blocks[slot] == nullptr) {
                spares.blocks[slot] = block.memory;
                continue;
            }
        }
        FreeAligned(block.memory, kPageBytes);
    }
}

void DqdArena::ReleaseSpareBlocks() {
    SpareBlocks& spares = Spares();
    const std::lock_guard<std::mutex> held(spares.lock);
    for (std::byte*& block : spares.blocks) {
        if (block != nullptr) FreeAligned(block, kPageBytes);
        block = nullptr;
    }
    if (spares.large != nullptr) VirtualFree(spares.large, 0, MEM_RELEASE);
    spares.large = nullptr;
}

void DqdArena::Expect(uint64_t bytes, const Reading* reading) {
    expected_ += bytes;
    if (reading) reading_ = reading;
    if (bytes < kLargeBlockSourceBytes) return;
    {
        SpareBlocks& spares = Spares();
        const std::lock_guard<std::mutex> held(spares.lock);
        // The largest kept block: an earlier tree of over 1 MiB.
        if (spares.blocks.back() != nullptr) return;
    }
    if (grown_ >= kLargeBlockStep) return;
    grown_ = kLargeBlockStep;
    // What is left of the small pages taken so far (a tree's first page holds
    // little more than its root) would be brought in page by page: the next
    // object starts the large block.
    left_ = 0;
    spareCount_ = 0;
}

size_t DqdArena::LargePageBlocks() const {
    return static_cast<size_t>(
        std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.largePages; }));
}

bool DqdArena::LargeBlockFills() const {
    if (reading_ == nullptr) return true;
    const uint64_t left = std::min(reading_->BytesLeft(), expected_);
    const uint64_t read = expected_ - left;
    // Too little read to tell the rate.
    if (read < kPageBytes) return true;
    // The pages used so far over the bytes read so far, times what is left,
    // against half a block.
    const double need = static_cast<double>(pages_.size() * kPageBytes) /
                        static_cast<double>(read) * static_cast<double>(left);
    return need >= static_cast<double>(kPagesPerBlock * kPageBytes / 2);
}

std::byte* DqdArena::NewBlock(size_t bytes, bool tryLargePages) {
    if (tryLargePages) {
        if (bytes == kPagesPerBlock * kPageBytes) {
            SpareBlocks& spares = Spares();
            const std::lock_guard<std::mutex> held(spares.lock);
            if (void* kept = std::exchange(spares.large, nullptr)) {
                blocks_.push_back({static_cast<std::byte*>(kept), bytes, true});
                return blocks_.back().memory;
            }
        }
        // The platform aligns large-page blocks to the large page, a multiple
        // of the page size.
        void* memory = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES,
                                    PAGE_READWRITE);
        if (memory && reinterpret_cast<uintptr_t>(memory) % kPageBytes == 0) {
            blocks_.push_back({static_cast<std::byte*>(memory), bytes, true});
            return blocks_.back().memory;
        }
        if (memory) VirtualFree(memory, 0, MEM_RELEASE);
    }
    std::byte* memory = nullptr;
    if (const size_t slot = SpareSlot(bytes, kPageBytes); slot < SpareBlocks::kSizes) {
        SpareBlocks& spares = Spares();
        const std::lock_guard<std::mutex> held(spares.lock);
        memory = std::exchange(spares.blocks[slot], nullptr);
    }
    if (memory == nullptr)
        memory = static_cast<std::byte*>(::operator new (bytes, std::align_val_t{kPageBytes}));
    blocks_.push_back({memory, bytes, false});
    return memory;
}

namespace {
constexpr size_t kFaultedPages = 2;
}  // namespace

std::byte* DqdArena::NewPage(size_t bytes) {
    if (pages_.size() >= kMaxPages) throw std::bad_alloc();
    std::byte* page;
    if (bytes > kPageBytes) {
        page = NewBlock(bytes, false);
    } else {
        if (spareCount_ == 0) {
            // Blocks of 1, 2, 4, 8 and 16 pages, then of 32 pages in large pages.
            const size_t count =
                std::min(size_t{1} << std::min<size_t>(grown_, kLargeBlockStep), kPagesPerBlock);
            spare_ = NewBlock(count * kPageBytes, count == kPagesPerBlock &&
                                                      GetLargePageMinimum() % kPageBytes == 0 &&
                                                      LargeBlockFills());
            spareCount_ = count;
            ++grown_;
        }
        page = spare_;
        spare_ += kPageBytes;
        --spareCount_;
    }
    // From the third page on, the tree is a large one and fills the page
    // from here on: its memory comes in with one request instead of a fault
    // for each of its small pages. The first two are left to their faults: a
    // small tree (or one made only to probe a file) uses a few of their small
    // pages, and the request's own cost would outweigh the faults it saves.
    if (pages_.size() >= kFaultedPages) {
        WIN32_MEMORY_RANGE_ENTRY range{page, std::max(bytes, kPageBytes)};
        PrefetchVirtualMemory(GetCurrentProcess(), 1, &range, 0);
    }
    pages_.push_back(page);
    auto* header = reinterpret_cast<Header*>(page);
    header->arena = this;
    header->number = static_cast<Ref>(pages_.size() - 1);
    return page;
}

void* DqdArena::AllocateInNewPage(size_t bytes, size_t align, Ref* ref) {
    if (kHeaderBytes + bytes > kPageBytes) {
        // Pages of its own; the page being filled stays the one with room.
        const size_t size = (kHeaderBytes + bytes + kPageBytes - 1) & ~(kPageBytes - 1);
        std::byte* page = NewPage(size);
        *ref = static_cast<Ref>(((pages_.size() - 1) << kOffsetBits) | (kHeaderBytes >> 2));
        return page + kHeaderBytes;
    }
    free_ = NewPage(kPageBytes) + kHeaderBytes;
    current_ = pages_.size() - 1;
    left_ = kPageBytes - kHeaderBytes;
    // The header keeps the first byte aligned to 16.
    return Allocate(bytes, align, ref);
}

}  // namespace Qzpf
