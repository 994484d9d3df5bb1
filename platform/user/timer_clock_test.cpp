// Timers on the timer clock: each fires as often as its interval fits into
// the time moved, in the order they fall due; setting a timer again starts
// it over; a killed timer, or one of a destroyed window, never fires again;
// a handler may kill its own timer.
#include "platform/user/timer_clock.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace {

std::vector<std::pair<HWND, WPARAM>>* ticks = nullptr;

LRESULT CALLBACK Ticking(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER && ticks) {
        ticks->emplace_back(h, w);
        if (w == 99) KillTimer(h, 99);  // a one-shot timer
    }
    return DefWindowProcW(h, m, w, l);
}

class TimerClockTest : public qztest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        WNDCLASSW cls{};
        cls.lpfnWndProc = &Ticking;
        cls.lpszClassName = u"QzTicking";
        RegisterClassW(&cls);
        for (HWND& w : windows_)
            w = CreateWindowExW(0, u"QzTicking", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
        ticks = &seen_;
    }
    void TearDown() override {
        ticks = nullptr;
        for (HWND w : windows_)
            if (IsWindow(w)) DestroyWindow(w);
        UiTest::TearDown();
    }
    HWND windows_[2] = {};
    std::vector<std::pair<HWND, WPARAM>> seen_;
};

TEST_F(TimerClockTest, TimersFireInTheOrderTheyFallDue) {
    HWND a = windows_[0], b = windows_[1];
    ASSERT_EQ(SetTimer(a, 1, 5000, nullptr), 1u);
    ASSERT_EQ(SetTimer(b, 2, 2000, nullptr), 2u);
    EXPECT_EQ(qz::AdvanceTimerClock(1999), 0u);
    EXPECT_EQ(qz::AdvanceTimerClock(1), 1u);
    EXPECT_EQ(qz::AdvanceTimerClock(7999), 4u);  // b at 4, 6 and 8 s, a at 5 s
    using Tick = std::pair<HWND, WPARAM>;
    EXPECT_EQ(seen_, (std::vector<Tick>{{b, 2}, {b, 2}, {a, 1}, {b, 2}, {b, 2}}));
    EXPECT_EQ(qz::AdvanceTimerClock(1), 2u);
}

TEST_F(TimerClockTest, ResetKilledAndDestroyedTimers) {
    HWND a = windows_[0], b = windows_[1];
    SetTimer(a, 1, 1000, nullptr);
    qz::AdvanceTimerClock(900);
    SetTimer(a, 1, 1000, nullptr);  // starts over
    EXPECT_EQ(qz::AdvanceTimerClock(900), 0u);
    EXPECT_EQ(qz::AdvanceTimerClock(100), 1u);
    KillTimer(a, 1);
    EXPECT_EQ(qz::AdvanceTimerClock(5000), 0u);
    SetTimer(b, 3, 1000, nullptr);
    DestroyWindow(b);
    EXPECT_EQ(qz::AdvanceTimerClock(5000), 0u);
    // A handler that kills its own timer gets one tick; a zero interval runs
    // at the shortest one.
    SetTimer(a, 99, 0, nullptr);
    EXPECT_EQ(qz::AdvanceTimerClock(qz::kTimerMinimumInterval * 5), 1u);
    const ULONGLONG now = qz::TimerClockNow();
    qz::AdvanceTimerClock(7);
    EXPECT_EQ(qz::TimerClockNow(), now + 7);
}

}  // namespace
