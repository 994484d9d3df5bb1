// Image band output: the bitmap of a blit written as the operands of the
// DrawImage command (or DrawImageMask for two-colour masks) and its pixel
// data, after colour detection, device conversion, an optional quarter turn
// and compression; and, while the outside image-processing module is on, the
// page's queue of bands that the module's pass converts in place before they
// are written at the end of the page.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "render/encoder/encoder.h"

struct RENDER_PDEV;
struct SURFOBJ;
struct XLATEOBJ;
struct CLIPOBJ;

// Where a band goes: its destination rectangle, the first 24 bytes of its
// clip object and, for a complex clip, the clip path as a point block.
struct BAND_PLACEMENT {
    RECTL destination{};
    uint8_t clip[24] = {};
    HGLOBAL pathBlock = nullptr;
    uint32_t pathSize = 0;
    uint32_t pathCount = 0;
};

struct IMAGE_BAND {
    IMAGE_BAND* next = nullptr;
    IMAGE_BAND* previous = nullptr;
    BAND_PLACEMENT placement;
    PDL_IMAGE_RECORD record;   // without a palette (only direct-colour bands are queued)
    HGLOBAL pixels = nullptr;  // moveable
    uint8_t* locked = nullptr;
    // The mask rows the record announces (prefix flag 2), kept with the band.
    HGLOBAL mask = nullptr;
};

struct BAND_QUEUE {
    uint32_t count = 0;
    IMAGE_BAND* first = nullptr;
    IMAGE_BAND* last = nullptr;
};

// The size of the output of a blit the body hands over; resampling is off.
struct RESAMPLER_RECORD {
    uint32_t width = 0;
    uint32_t height = 0;
};

// ---- the queue: 0 success, -1 bad argument or failure, 1 empty / end ----
// A new zero-filled queue through `out`; 0, or -2 without a pointer or memory.
int CreateBandQueue(BAND_QUEUE** out);
IMAGE_BAND* AppendBand(BAND_QUEUE* queue);
// Only the first or the last band can be removed.
int RemoveBand(BAND_QUEUE* queue, IMAGE_BAND* band, bool freePixels, bool freePath);
int GetFirstBand(BAND_QUEUE* queue, bool first, IMAGE_BAND** out);
int GetNextBand(BAND_QUEUE* queue, IMAGE_BAND* band, IMAGE_BAND** out);
int GetBandPlacement(const IMAGE_BAND* band, BAND_PLACEMENT* out);
int SetBandPlacement(IMAGE_BAND* band, const BAND_PLACEMENT& placement);
int GetBandImageRecord(const IMAGE_BAND* band, PDL_IMAGE_RECORD* out);
int SetBandImageRecord(IMAGE_BAND* band, const PDL_IMAGE_RECORD& record);
// The band's pixels locked (address and handle out), and unlocked again;
// UnlockBandData hands the block to the band.
int LockBandData(IMAGE_BAND* band, uint8_t** address, HGLOBAL* handle);
int UnlockBandData(IMAGE_BAND* band, uint8_t* address, HGLOBAL handle);
int ClearBandQueue(BAND_QUEUE* queue);
void DestroyBandQueue(BAND_QUEUE* queue);
// Appends a band with the placement, record, pixel block and (when the
// record announces one) mask block; the caller's addresses and handles
// become null. 0, -2 when no band could be had, -1 otherwise (the caller
// keeps its blocks then). A complex clip whose path converts to nothing
// cannot be queued.
int QueueBand(RENDER_PDEV* pdev, const RECTL& destination, uint8_t** pixels, HGLOBAL* handle,
              uint8_t** maskRows, HGLOBAL* mask, BAND_QUEUE* queue, CLIPOBJ* clip,
              const PDL_IMAGE_RECORD& record);

// ---- emission ----
// 1 when written or queued, 0 on failure. `transform`: m0-m5.
int EmitImageBand(RENDER_PDEV* pdev, SURFOBJ* source, SURFOBJ* mask, uint32_t width,
                  uint32_t height, const POINTL& sourceOrigin, const POINTL& maskOrigin,
                  const RECTL& destination, XLATEOBJ* xlate, const float transform[6],
                  CLIPOBJ* clip, const RESAMPLER_RECORD& resampler);
int EmitMaskImageBand(RENDER_PDEV* pdev, SURFOBJ* source, uint32_t width, uint32_t height,
                      const POINTL& sourceOrigin, const RECTL& destination, XLATEOBJ* xlate,
                      const float transform[6], uint32_t rop, const RESAMPLER_RECORD& resampler);
// 1 when the blit (ROP kind 2, code 184 or 226, with a solid brush colour)
// has only black and white pixels and goes out as a mask image.
int IsTwoColourImage(SURFOBJ* source, uint32_t width, uint32_t height, const POINTL& sourceOrigin,
                     XLATEOBJ* xlate, uint32_t brushColour, int32_t ropKind, int32_t rop);
// Writes every queued band; 1 when all were written, 0 otherwise.
int EmitQueuedBands(RENDER_PDEV* pdev);
// The page's band flush: the module's pass (with the module unless
// `withModule` is false), then the queued bands; on failure the queue is
// cleared and -1 returned.
int EmitPageBands(RENDER_PDEV* pdev, bool withModule);
// The band flush before an escape: 1, or -1 when it fails.
int FlushBandsForEscape(RENDER_PDEV* pdev);

// ---- rectangles of the blit body ----
// out = the rectangle within the clip's bounds; with *flag set, the point
// is moved onto the clip (see the image band docs) and the flag cleared when
// it then lies right of or below the clip.
void ClipRectToBounds(const CLIPOBJ* clip, RECTL* out, LONG left, LONG top, LONG right, LONG bottom,
                      int* flag, POINTL* point);
// 1 when width and height are the destination's, the clip is one rectangle,
// and that rectangle cuts into the destination.
int IsClippedRectangle(uint32_t width, uint32_t height, const RECTL& destination,
                       const CLIPOBJ* clip);
