// The texts of a parse tree, each distinct text kept once: stored as its
// 32-bit length followed by its bytes in slabs, and found again through
// an open-addressing hash table. Descriptions repeat their keywords and most
// values thousands of times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/description/dqd_slabs.h"

namespace Qzpf {

class DqdTextPool {
  public:
    DqdTextPool();
    DqdTextPool(const DqdTextPool&) = delete;
    DqdTextPool& operator=(const DqdTextPool&) = delete;
    ~DqdTextPool();

    // The kept copy of `text`: a pointer to its bytes, with its length in the
    // four bytes before them. Null for the empty text. Valid while the pool lives.
    const char* Intern(std::string_view text);
    size_t Count() const { return count_; }

  private:
    static std::string_view View(const char* text);
    const char* Store(std::string_view text);
    void Grow();

    DqdSlabs slabs_;
    // Slot i holds a text or null; tags_[i] holds 16 bits of its hash, so most
    // probes that miss never touch the text.
    std::unique_ptr<const char*[]> slots_;
    std::unique_ptr<uint16_t[]> tags_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace Qzpf
