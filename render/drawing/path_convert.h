// Brush selection, path conversion and clip: a path to stroke, fill or both
// is sent as an ellipse arc, one rectangle or a general path of moves, line
// runs and Bézier runs; the pen becomes line width, cap, join, miter limit
// and dash; a brush becomes a solid colour, a hatch, a mask pattern or a
// raster pattern; the clip object becomes a rectangle clip or a clip path,
// cached in the render device record so that an unchanged clip is not sent
// again.
#pragma once

#include <cstdint>

#include "platform/gdi/ddi_paths.h"
#include "render/host/render_pdev.h"

struct PDL_DRAWER;

constexpr int PATH_STROKE = 1;
constexpr int PATH_FILL = 2;
constexpr int PATH_STROKE_AND_FILL = 3;

// Path kinds of ClassifyPath.
constexpr int PATH_KIND_ELLIPSE = 1;
constexpr int PATH_KIND_RECTANGLE = 2;
constexpr int PATH_KIND_GENERAL = 3;

// Clip states of RENDER_CLIP_CACHE.
constexpr int32_t CLIP_STATE_NONE = 0;
constexpr int32_t CLIP_STATE_RECT = 1;
constexpr int32_t CLIP_STATE_PATH = 2;
constexpr int32_t CLIP_STATE_UNKNOWN = 3;

// The DDI BOOL of a path hook (mode PATH_STROKE, PATH_FILL or both).
BOOL ConvertPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                 BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush, POINTL* brushOrigin,
                 MIX mix, FLONG fillOptions, int mode);
int ClassifyPath(PATHOBJ* path, const LINEATTRS* line, XFORMOBJ* xform, int mode);

// The following answer 1 on success and 0 on failure.
int SetupPathAttributes(RENDER_PDEV* pdev, BRUSHOBJ* strokeBrush, const LINEATTRS* line,
                        BRUSHOBJ* fillBrush, const POINTL* brushOrigin, MIX mix, FLONG fillOptions,
                        int mode);
int ApplyLineAttributes(RENDER_PDEV* pdev, const LINEATTRS* line);
int SetGdiLineJoin(PDL_DRAWER* d, ULONG join);
int SetGdiLineCap(PDL_DRAWER* d, ULONG cap);
int SetFloatDash(PDL_DRAWER* d, ULONG count, const float* lengths, float state, FLONG flags);
int SetIntDash(PDL_DRAWER* d, ULONG count, const int32_t* lengths, int32_t state, FLONG flags,
               int32_t scale);
// target 1 the pen, 2 the fill; rop4 null for none.
int SelectBrush(RENDER_PDEV* pdev, int target, const POINTL* origin, BRUSHOBJ* brush,
                const ROP4* rop4);
int EmitPathData(PDL_DRAWER* d, PATHOBJ* path, int* linesSent, int mode);
int EmitBezierRun(PDL_DRAWER* d, uint32_t count, const POINTFIX* points);
int DrawEllipsePath(RENDER_PDEV* pdev, PATHOBJ* path, int mode);
int DrawEllipseBounds(PDL_DRAWER* d, int mode, const RECTFX& bounds);
int DrawRectanglePath(RENDER_PDEV* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode);
int DrawGeneralPath(RENDER_PDEV* pdev, PATHOBJ* path, const LINEATTRS* line, XFORMOBJ* xform,
                    int mode);
int DrawRectangleWithMode(PDL_DRAWER* d, int mode, const RECTL& fixRect);
int DrawPathWithMode(PDL_DRAWER* d, int mode);
int SetPathClip(RENDER_PDEV* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode);
// A clip path copied out of the cache's keeping (an image band queued for
// the page holds its clip this way): `count` sub-path records of 12 bytes
// {flags, point count, byte offset of the sub-path's points from the start
// of the block}, then every point as two 32-bit 28.4 values; `size` bytes in
// all, sub-paths x 12 + points x 8. The records' points follow one another
// in record order right after the records.
struct STORED_SUBPATHS {
    const void* data = nullptr;
    uint32_t size = 0;
    uint32_t count = 0;
};

// The clip object (or none) as the drawer's clip; `rect` is the pixel
// rectangle the drawing covers (none: unknown).
int SetDrawerClip(RENDER_PDEV* pdev, CLIPOBJ* clip, const RECTL* rect);
// As SetDrawerClip; a complex clip takes its path from `stored` when given
// (a block that does not hold the layout above answers 0 and sends no path)
// instead of from the clip object.
int SetClipFromClipObject(RENDER_PDEV* pdev, CLIPOBJ* clip, const RECTL* rect,
                          const STORED_SUBPATHS* stored);
// The path as a new STORED_SUBPATHS block in moveable global memory that the
// caller frees: 4 when made (block, size and count set), 0 for an empty or
// no path (all outputs 0), 3 without memory; 4 and nothing done when an
// output is missing.
int CopyPathToBuffer(PATHOBJ* path, HGLOBAL* block, uint32_t* size, uint32_t* count);
// At every page start: the next clip begins with InitClip.
void ResetClipCache(RENDER_PDEV* pdev);
// 0 empty path, 1 equal to the active clip path, 2 cached now, 3 not cached.
int CompareAndCacheClipPath(RENDER_PDEV* pdev, PATHOBJ* path);
// The same for stored sub-paths; 0 also for a block without their layout.
int CompareAndCacheClipPath(RENDER_PDEV* pdev, const STORED_SUBPATHS& stored);
// (sub-paths x 12) + (points x 8); the sub-path count through `count`.
uint32_t ComputePathSize(PATHOBJ* path, uint32_t* count);
// The device's dots per inch (setting item 20; 600 when it has none).
int32_t DeviceResolution(RENDER_PDEV* pdev);
int IsClosedRectangle(FLONG flags, ULONG count, const POINTFIX* points);
int IsPlainLine(const LINEATTRS* line, XFORMOBJ* xform, int kind);
int IsRectClipReducible(PATHOBJ* path, const CLIPOBJ* clip, const RECTL* rect);

// The realized brush (DrvRealizeBrush): this head, the pattern bits, 8
// bytes not used, then the copied colour-translation entries at
// entryOffset. Hatch indexes 0-5 are hatch brushes, 6 or more patterns.
struct REALIZED_BRUSH {
    int32_t width;
    int32_t height;
    uint32_t format;  // 1, 2, 3, or 5 (24 bits) for 16, 24 and 32-bit patterns
    uint32_t flags;   // the pattern's bitmap flags with bit 0 (top-down)
    uint32_t entryCount;
    uint32_t entryOffset;  // bits size + 36
    uint32_t hatch;
};
static_assert(sizeof(REALIZED_BRUSH) == 28);
constexpr uint32_t kRealizedBrushHead = 36;  // the head and the 8 unused bytes
