// FILETIME (100 ns units since 1601-01-01 UTC) to and from the host's time values.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/base/wintypes.h"

namespace qz {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

inline uint64_t FileTimeValue(const FILETIME& ft) {
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME MakeFileTime(uint64_t v) {
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// Nanoseconds below 100 ns are dropped, so a time read and set again is exact.
inline FILETIME FileTimeFromTimespec(const timespec& ts) {
    const int64_t v = kFileTimeUnixEpoch + int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    return MakeFileTime(v < 0 ? 0 : static_cast<uint64_t>(v));
}

inline timespec TimespecFromFileTime(const FILETIME& ft) {
    const int64_t v =
        static_cast<int64_t>(FileTimeValue(ft) & 0x7FFFFFFFFFFFFFFFull) - kFileTimeUnixEpoch;
    int64_t sec = v / 10000000, rem = v % 10000000;
    if (rem < 0) {
        rem += 10000000;
        sec -= 1;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rem * 100);
    return ts;
}

}  // namespace qz
