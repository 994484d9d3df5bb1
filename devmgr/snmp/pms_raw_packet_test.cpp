// The raw packet's block ownership.
#include "devmgr/snmp/pms_raw_packet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(PmsRawPacket, AttachingItsOwnBlockKeepsTheBlock) {
    for (int owner : {PMS_RAW_OWNER_LIBRARY, PMS_RAW_OWNER_CRT}) {
        SCOPED_TRACE(owner);
        PmsRawPacket raw;
        uint8_t* block = nullptr;
        if (owner == PMS_RAW_OWNER_CRT) {
            block = static_cast<uint8_t*>(std::malloc(8));
            std::memcpy(block, "abcdefgh", 8);
            raw.attach(block, 8, owner);
        } else {
            ASSERT_TRUE(raw.allocate(8));
            block = raw.block();
            std::memcpy(block, "abcdefgh", 8);
        }
        raw.set_mark(3);
        // The same block again, now with a smaller size: kept, not freed and dangling.
        raw.attach(raw.block(), 4, owner);
        EXPECT_EQ(raw.block(), block);
        EXPECT_EQ(raw.capacity(), 4);
        EXPECT_EQ(raw.mark(), block);
        EXPECT_EQ(std::memcmp(raw.block(), "abcd", 4), 0);
    }  // the block is freed once, by the packet
}

TEST(PmsRawPacket, AttachingAnotherBlockFreesTheFirst) {
    PmsRawPacket raw;
    ASSERT_TRUE(raw.allocate(16));
    auto* second = static_cast<uint8_t*>(std::malloc(2));
    raw.attach(second, 2, PMS_RAW_OWNER_CRT);  // the leak check sees the first block freed
    EXPECT_EQ(raw.block(), second);
    raw.attach(nullptr, 5, PMS_RAW_OWNER_CRT);
    EXPECT_EQ(raw.block(), nullptr);
    EXPECT_EQ(raw.capacity(), 0);
}
