/*
 * Runs window timers on simulated time held in one shared, locked clock. ArmTimerOnClock stores or
 * replaces a due time; AdvanceTimerClock steps from one due time to the next until it reaches its
 * target, firing on the way.
 */
#include "platform/user/timer_clock.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/user/user_seams.h"

namespace qz {
namespace {

struct ArmedTimer {
    UINT interval = kTimerMinimumInterval;
    ULONGLONG due = 0;
};

struct TimerClock {
    std::mutex lock;
    ULONGLONG now = 0;
    std::map<std::pair<HWND, UINT_PTR>, ArmedTimer> timers;
};

TimerClock& Clock() {
    static TimerClock clock;
    return clock;
}

}  // namespace

void ArmTimerOnClock(HWND window, UINT_PTR id, UINT interval) {
    TimerClock& clock = Clock();
    std::lock_guard hold(clock.lock);
    const UINT every = std::max(interval, kTimerMinimumInterval);
    clock.timers[{window, id}] = ArmedTimer{every, clock.now + every};
}

size_t AdvanceTimerClock(DWORD milliseconds) {
    TimerClock& clock = Clock();
    ULONGLONG until = 0;
    {
        std::lock_guard hold(clock.lock);
        until = clock.now + milliseconds;
    }
    size_t fired = 0;
    for (;;) {
        // The timer that falls due first; the lock is not held while it runs,
        // so that its handler may set or kill timers.
        std::optional<std::pair<HWND, UINT_PTR>> next;
        {
            std::lock_guard hold(clock.lock);
            // One past the target, so a timer due exactly then still fires. Timers due together go
            // in map order, as only an earlier one replaces the choice.
            ULONGLONG earliest = until + 1;
            for (const auto& [key, timer] : clock.timers) {
                if (timer.due < earliest) {
                    earliest = timer.due;
                    next = key;
                }
            }
            if (!next) {
                clock.now = until;
                return fired;
            }
            // The clock stands at the due time while the handler runs, so a timer set there counts
            // from that moment.
            clock.now = earliest;
            ArmedTimer& timer = clock.timers[*next];
            // Done before firing; done afterwards, it would shift a timer the handler has just set
            // again.
            timer.due += timer.interval;
        }
        // A timer no longer set may still have its entry here; it is dropped when it falls due,
        // without firing.
        if (!IsTimerSet(next->first, next->second)) {
            std::lock_guard hold(clock.lock);
            clock.timers.erase(*next);
            continue;
        }
        if (FireTimer(next->first, next->second)) ++fired;
    }
}

ULONGLONG TimerClockNow() {
    TimerClock& clock = Clock();
    std::lock_guard hold(clock.lock);
    return clock.now;
}

}  // namespace qz
