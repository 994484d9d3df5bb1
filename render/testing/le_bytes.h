// Little-endian byte strings, as escape and record buffers carry their numbers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/base/wintypes.h"

namespace qztest {

// The four bytes of each value, least significant first, in order.
inline std::vector<BYTE> Le32(std::initializer_list<uint32_t> values) {
    std::vector<BYTE> b;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    return b;
}

}  // namespace qztest
