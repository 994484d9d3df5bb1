// Comparisons of feature and option names for the constraint engine's hot
// paths. Names are short (a few to a few dozen bytes), where a library call
// per comparison costs more than the comparison itself: these compare eight
// bytes at a time inline. Both give the results of std::string_view's own
// == and compare (bytes as unsigned values).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Qzpf {

namespace names_detail {
template <typename T>
inline T Load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
}  // namespace names_detail

[[gnu::always_inline]] inline bool SameName(std::string_view a, std::string_view b) {
    using names_detail::Load;
    if (a.size() != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    size_t n = a.size();
    // Whole blocks while more than one is left, then the last block ending
    // at the end (overlapping the one before it).
    if (n >= 8) {
        for (; n > 8; n -= 8, p += 8, q += 8)
            if (Load<uint64_t>(p) != Load<uint64_t>(q)) return false;
        return Load<uint64_t>(p + n - 8) == Load<uint64_t>(q + n - 8);
    }
    if (n >= 4)
        return Load<uint32_t>(p) == Load<uint32_t>(q) &&
               Load<uint32_t>(p + n - 4) == Load<uint32_t>(q + n - 4);
    if (n >= 2)
        return Load<uint16_t>(p) == Load<uint16_t>(q) &&
               Load<uint16_t>(p + n - 2) == Load<uint16_t>(q + n - 2);
    return n == 0 || *p == *q;
}

// A hash of a name for the engine's tables: eight bytes at a time, each
// block mixed by a multiplication: feature names are short, so this is a few
// instructions instead of a loop over every byte or a library call.
inline uint64_t HashName(std::string_view name) {
    using names_detail::Load;
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t hash = name.size() * kMul;
    const char* p = name.data();
    size_t n = name.size();
    const auto mix = [&](uint64_t block) {
        hash = (hash ^ block) * kMul;
        hash ^= hash >> 29;
    };
    // Whole blocks while more than one is left, then the last block ending at
    // the end (overlapping the one before it); a short name in one block read
    // as two overlapping halves, or its first, middle and last bytes.
    if (n >= 8) {
        for (; n > 8; n -= 8, p += 8) mix(Load<uint64_t>(p));
        mix(Load<uint64_t>(p + n - 8));
    } else if (n >= 4) {
        mix(Load<uint32_t>(p) | static_cast<uint64_t>(Load<uint32_t>(p + n - 4)) << 32);
    } else if (n > 0) {
        const auto byte = [&](size_t i) {
            return static_cast<uint64_t>(static_cast<uint8_t>(p[i]));
        };
        mix(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    return hash * kMul;
}

// Below zero when `a` orders before `b`, zero when equal, above zero after.
[[gnu::always_inline]] inline int CompareNames(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const auto* p = reinterpret_cast<const unsigned char*>(a.data());
    const auto* q = reinterpret_cast<const unsigned char*>(b.data());
    size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, q + i, 8);
        if (x != y) {
            // The first differing byte decides: in big-endian order it is
            // the most significant one.
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y ? -1 : 1;
        }
    }
    for (; i < common; ++i)
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace Qzpf
