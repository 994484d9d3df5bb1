// The answer cache: keeps its own copy of the first answer under a key.
#include "framework/model/data_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace Qzpf {
namespace {

std::string Text(const BYTE* data, DWORD size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

TEST(DataCacheTest, KeepsACopyOfTheFirstAnswerOfAKey) {
    CDataCache cache;
    BYTE first[] = {'a', 'b', 'c'};
    const BYTE second[] = {'x', 'y'};
    EXPECT_TRUE(cache.Store("k", 5, first, 3));
    // Changing the caller's block afterwards changes nothing in the cache.
    first[0] = 'z';
    // A later answer under the same key is not taken.
    EXPECT_FALSE(cache.Store("k", 6, second, 2));

    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_TRUE(cache.Lookup("k", &type, &data, &size));
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(Text(data, size), "abc");
    EXPECT_NE(data, first);

    // The block handed out stays put while other keys come.
    for (int i = 0; i < 100; ++i) cache.Store("other" + std::to_string(i), 5, second, 2);
    const BYTE* again = nullptr;
    ASSERT_TRUE(cache.Lookup("k", nullptr, &again, nullptr));
    EXPECT_EQ(again, data);
    EXPECT_EQ(Text(again, 3), "abc");
}

TEST(DataCacheTest, NullDataIsNotStoredAndMissingKeysAnswerFalse) {
    CDataCache cache;
    EXPECT_FALSE(cache.Store("k", 5, nullptr, 4));
    DWORD type = 77, size = 77;
    const BYTE* data = nullptr;
    EXPECT_FALSE(cache.Lookup("k", &type, &data, &size));
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(size, 77u);
    // Keys are whole texts, not prefixes.
    const BYTE one = 1;
    ASSERT_TRUE(cache.Store("key", 1, &one, 1));
    EXPECT_FALSE(cache.Lookup("ke", &type, &data, &size));
    EXPECT_FALSE(cache.Lookup("key2", &type, &data, &size));
    // An empty block still has an address of its own.
    ASSERT_TRUE(cache.Store("empty", 7, &one, 0));
    ASSERT_TRUE(cache.Lookup("empty", &type, &data, &size));
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace Qzpf
