#include "config/printtime/multi_sz.h"

#include <gtest/gtest.h>

#include <string>

namespace qztest {
namespace {

std::string MultiSz(std::initializer_list<std::string> strings) {
    std::string out;
    for (const std::string& s : strings) out += s + '\0';
    return out + '\0';
}

TEST(MultiSz, TextsAreAddedWhileTheyFitTheBlock) {
    struct Case {
        size_t first, second;
        bool firstTaken, secondTaken;
    };
    const Case cases[] = {
        {3070, 1, true, false},  // 3070 + its NUL + the final NUL fill the block
        {3071, 1, false, true}, {3068, 1, true, true},
        {3069, 1, true, false}, {0, 5, false, true},  // an empty text is refused
    };
    for (const Case& c : cases) {
        Qzps::CMultiSzA list;
        EXPECT_EQ(list.Append(std::string(c.first, 'a').c_str()), c.firstTaken) << c.first;
        EXPECT_EQ(list.Append(std::string(c.second, 'b').c_str()), c.secondTaken) << c.first;
        EXPECT_EQ(list.Count(), size_t{c.firstTaken} + size_t{c.secondTaken});
        // Whatever was refused, the block still ends in its double NUL.
        const std::string_view block = list.Block();
        EXPECT_EQ(block.back(), '\0');
        EXPECT_LE(block.size(), Qzps::kMultiSzBlockSize);
    }
    Qzps::CMultiSzA list;
    EXPECT_FALSE(list.Append(nullptr));
    EXPECT_TRUE(list.AppendList(MultiSz({"one", "two", "three"}).c_str()));
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_TRUE(list.Contains("two"));
    EXPECT_FALSE(list.Contains("tw"));
    EXPECT_STREQ(list.ItemAt(2), "three");
    EXPECT_EQ(list.ItemAt(3), nullptr);
    // The cursor starts at the first string: Next gives the second.
    EXPECT_STREQ(list.Next(), "two");
    EXPECT_STREQ(list.Next(), "three");
    EXPECT_EQ(list.Next(), nullptr);
    // A list that does not fit whole is not taken at all.
    EXPECT_FALSE(list.AppendList(MultiSz({std::string(3060, 'x')}).c_str()));
    EXPECT_EQ(list.Count(), 3u);
}

TEST(MultiSz, PairListsFindKeysAndTheirValuesInBothForms) {
    Qzps::CMultiSzPairA equals(MultiSz({"UserID=abc", "AccountID=", "Rule=a=b"}).c_str(), '=');
    EXPECT_EQ(equals.Count(), 6u);
    std::string value;
    ASSERT_TRUE(equals.GetValue("UserID", value));
    EXPECT_EQ(value, "abc");
    ASSERT_TRUE(equals.GetValue("AccountID", value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(equals.GetValue("Rule", value));
    EXPECT_EQ(value, "a=b");
    // A key found after a separator but with no separator of its own has no value.
    EXPECT_TRUE(equals.ContainsKey("b"));
    EXPECT_FALSE(equals.GetValue("b", value));
    EXPECT_FALSE(equals.ContainsKey("User"));
    EXPECT_FALSE(equals.Append("x=y"));
    EXPECT_STREQ(equals.ItemAt(1), "AccountID=");
    EXPECT_STREQ(equals.Next(), "AccountID=");

    // Separator 0: key and value are two strings; a value equal to a later key
    // is found first and has no value of its own.
    Qzps::CMultiSzPairA pairs(MultiSz({"a", "Password", "Password", "secret"}).c_str(), 0);
    EXPECT_EQ(pairs.Count(), 4u);
    ASSERT_TRUE(pairs.GetValue("a", value));
    EXPECT_EQ(value, "Password");
    EXPECT_FALSE(pairs.GetValue("Password", value));
    EXPECT_STREQ(pairs.ItemAt(1), "Password");
    EXPECT_EQ(pairs.ItemAt(2), nullptr);
    EXPECT_STREQ(pairs.Next(), "Password");
    EXPECT_EQ(pairs.Next(), nullptr);

    // An empty text or one beyond the block loads nothing.
    EXPECT_EQ(Qzps::CMultiSzPairA("", '=').Count(), 0u);
    const std::string huge = MultiSz({std::string(3071, 'k')});
    EXPECT_EQ(Qzps::CMultiSzPairA(huge.c_str(), 0).Count(), 0u);
    EXPECT_EQ(Qzps::CMultiSzPairA(MultiSz({std::string(3070, 'k')}).c_str(), 0).Count(), 1u);
}

}  // namespace
}  // namespace qztest
