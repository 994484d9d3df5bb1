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
namespace text_pool_detail {

inline uint64_t Load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t Load32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether the `n` bytes at `a` and `b` are equal: short texts (most of a
// description's) by overlapping word loads, without a library call.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
        if (n > 32) return std::memcmp(a, b, n) == 0;
        for (size_t i = 0; i + 8 < n; i += 8)
            if (Load64(a + i) != Load64(b + i)) return false;
        return Load64(a + n - 8) == Load64(b + n - 8);
    }
    if (n >= 4) return Load32(a) == Load32(b) && Load32(a + n - 4) == Load32(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

inline uint64_t Mix(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// A fast hash of short texts: eight bytes at a time through a 128-bit
// multiply. Only the pool and its users see it.
[[gnu::always_inline]] inline uint32_t HashOf(std::string_view text) {
    constexpr uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull;
    const char* p = text.data();
    size_t n = text.size();
    uint64_t h = k0 ^ n;
    while (n > 8) {
        h = Mix(h ^ Load64(p), k1);
        p += 8;
        n -= 8;
    }
    // The last one to eight bytes, read without a byte loop.
    uint64_t tail;
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        tail = (static_cast<uint64_t>(a) << 32) | b;
    } else if (n > 0) {
        tail = (static_cast<uint64_t>(static_cast<uint8_t>(p[0])) << 16) |
               (static_cast<uint64_t>(static_cast<uint8_t>(p[n / 2])) << 8) |
               static_cast<uint8_t>(p[n - 1]);
    } else {
        tail = 0;
    }
    return static_cast<uint32_t>(Mix(h ^ tail, k1 ^ n));
}

}  // namespace text_pool_detail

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
    Ref Intern(std::string_view text) {
        if (text.empty()) return 0;
        const uint32_t hash = text_pool_detail::HashOf(text);
        // Keywords and short values repeat line after line: recent ones are
        // found again here without touching the table or the arena, in sets
        // of two (the one found or kept last first), so that two texts of one
        // set that take turns both stay.
        Recent* const set = &recent_[(hash % (kRecent / 2)) * 2];
        auto holds = [&](const Recent& recent) {
            return recent.ref && recent.length == text.size() &&
                   text_pool_detail::SameBytes(recent.bytes, text.data(), text.size());
        };
        if (holds(set[0])) return set[0].ref;
        if (holds(set[1])) return set[1].ref;
        return InternInTable(text, hash, set);
    }
    // The reference of `text` when the pool holds it, else 0 (also for the
    // empty text).
    Ref Find(std::string_view text) const;
    size_t Count() const { return count_; }
    // The hash the pool files a text under (for callers keeping texts of
    // their own alike).
    static uint32_t Hash(std::string_view text) { return text_pool_detail::HashOf(text); }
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
    struct Recent;
    // Intern of a text not among the recent ones of its set.
    Ref InternInTable(std::string_view text, uint32_t hash, Recent* set);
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
    // A small table from calloc; a large one mapped on its own (its pages
    // come zeroed from the system, brought in at once).
    struct FreeSlots {
        bool mapped;  // false when value-initialised
        void operator()(Entry* slots) const;
    };
    std::unique_ptr<Entry[], FreeSlots> slots_;
    Recent recent_[kRecent];
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace Qzpf
