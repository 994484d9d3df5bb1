// The texts of a parse tree, each distinct text kept once: stored in the
// tree's arena as its 32-bit length followed by its bytes, and found again
// through an open-addressing hash table. Descriptions repeat their keywords
// and most values thousands of times, and two texts of the pool are equal
// exactly when their references are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "framework/description/dqd_arena.h"

namespace Qzpf {

class DqdTextPool {
  public:
    using Ref = DqdArena::Ref;

    // Texts are kept in `arena`, which must outlive the pool.
    explicit DqdTextPool(DqdArena& arena);
    DqdTextPool(const DqdTextPool&) = delete;
    DqdTextPool& operator=(const DqdTextPool&) = delete;
    ~DqdTextPool();

    // The reference of the kept copy of `text` (stored now if it is new);
    // 0 for the empty text.
    Ref Intern(std::string_view text);
    // The reference of `text` when the pool holds it, else 0 (also for the
    // empty text).
    Ref Find(std::string_view text) const;
    size_t Count() const { return count_; }
    // The hash the pool files a text under (for callers keeping texts of
    // their own alike).
    static uint32_t Hash(std::string_view text);
    // Makes room for `texts` texts in all without the table growing on the
    // way (a large description is known to hold many); never shrinks.
    void Reserve(size_t texts);

    // The text a reference of any pool of `arena` stands for.
    static std::string_view View(const DqdArena& arena, Ref ref) {
        if (ref == 0) return {};
        const char* at = static_cast<const char*>(arena.Resolve(ref));
        uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {at + sizeof length, length};
    }

  private:
    Ref Store(std::string_view text);
    void Grow();
    // Moves the texts into a table of `size` slots (a power of two).
    void Rehash(size_t size);
    // The slot that holds `text`, or the empty slot where it would go.
    size_t Slot(std::string_view text, uint32_t hash) const;

    // A slot: a text's reference (0: empty) and 32 bits of its hash, so most
    // probes that miss never touch the text and growing never hashes again.
    struct Entry {
        Ref ref;
        uint32_t hash;
    };

    // A short text interned lately (and seen before), by its hash: kRecent / 2
    // sets of two.
    struct Recent {
        Ref ref = 0;
        uint8_t length = 0;
        char bytes[27];
    };
    static constexpr size_t kRecent = 256;

    DqdArena& arena_;
    // From calloc: a large table's zeroed pages are only touched as texts
    // land in them.
    struct FreeSlots {
        void operator()(Entry* slots) const { std::free(slots); }
    };
    std::unique_ptr<Entry[], FreeSlots> slots_;
    Recent recent_[kRecent];
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace Qzpf
