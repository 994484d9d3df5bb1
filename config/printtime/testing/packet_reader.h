// An independent reader of the render data packet for the tests: it walks
// the records as the render side reads them and refuses anything that is not
// one header record, items inside the area it announces and the end record.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/base/wintypes.h"

namespace qztest {

struct PacketItem {
    DWORD id;
    std::vector<BYTE> data;
};

inline DWORD PacketWord(std::span<const BYTE> bytes, size_t at) {
    return DWORD{bytes[at]} | DWORD{bytes[at + 1]} << 8 | DWORD{bytes[at + 2]} << 16 |
           DWORD{bytes[at + 3]} << 24;
}

inline bool ReadPacket(std::span<const BYTE> packet, std::vector<PacketItem>& items) {
    items.clear();
    if (packet.size() < 28 || PacketWord(packet, 0) != 0xFFFFFFFE || PacketWord(packet, 4) != 12 ||
        PacketWord(packet, 8) != 0x00010000)
        return false;
    const DWORD count = PacketWord(packet, 12);
    const size_t area = PacketWord(packet, 16);
    if (area != packet.size() - 28) return false;
    size_t at = 20;
    for (DWORD i = 0; i < count; ++i) {
        if (packet.size() - 8 - at < 8) return false;
        const DWORD id = PacketWord(packet, at);
        const size_t length = PacketWord(packet, at + 4);
        const size_t padded = (length + 3) / 4 * 4;
        at += 8;
        if (padded > packet.size() - 8 - at) return false;
        items.push_back({id, std::vector<BYTE>(packet.begin() + at, packet.begin() + at + length)});
        at += padded;
    }
    return at == packet.size() - 8 && PacketWord(packet, at) == 0xFFFFFFFF &&
           PacketWord(packet, at + 4) == 0;
}

}  // namespace qztest
