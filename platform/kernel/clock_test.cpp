/*
 * Checks that the clock calls follow a fixed machine clock and its offset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/base/filetime.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace {

using SysInfoTest = qztest::MachineTest;

TEST_F(SysInfoTest, ClockIsTheMachineClock) {
    const SYSTEMTIME fixed{2024, 2, 4, 29, 23, 30, 15, 500};
    setClock(fixed, 120);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(0, std::memcmp(&st, &fixed, sizeof st));
    // 23:30 UTC plus 120 minutes is 01:30 the next day, which in leap year 2024 is Friday 1 March,
    // so day, month and weekday must roll over.
    GetLocalTime(&st);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 1);
    EXPECT_EQ(st.wDayOfWeek, 5);
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(0, std::memcmp(&back, &fixed, sizeof back));
}

}  // namespace
