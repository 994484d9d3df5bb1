#include "framework/util/hot_keys.h"

#include <gtest/gtest.h>

namespace Qzpf {
namespace {

TEST(HotKeys, MapHotKeyChar) {
    const struct {
        WCHAR c;
        UINT key;
    } cases[] = {
        {u'd', 0},    {u'D', 0},    {u'h', 0},      {u'H', 0},      {u'z', 0x5A},
        {u'Z', 0x5A}, {u'a', 0x41}, {u'7', 0x37},   {u'0', 0x30},   {u'9', 0x39},
        {u' ', 0},    {u'&', 0},    {u'\u00E9', 0}, {u'\uFF21', 0},  // accented and full-width
                                                                     // letters are not hot keys
    };
    for (const auto& c : cases) EXPECT_EQ(MapHotKeyChar(c.c), c.key) << static_cast<int>(c.c);
}

TEST(HotKeys, TableHasKey) {
    EXPECT_TRUE(HotKeyTableHasKey("abc1", 0x42));
    EXPECT_TRUE(HotKeyTableHasKey("abc1", 0x31));
    EXPECT_FALSE(HotKeyTableHasKey("abc1", 0x44));
    EXPECT_FALSE(HotKeyTableHasKey("dh", 0x44));  // reserved letters never match their code
    EXPECT_FALSE(HotKeyTableHasKey("", 0x41));
    EXPECT_FALSE(HotKeyTableHasKey(nullptr, 0x41));
    EXPECT_FALSE(HotKeyTableHasKey("\xC1", 0x41));  // a high byte is not the letter A
}

}  // namespace
}  // namespace Qzpf
