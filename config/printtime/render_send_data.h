// The render data packet: the numbered items the document events hand the
// render plug-in at the start of a job (by escape QZDj or in the
// job-information file). Serialised as records of {32-bit id, 32-bit length,
// data padded to 4 bytes}: a header record {-2, 12: version 0x00010000, item
// count, item area size}, the items in the order they were added, and an end
// record {-1, 0}. Little-endian throughout.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Item ids.
inline constexpr DWORD kItemJobInfo = 4098;              // the job-information record
inline constexpr DWORD kItemExternalPrinterData = 8193;  // setting name\0value\0 ... \0
inline constexpr DWORD kItemFaxCoverSheet = 8195;        // the fax cover sheet page
inline constexpr DWORD kItemHeaderFooter = 8196;         // the header/footer record
inline constexpr DWORD kItemMarkingData = 8197;          // the marking settings
inline constexpr DWORD kItemMarkingRenderData = 8198;    // 0x502E's answer
inline constexpr DWORD kItemMarkingResult = 8199;        // {1, the marking module's value}
inline constexpr DWORD kItemRenderBlock = 8200;          // 0x5028's answer
inline constexpr DWORD kItemRenderData = 8201;           // 0x5034's answer

inline constexpr DWORD kPacketHeaderId = 0xFFFFFFFE;
inline constexpr DWORD kPacketEndId = 0xFFFFFFFF;
inline constexpr DWORD kPacketVersion = 0x00010000;
// Header record, end record.
inline constexpr size_t kPacketFixedSize = 28;

class CRenderSendData {
  public:
    CRenderSendData() = default;
    CRenderSendData(const CRenderSendData&) = delete;
    CRenderSendData& operator=(const CRenderSendData&) = delete;
    virtual ~CRenderSendData() = default;

    // Copies the item; its length, or 0 for an empty item (not added).
    virtual DWORD AddItem(DWORD id, DWORD length, const void* data);
    // The serialised packet (owned by this object, valid until the next
    // AddItem); its size, 0 while the packet holds no item.
    virtual DWORD GetPacket(DWORD* size, const BYTE** data);

    size_t ItemCount() const { return items_.size(); }

  private:
    struct Item {
        DWORD id;
        DWORD length;
        std::vector<BYTE> data;  // rounded up to a multiple of 4
    };
    std::vector<Item> items_;
    size_t roundedTotal_ = 0;
    std::vector<BYTE> packet_;
    bool changed_ = false;
};

}  // namespace Qzpf
