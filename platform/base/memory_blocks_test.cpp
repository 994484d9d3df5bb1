/*
 * Exercises the Global and Local memory calls through their public interface: zeroed allocation,
 * size reports, resizing and lock counting. Moveable blocks are written through the pointer from
 * GlobalLock, while GlobalSize, GlobalReAlloc and GlobalFree take the handle. Last-error checks
 * come straight after the failing call, before another call can replace the value.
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

TEST(MemoryBlocks, AllocateZeroedAndReportTheirSize) {
    HGLOBAL g = GlobalAlloc(GHND, 64);
    ASSERT_TRUE(g);
    auto* p = static_cast<BYTE*>(GlobalLock(g));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(GlobalSize(g), 64u);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
    // A block of zero bytes still has a non-null handle, so an empty allocation can be told from a
    // failed one.
    HLOCAL l = LocalAlloc(LPTR, 0);
    ASSERT_TRUE(l);
    EXPECT_EQ(LocalSize(l), 0u);
    EXPECT_EQ(LocalFree(l), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(MemoryBlocks, ReAllocGrowsZeroedKeepsDataAndRefusesToMoveALockedBlock) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    ASSERT_TRUE(g);
    auto* p = static_cast<BYTE*>(GlobalLock(g));
    // Marks the last of the 8 bytes, right before the point where zero filling starts after
    // growing.
    p[7] = 9;
    // Locked: it may shrink in place, never grow.
    EXPECT_EQ(GlobalReAlloc(g, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalSize(g), 8u);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalReAlloc(g, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), g);  // same handle
    EXPECT_EQ(GlobalSize(g), 4096u);
    p = static_cast<BYTE*>(GlobalLock(g));
    EXPECT_EQ(p[7], 9);
    for (int i = 8; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(g);
    // 2^41 bytes is above the 2^40 limit, so the call fails before the block is touched.
    EXPECT_EQ(GlobalReAlloc(g, SIZE_T(1) << 41, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(g), 4096u);  // a failure leaves the block as it was
    EXPECT_EQ(GlobalFree(g), nullptr);
    EXPECT_EQ(GlobalReAlloc(g, 16, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // A fixed block moves only when allowed to.
    HGLOBAL f = GlobalAlloc(GPTR, 4);
    // Growing from 4 to 64 bytes without GMEM_MOVEABLE is refused and f stays valid. Once the next
    // call succeeds, use the returned handle instead, since the address can change.
    EXPECT_EQ(GlobalReAlloc(f, 64, GMEM_ZEROINIT), nullptr);
    HGLOBAL moved = GlobalReAlloc(f, 64, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_TRUE(moved);
    EXPECT_EQ(GlobalSize(moved), 64u);
    EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(MemoryBlocks, AMoveableBlockIsReachedOnlyThroughItsLock) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    ASSERT_TRUE(g);
    EXPECT_EQ(GlobalSize(g), 16u);
    auto* p = static_cast<BYTE*>(GlobalLock(g));
    ASSERT_TRUE(p);
    EXPECT_NE(static_cast<void*>(p), g);  // the handle is not the address
    p[15] = 7;
    EXPECT_EQ(GlobalLock(g), p);
    EXPECT_TRUE(GlobalUnlock(g));   // one lock left
    EXPECT_FALSE(GlobalUnlock(g));  // none left
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(GlobalUnlock(g));
    EXPECT_EQ(GetLastError(), 158u);  // ERROR_NOT_LOCKED
    EXPECT_EQ(static_cast<BYTE*>(GlobalLock(g))[15], 7);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
    EXPECT_EQ(GlobalLock(g), nullptr);  // freed handles are unknown
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A failed free hands back the handle it was given; success gives null.
    EXPECT_EQ(GlobalFree(g), g);
}

}  // namespace
