#include "framework/constraints/cst_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Qzpf {
namespace {

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// The inline comparisons must agree with std::string_view's own for every
// pair: lengths around the 2-, 4- and 8-byte blocks, a difference at each
// position, bytes above 0x7F (compared as unsigned), prefixes and NULs.
TEST(CstNames, AgreeWithTheStandardComparisons) {
    std::vector<std::string> names{"", "\x80", "\xFF", "A", "a", "\x7F"};
    for (size_t length = 1; length <= 20; ++length) {
        const std::string base(length, 'F');
        names.push_back(base);
        for (size_t at = 0; at < length; ++at) {
            for (const char c : {'E', 'G', '\0', '\x80', '\xFF'}) {
                std::string other = base;
                other[at] = c;
                names.push_back(other);
            }
        }
    }
    names.push_back("Feature1");
    names.push_back("Feature10");
    names.push_back("OutputPaperSize");
    names.push_back("OutputPaperSizf");
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            const std::string_view x(a), y(b);
            ASSERT_EQ(SameName(x, y), x == y) << a << " | " << b;
            ASSERT_EQ(Sign(CompareNames(x, y)), Sign(x.compare(y))) << a << " | " << b;
        }
    }
}

// Only the bytes of the views count, not what lies behind them.
TEST(CstNames, CompareOnlyTheViewedBytes) {
    const std::string text = "FeatureOneFeatureTwo";
    const std::string_view one(text.data(), 10), two(text.data() + 10, 10);
    EXPECT_TRUE(SameName(one, "FeatureOne"));
    EXPECT_FALSE(SameName(one, two));
    EXPECT_LT(CompareNames(one, two), 0);
    EXPECT_TRUE(SameName(std::string_view(text.data(), 7), std::string_view(text.data() + 10, 7)));
    EXPECT_EQ(CompareNames(std::string_view(text.data(), 7), std::string_view(text.data() + 10, 7)),
              0);
    EXPECT_GT(CompareNames(std::string_view(text.data(), 8), std::string_view(text.data() + 10, 7)),
              0);
}

// Equal names hash alike wherever they lie; names of every length up to 20
// that differ in one byte (or only in length) hash apart.
TEST(CstNames, HashesTellOneByteApart) {
    std::vector<std::string> names{""};
    for (size_t length = 1; length <= 20; ++length) {
        const std::string base(length, 'F');
        names.push_back(base);
        for (size_t at = 0; at < length; ++at) {
            for (const char c : {'E', 'G', '\0', '\x80', '\xFF'}) {
                std::string other = base;
                other[at] = c;
                names.push_back(other);
            }
        }
    }
    std::set<uint64_t> hashes;
    for (const std::string& name : names) {
        const std::string copy = "xx" + name + "yy";
        EXPECT_EQ(HashName(name), HashName(std::string_view(copy).substr(2, name.size()))) << name;
        hashes.insert(HashName(name));
    }
    EXPECT_EQ(hashes.size(), std::set<std::string>(names.begin(), names.end()).size());
}

}  // namespace
}  // namespace Qzpf
