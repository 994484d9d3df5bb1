// The library's string.
#include "devmgr/api/pmc_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the string through its public methods, with capacity() showing when storage is taken,
// replaced or given back. The first test fixes the size steps and the storage-free empty state,
// the second runs edits, searches and self-assignment, and the last forces appends across several
// buffer sizes.
TEST(PmcString, BufferSizesGrowInSteps) {
    PmcString s;
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.capacity(), 0u);
    const struct {
        size_t length, capacity;
    } cases[] = {{1, 64}, {63, 64}, {64, 128}, {200, 256}, {511, 512}, {1023, 1024}, {1024, 1025}};
    for (const auto& c : cases) {
        const std::string text(c.length, 'a');
        PmcString t;
        ASSERT_TRUE(t.assign(text.data(), text.size()));
        EXPECT_EQ(t.capacity(), c.capacity) << c.length;
        EXPECT_EQ(t.length(), c.length);
        EXPECT_EQ(t.c_str()[c.length], 0);
    }
    s = "abc";
    // An empty assign gives the buffer back rather than keeping 64 bytes for later.
    ASSERT_TRUE(s.assign("", 0));
    EXPECT_EQ(s.capacity(), 0u);
}

TEST(PmcString, EditsAndSearches) {
    PmcString s("key=value");
    s += ';';
    s += "more";
    EXPECT_STREQ(s.c_str(), "key=value;more");
    EXPECT_EQ(s.find('='), 3u);
    // Starting at 2 skips the 'e' at 1 and finds the one ending "value", at 8.
    EXPECT_EQ(s.find('e', 2), 8u);
    EXPECT_EQ(s.find('#'), PmcString::npos);
    EXPECT_EQ(s.find('\0'), PmcString::npos);
    EXPECT_EQ(s.find('k', 14), PmcString::npos);
    EXPECT_EQ(s.compare("key=value;more"), 0);
    EXPECT_EQ(s.compare("key=value;mord"), 1);
    // 'k' is below 0xff only when bytes compare as unsigned; signed chars would turn the result
    // round.
    EXPECT_EQ(s.compare("\xff"), -1);
    s.erase(3, 6);
    EXPECT_STREQ(s.c_str(), "key;more");
    s.erase(3);
    EXPECT_STREQ(s.c_str(), "key");
    // Position 5 lies past the 3 bytes left, so nothing changes.
    s.erase(5, 1);
    EXPECT_STREQ(s.c_str(), "key");
    s.erase(0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.capacity(), 0u);
    // Appending a string to itself.
    PmcString t("ab");
    t.append(t.c_str(), t.length());
    EXPECT_STREQ(t.c_str(), "abab");
    PmcString& same = t;
    t = same;
    EXPECT_STREQ(t.c_str(), "abab");
    t = t.c_str();
    EXPECT_STREQ(t.c_str(), "abab");
    PmcString u(t);
    // u must hold its own copy, or clearing t would take its text away.
    t.clear();
    EXPECT_STREQ(u.c_str(), "abab");
}

// Appends beyond the buffer move the text into a larger one and keep every byte, also when the
// appended bytes are the string's own and lie in the buffer being replaced.
TEST(PmcString, AppendsGrowTheBufferAndKeepTheText) {
    PmcString s;
    std::string want;
    // Ten pieces of 11 bytes and twenty of 12 make 350, so the buffer passes through 64, 128 and
    // 256 to 512.
    for (int i = 0; i < 30; ++i) {
        const std::string piece = std::to_string(i) + "-abcdefgh;";
        ASSERT_TRUE(s.append(piece.data(), piece.size())) << i;
        want += piece;
    }
    EXPECT_EQ(std::string(s.c_str()), want);
    EXPECT_EQ(s.length(), want.size());
    EXPECT_GT(s.capacity(), want.size());
    const std::string half = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW";
    // 59 bytes sit in a 64-byte buffer; doubled to 118 they need 128, so the source bytes move
    // during the append.
    PmcString t(half.c_str());
    const size_t before = t.capacity();
    ASSERT_TRUE(t.append(t.c_str(), t.length()));
    EXPECT_GT(t.capacity(), before);
    EXPECT_EQ(std::string(t.c_str()), half + half);
}

}  // namespace
