/*
 * Reads tick counts from the monotonic clock, which setting the wall clock does not move, and
 * suspends the calling thread. Sleep goes to a replacement function if one is set and to nanosleep
 * otherwise.
 */
#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/base/sleep_seams.h"
#include "platform/base/sysinfo.h"

namespace {

// Null selects the real sleep. Atomic, so it can be changed while other threads call Sleep.
std::atomic<qz::SleepFunction> g_sleep{nullptr};

template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

}  // namespace

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 500 ns give 20000005.
    counter->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    frequency->QuadPart = 10000000;  // 100 ns ticks, as Windows 10 reports
    return TRUE;
}

ULONGLONG WINAPI GetTickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000;
}

DWORD WINAPI GetTickCount() {
    // Keeps the low 32 bits, so it wraps to 0 after about 49.7 days.
    return static_cast<DWORD>(GetTickCount64());
}

void qz::SetSleepFunction(SleepFunction function) {
    g_sleep = function;
}

void WINAPI Sleep(DWORD ms) {
    if (qz::SleepFunction replaced = g_sleep.load()) {
        replaced(ms);
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    // nanosleep writes the time left back into ts, so after a signal it waits for the remainder
    // alone.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
