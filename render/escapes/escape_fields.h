// Little-endian fields of escape inputs and outputs, read and written at
// any alignment. The caller has checked that the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace escfield {

template <typename T>
inline T Get(const void* at, size_t offset = 0) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(at) + offset, sizeof v);
    return v;
}
template <typename T>
inline void Put(void* at, T v, size_t offset = 0) {
    std::memcpy(static_cast<uint8_t*>(at) + offset, &v, sizeof v);
}

inline uint32_t U32(const void* at, size_t offset = 0) {
    return Get<uint32_t>(at, offset);
}
inline int32_t I32(const void* at, size_t offset = 0) {
    return Get<int32_t>(at, offset);
}
inline uint16_t U16(const void* at, size_t offset = 0) {
    return Get<uint16_t>(at, offset);
}

}  // namespace escfield
