/*
 * Checks the packet writer against fixed bytes and against the reader that takes the same packets
 * apart. AddItem gathers items, GetPacket lays them out, and ReadAll walks the result with Next
 * for as long as it answers 1. A packet is a 20-byte header record, a record for each non-empty
 * item and an 8-byte end record; a record is a little-endian id and length, then data padded to
 * four bytes. The last test cuts or alters one good packet and compares the reader's final answer
 * and the number of items delivered before it.
 */
#include "framework/jobheader/render_send_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ReadItem {
    DWORD id;
    std::vector<BYTE> data;
};

// The items the reader finds up to its answer of 0 or -1.
int ReadAll(std::span<const BYTE> packet, std::vector<ReadItem>& items) {
    items.clear();
    Qzpf::CRenderPacketReader reader(packet);
    Qzpf::RenderPacketItem item;
    int r;
    // The data is copied out in each round because the next call of Next fills the same item
    // again.
    while ((r = reader.Next(item)) == 1)
        items.push_back({item.id, {item.data.begin(), item.data.end()}});
    return r;
}

DWORD Word(std::span<const BYTE> bytes, size_t at) {
    // Each byte is widened before its shift; left as an int, a top byte of 128 or more would reach
    // the sign bit. The bytes 2, 0, 0, 0 give 2.
    return DWORD{bytes[at]} | DWORD{bytes[at + 1]} << 8 | DWORD{bytes[at + 2]} << 16 |
           DWORD{bytes[at + 3]} << 24;
}

std::vector<BYTE> Packet(Qzpf::CRenderSendData& packet) {
    DWORD size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(packet.GetPacket(&size, &data), size);
    // A copy, so that the result can still be compared after a later AddItem has changed the
    // packet.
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
    // Offset 8 holds the version 0x10000, offset 12 the item count and offset 16 the size of the
    // item records together. In the third case that size is (8 + 5 + 3) + (8 + 8) = 32, and the
    // empty item is not counted. Twelve bytes need no padding, so the fourth case has 8 + 12 = 20.
    // A set without data gives no packet, not even a header.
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
        for (const Item& item : c.items)
            EXPECT_EQ(
                packet.AddItem(item.id, static_cast<DWORD>(item.data.size()), item.data.data()),
                item.data.size());
        const std::vector<BYTE> bytes = Packet(packet);
        EXPECT_EQ(bytes, c.golden);
        if (c.golden.empty()) continue;
        // The render side's reader finds every non-empty item again.
        std::vector<ReadItem> read;
        ASSERT_EQ(ReadAll(bytes, read), 0);
        size_t n = 0;
        for (const Item& item : c.items) {
            if (item.data.empty()) continue;
            // Stops the test before read[n] would go past the end when the reader found too few
            // items.
            ASSERT_LT(n, read.size());
            EXPECT_EQ(read[n].id, item.id);
            EXPECT_EQ(std::string(read[n].data.begin(), read[n].data.end()), item.data);
            ++n;
        }
        // Catches items the reader delivered beyond those that were added.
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
    // One byte of data costs 8 bytes for id and length and 4 for the padded data. The header and
    // end record are there already.
    EXPECT_EQ(second.size(), first.size() + 12);
    // Offset 12 is the header's item count, which must be brought up to date when the packet is
    // built again.
    EXPECT_EQ(Word(second, 12), 2u);
}

// Packets from outside: the reader never reads past the bytes it was given.
TEST(RenderPacketReader, BrokenPacketsStopTheWalkWithinTheirBytes) {
    Qzpf::CRenderSendData writer;
    writer.AddItem(Qzpf::kItemJobInfo, 5, "ABCDE");
    writer.AddItem(Qzpf::kItemExternalPrinterData, 4, "a\0b\0");
    DWORD size = 0;
    const BYTE* data = nullptr;
    writer.GetPacket(&size, &data);
    const std::vector<BYTE> good(data, data + size);  // 20 + 16 + 12 + 8 = 56 bytes
    ASSERT_EQ(good.size(), 56u);
    // Writes a little-endian value into a copy, so each case starts from the whole packet. Offsets
    // 0, 4 and 8 are the header's id, length and version; 24 and 40 are the lengths of the two
    // items.
    auto with = [&](size_t at, DWORD value) {
        std::vector<BYTE> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int answer;
        size_t items;
    };
    // The second item's data starts at 44, so a length of 13 ends at 57, one past the 56 bytes.
    // 0xFFFFFFFC plus 8 wraps to 4 in 32 bits, so a sum taken before the comparison would let it
    // through. A header length of 28 moves the first item to 8 + 28 = 36, where the second one
    // begins. With 33 bytes the five data bytes are complete, so that item still counts.
    const Case cases[] = {
        {"whole", good, 0, 2},
        {"no end record", {good.begin(), good.end() - 8}, -1, 2},
        {"end record cut to its id", {good.begin(), good.end() - 4}, -1, 2},
        {"second item's data cut", {good.begin(), good.begin() + 46}, -1, 1},
        {"first item's padding cut", {good.begin(), good.begin() + 33}, -1, 1},
        {"item length past the packet", with(24, 0xFFFFFFF0u), -1, 0},
        {"item length one past the packet", with(40, 13), -1, 1},
        {"header length past the packet", with(4, 0xFFFFFFFCu), -1, 0},
        {"header length below 12", with(4, 11), -1, 0},
        {"a longer header record", with(4, 28), 0, 1},  // item 4098 read as the header's
        {"wrong header id", with(0, 0xFFFFFFFDu), -1, 0},
        {"older version", with(8, 0xFFFF), -1, 0},
        {"later version", with(8, 0x20000), 0, 2},
        {"15 bytes", {good.begin(), good.begin() + 15}, -1, 0},
        {"header only", {good.begin(), good.begin() + 20}, -1, 0},
        {"header and end",
         [&] {
             std::vector<BYTE> b(good.begin(), good.begin() + 20);
             b.insert(b.end(), good.end() - 8, good.end());
             return b;
         }(),
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each packet in a buffer of its own size, so a read past it is caught.
        std::vector<ReadItem> items;
        EXPECT_EQ(ReadAll(c.bytes, items), c.answer);
        EXPECT_EQ(items.size(), c.items);
    }
    // The values of the header record and the answer after the end.
    Qzpf::CRenderPacketReader reader(good);
    ASSERT_TRUE(reader.HeaderValid());
    // Two items, whose records take 16 + 12 = 28 bytes.
    EXPECT_EQ(reader.HeaderValueA(), 2u);
    EXPECT_EQ(reader.HeaderValueB(), 28u);
    Qzpf::RenderPacketItem item;
    while (reader.Next(item) == 1) {
    }
    // The end answer must repeat, and the item must not keep the data of the last one read.
    EXPECT_EQ(reader.Next(item), 0);
    EXPECT_TRUE(item.data.empty());
    // Forty bytes end after the second item's id, before its length. The failure must repeat as
    // well.
    Qzpf::CRenderPacketReader broken(std::span<const BYTE>(good.data(), 40));
    while (broken.Next(item) == 1) {
    }
    EXPECT_EQ(broken.Next(item), -1);
}

}  // namespace
