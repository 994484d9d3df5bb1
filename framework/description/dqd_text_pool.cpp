#include "framework/description/dqd_text_pool.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace Qzpf {
namespace {

constexpr size_t kInitialSlots = 64;
size_t HashOf(std::string_view text) {
    return std::hash<std::string_view>()(text);
}

uint16_t TagOf(size_t hash) {
    return static_cast<uint16_t>(hash >> (8 * sizeof(size_t) - 16));
}

}  // namespace

DqdTextPool::DqdTextPool() = default;
DqdTextPool::~DqdTextPool() = default;

std::string_view DqdTextPool::View(const char* text) {
    uint32_t length;
    std::memcpy(&length, text - sizeof length, sizeof length);
    return {text, length};
}

const char* DqdTextPool::Store(std::string_view text) {
    char* at = static_cast<char*>(slabs_.Allocate(sizeof(uint32_t) + text.size(), 1));
    const uint32_t length = static_cast<uint32_t>(text.size());
    std::memcpy(at, &length, sizeof length);
    if (!text.empty()) std::memcpy(at + sizeof length, text.data(), text.size());
    return at + sizeof length;
}

void DqdTextPool::Grow() {
    const size_t size = slots_ ? 2 * (mask_ + 1) : kInitialSlots;
    auto slots = std::make_unique<const char*[]>(size);
    auto tags = std::make_unique<uint16_t[]>(size);
    const size_t mask = size - 1;
    if (slots_) {
        for (size_t i = 0; i <= mask_; ++i) {
            const char* text = slots_[i];
            if (!text) continue;
            size_t at = HashOf(View(text)) & mask;
            while (slots[at]) at = (at + 1) & mask;
            slots[at] = text;
            tags[at] = tags_[i];
        }
    }
    slots_ = std::move(slots);
    tags_ = std::move(tags);
    mask_ = mask;
}

const char* DqdTextPool::Intern(std::string_view text) {
    if (text.empty()) return nullptr;
    if (!slots_ || 4 * (count_ + 1) > 3 * (mask_ + 1)) Grow();
    const size_t hash = HashOf(text);
    const uint16_t tag = TagOf(hash);
    size_t at = hash & mask_;
    for (;; at = (at + 1) & mask_) {
        const char* kept = slots_[at];
        if (!kept) break;
        if (tags_[at] == tag && View(kept) == text) return kept;
    }
    const char* kept = Store(text);
    slots_[at] = kept;
    tags_[at] = tag;
    ++count_;
    return kept;
}

}  // namespace Qzpf
