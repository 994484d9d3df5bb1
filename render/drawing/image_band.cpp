/*
 * Turns a blit's bitmap into an image command followed by its data, and keeps the page's queue of
 * bands waiting for the image module. A direct band goes through extraction, colour detection,
 * device conversion, turn and compression, and one record travels with the pixels so that the
 * command matches the bytes sent after it. On colour path 4 the band is parked in the queue after
 * detection instead. EmitPageBands later runs the module's pass over the queue and EmitQueuedBands
 * writes it from the head, removing each band once written. Pixel and mask blocks have one owner
 * at a time, either the emitting function or a queued band.
 */
#include "render/drawing/image_band.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/gdi/ddi_objects.h"
#include "render/colour/colour_convert.h"
#include "render/colour/colour_detect.h"
#include "render/drawing/drawer.h"
#include "render/drawing/image_module.h"
#include "render/drawing/output_geometry.h"
#include "render/drawing/path_convert.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"
#include "render/raster/image_rows.h"
#include "render/raster/raster_compress.h"

namespace {

// Serves both as the white colour to compare with and as the mask that drops the top byte of a
// translated colour.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kCopyRop = 204;

// A moveable block, locked while it lives here; freed unless released.
class PixelBlock {
  public:
    PixelBlock() = default;
    // Copying is ruled out because two owners of one handle would both free it.
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;
    ~PixelBlock() { Free(); }
    bool Allocate(uint64_t bytes) {
        Free();
        // An empty request fails like one of 2 GB or more, so a true result means there is at
        // least one byte to use.
        if (bytes == 0 || bytes > 0x7FFFFFFF) return false;
        handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
        if (!handle_) return false;
        data_ = static_cast<uint8_t*>(GlobalLock(handle_));
        if (!data_) Free();
        return data_ != nullptr;
    }
    void Free() {
        if (handle_) {
            // A handle without an address is freed without unlocking, because the lock was never
            // taken or has already been given back.
            if (data_) GlobalUnlock(handle_);
            GlobalFree(handle_);
        }
        handle_ = nullptr;
        data_ = nullptr;
    }
    uint8_t* data() const { return data_; }
    // Handed out by reference, as is the handle, so that QueueBand can null both when it takes the
    // block; the destructor then finds nothing to free.
    uint8_t*& address() { return data_; }
    HGLOBAL& handle() { return handle_; }
    bool empty() const { return data_ == nullptr; }

  private:
    HGLOBAL handle_ = nullptr;
    uint8_t* data_ = nullptr;
};

bool Extract(PixelBlock* block, SURFOBJ* surface, XLATEOBJ* xlate, const ROW_REQUEST& request) {
    // The product is formed in 64 bits so that a huge image reaches the limit in Allocate instead
    // of wrapping to a small size.
    const uint64_t bytes = static_cast<uint64_t>(OutputRowBytes(surface, request)) * request.height;
    return block->Allocate(bytes) &&
           ExtractImageRows(surface, xlate, request, block->data(), bytes);
}

// The translation's table as three-byte entries (lowest byte first), at
// most as many entries as the depth has indices.
std::vector<uint8_t> PaletteOf(XLATEOBJ* xlate, uint32_t bits) {
    std::vector<uint8_t> palette;
    if (!xlate || !(xlate->flXlate & XO_TABLE) || !xlate->pulXlate) return palette;
    // A 1-bit source keeps at most 2 entries and an 8-bit one 256. A widened 4-bit source arrives
    // here with 8 bits, so its 16 entries all fit.
    const uint32_t count = std::min<uint32_t>(xlate->cEntries, 1u << bits);
    palette.resize(static_cast<size_t>(count) * 3);
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            palette[3 * i + k] = static_cast<uint8_t>(xlate->pulXlate[i] >> (8 * k));
    return palette;
}

bool BlackAndWhiteOnly(const std::vector<uint8_t>& palette) {
    // An empty palette passes. IsTwoColourImage therefore also checks the palette's size before it
    // relies on the answer.
    for (size_t i = 0; i + 2 < palette.size(); i += 3) {
        const uint32_t c = palette[i] | (palette[i + 1] << 8) | (palette[i + 2] << 16);
        if (c != 0 && c != kWhite) return false;
    }
    return true;
}

uint32_t MaskRowBytes(uint32_t width) {
    // Rows are padded to whole bytes: a width of 65 gives 72 / 8 = 9 bytes.
    return (width + 7) / 8;
}

bool IsCopyRop(const PDL_DRAWER* drawer) {
    int32_t kind = 0, code = 0;
    // A failed query counts as not being a plain copy.
    return GetCurrentRop(drawer, &kind, &code) == 0 && kind == 2 && code == kCopyRop;
}

// The record's drawer, while the record has its output state.
PDL_DRAWER* DrawerOf(RENDER_PDEV* pdev, const RENDER_OUTPUT_STATE* state) {
    return state ? pdev->drawing.drawer : nullptr;
}

// Compresses the band's data in place by the store file's mode; false on the
// store file's output error.
bool Compress(RENDER_OUTPUT_STATE* state, const PDL_DRAWER* drawer, PDL_IMAGE_RECORD* record,
              uint8_t* data, uint8_t requestedType, const uint8_t* palette) {
    RASTER_DESC desc;
    desc.hasImage = record->tailFlag == 2 ? 1 : 0;
    // For RGB, tailByte2 holds the bits of one component (8), so the pixel depth is given
    // outright; the other formats have one component and use tailByte2 as it is.
    desc.bitsPerPixel = record->colourFormat == RASTER_RGB ? 24 : record->tailByte2;
    desc.width = record->width;
    desc.height = record->height;
    // The compression, colour format and data length are passed by address, so whatever the
    // compressor stores there is what the command and the data write use afterwards.
    desc.compression = &record->compression;
    desc.requestedType = requestedType;
    desc.colourFormat = &record->colourFormat;
    desc.dataLength = &record->dataLength;
    desc.store = state->scratch;
    int32_t kind = 0, code = 0;
    GetCurrentRop(drawer, &kind, &code);
    desc.ropKind = static_cast<uint8_t>(kind);
    desc.rop = static_cast<uint32_t>(code);
    desc.palette = palette;
    desc.paletteEntryBits = 8;
    desc.paletteEntries = record->paletteEntries;
    desc.paletteLength = record->paletteLength;
    desc.codec = state->twoLevelCodec;
    // Only the output error counts as failure; after any other result the band is written as the
    // record then describes it.
    return CompressRasterRows(&desc, data) != RASTER_OUTPUT_ERROR;
}

// The quarter turn of step 9: width and height swap, the anchor moves to the
// destination's bottom edge.
const uint8_t* TurnBand(RENDER_OUTPUT_STATE* state, PDL_IMAGE_RECORD* record, const uint8_t* data,
                        const RECTL& destination) {
    // Both sides must exceed 64 pixels; a 64 by 500 band is left as it is.
    if (!state->rotation || record->width <= 64 || record->height <= 64) return data;
    const uint32_t bits = record->tailByte2 * (record->colourFormat == RASTER_RGB ? 3u : 1u);
    const uint8_t* turned =
        RotateImageBlock(&state->rotationBuffer, data, record->width, record->height, bits);
    // The record is changed only once the turned pixels exist, so a failed turn leaves pixels and
    // record agreeing and the band goes out unturned.
    if (!turned) return data;
    std::swap(record->width, record->height);
    float* p = record->placement;
    p[1] = static_cast<float>(destination.bottom);
    // All four terms are saved first because each is overwritten while still needed. A plain scale
    // (2, 0, 0, 3) becomes (0, 2, -3, 0).
    const float m0 = p[2], m1 = p[3], m2 = p[4], m3 = p[5];
    p[2] = -m1;
    p[3] = m0;
    p[4] = -m3;
    p[5] = m2;
    p[6] = 0;
    p[7] = 0;
    return turned;
}

int Fail() {
    return 0;
}

}  // namespace

// ---- the queue ----

int CreateBandQueue(BAND_QUEUE** out) {
    // Out of memory gives -2 as well, with the caller's pointer set to null.
    if (!out) return -2;
    *out = new (std::nothrow) BAND_QUEUE;
    return *out ? 0 : -2;
}

// Links an empty band in at the tail, which keeps the order of drawing. The queue owns the band
// from here on, and RemoveBand is what deletes it.
IMAGE_BAND* AppendBand(BAND_QUEUE* queue) {
    if (!queue) return nullptr;
    auto* band = new (std::nothrow) IMAGE_BAND;
    if (!band) return nullptr;
    band->previous = queue->last;
    if (queue->last)
        queue->last->next = band;
    else
        queue->first = band;
    queue->last = band;
    ++queue->count;
    return band;
}

int RemoveBand(BAND_QUEUE* queue, IMAGE_BAND* band, bool freePixels, bool freePath) {
    // A band in the middle is refused with -1 and nothing is changed or freed.
    if (!queue || !band || (band != queue->first && band != queue->last)) return -1;
    // A sole band is both first and last, so both ends become null here and the queue is properly
    // empty again.
    if (band->previous) band->previous->next = band->next;
    if (band->next) band->next->previous = band->previous;
    if (queue->first == band) queue->first = band->next;
    if (queue->last == band) queue->last = band->previous;
    --queue->count;
    // Without freePixels the pixel and mask blocks outlive the band, and the pixel block keeps its
    // lock; the caller must have their handles already.
    if (freePixels) {
        if (band->pixels) {
            if (band->locked) GlobalUnlock(band->pixels);
            GlobalFree(band->pixels);
        }
        if (band->mask) GlobalFree(band->mask);
    }
    if (freePath && band->placement.pathBlock) GlobalFree(band->placement.pathBlock);
    delete band;
    return 0;
}

int GetFirstBand(BAND_QUEUE* queue, bool first, IMAGE_BAND** out) {
    // An empty queue gives 1 with a null band, which is what ends the loop in EmitQueuedBands.
    if (!queue || !out) return -1;
    *out = first ? queue->first : queue->last;
    return *out ? 0 : 1;
}

int GetNextBand(BAND_QUEUE* queue, IMAGE_BAND* band, IMAGE_BAND** out) {
    if (!queue || !band || !out) return -1;
    *out = band->next;
    return *out ? 0 : 1;
}

int GetBandPlacement(const IMAGE_BAND* band, BAND_PLACEMENT* out) {
    if (!band || !out) return -1;
    *out = band->placement;
    return 0;
}

int SetBandPlacement(IMAGE_BAND* band, const BAND_PLACEMENT& placement) {
    if (!band) return -1;
    band->placement = placement;
    return 0;
}

int GetBandImageRecord(const IMAGE_BAND* band, PDL_IMAGE_RECORD* out) {
    if (!band || !out) return -1;
    *out = band->record;
    return 0;
}

int SetBandImageRecord(IMAGE_BAND* band, const PDL_IMAGE_RECORD& record) {
    if (!band) return -1;
    band->record = record;
    // The band outlives the caller's palette, so keeping the pointer would leave it dangling.
    // QueueBand already refuses a record that has one.
    band->record.palette = nullptr;
    return 0;
}

int LockBandData(IMAGE_BAND* band, uint8_t** address, HGLOBAL* handle) {
    if (!band || !address || !handle || !band->pixels) return -1;
    // Locking twice returns the same address without a second lock, so the single unlock in
    // UnlockBandData or RemoveBand is enough.
    if (!band->locked) band->locked = static_cast<uint8_t*>(GlobalLock(band->pixels));
    if (!band->locked) return -1;
    *address = band->locked;
    *handle = band->pixels;
    return 0;
}

int UnlockBandData(IMAGE_BAND* band, uint8_t* address, HGLOBAL handle) {
    if (!band || !handle) return -1;
    if (address) GlobalUnlock(handle);
    // The handle need not be the one LockBandData gave out: a caller may put a different block in
    // the band. The previous block is not freed here, so it remains the caller's concern.
    band->pixels = handle;
    band->locked = nullptr;
    return 0;
}

int ClearBandQueue(BAND_QUEUE* queue) {
    // The head can always be removed, so the loop ends with every band and its pixel, mask and
    // path blocks freed.
    if (!queue) return -1;
    while (queue->first) RemoveBand(queue, queue->first, true, true);
    return 0;
}

void DestroyBandQueue(BAND_QUEUE* queue) {
    if (!queue) return;
    ClearBandQueue(queue);
    delete queue;
}

int QueueBand(RENDER_PDEV* pdev, const RECTL& destination, uint8_t** pixels, HGLOBAL* handle,
              uint8_t** maskRows, HGLOBAL* mask, BAND_QUEUE* queue, CLIPOBJ* clip,
              const PDL_IMAGE_RECORD& record) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!DrawerOf(pdev, state) || !pixels || !handle || !*handle || !queue || record.palette)
        return -1;
    // Prefix flag 2 announces mask rows, which must then come with the band, since EmitQueuedBands
    // has no other place to get them.
    const bool withMask = record.prefixFlag == 2;
    if (withMask && (!maskRows || !mask || !*mask)) return -1;
    BAND_PLACEMENT placement;
    placement.destination = destination;
    if (clip) {
        // The bounds and complexity are copied because the band is written later, when the blit's
        // clip object may be gone. Without a clip the bytes stay zero.
        std::memcpy(placement.clip, clip, sizeof placement.clip);
        if (clip->iDComplexity == DC_COMPLEX &&
            PathToPointList(clip, &placement.pathBlock, &placement.pathSize,
                            &placement.pathCount) != 4)
            return -1;
    }
    IMAGE_BAND* band = AppendBand(queue);
    if (!band) {
        // The caller's blocks are still untouched at this point, so after -2 it can flush the
        // queue and write the same pixels itself.
        if (placement.pathBlock) GlobalFree(placement.pathBlock);
        return -2;
    }
    SetBandPlacement(band, placement);
    SetBandImageRecord(band, record);
    // The block goes into the band unlocked, matching the band's null lock address; LockBandData
    // takes a fresh lock when the band is needed.
    if (*pixels) GlobalUnlock(*handle);
    band->pixels = *handle;
    *pixels = nullptr;
    *handle = nullptr;
    if (withMask) {
        if (*maskRows) GlobalUnlock(*mask);
        band->mask = *mask;
        *maskRows = nullptr;
        *mask = nullptr;
    }
    return 0;
}

// ---- emission ----

int EmitImageBand(RENDER_PDEV* pdev, SURFOBJ* source, SURFOBJ* mask, uint32_t width,
                  uint32_t height, const POINTL& sourceOrigin, const POINTL& maskOrigin,
                  const RECTL& destination, XLATEOBJ* xlate, const float transform[6],
                  CLIPOBJ* clip, const RESAMPLER_RECORD& resampler) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    PDL_DRAWER* drawer = DrawerOf(pdev, state);
    // Either bitmap may be missing but not both: a source alone is a plain image, a mask alone is
    // written as mask rows only.
    if (!drawer || !transform || (!source && !mask)) return Fail();
    (void)width;
    (void)height;
    // 1. The record.
    if (resampler.width == 0 || resampler.height == 0 || resampler.width > 0xFFFF ||
        resampler.height > 0xFFFF)
        return Fail();
    PDL_IMAGE_RECORD record;
    record.placement[0] = static_cast<float>(destination.left);
    record.placement[1] = static_cast<float>(destination.top);
    for (int i = 0; i < 6; ++i) record.placement[2 + i] = transform[i];
    // The range check above keeps these casts lossless: 65535 passes and 65536 is refused.
    record.width = static_cast<uint16_t>(resampler.width);
    record.height = static_cast<uint16_t>(resampler.height);
    record.prefixFlag = mask ? 2 : 1;
    record.prefixKind = 0;
    record.prefixLength = mask ? MaskRowBytes(record.width) * record.height : 0;
    record.tailFlag = source ? 2 : 1;
    record.tailByte1 = 1;
    record.compression = RASTER_UNCOMPRESSED;
    PixelBlock maskRows;
    if (mask) {
        ROW_REQUEST request;
        request.origin = maskOrigin;
        request.width = record.width;
        request.height = record.height;
        request.mask = true;
        if (!Extract(&maskRows, mask, nullptr, request)) return Fail();
    }
    // A band with only a mask has no colours to detect or convert, so it is written at once and
    // never queued.
    if (!source) {
        if (EmitDrawImage(drawer, record) != 0 ||
            EmitImageData(drawer, maskRows.data(), record.prefixLength) != 0)
            return Fail();
        return 1;
    }
    // 2. Depth and format.
    uint32_t bits = SourceBitsPerPixel(source->iBitmapFormat);
    if (bits == 0) return Fail();
    // With compression on, 4-bit indices are unpacked to one byte each, and step 10 then asks for
    // RASTER_RUNS whatever the configured mode is.
    const bool widened = bits == 4 && state->compressionMode != RASTER_UNCOMPRESSED;
    if (widened) bits = 8;
    const bool indexed = bits <= 8;
    const uint32_t dataBits = indexed ? bits : 24;
    record.colourFormat = indexed ? RASTER_INDEXED_RGB : RASTER_RGB;
    record.tailByte2 = static_cast<uint8_t>(std::min<uint32_t>(dataBits, 8));
    // Each row is rounded up to whole bytes before the height is applied: 10 pixels of 1 bit over
    // 4 rows take 2 * 4 = 8 bytes, and at 24 bits 30 * 4 = 120.
    record.dataLength = static_cast<uint32_t>((static_cast<uint64_t>(dataBits) * record.width + 7) /
                                              8 * record.height);
    // 3. The rows, into a new moveable block.
    ROW_REQUEST request;
    request.origin = sourceOrigin;
    request.width = record.width;
    request.height = record.height;
    request.widenFourBit = widened;
    COLOUR_CONTEXT* context = state->colour;
    // The blit left the clip to the band while the module takes the image: a
    // band written at once after all sets it here.
    const bool clipLeftToBand = GetColourPath(context) == 4;
    bool writeNow = false;
    PixelBlock pixels;
    if (!Extract(&pixels, source, xlate, request)) {
        if (GetColourPath(context) != 4) return Fail();
        // No memory while bands are queued: write the queue, then this band at once.
        EmitPageBands(pdev, false);
        // Flushing has freed the queued bands' blocks, so the same request gets one more try. The
        // queue is skipped below, which also avoids asking for memory for another band.
        if (!Extract(&pixels, source, xlate, request)) return Fail();
        writeNow = true;
    }
    // 4. The palette.
    std::vector<uint8_t> palette;
    if (indexed) {
        palette = PaletteOf(xlate, bits);
        record.paletteKind = 8;
        // Three bytes per entry at this stage; the length shrinks if conversion turns the palette
        // grey.
        record.paletteEntries = static_cast<uint16_t>(palette.size() / 3);
        record.paletteLength = static_cast<uint16_t>(palette.size());
    }
    // 5. Two colours only, unless drawn with a plain copy.
    const bool twoLevel = indexed && !IsCopyRop(drawer) && BlackAndWhiteOnly(palette);
    // 6. Detection.
    if (DetectImageColor(&state->detectionResult, &state->pageColour, pdev, pixels.data(),
                         record.width, record.height, indexed ? palette.data() : nullptr,
                         record.paletteEntries, record.colourFormat, dataBits) != 0)
        return Fail();
    // 7. Queued for the page while the module is on.
    if (!writeNow && GetColourPath(context) == 4 && state->bands) {
        const int queued =
            QueueBand(pdev, destination, &pixels.address(), &pixels.handle(), &maskRows.address(),
                      &maskRows.handle(), state->bands, clip, record);
        // The queue now owns the pixel and mask blocks and both local holders are empty, so
        // nothing is freed on return.
        if (queued == 0) return 1;
        // Only a lack of memory for the band (-2) can be helped by flushing; the blocks are still
        // held here, and the band carries on to be written directly.
        if (queued != -2) return Fail();
        EmitPageBands(pdev, false);
    }
    // A flush on the way here has set the clip of each queued band in the drawer, so this band's
    // own clip must be set before its command.
    if (clipLeftToBand && SetDrawerClip(pdev, clip, nullptr) != 1) return Fail();
    // 8. Device conversion.
    const int converted =
        ConvertImagePixels(pdev, context, pixels.data(), pixels.data(), record.width, record.height,
                           indexed ? palette.data() : nullptr, indexed ? palette.data() : nullptr,
                           record.paletteEntries, record.colourFormat, dataBits, twoLevel);
    if (converted == CONVERTED_GREY) {
        // A grey palette has one byte per entry, so 256 entries go from 768 bytes to 256; the
        // indices and their length stay the same.
        if (indexed) {
            record.colourFormat = RASTER_INDEXED_GREY;
            record.paletteLength = record.paletteEntries;
        } else {
            record.colourFormat = RASTER_GREY;
            // Three components became one: 3000 bytes of RGB leave 1000 bytes of grey.
            record.dataLength /= 3;
        }
    } else if (converted != CONVERTED_RGB) {
        return Fail();
    }
    // 9. The quarter turn.
    uint8_t* data = pixels.data();
    const uint8_t* turned = TurnBand(state, &record, data, destination);
    if (turned != data) data = state->rotationBuffer.data;
    // 10. Compression.
    record.palette = indexed ? palette.data() : nullptr;
    if (!Compress(state, drawer, &record, data, widened ? RASTER_RUNS : state->compressionMode,
                  record.palette))
        return Fail();
    // 11. The command, the mask, the data.
    if (EmitDrawImage(drawer, record) != 0) return Fail();
    // The order is fixed by the record: the command announces the mask length and the data length,
    // then the mask rows follow, then the image data.
    if (mask && EmitImageData(drawer, maskRows.data(), record.prefixLength) != 0) return Fail();
    if (EmitImageData(drawer, data, record.dataLength) != 0) return Fail();
    return 1;
}

int IsTwoColourImage(SURFOBJ* source, uint32_t width, uint32_t height, const POINTL& sourceOrigin,
                     XLATEOBJ* xlate, uint32_t brushColour, int32_t ropKind, int32_t rop) {
    if (!source || ropKind != 2 || (rop != 184 && rop != 226) || brushColour == 0xFFFFFFFF)
        return 0;
    const uint32_t bits = SourceBitsPerPixel(source->iBitmapFormat);
    if (bits == 1) {
        const std::vector<uint8_t> palette = PaletteOf(xlate, 1);
        // At one bit per pixel the two palette entries (6 bytes) decide the matter without reading
        // a pixel. A translation without a full table gives 0.
        return palette.size() == 6 && BlackAndWhiteOnly(palette) ? 1 : 0;
    }
    if (bits == 0 || width == 0 || height == 0) return 0;
    // Every pixel's colour: the image's rows (indices through the palette).
    ROW_REQUEST request;
    request.origin = sourceOrigin;
    request.width = width;
    request.height = height;
    // Unpacking 4-bit rows gives one index per byte, which the loop below relies on when it reads
    // one byte per pixel.
    request.widenFourBit = true;
    PixelBlock rows;
    if (!Extract(&rows, source, xlate, request)) return 0;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    for (uint64_t i = 0; i < pixels; ++i) {
        uint32_t colour;
        if (bits <= 8) {
            colour = XLATEOBJ_iXlate(xlate, rows.data()[i]) & kWhite;
        } else {
            const uint8_t* p = rows.data() + 3 * i;
            colour = p[0] | (p[1] << 8) | (p[2] << 16);
        }
        // The first other colour settles it, so only a true two-colour image is read to the end.
        if (colour != 0 && colour != kWhite) return 0;
    }
    return 1;
}

int EmitMaskImageBand(RENDER_PDEV* pdev, SURFOBJ* source, uint32_t, uint32_t,
                      const POINTL& sourceOrigin, const RECTL& destination, XLATEOBJ* xlate,
                      const float transform[6], uint32_t rop, const RESAMPLER_RECORD& resampler) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    PDL_DRAWER* drawer = DrawerOf(pdev, state);
    if (!drawer || !source || !transform || resampler.width == 0 || resampler.height == 0 ||
        resampler.width > 0xFFFF || resampler.height > 0xFFFF)
        return 0;
    PDL_MASK_RECORD record;
    record.x = static_cast<float>(destination.left);
    record.y = static_cast<float>(destination.top);
    record.width = static_cast<uint16_t>(resampler.width);
    record.height = static_cast<uint16_t>(resampler.height);
    // The flag follows the raster code and is flipped when index 0 of a 1-bit source translates to
    // a colour other than black. With index 0 white, code 184 gives 1 and then 0, and code 226
    // gives 0 and then 1.
    record.flag = rop == 184 ? 1 : 0;
    if (SourceBitsPerPixel(source->iBitmapFormat) == 1 && (XLATEOBJ_iXlate(xlate, 0) & kWhite) != 0)
        record.flag ^= 1;
    for (int i = 0; i < 6; ++i) record.transform[i] = transform[i];
    record.dataLength = MaskRowBytes(record.width) * record.height;
    ROW_REQUEST request;
    request.origin = sourceOrigin;
    request.width = record.width;
    request.height = record.height;
    request.mask = true;
    PixelBlock rows;
    if (!Extract(&rows, source, xlate, request)) return 0;
    return EmitDrawImageMask(drawer, record) == 0 &&
                   EmitImageData(drawer, rows.data(), record.dataLength) == 0
               ? 1
               : 0;
}

int EmitQueuedBands(RENDER_PDEV* pdev) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    PDL_DRAWER* drawer = DrawerOf(pdev, state);
    if (!drawer) return 0;
    BAND_QUEUE* queue = state->bands;
    // Having no queue counts as everything written.
    if (!queue) return 1;
    int result = 1;
    bool asStored = false;  // after a compression output error
    IMAGE_BAND* band = nullptr;
    // The head is taken each time and removed only after it is fully written. An early return
    // therefore leaves that band and the later ones queued, and EmitPageBands clears them.
    while (GetFirstBand(queue, true, &band) == 0) {
        BAND_PLACEMENT placement;
        PDL_IMAGE_RECORD record;
        uint8_t* pixels = nullptr;
        HGLOBAL handle = nullptr;
        if (GetBandPlacement(band, &placement) != 0 || GetBandImageRecord(band, &record) != 0 ||
            LockBandData(band, &pixels, &handle) != 0)
            return 0;
        // Bands are written apart from the blits that made them, so the raster mode and the clip
        // are set again for each one from what was stored.
        if (SetRopModeIfChanged(drawer, 2, kCopyRop) != 0 ||
            SetClipFromPlacement(pdev, placement) == 0)
            return 0;
        uint8_t* data = pixels;
        if (!asStored && state->rotation && record.width > 64 && record.height > 64) {
            const uint32_t bits = record.tailByte2 * (record.colourFormat == RASTER_RGB ? 3u : 1u);
            if (RotateImageBlock(&state->rotationBuffer, pixels, record.width, record.height,
                                 bits)) {
                float* p = record.placement;
                // This needs the height from before the swap: 300 rows with a scale term of 2 move
                // the anchor down by 150. A zero term leaves the anchor alone.
                if (p[5] != 0) p[1] += static_cast<float>(record.height) / p[5];
                std::swap(record.width, record.height);
                // Only the two scale terms carry over, into the off-diagonal places; (2, 0, 0, 3)
                // becomes (0, 2, -3, 0).
                const float m0 = p[2], m3 = p[5];
                p[3] = m0;
                p[4] = -m3;
                p[2] = p[5] = p[6] = p[7] = 0;
                data = state->rotationBuffer.data;
            }
        }
        if (!asStored && !Compress(state, drawer, &record, data, state->compressionMode, nullptr)) {
            // The band and the ones after it go out as stored.
            result = 0;
            asStored = true;
            // The turn and the compressor changed only the local copy of the record, so reading
            // the band's copy again restores the size, placement and length that belong to the
            // unturned pixels.
            GetBandImageRecord(band, &record);
            data = pixels;
        }
        bool written = EmitDrawImage(drawer, record) == 0;
        if (written && record.prefixFlag == 2) {
            auto* maskRows = band->mask ? static_cast<uint8_t*>(GlobalLock(band->mask)) : nullptr;
            // Mask rows that are missing or cannot be locked stop the output, because the command
            // has already announced them.
            written = maskRows && EmitImageData(drawer, maskRows, record.prefixLength) == 0;
            if (maskRows) GlobalUnlock(band->mask);
        }
        written = written && EmitImageData(drawer, data, record.dataLength) == 0;
        // Removing the band also drops the lock taken above and frees its pixels, mask and path.
        if (!written || RemoveBand(queue, band, true, true) != 0) return 0;
    }
    // After a compression output error this is 0 even though every band was written, so
    // EmitPageBands reports a failure.
    return result;
}

int EmitPageBands(RENDER_PDEV* pdev, bool withModule) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state) return -1;
    // An empty queue is a success and the module's pass is not run.
    if (!state->bands || !state->bands->first) return 0;
    if (RunImageModulePass(state->colour, state->bands, pdev, withModule) != 0 ||
        EmitQueuedBands(pdev) != 1) {
        // Bands not yet written are dropped, so they cannot turn up in later output.
        ClearBandQueue(state->bands);
        return -1;
    }
    return 0;
}

int FlushBandsForEscape(RENDER_PDEV* pdev) {
    return EmitPageBands(pdev, true) == 0 ? 1 : -1;
}

// ---- rectangles ----

void ClipRectToBounds(const CLIPOBJ* clip, RECTL* out, LONG left, LONG top, LONG right, LONG bottom,
                      int* flag, POINTL* point) {
    if (!out) return;
    *out = {left, top, right, bottom};
    if (!clip) return;
    // A rectangle wholly outside the clip comes out inverted, not empty: 0 to 100 against a clip
    // of 200 to 300 gives left 200 and right 100.
    const RECTL& c = clip->rclBounds;
    *out = {std::max(left, c.left), std::max(top, c.top), std::min(right, c.right),
            std::min(bottom, c.bottom)};
    if (flag && *flag && point) {
        point->x = point->x >= c.left ? left : c.left;
        point->y = point->y < c.top ? c.top : top;
        if (point->x > c.right || point->y > c.bottom) *flag = 0;
    }
}

int IsClippedRectangle(uint32_t width, uint32_t height, const RECTL& destination,
                       const CLIPOBJ* clip) {
    if (!clip || clip->iDComplexity != DC_RECT) return 0;
    // The edges are widened to 64 bits so that subtracting extreme coordinates cannot overflow.
    if (static_cast<int64_t>(width) != static_cast<int64_t>(destination.right) - destination.left ||
        static_cast<int64_t>(height) != static_cast<int64_t>(destination.bottom) - destination.top)
        return 0;
    const RECTL& c = clip->rclBounds;
    const bool overlaps = c.left < destination.right && c.right > destination.left &&
                          c.top < destination.bottom && c.bottom > destination.top;
    const bool contains = c.left <= destination.left && c.top <= destination.top &&
                          c.right >= destination.right && c.bottom >= destination.bottom;
    // For a destination of 0 to 100 both ways, a clip of 20 to 80 gives 1. A clip covering it all
    // gives 0, as does one that only touches its edge.
    return overlaps && !contains ? 1 : 0;
}
