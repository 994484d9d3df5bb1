/*
 * Exercises block allocation, release and prefetch on real memory, through return values, the last
 * error and the bytes themselves. A block passes from VirtualAlloc through writes or prefetches to
 * VirtualFree, and the failure checks read GetLastError straight after the failing call, before
 * another can overwrite it.
 */
#include "platform/kernel/memoryapi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(MemoryApi, BlocksAreZeroedWritableAndFreedOnce) {
    for (DWORD flags : {MEM_COMMIT | MEM_RESERVE, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES}) {
        // 3 * 2 MiB + 123 = 6291579 bytes, no multiple of a page, so the last byte checked lies in
        // a partly requested page.
        const SIZE_T size = 3 * GetLargePageMinimum() + 123;
        auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, flags, PAGE_READWRITE));
        ASSERT_NE(block, nullptr);
        if (flags & MEM_LARGE_PAGES)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % GetLargePageMinimum(), 0u);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[size - 1], 0);
        std::memset(block, 0x5A, size);
        EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
        // The first free erased the block's entry, so the lookup fails before anything is
        // unmapped.
        EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));
        EXPECT_EQ(GetLastError(), 487u);
    }
}

TEST(MemoryApi, UnsupportedRequestsFail) {
    int local = 0;
    EXPECT_EQ(VirtualAlloc(&local, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, 0x02 /*PAGE_READONLY*/), nullptr);
    void* block = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    // A nonzero size is refused before the lookup, so the block stays registered for the next
    // call.
    EXPECT_FALSE(VirtualFree(block, 4096, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
}

TEST(MemoryApi, PrefetchKeepsTheContentsAndRefusesWhatIsNotOurs) {
    const SIZE_T size = 5 * 4096 + 100;
    auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    // Touches the second page before the prefetch, to show that populating keeps data already
    // there.
    block[4096] = 7;
    // Ranges that start and end inside pages, one of them empty.
    WIN32_MEMORY_RANGE_ENTRY ranges[] = {{block + 10, 3 * 4096},
                                         {block + 4 * 4096 + 1, 0},
                                         {block + 4 * 4096 + 1, size - 4 * 4096 - 1}};
    EXPECT_TRUE(PrefetchVirtualMemory(GetCurrentProcess(), 3, ranges, 0));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[4096], 7);
    EXPECT_EQ(block[size - 1], 0);
    std::memset(block, 0x5A, size);
    EXPECT_TRUE(PrefetchVirtualMemory(GetCurrentProcess(), 1, ranges, 0));
    EXPECT_EQ(block[4096], 0x5A);
    // With no entries the null array is never read.
    EXPECT_TRUE(PrefetchVirtualMemory(GetCurrentProcess(), 0, nullptr, 0));

    EXPECT_FALSE(PrefetchVirtualMemory(reinterpret_cast<HANDLE>(4), 1, ranges, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(PrefetchVirtualMemory(GetCurrentProcess(), 1, ranges, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(PrefetchVirtualMemory(GetCurrentProcess(), 1, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    // Freed: nothing is mapped there any more.
    EXPECT_FALSE(PrefetchVirtualMemory(GetCurrentProcess(), 1, ranges, 0));
    // madvise gives ENOMEM for the unmapped range; a kernel without MADV_POPULATE_WRITE gives
    // EINVAL, which counts as success.
    EXPECT_EQ(GetLastError(), 487u);
}
