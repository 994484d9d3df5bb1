// Fuzz target: rows of a surface whose format, size, row step and rectangle
// come from the input, over memory that is the rest of the input; then the
// quarter turn of what was read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/gdi/ddi_objects.h"
#include "render/host/output_state.h"
#include "render/raster/image_rows.h"

namespace {

struct Head {
    uint8_t format;
    uint8_t flags;  // bit 0 bottom-up, 1 mask, 2 widen, 3 translation by mode
    uint16_t width;
    uint16_t height;
    int16_t delta;
    int16_t x, y;
    uint16_t requestWidth, requestHeight;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Head h;
    if (size < sizeof h) return 0;
    std::memcpy(&h, data, sizeof h);
    std::vector<uint8_t> bits(data + sizeof h, data + size);
    if (bits.empty()) bits.push_back(0);
    SURFOBJ so{};
    so.sizlBitmap = {h.width, h.height};
    so.iBitmapFormat = h.format % 8;
    so.pvBits = bits.data();
    so.cjBits = static_cast<ULONG>(bits.size());
    so.lDelta = h.delta;
    // A bottom-up surface starts at its last row.
    const int64_t start =
        h.flags & 1 ? static_cast<int64_t>(h.height ? h.height - 1 : 0) * -h.delta : 0;
    so.pvScan0 =
        start >= 0 && start < static_cast<int64_t>(bits.size()) ? bits.data() + start : bits.data();
    ULONG table[4] = {0x000000, 0xFFFFFF, 0x123456, 0xFF00FF};
    XLATEOBJ xlate{1, XO_TABLE, PAL_INDEXED, PAL_BGR, 4, table, 0xF800, 0x07E0, 0x001F, FALSE};
    if (h.flags & 8) {
        xlate.flXlate = 0;
        xlate.iSrcType = static_cast<USHORT>(h.flags & 16 ? PAL_BITFIELDS : PAL_RGB);
    }
    ROW_REQUEST request;
    request.origin = {h.x, h.y};
    request.width = h.requestWidth % 512;
    request.height = h.requestHeight % 512;
    request.mask = (h.flags & 2) != 0;
    request.widenFourBit = (h.flags & 4) != 0;
    const uint64_t capacity = static_cast<uint64_t>(OutputRowBytes(&so, request)) * request.height;
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    if (ExtractImageRows(&so, &xlate, request, out.data(), capacity) && !request.mask) {
        const uint32_t depth = so.iBitmapFormat >= 4 ? 24 : 8;
        if (depth == 24 || (so.iBitmapFormat == 3)) {
            ROTATION_BUFFER buffer;
            RotateImageBlock(&buffer, out.data(), request.width, request.height, depth);
            if (buffer.data) GlobalFree(buffer.data);
        }
    }
    return 0;
}
