/*
 * Checks the counter's fixed frequency, that it moves forward across a sleep, and that the process
 * and thread ids are not zero.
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

TEST(Timers, CountForward) {
    LARGE_INTEGER f{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 10000000);
    QueryPerformanceCounter(&a);
    // One millisecond is 10000 counter ticks, enough to make the second reading larger.
    Sleep(1);
    QueryPerformanceCounter(&b);
    EXPECT_GT(b.QuadPart, a.QuadPart);
    EXPECT_LE(GetTickCount64() / 1000 - GetTickCount() / 1000, 0x7FFFFFFFull);
    EXPECT_NE(GetCurrentProcessId(), 0u);
    EXPECT_NE(GetCurrentThreadId(), 0u);
}

}  // namespace
