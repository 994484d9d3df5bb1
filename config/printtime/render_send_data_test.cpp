/*
 * Compares serialised packets byte for byte with written-out ones and then walks them with the
 * test reader, so that ids and unpadded data are shown to come back. A second test covers the kept
 * buffer: repeated requests return the same pointer, and a further item makes the packet grow.
 * Both take their bytes through a helper that copies them, because the pointer is valid only until
 * the next AddItem.
 */
#include "config/printtime/render_send_data.h"

#include <gtest/gtest.h>

#include "config/printtime/testing/packet_reader.h"

namespace qztest {
namespace {

std::vector<BYTE> Packet(Qzpf::CRenderSendData& packet) {
    DWORD size = 0;
    const BYTE* data = nullptr;
    // EXPECT_EQ binds its arguments by reference, so `size` is compared after the call has filled
    // it. A packet without items leaves `data` null.
    EXPECT_EQ(packet.GetPacket(&size, &data), size);
    return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>{};
}

TEST(RenderSendData, PacketsOfItemSetsAreTheirRecordsPaddedToFourBytes) {
    using B = std::vector<BYTE>;
    struct Item {
        DWORD id;
        std::string data;
    };
    struct Case {
        std::vector<Item> items;
        B golden;
    };
    // The area size is 32 in the third case (two record heads of 8 plus 8 + 8 of data) and 20 in
    // the fourth (8 + 12), where nothing needs padding.
    const Case cases[] = {
        {{}, B{}},
        {{{4098, ""}}, B{}},
        // Lengths 5, 8 and 0: two items, the first padded by 3 bytes.
        {{{4098, "ABCDE"}, {8193, std::string("a\0b\0\0xyz", 8)}, {8195, ""}},
         B{0xFE, 0xFF, 0xFF, 0xFF, 12,  0,   0,   0,   0,   0,   1,   0, 2, 0,   0,
           0,    32,   0,    0,    0,   2,   16,  0,   0,   5,   0,   0, 0, 'A', 'B',
           'C',  'D',  'E',  0,    0,   0,   1,   32,  0,   0,   8,   0, 0, 0,   'a',
           0,    'b',  0,    0,    'x', 'y', 'z', 255, 255, 255, 255, 0, 0, 0,   0}},
        {{{8200, std::string(12, 'x')}},
         B{0xFE, 0xFF, 0xFF, 0xFF, 12,  0,   0,   0,   0,   0,   1,   0,   1,   0,   0,   0,
           20,   0,    0,    0,    8,   32,  0,   0,   12,  0,   0,   0,   'x', 'x', 'x', 'x',
           'x',  'x',  'x',  'x',  'x', 'x', 'x', 'x', 255, 255, 255, 255, 0,   0,   0,   0}},
    };
    for (const Case& c : cases) {
        Qzpf::CRenderSendData packet;
        // AddItem answers the unpadded length, which is 0 for the empty items it leaves out.
        for (const Item& item : c.items)
            EXPECT_EQ(
                packet.AddItem(item.id, static_cast<DWORD>(item.data.size()), item.data.data()),
                item.data.size());
        const std::vector<BYTE> bytes = Packet(packet);
        EXPECT_EQ(bytes, c.golden);
        // Without items there is not even a header record for the reader to walk.
        if (c.golden.empty()) continue;
        // The render side's walk finds every non-empty item again.
        std::vector<PacketItem> read;
        ASSERT_TRUE(ReadPacket(bytes, read));
        size_t n = 0;
        for (const Item& item : c.items) {
            if (item.data.empty()) continue;
            // Stops the test here, since read[n] below would otherwise run past the end.
            ASSERT_LT(n, read.size());
            EXPECT_EQ(read[n].id, item.id);
            EXPECT_EQ(std::string(read[n].data.begin(), read[n].data.end()), item.data);
            ++n;
        }
        // Equal counts show that the reader found no additional item.
        EXPECT_EQ(n, read.size());
    }
}

TEST(RenderSendData, AskedAgainTheSameBytesComeBackAndANewItemExtendsThem) {
    Qzpf::CRenderSendData packet;
    packet.AddItem(4098, 3, "abc");
    const std::vector<BYTE> first = Packet(packet);
    const BYTE* where = nullptr;
    DWORD size = 0;
    packet.GetPacket(&size, &where);
    const BYTE* again = nullptr;
    packet.GetPacket(&size, &again);
    EXPECT_EQ(where, again);
    EXPECT_EQ(Packet(packet), first);
    packet.AddItem(8193, 1, "z");
    const std::vector<BYTE> second = Packet(packet);
    // One byte padded to 4, plus 8 bytes of id and length, makes 12 more.
    EXPECT_EQ(second.size(), first.size() + 12);
    // Offset 12 is the header's item count, after its id, length and version.
    EXPECT_EQ(PacketWord(second, 12), 2u);
}

}  // namespace
}  // namespace qztest
