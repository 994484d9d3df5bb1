/*
 * Builds the render data packet and walks a received one item by item. AddItem stores a padded
 * copy and marks the built packet stale, and GetPacket serialises again only when needed. The
 * reader's constructor checks the header record, then Next steps through the items and repeats its
 * end or error answer.
 */
#include "framework/jobheader/render_send_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Qzpf {
namespace {

size_t Round4(size_t n) {
    return (n + 3) & ~size_t{3};
}

void Put32(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The caller must make sure that four bytes follow `at`. Widening each byte first keeps the shift
// by 24 unsigned.
DWORD Get32(std::span<const BYTE> bytes, size_t at) {
    return DWORD{bytes[at]} | DWORD{bytes[at + 1]} << 8 | DWORD{bytes[at + 2]} << 16 |
           DWORD{bytes[at + 3]} << 24;
}

}  // namespace

DWORD CRenderSendData::AddItem(DWORD id, DWORD length, const void* data) {
    if (length == 0 || !data) return 0;
    // A 5-byte item gets an 8-byte buffer with three zeros at the end, while its length field
    // stays 5.
    Item item{id, length, std::vector<BYTE>(Round4(length), 0)};
    std::memcpy(item.data.data(), data, length);
    roundedTotal_ += item.data.size();
    items_.push_back(std::move(item));
    changed_ = true;
    return length;
}

DWORD CRenderSendData::GetPacket(DWORD* size, const BYTE** data) {
    if (size) *size = 0;
    if (data) *data = nullptr;
    if (items_.empty()) return 0;
    if (changed_ || packet_.empty()) {
        std::vector<BYTE> out;
        out.reserve(kPacketFixedSize + 8 * items_.size() + roundedTotal_);
        Put32(out, kPacketHeaderId);
        Put32(out, kPacketHeaderLength);
        Put32(out, kPacketVersion);
        Put32(out, static_cast<DWORD>(items_.size()));
        // One 5-byte item counts 8 + 8 = 16 here, and the whole packet is 28 + 16 = 44 bytes.
        Put32(out, static_cast<DWORD>(roundedTotal_ + 8 * items_.size()));
        for (const Item& item : items_) {
            Put32(out, item.id);
            Put32(out, item.length);
            out.insert(out.end(), item.data.begin(), item.data.end());
        }
        Put32(out, kPacketEndId);
        Put32(out, 0);
        packet_ = std::move(out);
        changed_ = false;
    }
    if (size) *size = static_cast<DWORD>(packet_.size());
    if (data) *data = packet_.data();
    return static_cast<DWORD>(packet_.size());
}

CRenderPacketReader::CRenderPacketReader(std::span<const BYTE> packet) : packet_(packet) {
    if (packet.size() < kPacketLeastSize) return;
    if (Get32(packet, 0) != kPacketHeaderId) return;
    const DWORD length = Get32(packet, 4);
    // The header record lies inside the packet (sizes as 64-bit values: no wrap).
    if (length < kPacketHeaderLength || uint64_t{8} + length > packet.size()) return;
    if (Get32(packet, 8) < kPacketVersion) return;
    valueA_ = Get32(packet, 12);
    // Bytes 16 to 19 exist because a header length of at least 12 fits in the packet.
    valueB_ = Get32(packet, 16);
    // A longer header record is skipped whole: length 16 puts the first item at 24.
    next_ = size_t{8} + length;
    valid_ = true;
}

int CRenderPacketReader::Next(RenderPacketItem& item) {
    item = {};
    if (!valid_) return -1;
    if (finished_ != 1) return finished_;
    // next_ never passes the packet's end, so this cannot wrap.
    const size_t left = packet_.size() - next_;
    if (left < 8) return finished_ = -1;
    const DWORD id = Get32(packet_, next_);
    if (id == kPacketEndId) return finished_ = 0;
    const uint64_t length = Get32(packet_, next_ + 4);
    if (length > left - 8) return finished_ = -1;
    item.id = id;
    item.data = packet_.subspan(next_ + 8, static_cast<size_t>(length));
    // The padding of the last item may be missing; the next read then finds
    // no end record.
    next_ += 8 + std::min<uint64_t>(Round4(static_cast<size_t>(length)), left - 8);
    return 1;
}

}  // namespace Qzpf
