/*
 * Packs a compressed picture and its headers into a single byte block and returns it behind the
 * gate escape, in the order they are to be sent. The offsets are fixed first, stored in the
 * request and picture header, and then used again as the copy targets, so the stored offsets and
 * the real layout cannot drift apart.
 */
#include "render/testing/picture_escape.h"

#include <cstring>

#include "render/pagedraw/escape_pictures.h"

namespace picturetest {

std::vector<PictureEscape> PictureEscapes(std::string_view data, uint32_t compression,
                                          uint16_t width, uint16_t height, uint16_t bitCount,
                                          uint16_t x, uint16_t y) {
    // Offsets count from the start of the block, so the leading 4-byte size field shifts all that
    // follows.
    constexpr uint32_t kRequest = 4, kHeader = kRequest + sizeof(PICTURE_REQUEST),
                       kBitmap = kHeader + sizeof(PICTURE_HEADER),
                       kData = kBitmap + sizeof(PICTURE_BITMAP_HEADER);
    // The size includes its own four bytes: 10 bytes of data give kData + 10.
    const auto size = static_cast<uint32_t>(kData + data.size());
    PICTURE_REQUEST request{};
    request.headerOffset = kHeader;
    request.totalLength = request.pieceLength = static_cast<uint32_t>(data.size());
    PICTURE_HEADER header{};
    header.x = x;
    header.y = y;
    header.width = width;
    header.height = height;
    header.dataOffset = kData;
    header.bitmapOffset = kBitmap;
    header.rop = 0xCC0020;  // SRCCOPY
    PICTURE_BITMAP_HEADER bitmap{};
    bitmap.size = sizeof bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.planes = 1;
    bitmap.bitCount = bitCount;
    bitmap.compression = compression;
    bitmap.sizeImage = static_cast<uint32_t>(data.size());
    std::vector<BYTE> block(size);
    std::memcpy(&block[0], &size, 4);
    std::memcpy(&block[kRequest], &request, sizeof request);
    std::memcpy(&block[kHeader], &header, sizeof header);
    std::memcpy(&block[kBitmap], &bitmap, sizeof bitmap);
    std::memcpy(&block[kData], data.data(), data.size());
    // The gate: {8, sub-command 1, attribute 0}.
    std::vector<BYTE> gate = {8, 0, 0, 0, 1, 0, 0, 0};
    return {{0x1071, std::move(gate)}, {0x1072, std::move(block)}};
}

}  // namespace picturetest
