// Memory of one parse tree: its entries and texts, in pages of 64 KiB that
// are freed together with the tree. Every page is aligned to its size and
// begins with a header leading back to the arena, so an entry holds 32-bit
// references to other entries and to texts instead of pointers and finds the
// arena from its own address. Pages come in blocks of 1, 2, 4, 8 and 16, then
// 32 at a time in blocks that ask for large pages (from the first block on for
// a source of kLargeBlockSourceBytes or more): a one-shot parse of a large
// description would otherwise spend much of its time faulting in small fresh
// pages. A large page is in memory whole from its first byte on, so where the
// source being read (Reading) has too little left to fill half of one, the
// next block of 32 comes in small pages, which are in memory only as far as
// they are used.
//
// The blocks of up to 16 pages an arena frees are kept for the next arena of
// the process (at most one of each size, 1,984 KiB in all), and one block of
// large pages (2 MiB): a program that reads one description after another
// would otherwise map, fault in and unmap the same fresh memory on every read
// (the C library maps each such block on its own, as its alignment makes it
// larger than the library's mapping threshold; the system clears a fresh
// large page at its first use). ReleaseSpareBlocks gives them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qzpf {

class DqdArena {
  public:
    // A reference: page number and offset in the page in 4-byte units; 0 is
    // no object (offset 0 of a page is its header).
    using Ref = uint32_t;
    static constexpr size_t kPageBytes = size_t{64} << 10;
    static constexpr unsigned kOffsetBits = 14;
    static constexpr Ref kOffsetMask = (Ref{1} << kOffsetBits) - 1;
    static constexpr size_t kMaxPages = size_t{1} << (32 - kOffsetBits);

    // The source an arena is filled from, asked how much of it is still to
    // read when a block of 32 pages is due.
    class Reading {
      public:
        virtual uint64_t BytesLeft() const = 0;

      protected:
        ~Reading() = default;
    };

    DqdArena() = default;
    DqdArena(const DqdArena&) = delete;
    DqdArena& operator=(const DqdArena&) = delete;
    ~DqdArena();

    // `bytes` bytes aligned to `align` (4 or 8); their reference in *ref. A
    // request larger than a page gets pages of its own. Throws std::bad_alloc.
    void* Allocate(size_t bytes, size_t align, Ref* ref) {
        // Most requests fit the page being filled.
        const size_t pad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(free_)) & (align - 1);
        if (!free_ || pad + bytes > left_) return AllocateInNewPage(bytes, align, ref);
        std::byte* const at = free_ + pad;
        free_ = at + bytes;
        left_ -= pad + bytes;
        *ref = static_cast<Ref>((current_ << kOffsetBits) |
                                (static_cast<size_t>(at - pages_[current_]) >> 2));
        return at;
    }

    // A source of this many bytes or more is parsed into large pages from
    // its first block on. Such a source makes a tree of at least about a
    // sixth of a block; its small pages, each fresh one brought in by the
    // system on its own, cost more than one large page brought in whole.
    static constexpr uint64_t kLargeBlockSourceBytes = 256 << 10;

    // The arena will hold about `bytes` bytes: from kLargeBlockSourceBytes
    // on, its pages come in large-page blocks from now (the small blocks
    // before them would each be brought in page by page), unless blocks
    // freed by an earlier arena are kept (their pages are in memory
    // already). With `reading` (which must outlive the arena's growth), a
    // block of 32 pages is in large pages only while what is left of the
    // sources expected so far, at the rate the arena grew while the rest was
    // read, fills at least half of it.
    void Expect(uint64_t bytes, const Reading* reading = nullptr);

    // Blocks asked for in large pages so far, and the bytes of all pages
    // handed out.
    size_t LargePageBlocks() const;
    size_t PageBytes() const { return pages_.size() * kPageBytes; }

    // Frees the blocks kept for later arenas.
    static void ReleaseSpareBlocks();

    void* Resolve(Ref ref) const {
        return pages_[ref >> kOffsetBits] + (static_cast<size_t>(ref & kOffsetMask) << 2);
    }
    // The arena an object it handed out lives in.
    static const DqdArena& Of(const void* object) { return *HeaderOf(object).arena; }
    // The reference of an object it handed out (not of one in pages of its own).
    static Ref RefOf(const void* object) {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(object) & (uintptr_t{kPageBytes} - 1);
        return (HeaderOf(object).number << kOffsetBits) | static_cast<Ref>(offset >> 2);
    }

  private:
    struct Header {
        const DqdArena* arena;
        Ref number;
    };
    static const Header& HeaderOf(const void* object) {
        return *reinterpret_cast<const Header*>(reinterpret_cast<uintptr_t>(object) &
                                                ~(uintptr_t{kPageBytes} - 1));
    }
    struct Block {
        std::byte* memory;
        size_t bytes;
        bool largePages;  // from VirtualAlloc, else from aligned new
    };
    static constexpr size_t kHeaderBytes = 16;
    static constexpr size_t kPagesPerBlock = 32;  // 2 MiB, a large page
    // The growth step whose blocks are kPagesPerBlock pages.
    static constexpr size_t kLargeBlockStep = 5;

    // Allocate where the page being filled has no room.
    void* AllocateInNewPage(size_t bytes, size_t align, Ref* ref);
    // A new page (or, for a large request, pages) of its own number.
    std::byte* NewPage(size_t bytes);
    std::byte* NewBlock(size_t bytes, bool tryLargePages);
    // Whether what is still to read fills at least half a large-page block.
    bool LargeBlockFills() const;

    std::vector<std::byte*> pages_;  // by number
    std::vector<Block> blocks_;
    std::byte* spare_ = nullptr;  // next unused page of the last block
    size_t spareCount_ = 0;
    size_t grown_ = 0;           // blocks of pages so far
    std::byte* free_ = nullptr;  // in the page being filled, number current_
    size_t left_ = 0;
    size_t current_ = 0;
    uint64_t expected_ = 0;  // source bytes of every Expect
    const Reading* reading_ = nullptr;
};

}  // namespace Qzpf
