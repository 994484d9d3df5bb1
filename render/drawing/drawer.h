// The drawer: the render side's front to the encoder of the vector command
// set, one per render device record. A state command (axis, line attributes,
// modes, colours, patterns, pattern resolution) goes to the encoder only when
// its value differs from the cached one, and is cached only after the encoder
// took it; path, clip, image, page and job commands pass straight through.
// Each operation answers 0, or -1 when the encoder failed.
#pragma once

#include <cstdint>

#include "render/host/render_pdev.h"

class GlyphRecordCache;
struct PDL_ENCODER;
struct PDL_GSTATE;
struct PDL_IMAGE_RECORD;
struct PDL_MASK_RECORD;

// Colour formats of the colour setters: one grey ink byte, or red, green, blue.
constexpr uint8_t COLOUR_FORMAT_GREY = 3;
constexpr uint8_t COLOUR_FORMAT_RGB = 4;

struct PDL_DRAWER {
    int32_t pageCommandMode = 1;
    int32_t replay = 0;  // the job replays stored pages (poster, booklet, reverse, manual duplex)
    int32_t floatSwitch = 0;
    int32_t fontStreamSet = 0;
    int32_t fontStreamMode = 0;
    int32_t pathOpen = 0;
    PDL_GSTATE* state = nullptr;     // owned
    PDL_ENCODER* encoder = nullptr;  // the record's, not owned
    int32_t reserved = 0;
    int32_t headerVersion = 0;
    int32_t axisPending = 0;
    int32_t systemLevel = 0;       // 1 up to Windows 4.x, 2 for 5.0, 3 for 5.1 and later
    int32_t currentPoint[2] = {};  // 28.4, of EmitMoveTo and EmitLineTo
    GlyphRecordCache* glyphRecords = nullptr;  // owned: the job's glyph records, made when needed
};

// Null when the drawer, its cache or the system version cannot be had.
PDL_DRAWER* CreateDrawer(RENDER_PDEV* pdev, int32_t fontStreamMode);
void DestroyDrawer(PDL_DRAWER* drawer);
// The cache back to its reset values (the pattern-resolution slots too when
// the job replays stored pages). The glyph records stay.
int ResetDrawState(PDL_DRAWER* drawer);
// With `flag` set or when the record asks for it: the pattern-resolution
// slots cleared, page-command mode 1, the replay flag computed again, the
// glyph records forgotten (a job starts); then ResetDrawState.
int ResetDrawerForPage(RENDER_PDEV* pdev, int flag);
// Whether the job replays stored pages (poster, booklet, reverse order, manual duplex).
int32_t ComputeReplayFlag(const JOB_SETTINGS& settings);

// ---- change-tested setters ----
int SetAxisIfChanged(PDL_DRAWER* d, const float axis[6]);
int CacheAxisOnly(PDL_DRAWER* d, const float axis[6]);
// Sets the cache-valid flag (0: every setter sends once more); the previous flag.
uint32_t SetAxisValidFlag(PDL_DRAWER* d, uint32_t flag);
int SetLineCapIfChanged(PDL_DRAWER* d, int32_t cap);
int SetLineJoinIfChanged(PDL_DRAWER* d, int32_t join);
int SetAdjustStrokeIfChanged(PDL_DRAWER* d, int32_t value);
int SetFillModeIfChanged(PDL_DRAWER* d, int32_t mode);
int SetDrawModeIfChanged(PDL_DRAWER* d, int32_t mode);
int SetRopModeIfChanged(PDL_DRAWER* d, int32_t first, int32_t second);
int SetGraphicsModeIfChanged(PDL_DRAWER* d, int32_t first, int32_t second);
// The pattern resolution: the second slot when the flag's low byte is 1.
int SetSelectionIfChanged(PDL_DRAWER* d, int32_t slotFlag, int32_t value);
int SetLineWidthIfChanged(PDL_DRAWER* d, float width);
int SetMiterLimitIfChanged(PDL_DRAWER* d, float limit);
// Type 6 is a dash pattern and is always sent; a failed send keeps the cache.
int SetLineTypeIfChanged(PDL_DRAWER* d, int32_t type, float offset, int32_t count,
                         const float* dashes);
int SetLineTypeIfChangedI(PDL_DRAWER* d, int32_t type, int32_t offset, int32_t count,
                          const int32_t* dashes);
// Colour bytes: a grey level in the first byte for code 3, else red, green, blue.
int SetSolidColorIfChanged(PDL_DRAWER* d, uint8_t flag, uint8_t mode, uint8_t code,
                           const uint8_t* colour);
int SetRasterPatternIfChanged(PDL_DRAWER* d, const int32_t origin[2], uint8_t slot, uint8_t kind,
                              uint8_t bits, int16_t width, int16_t height, uint8_t flag,
                              uint32_t size, const uint8_t* data);
// Brush patterns of the colour code ("AN" / "AO"; "An" / "Ao" with the origin
// as floats when the float switch is set or a coordinate does not fit 16
// bits). The cache keeps no hatch or mask pattern, so both are always sent;
// after either, the cached solid colour and raster pattern are forgotten (the
// next one is sent again). The background (mode 1 opaque, 2 transparent) is
// change-tested.
int EmitHatchPattern(uint32_t flags, PDL_DRAWER* d, const POINTL& origin, uint8_t slot,
                     uint8_t format, uint32_t pattern, const uint8_t* colour);
// rows: height rows of (width + 7) / 8 bytes, top row first.
int EmitMaskPattern(PDL_DRAWER* d, const POINTL& origin, uint8_t slot, uint8_t format,
                    const uint8_t* colour, uint16_t width, uint16_t height, const uint8_t* rows);
int SetBackgroundColourIfChanged(PDL_DRAWER* d, uint8_t slot, uint8_t format, uint8_t mode,
                                 const uint8_t* colour);

// ---- pass-through commands ----
int EmitInitClip(PDL_DRAWER* d);
int EmitClipPath(PDL_DRAWER* d);
int SetRectangleClip(PDL_DRAWER* d, const RECTL& rect);
int EmitInitPath(PDL_DRAWER* d);
int EmitClosePath(PDL_DRAWER* d);
int EmitDrawPath(PDL_DRAWER* d);
int EmitAddBezierPath(PDL_DRAWER* d, uint16_t count, const int32_t* fixedPoints);
int EmitDrawEllipseArc(PDL_DRAWER* d, const float values[6]);
// "Cq", and the record's tail group after it when the image is compressed.
int EmitDrawImage(PDL_DRAWER* d, const PDL_IMAGE_RECORD& record);
int EmitDrawImageMask(PDL_DRAWER* d, const PDL_MASK_RECORD& record);
int EmitImageData(PDL_DRAWER* d, const uint8_t* data, uint32_t size);
// "EA" with the byte ((a × 4 OR b) × 16) OR c kept to 8 bits, and d and e.
int EmitStartJob(PDL_DRAWER* d, int32_t a, int32_t b, int32_t c, int32_t dValue, int32_t e);
int EmitEndJob(PDL_DRAWER* d);
int EmitStartPage(PDL_DRAWER* d);
int EmitEndPage(PDL_DRAWER* d);
int EmitShowPage(PDL_DRAWER* d);
// The job header (flag 1) or trailer record {u32 n + 8, u32 n, n bytes}.
int EmitJobHeaderRecord(PDL_DRAWER* d, uint32_t size, const uint8_t* record, int header);
int EmitNothing(PDL_DRAWER* d);
// One line from the current point (EmitMoveTo, draw_convert.h) to a point
// in 28.4 fixed point, in a path that InitPath opened; DrawPath strokes it.
int EmitLineTo(PDL_DRAWER* d, int32_t x, int32_t y);

// ---- queries ----
int GetSelectionSlot(const PDL_DRAWER* d, int32_t slotFlag, uint16_t* value);
int GetCurrentAxis(const PDL_DRAWER* d, float axis[6]);
int GetRopMode(const PDL_DRAWER* d, uint8_t* first, int32_t* second);
// The cached raster operation as kind and code.
int GetCurrentRop(const PDL_DRAWER* d, int32_t* kind, int32_t* code);

// ---- range tests of the conversion code ----
int IsIntegral16(const float* values, int n);
int IsIntegral8(const float* values, int n);
int IsFixPointList20(const POINTL* points, int n);
int IsFixRect20(const RECTL& rect);
int IsDeltaList16(const POINTL& start, const POINTL* points, int n);
void FixToIntPoints(POINTL* out, int n, const POINTL* points);
