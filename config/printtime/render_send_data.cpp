/*
 * Collects numbered items and serialises them into one packet. AddItem stores a padded copy and
 * marks the packet stale; GetPacket rebuilds the bytes only when they are stale or not yet built,
 * and otherwise hands out the same buffer again.
 */
#include "config/printtime/render_send_data.h"

#include <cstring>

namespace Qzpf {
namespace {

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t Round4(size_t n) {
    return (n + 3) & ~size_t{3};
}

void Put32(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

}  // namespace

DWORD CRenderSendData::AddItem(DWORD id, DWORD length, const void* data) {
    if (length == 0 || !data) return 0;
    // The unpadded length stays beside the zero-padded copy, so a reader can drop the padding
    // again.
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
        Put32(out, 12);
        Put32(out, kPacketVersion);
        Put32(out, static_cast<DWORD>(items_.size()));
        // Each item adds 8 bytes of id and length to its padded data: items of 5 and 8 bytes give
        // 16 + 16 = 32.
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

}  // namespace Qzpf
