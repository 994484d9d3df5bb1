// The render core's drawing front as the output encoding uses it: the state
// setters of the drawer (each sends its command through the encoder only
// when the cached graphics state says the value changed, and stores the
// value after a successful send), the commands that pass straight through,
// and the page geometry and clip operations of the render core. Every
// operation answers 0, or -1 when the command could not be sent, unless it
// says otherwise. The render core implements it over its drawer; tests use
// the encoder-backed front of render/testing.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct PDL_IMAGE_RECORD;
struct PDL_MASK_RECORD;
struct CLIPOBJ;

// Colour formats of the state setters: one grey ink byte, or red, green, blue.
constexpr uint8_t COLOUR_FORMAT_GREY = 3;
constexpr uint8_t COLOUR_FORMAT_RGB = 4;

// A band's place on the page, as queued with it and given back to set the
// clip before the band is written (see IMAGE_BAND).
struct BAND_PLACEMENT;

class DrawingFront {
  public:
    virtual ~DrawingFront() = default;

    // ---- change-tested state ----
    // Sets the axis-valid flag; answers the previous flag.
    virtual uint32_t SetAxisValidFlag(uint32_t flag) = 0;
    virtual int SetAxisIfChanged(const float axis[6]) = 0;
    virtual int SetLineCapIfChanged(int32_t cap) = 0;
    virtual int SetLineJoinIfChanged(int32_t join) = 0;
    virtual int SetDrawModeIfChanged(int32_t mode) = 0;
    virtual int SetRopModeIfChanged(int32_t kind, int32_t code) = 0;
    // The cached raster operation.
    virtual int GetCurrentRop(int32_t* kind, int32_t* code) = 0;
    virtual int SetLineWidthIfChanged(float width) = 0;
    virtual int SetLineTypeIfChanged(int32_t type, float offset, int32_t count,
                                     const float* dashes) = 0;
    // Colour bytes: one grey byte for format 3, red, green, blue for format 4.
    virtual int SetSolidColorIfChanged(uint32_t flags, uint8_t slot, uint8_t format,
                                       const uint8_t* colour) = 0;
    virtual int SetHatchPatternIfChanged(uint32_t flags, const POINTL& origin, uint8_t slot,
                                         uint8_t format, uint32_t pattern,
                                         const uint8_t* colour) = 0;
    // rows: height rows of (width + 7) / 8 bytes, top row first.
    virtual int SetMaskPatternIfChanged(const POINTL& origin, uint8_t slot, uint8_t format,
                                        const uint8_t* colour, uint16_t width, uint16_t height,
                                        const uint8_t* rows) = 0;
    // mode 1 opaque, 2 transparent.
    virtual int SetBackgroundColourIfChanged(uint8_t slot, uint8_t format, uint8_t mode,
                                             const uint8_t* colour) = 0;
    virtual int SetRasterPatternIfChanged(const POINTL& origin, uint8_t slot, uint8_t format,
                                          uint8_t bitsPerComponent, int16_t width, int16_t height,
                                          uint8_t flag, uint32_t length, const uint8_t* bytes) = 0;
    // Empties the cache and forgets the current point.
    virtual int ResetDrawState() = 0;

    // ---- pass-through commands ----
    virtual int EmitInitClip() = 0;
    virtual int EmitDrawImage(const PDL_IMAGE_RECORD& record) = 0;
    virtual int EmitDrawImageMask(const PDL_MASK_RECORD& record) = 0;
    virtual int EmitImageData(const uint8_t* bytes, uint32_t count) = 0;
    // Points in 28.4 fixed point.
    virtual int MoveTo(int32_t x, int32_t y) = 0;
    virtual int LineTo(int32_t x, int32_t y) = 0;
    virtual int DrawPath() = 0;

    // ---- page geometry and clip of the render core ----
    // The page's printable area in device pixels (flags: the render core's).
    virtual int GetPrintableArea(uint32_t flags, RECTL* area) = 0;
    // A length in page units as device pixels along x (xAxis) or y.
    virtual int32_t PageUnitsToPixels(int32_t value, bool xAxis) = 0;
    // The rectangle of a logical page cell of the sheet in device pixels.
    virtual int GetCellRectangle(RECTL* cell, int index) = 0;
    // The sheet's transform of the first N-up cell (six floats) and the cell
    // width and height in transform units, for a layout and request of the
    // render core.
    virtual int GetFirstCellTransform(const void* layout, const void* request, float transform[6],
                                      float* cellWidth, float* cellHeight) = 0;
    // Clip to a rectangle (x, y, width, height), or to nothing (null).
    virtual int SetClipRegion(const RECTL* rectangle) = 0;
    // Clip to the place a band was queued with; non-zero on success.
    virtual int SetClipFromPlacement(const BAND_PLACEMENT& placement) = 0;
    // The path of a complex clip as a block of points in global memory:
    // 4 on success (block, size and count set), 0 empty path, 3 no memory.
    virtual int PathToPointList(CLIPOBJ* clip, HGLOBAL* block, uint32_t* size, uint32_t* count) = 0;
};
