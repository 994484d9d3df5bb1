#include "framework/description/dqd_text_pool.h"

namespace Qzpf {
namespace {

constexpr size_t kInitialSlots = 64;

uint64_t Load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint64_t Mix(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// A fast hash of short texts: eight bytes at a time through a 128-bit
// multiply. Only the pool sees it.
size_t HashOf(std::string_view text) {
    constexpr uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull;
    const char* p = text.data();
    size_t n = text.size();
    uint64_t h = k0 ^ n;
    while (n >= 8) {
        h = Mix(h ^ Load64(p), k1);
        p += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    return static_cast<size_t>(Mix(h ^ tail, k1 ^ n));
}

uint16_t TagOf(size_t hash) {
    return static_cast<uint16_t>(hash >> (8 * sizeof(size_t) - 16));
}

}  // namespace

DqdTextPool::DqdTextPool(DqdArena& arena) : arena_(arena) {}
DqdTextPool::~DqdTextPool() = default;

DqdTextPool::Ref DqdTextPool::Store(std::string_view text) {
    Ref ref = 0;
    char* at = static_cast<char*>(arena_.Allocate(sizeof(uint32_t) + text.size(), 4, &ref));
    const uint32_t length = static_cast<uint32_t>(text.size());
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, text.data(), text.size());
    return ref;
}

void DqdTextPool::Grow() {
    const size_t size = slots_ ? 2 * (mask_ + 1) : kInitialSlots;
    auto slots = std::make_unique<Ref[]>(size);
    auto tags = std::make_unique<uint16_t[]>(size);
    const size_t mask = size - 1;
    if (slots_) {
        for (size_t i = 0; i <= mask_; ++i) {
            const Ref ref = slots_[i];
            if (!ref) continue;
            size_t at = HashOf(View(arena_, ref)) & mask;
            while (slots[at]) at = (at + 1) & mask;
            slots[at] = ref;
            tags[at] = tags_[i];
        }
    }
    slots_ = std::move(slots);
    tags_ = std::move(tags);
    mask_ = mask;
}

size_t DqdTextPool::Slot(std::string_view text, size_t hash) const {
    const uint16_t tag = TagOf(hash);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        const Ref kept = slots_[at];
        if (!kept || (tags_[at] == tag && View(arena_, kept) == text)) return at;
    }
}

DqdTextPool::Ref DqdTextPool::Find(std::string_view text) const {
    if (text.empty() || !slots_) return 0;
    return slots_[Slot(text, HashOf(text))];
}

DqdTextPool::Ref DqdTextPool::Intern(std::string_view text) {
    if (text.empty()) return 0;
    if (!slots_ || 4 * (count_ + 1) > 3 * (mask_ + 1)) Grow();
    const size_t hash = HashOf(text);
    const size_t at = Slot(text, hash);
    if (slots_[at]) return slots_[at];
    const Ref kept = Store(text);
    slots_[at] = kept;
    tags_[at] = TagOf(hash);
    ++count_;
    return kept;
}

}  // namespace Qzpf
