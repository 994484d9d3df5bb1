/*
 * Exercises private heaps through the public calls alone, reading the last error after the
 * failures. One test fills a heap and lets it go in one step; the other checks that blocks and
 * handles are refused where they do not belong.
 */
#include "platform/kernel/heapapi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PrivateHeap, DestroyFreesEveryBlock) {
    HANDLE heap = HeapCreate(0, 8192, 0);
    ASSERT_NE(heap, nullptr);
    auto* zeroed = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 6148));
    ASSERT_NE(zeroed, nullptr);
    for (size_t i = 0; i < 6148; ++i) ASSERT_EQ(zeroed[i], 0) << i;
    EXPECT_EQ(HeapSize(heap, 0, zeroed), 6148u);
    // These hundred blocks and the zero-byte one are left unfreed, so only HeapDestroy can release
    // them.
    for (int i = 0; i < 100; ++i) ASSERT_NE(HeapAlloc(heap, 0, 100), nullptr);
    EXPECT_NE(HeapAlloc(heap, 0, 0), nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, zeroed));
    EXPECT_TRUE(HeapDestroy(heap));  // the sanitizer sees no block left behind
}

TEST(PrivateHeap, BlocksBelongToTheirHeap) {
    HANDLE a = HeapCreate(0, 0, 0), b = HeapCreate(0, 0, 0);
    void* block = HeapAlloc(a, 0, 16);
    // Cleared first, so the code read below must come from the failed HeapFree.
    SetLastError(0);
    EXPECT_FALSE(HeapFree(b, 0, block));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(HeapSize(b, 0, block), static_cast<SIZE_T>(-1));
    EXPECT_TRUE(HeapFree(a, 0, block));
    EXPECT_FALSE(HeapFree(a, 0, block));  // not twice
    EXPECT_TRUE(HeapFree(a, 0, nullptr));
    EXPECT_TRUE(HeapDestroy(a));
    EXPECT_TRUE(HeapDestroy(b));
    SetLastError(0);
    EXPECT_FALSE(HeapDestroy(a));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(HeapAlloc(a, 0, 8), nullptr);
    EXPECT_EQ(HeapCreate(0, 0, 65536), nullptr);  // fixed-size heaps are not offered
}

}  // namespace
