// The render data packet: the numbered items the configuration plug-in's
// document events hand the render plug-in at the start of a job (by escape
// QZDj or in the job-information file). Serialised as records of {32-bit id,
// 32-bit length, data padded to 4 bytes}: a header record {-2, 12: version
// 0x00010000, item count, item area size}, the items in the order they were
// added, and an end record {-1, 0}. Little-endian throughout. The writer is
// the configuration plug-in's, the reader the render plug-in's; both use the
// layout here.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Item ids.
inline constexpr DWORD kItemIgnoredFirst = 4097;         // read and passed over
inline constexpr DWORD kItemJobInfo = 4098;              // the job-information record
inline constexpr DWORD kItemExternalPrinterData = 8193;  // setting name\0value\0 ... \0
inline constexpr DWORD kItemFaxCoverSheet = 8195;        // the fax cover sheet page
inline constexpr DWORD kItemHeaderFooter = 8196;         // the header/footer record
inline constexpr DWORD kItemMarkingData = 8197;          // the marking settings
inline constexpr DWORD kItemMarkingRenderData = 8198;    // 0x502E's answer
inline constexpr DWORD kItemMarkingResult = 8199;        // {1, the marking module's value}
inline constexpr DWORD kItemRenderBlock = 8200;          // 0x5028's answer
inline constexpr DWORD kItemRenderData = 8201;           // 0x5034's answer
inline constexpr DWORD kItemIgnoredSecond = 8194;        // read and passed over

inline constexpr DWORD kPacketHeaderId = 0xFFFFFFFE;
inline constexpr DWORD kPacketEndId = 0xFFFFFFFF;
inline constexpr DWORD kPacketVersion = 0x00010000;
// Header record, end record.
inline constexpr size_t kPacketFixedSize = 28;
// The header record's length field: at least the version and two values.
inline constexpr DWORD kPacketHeaderLength = 12;
// The least a reader accepts: the header record's id, length, version and
// first value.
inline constexpr size_t kPacketLeastSize = 16;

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

// One item as the reader hands it over: the bytes lie inside the packet.
struct RenderPacketItem {
    DWORD id = 0;
    std::span<const BYTE> data;
};

// Walks a packet of a known size without reading past it. The header record
// is checked first: its id, a length of at least 12 that lies inside the
// packet, and a version of at least 0x00010000; the items follow it.
class CRenderPacketReader {
  public:
    explicit CRenderPacketReader(std::span<const BYTE> packet);

    // False for a packet shorter than 16 bytes or with a wrong header record.
    bool HeaderValid() const { return valid_; }
    // The header record's two values after the version (0 when absent).
    DWORD HeaderValueA() const { return valueA_; }
    DWORD HeaderValueB() const { return valueB_; }

    // 1 with the next item, 0 at the end record, -1 when no item can be read
    // there (a wrong header, an item running past the packet, or a packet that
    // ends without its end record). After 0 or -1 every further call answers
    // the same.
    int Next(RenderPacketItem& item);

  private:
    std::span<const BYTE> packet_;
    bool valid_ = false;
    DWORD valueA_ = 0;
    DWORD valueB_ = 0;
    size_t next_ = 0;
    int finished_ = 1;  // 1 while items can follow
};

}  // namespace Qzpf
