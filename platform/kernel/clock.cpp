/*
 * Answers the Windows clock calls from one UTC source and one offset. UTC comes from the machine
 * clock's fixed time when it has one and from the host's real-time clock otherwise; the local
 * offset is chosen the same way. GetLocalTime converts through FileTimeToLocalFileTime, so both
 * apply the same offset.
 */
#include <time.h>

#include "platform/base/filetime.h"
#include "platform/base/sysinfo.h"
#include "platform/kernel/machine.h"

namespace {

template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

int64_t FileTimeNowUtc() {
    const qz::MachineClock s = qz::GetMachineClock();
    if (s.fixedUtcTime) {
        FILETIME ft{};
        // A fixed time that does not convert falls through to the host clock.
        if (SystemTimeToFileTime(&*s.fixedUtcTime, &ft))
            return static_cast<int64_t>(qz::FileTimeValue(ft));
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(qz::FileTimeValue(qz::FileTimeFromTimespec(ts)));
}

int LocalOffsetMinutes() {
    const qz::MachineClock s = qz::GetMachineClock();
    if (s.utcOffsetMinutes) return *s.utcOffsetMinutes;
    time_t now = time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    return static_cast<int>(lt.tm_gmtoff / 60);
}

}  // namespace

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
    if (!ft || !local) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The minutes are widened to 64 bits first: 120 minutes is 72,000,000,000 ticks of 100 ns, far
    // past a 32-bit int. Sums below zero are stored as 0.
    const int64_t v = static_cast<int64_t>(qz::FileTimeValue(*ft)) +
                      int64_t(LocalOffsetMinutes()) * 60 * 10000000;
    *local = qz::MakeFileTime(static_cast<uint64_t>(v < 0 ? 0 : v));
    return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
    if (ft) *ft = qz::MakeFileTime(static_cast<uint64_t>(FileTimeNowUtc()));
}

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
    if (!st) return;
    FILETIME ft = qz::MakeFileTime(static_cast<uint64_t>(FileTimeNowUtc()));
    FileTimeToSystemTime(&ft, st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
    if (!st) return;
    FILETIME utc = qz::MakeFileTime(static_cast<uint64_t>(FileTimeNowUtc())), local{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, st);
}
