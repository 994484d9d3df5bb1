#include "render/pagedraw/escape_pictures.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_query.h"
#include "render/devicedb/device_utils.h"
#include "render/drawing/drawer.h"
#include "render/drawing/output_geometry.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"
#include "render/jobinfo/job_trailer.h"
#include "render/raster/raster_compress.h"

namespace {

constexpr ESCAPE_ATTRIBUTE kAttributes[] = {
    {0x1101, 0x1071, 0x3000000, 15, 0xFF00, 0xFF00},
    {0x1102, 0x1072, 0x3000000, 0, 0, 0},
    {0x1103, 0x1073, 0x3010000, 31, 0, 0},
    {0x1104, 0x1074, 0x3000000, 799, 139, 0},
    {0x1105, 0x1075, 0x3000000, 0, 0, 0},
    {0x1106, 0x1077, 0x3000000, 0, 0, 0},
    {0x1107, 0x1077, 0x3000000, 0, 0, 0},
};

int32_t Item(RENDER_PDEV* pdev, uint32_t item) {
    int32_t v = 0;
    return pdev->core && pdev->core->GetSettingItem(item, &v) == 0 ? v : 0;
}

// A structure of the block at `offset`; null when absent (0 or the block's
// end) or when it does not lie wholly in the block.
template <typename T>
const T* At(const uint8_t* block, uint32_t size, uint32_t offset, bool* invalid) {
    if (offset == 0 || offset == size) return nullptr;
    if (offset > size || size - offset < sizeof(T)) {
        *invalid = true;
        return nullptr;
    }
    return reinterpret_cast<const T*>(block + offset);
}

bool IsRightAngle(uint16_t rotation) {
    return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
}

}  // namespace

int IsHeaderVersionAtLeast(RENDER_PDEV* pdev, uint32_t minimum) {
    if (!IsValidRenderPdev(pdev)) return 0;
    const uint32_t version = pdev->jobSettings.headerVersion;
    return version >= kLowestEscapeHeaderVersion && version <= GetMaxHeaderVersion() &&
                   version >= minimum
               ? 1
               : 0;
}

int GetPageHeaderAttribute(RENDER_PDEV* pdev, uint16_t attribute, ESCAPE_ATTRIBUTE* out) {
    if (!IsValidRenderPdev(pdev)) return -1;
    if (attribute == 0x1102 && Item(pdev, 1333) != 0) return -1;
    const ESCAPE_ATTRIBUTE* row = nullptr;
    for (const ESCAPE_ATTRIBUTE& r : kAttributes)
        if (r.attribute == attribute && IsHeaderVersionAtLeast(pdev, r.minimumVersion)) {
            row = &r;
            break;
        }
    if (!row) return -1;
    const RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (out) {
        *out = *row;
        if (attribute == 0x1104 && !(state && state->extendedSizes)) out->value1 &= ~0xCu;
    }
    if (attribute == 0x1103) {
        std::string customise;
        const bool locked =
            pdev->core &&
            pdev->core->GetFeatureKeyword("OutputColor", "*CustomizeFlag:", customise) &&
            customise == "NotChange";
        if (!state || !state->colourCapable || Item(pdev, 5202) == 1 || locked ||
            state->colourCustomised)
            return -1;
    }
    return 0;
}

void SetPictureTransform(PDL_IMAGE_RECORD* record, float sx, float sy, uint16_t rotation) {
    const float w = record->width, h = record->height;
    float m[6] = {sx, 0, 0, sy, 0, 0};
    switch (rotation) {
        case 90:
            m[0] = 0, m[1] = -sy, m[2] = sx, m[3] = 0, m[4] = 0, m[5] = h;
            break;
        case 180:
            m[0] = -sx, m[1] = 0, m[2] = 0, m[3] = -sy, m[4] = w, m[5] = h;
            break;
        case 270:
            m[0] = 0, m[1] = sy, m[2] = -sx, m[3] = 0, m[4] = w, m[5] = 0;
            break;
        default:
            break;
    }
    std::memcpy(record->placement + 2, m, sizeof m);
}

int BuildPictureRecord(const PICTURE_HEADER& header, const PICTURE_BITMAP_HEADER& bitmap,
                       const uint8_t* colourTable, uint32_t totalLength, uint16_t rotation,
                       PDL_IMAGE_RECORD* record, uint8_t* palette) {
    *record = PDL_IMAGE_RECORD{};
    record->placement[0] = header.x;
    record->placement[1] = header.y;
    record->width = header.width;
    record->height = header.height;
    record->prefixFlag = 1;
    record->tailFlag = 2;
    record->tailByte1 = 1;
    record->tailByte2 = 8;
    record->dataLength = totalLength;
    if (bitmap.compression == BI_JPEG) {
        record->compression = RASTER_JPEG;
        record->colourFormat = RASTER_JPEG_DATA;
    } else if (bitmap.compression == BI_PNG && bitmap.bitCount == 24) {
        record->compression = RASTER_RUNS;
        record->colourFormat = RASTER_RGB;
    } else if (bitmap.compression == BI_PNG && bitmap.bitCount == 8 && colourTable) {
        record->compression = RASTER_RUNS;
        record->colourFormat = RASTER_INDEXED_RGB;
        record->paletteKind = 8;
        const uint32_t count =
            bitmap.coloursUsed >= 1 && bitmap.coloursUsed <= 255 ? bitmap.coloursUsed : 256;
        for (uint32_t i = 0; i < count; ++i) std::memcpy(palette + 3 * i, colourTable + 4 * i, 3);
        record->paletteEntries = static_cast<uint16_t>(count);
        record->paletteLength = static_cast<uint16_t>(3 * count);
        record->palette = palette;
    } else {
        return -1;
    }
    const float sx =
        header.targetWidth ? static_cast<float>(header.targetWidth) / header.width : 1.0f;
    const float sy =
        header.targetHeight ? static_cast<float>(header.targetHeight) / header.height : 1.0f;
    SetPictureTransform(record, sx, sy, rotation);
    return 0;
}

int DrawEscapePicture(RENDER_PDEV* pdev, const uint8_t* block, uint32_t requestOffset,
                      uint32_t blockSize) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    PDL_DRAWER* drawer = state ? pdev->drawing.drawer : nullptr;
    if (!drawer || !block || blockSize < 4) return PICTURE_INVALID;
    bool invalid = false;
    const auto* request = At<PICTURE_REQUEST>(block, blockSize, requestOffset, &invalid);
    const auto* header =
        request ? At<PICTURE_HEADER>(block, blockSize, request->headerOffset, &invalid) : nullptr;
    const auto* bitmap =
        header ? At<PICTURE_BITMAP_HEADER>(block, blockSize, header->bitmapOffset, &invalid)
               : nullptr;
    if (invalid || !bitmap) return PICTURE_INVALID;
    if (header->reserved[0] || header->reserved[1] ||
        static_cast<int64_t>(header->width) != bitmap->width ||
        static_cast<int64_t>(header->height) != bitmap->height || !IsRightAngle(request->rotation))
        return PICTURE_INVALID;
    if (bitmap->compression != BI_JPEG && bitmap->compression != BI_PNG) return PICTURE_FAILED;
    // The piece's data and, for an 8-bit PNG, its colour table lie in the block.
    if (header->dataOffset > blockSize || blockSize - header->dataOffset < request->pieceLength)
        return PICTURE_INVALID;
    const uint32_t tableOffset = header->bitmapOffset + sizeof(PICTURE_BITMAP_HEADER);
    const uint32_t entries =
        bitmap->coloursUsed >= 1 && bitmap->coloursUsed <= 255 ? bitmap->coloursUsed : 256;
    const bool needsTable = bitmap->compression == BI_PNG && bitmap->bitCount == 8;
    if (needsTable && (tableOffset > blockSize || blockSize - tableOffset < 4 * entries))
        return PICTURE_INVALID;
    if (!request->continuation) {
        const auto* clipBytes = At<uint8_t[8]>(block, blockSize, request->clipOffset, &invalid);
        if (invalid) return PICTURE_INVALID;
        RECTL area{};
        if (clipBytes) {
            uint16_t clip[4];  // x, y, width, height (the block need not be aligned)
            std::memcpy(clip, *clipBytes, sizeof clip);
            area = {clip[0], clip[1], clip[2], clip[3]};
        } else {
            RECTL printable{};
            if (GetPrintableArea(0, &printable, &pdev->pageLayout) != 0) return PICTURE_FAILED;
            area = {printable.left, printable.top, printable.right - printable.left,
                    printable.bottom - printable.top};
        }
        PDL_IMAGE_RECORD record;
        uint8_t palette[768] = {};
        if (BuildPictureRecord(*header, *bitmap, needsTable ? block + tableOffset : nullptr,
                               request->totalLength, request->rotation, &record, palette) != 0)
            return PICTURE_FAILED;
        if (SetClipRegion(pdev, &area) != 0 ||
            SetRopModeIfChanged(drawer, 2, static_cast<int32_t>(header->rop >> 16)) != 0 ||
            EmitDrawImage(drawer, record) != 0)
            return PICTURE_FAILED;
    }
    const uint8_t* data = block + header->dataOffset;
    for (uint32_t sent = 0; sent < request->pieceLength;) {
        const uint32_t chunk = std::min(request->pieceLength - sent, kMaxPictureChunk);
        if (EmitImageData(drawer, data + sent, chunk) != 0) return PICTURE_FAILED;
        sent += chunk;
    }
    return 0;
}

int IsModeAllowedByDevice(uint16_t list, RENDER_PDEV* pdev, uint16_t value) {
    if (!IsValidRenderPdev(pdev) || !pdev->dddFile) return 0;
    uint16_t type = 0;
    DDD_RECORD* record = nullptr;
    if (ddd_QueryRecord(false, pdev->dddFile, pdev->cddFile, list, &value, &type, &record) !=
            DDD_OK ||
        !record)
        return 0;
    uint8_t byte = 0;
    const uint16_t status = ddd_GetListRecordByte(record, &byte);
    ddd_FreeRecord(&record, type);
    // A database older than the byte (status 1) restricts nothing.
    return status == 1 || (status == DDD_OK && byte != 0) ? 1 : 0;
}

int CheckModeAgainstDevice(RENDER_PDEV* pdev, const MODE_REQUEST* request, uint32_t mode) {
    if (!IsValidRenderPdev(pdev)) return 0;
    const bool enabled = !request || request->enabled;
    if (mode == 7) {
        if (!enabled) return 0;
    } else if (mode != 0) {
        if (!IsModeAllowedByDevice(32770, pdev, static_cast<uint16_t>(mode))) return 0;
        if (mode == 4) {
            if (!enabled) return 0;
            auto* bridge = pdev->core ? pdev->core->GetDeviceBridge() : nullptr;
            uint8_t capable = 0;
            const uint16_t status = IsBypassPaperTypeDuplexCapable(bridge, &capable);
            if (!(status == 1 || capable != 0)) return 0;
        }
    }
    const int32_t paperType = Item(pdev, 266);
    if (paperType != 0 && !IsModeAllowedByDevice(32771, pdev, static_cast<uint16_t>(paperType)))
        return 0;
    return 1;
}

int GetFeedRotation(RENDER_PDEV* pdev, const FEED_REQUEST& request) {
    auto fromFeed = [&](uint16_t code) {
        switch (code) {
            case 0x101:
            case 0x202:
                return 1;
            case 0x303:
            case 0x404:
                return 2;
            case 0x606:
                for (uint16_t p : {1, 9, 13, 258, 283})
                    if (request.paperCode == p) return 2;
                for (uint16_t p : {3, 8, 12, 257, 282})
                    if (request.paperCode == p) return 1;
                return 0;
            default:
                return 0;
        }
    };
    int direction = fromFeed(request.feed[0]);
    if (direction == 0) direction = fromFeed(request.feed[1]);
    if (direction == 0) {
        uint32_t v = 0;
        uint16_t type = 0;
        DDD_RECORD* record = nullptr;
        uint16_t key = request.tray;
        if (IsValidRenderPdev(pdev) && pdev->dddFile &&
            ddd_QueryRecord(false, pdev->dddFile, pdev->cddFile, 32770, &key, &type, &record) ==
                DDD_OK &&
            record) {
            v = request.tray;
            for (uint16_t n = 1;; ++n) {
                uint16_t paper = 0, value = 0;
                const uint16_t status = ddd_GetListRecordEntry(record, n, &paper);
                if (status == DDD_NOT_FOUND) break;
                if (status != DDD_OK || ddd_GetListRecordValue(record, n, &value) != DDD_OK) {
                    v = 0;
                    break;
                }
                if (paper == request.paperCode) {
                    v = value;
                    break;
                }
            }
            ddd_FreeRecord(&record, type);
        }
        if (v == 1)
            direction = 1;
        else if (v == 2)
            direction = 2;
        else if (v == 3)
            direction = request.tray == 4 ? (request.trayKind == 1 ? 2 : 1) : 2;
        else
            return 0;
    }
    int wanted;
    if (request.mode == 0 && (request.kind == 2 || request.kind == 8))
        wanted = request.orientation == 1 ? 1 : 2;
    else if (request.mode == 1)
        wanted = request.direction;
    else
        wanted = request.orientation == 1 ? 2 : 1;
    if (direction == wanted) return 0;
    return direction == 2 ? 90 : 270;
}
