// The clock the window timers run on. SetTimer keeps a timer with its
// interval; nothing fires it by itself. A test (or a host that wants timers)
// moves this clock forward, and every timer that falls due on the way gets
// its WM_TIMER (or its timer procedure), in the order they fall due, as
// often as its interval fits. A timer that was killed, or whose window was
// destroyed, never fires again.
#pragma once

#include "platform/base/wintypes.h"

namespace qz {

// The shortest interval a timer runs at (Windows' USER_TIMER_MINIMUM).
inline constexpr UINT kTimerMinimumInterval = 10;

// Called by SetTimer: the timer falls due `interval` milliseconds from now
// (a timer set again starts over).
void ArmTimerOnClock(HWND window, UINT_PTR id, UINT interval);
// Moves the clock on by `milliseconds` and fires what falls due; the number
// of timer messages sent.
size_t AdvanceTimerClock(DWORD milliseconds);
// Milliseconds the clock has moved since the process started.
ULONGLONG TimerClockNow();

}  // namespace qz
