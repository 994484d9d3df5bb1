/*
 * Sets the machine's version and processor through the fixture, then checks that the queries
 * report them. The first test holds the ANSI query against the wide one; the second runs the
 * version comparison over a table around 6.1 SP1 and then changes the architecture between two
 * calls. The version structures get their size set before a query, since the size tells the query
 * which form it was handed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/base/filetime.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/base/version_ansi.h"
#include "testing/machine_fixture.h"

namespace {

using SysInfoTest = qztest::MachineTest;

TEST_F(SysInfoTest, AnsiVersionGivesTheSameAnswers) {
    setOsVersion(6, 1, 7601, 1);
    OSVERSIONINFOEXW wide{};
    wide.dwOSVersionInfoSize = sizeof wide;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&wide)));
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 6u);
    EXPECT_EQ(ex.dwMinorVersion, 1u);
    EXPECT_EQ(ex.dwBuildNumber, 7601u);
    EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(ex.wServicePackMajor, 1);
    // The ANSI text is converted back from the code page first, so that both sides are compared as
    // wide text.
    EXPECT_EQ(qz::FromCodePage(ex.szCSDVersion, CP_ACP), qz::WView(wide.szCSDVersion));
    OSVERSIONINFOA plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(GetVersionExA(&plain));
    EXPECT_EQ(plain.dwBuildNumber, 7601u);
    OSVERSIONINFOA bad{};
    // The size of the wide structure, 276 bytes, is neither of the two the ANSI query takes (148
    // and 156), so it is refused.
    bad.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    EXPECT_FALSE(GetVersionExA(&bad));
    EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST_F(SysInfoTest, VersionAndProcessorAreInjected) {
    setOsVersion(6, 1, 7601, 1);
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)));
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwBuildNumber, 7601u);
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.wServicePackMajor, 1);
    OSVERSIONINFOW bad{};
    bad.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&bad));

    // 6.0 SP5 passes because minor version 1 beats 0 before the service packs count, while 6.1 SP2
    // fails on the service pack alone.
    const struct {
        DWORD major, minor;
        WORD sp;
        bool atLeast;
    } cases[] = {{6, 1, 0, true}, {6, 1, 1, true},  {6, 1, 2, false}, {6, 0, 5, true},
                 {5, 9, 9, true}, {6, 2, 0, false}, {10, 0, 0, false}};
    for (const auto& c : cases) {
        OSVERSIONINFOEXW want{};
        want.dwOSVersionInfoSize = sizeof want;
        want.dwMajorVersion = c.major;
        want.dwMinorVersion = c.minor;
        want.wServicePackMajor = c.sp;
        ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
        EXPECT_EQ(
            VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                               mask) != FALSE,
            c.atLeast)
            << c.major << "." << c.minor << " sp" << c.sp;
        if (!c.atLeast) {
            EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
        }
    }

    SYSTEM_INFO si{};
    GetNativeSystemInfo(&si);
    EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    // The new value shows in the very next call, as the settings are read on each query.
    setProcessorArchitecture(PROCESSOR_ARCHITECTURE_INTEL);
    GetSystemInfo(&si);
    EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    EXPECT_GE(si.dwNumberOfProcessors, 1u);
}

}  // namespace
