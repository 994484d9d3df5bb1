/*
 * Checks the calendar conversions against fixed pairs in both directions, then checks that
 * impossible dates and a tick count with its top bit set are refused.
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

TEST(FileTimes, ConvertBothWaysAndRefuseBadDates) {
    // The day of the week comes before the day: 2000, 2, 2, 29 is Tuesday 29 February.
    const struct {
        SYSTEMTIME st;
        uint64_t ft;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
        {{2000, 2, 2, 29, 12, 0, 0, 1}, 125962992000010000ull},
    };
    for (const auto& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(qz::FileTimeValue(ft), c.ft);
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        // Also checks the computed weekday, since the FILETIME carries none; eight WORDs leave no
        // padding to upset memcmp.
        EXPECT_EQ(0, std::memcmp(&st, &c.st, sizeof st)) << c.st.wYear;
    }
    // Each entry breaks one rule: 29 February in a common year, year 1600, month 13, hour 24.
    for (SYSTEMTIME bad :
         {SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{1600, 1, 0, 1, 0, 0, 0, 0},
          SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2024, 1, 0, 1, 24, 0, 0, 0}}) {
        FILETIME ft{};
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth;
    }
    FILETIME huge = qz::MakeFileTime(0x8000000000000000ull);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

}  // namespace
