// The byte buffer's comparisons with missing bytes.
#include "devmgr/snmp/pms_octets.h"

#include <gtest/gtest.h>

TEST(PmsOctets, NoBytesEqualOnlyAnEmptyBuffer) {
    IPmsOctets* octets = pms_create_octets(nullptr);
    EXPECT_TRUE(octets->equals(nullptr, 0));
    EXPECT_FALSE(octets->equals(nullptr, 3));
    ASSERT_EQ(octets->assign("abc"), 0);
    // A null pointer with the buffer's own length: false, and no bytes are read.
    EXPECT_FALSE(octets->equals(nullptr, 3));
    EXPECT_FALSE(octets->equals(nullptr, 0));
    EXPECT_FALSE(octets->equals(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(octets->equals("abc", 3));
    EXPECT_FALSE(octets->equals("abd", 3));
    EXPECT_FALSE(octets->equals("abc", -1));
    octets->destroy();
}
