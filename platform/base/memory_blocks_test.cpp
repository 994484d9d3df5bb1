#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/base/filetime.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace {

using SysInfoTest = qztest::MachineTest;

TEST(MemoryBlocks, AllocateZeroedAndReportTheirSize) {
    HGLOBAL g = GlobalAlloc(GHND, 64);
    ASSERT_TRUE(g);
    auto* p = static_cast<BYTE*>(GlobalLock(g));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(GlobalSize(g), 64u);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
    HLOCAL l = LocalAlloc(LPTR, 0);
    ASSERT_TRUE(l);
    EXPECT_EQ(LocalSize(l), 0u);
    EXPECT_EQ(LocalFree(l), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

}  // namespace
