#include "framework/description/dqd_text_pool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/kernel/memoryapi.h"

namespace Qzpf {
namespace {

using text_pool_detail::HashOf;
using text_pool_detail::Load32;
using text_pool_detail::Load64;
using text_pool_detail::SameBytes;

constexpr size_t kInitialSlots = 1024;
// Reserve makes room for at most this many texts (a table of 8 MiB); more
// grow the table as they come.
constexpr size_t kMaxReservedTexts = size_t{1} << 19;

// Copies `n` bytes (at most 32) by overlapping word loads, without a library
// call.
void CopyShort(char* to, const char* from, size_t n) {
    if (n >= 16) {
        char head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + n - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + n - 16, tail, 16);
    } else if (n >= 8) {
        const uint64_t head = Load64(from), tail = Load64(from + n - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        const uint32_t head = Load32(from), tail = Load32(from + n - 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

}  // namespace

DqdTextPool::DqdTextPool(DqdArena& arena) : arena_(arena) {}
DqdTextPool::~DqdTextPool() = default;

DqdTextPool::Ref DqdTextPool::Store(std::string_view text) {
    Ref ref = 0;
    char* at = static_cast<char*>(arena_.Allocate(sizeof(uint32_t) + text.size(), 4, &ref));
    const uint32_t length = static_cast<uint32_t>(text.size());
    std::memcpy(at, &length, sizeof length);
    // Most texts are short: copied without a library call.
    if (text.size() <= 32)
        CopyShort(at + sizeof length, text.data(), text.size());
    else
        std::memcpy(at + sizeof length, text.data(), text.size());
    return ref;
}

void DqdTextPool::Grow() {
    Rehash(slots_ ? 2 * (mask_ + 1) : kInitialSlots);
}

namespace {
constexpr size_t kPrefetchBytes = size_t{64} << 10;
}  // namespace

void DqdTextPool::FreeSlots::operator()(Entry* slots) const {
    if (mapped)
        VirtualFree(slots, 0, MEM_RELEASE);
    else
        std::free(slots);
}

void DqdTextPool::Rehash(size_t size) {
    const size_t bytes = size * sizeof(Entry);
    // The texts land all over a large table: it is brought in at once
    // instead of a fault for each of its pages (zeroed by the system, where
    // calloc would clear a block of the heap and so fault its pages in one
    // by one).
    const bool large = bytes >= kPrefetchBytes;
    std::unique_ptr<Entry[], FreeSlots> slots(
        static_cast<Entry*>(
            large ? VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                  : std::calloc(size, sizeof(Entry))),
        FreeSlots{large});
    if (!slots) throw std::bad_alloc();
    if (large) {
        WIN32_MEMORY_RANGE_ENTRY range{slots.get(), bytes};
        PrefetchVirtualMemory(GetCurrentProcess(), 1, &range, 0);
    }
    const size_t mask = size - 1;
    if (slots_) {
        for (size_t i = 0; i <= mask_; ++i) {
            const Entry entry = slots_[i];
            if (!entry.ref) continue;
            size_t at = entry.hash & mask;
            while (slots[at].ref) at = (at + 1) & mask;
            slots[at] = entry;
        }
    }
    slots_ = std::move(slots);
    mask_ = mask;
}

void DqdTextPool::Reserve(size_t texts) {
    // The table holds at most seven eighths of its slots.
    texts = std::min(texts, kMaxReservedTexts);
    size_t size = kInitialSlots;
    while (7 * size < 8 * (texts + 1)) size *= 2;
    if (!slots_ || size > mask_ + 1) Rehash(size);
}

size_t DqdTextPool::Slot(std::string_view text, uint32_t hash) const {
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        const Entry& entry = slots_[at];
        if (!entry.ref) return at;
        if (entry.hash != hash) continue;
        const std::string_view kept = View(arena_, entry.ref);
        if (kept.size() == text.size() && SameBytes(kept.data(), text.data(), text.size()))
            return at;
    }
}

DqdTextPool::Ref DqdTextPool::Find(std::string_view text) const {
    if (text.empty() || !slots_) return 0;
    return slots_[Slot(text, HashOf(text))].ref;
}

DqdTextPool::Ref DqdTextPool::InternInTable(std::string_view text, uint32_t hash, Recent* set) {
    if (!slots_ || 8 * (count_ + 1) > 7 * (mask_ + 1)) Grow();
    const size_t at = Slot(text, hash);
    if (!slots_[at].ref) {
        // A text seen for the first time is often the only one (a name, a
        // message): it takes no recent place from one that repeats.
        slots_[at] = {Store(text), hash};
        ++count_;
        return slots_[at].ref;
    }
    if (text.size() <= sizeof set[0].bytes) {
        set[1] = set[0];
        set[0].ref = slots_[at].ref;
        set[0].length = static_cast<uint8_t>(text.size());
        CopyShort(set[0].bytes, text.data(), text.size());
    }
    return slots_[at].ref;
}

}  // namespace Qzpf
