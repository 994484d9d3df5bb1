// The render core's page geometry and clip operations that the output
// encoding's periphery code draws with: the printable area of the logical
// page, lengths in page units as pixels, the N-up cells of the sheet and the
// first cell's axis, and clipping through the drawer to a rectangle or to
// the place an image band was queued with.
#pragma once

#include <cstdint>

#include "render/core/page_transform.h"
#include "render/core/render_pdev.h"

struct BAND_PLACEMENT;
struct CLIPOBJ;

// The logical page's printable area in device pixels {left, top, right,
// bottom}; -1 without a layout or area. No flag changes the answer yet.
int GetPrintableArea(uint32_t flags, RECTL* area, const PAGE_LAYOUT* layout);
// A length in page units (tenths of a millimetre) as device pixels along x
// (xAxis) or y; 0 without a layout.
int32_t PageUnitsToPixels(const PAGE_LAYOUT* layout, int32_t value, bool xAxis);
// The rectangle of N-up cell `index` (0-31) of the current sheet side, in
// device pixels; 0 or -1.
int GetCellRectangle(RENDER_PDEV* pdev, RECTL* cell, int index);
// The axis of the sheet's first cell and the pixel steps from its cell to
// the next column's and the next row's, as the cell walk reads them (the walk
// moves a cell's origin by minus a step per column or row); 0 or -1.
int GetFirstCellTransform(RENDER_PDEV* pdev, const PAGE_LAYOUT* layout, PAGE_AXIS* first,
                          float* cellWidth, float* cellHeight);
// Clip to the rectangle (x, y, width, height), or to the whole page (null):
// InitClip, then the rectangle. 0 or -1.
int SetClipRegion(RENDER_PDEV* pdev, const RECTL* rectangle);
// Clip to where a band was queued: its path (a point list of PathToPointList),
// else its single-rectangle clip, else nothing but InitClip. 1, or 0 on failure.
int SetClipFromPlacement(RENDER_PDEV* pdev, const BAND_PLACEMENT& placement);
// The path of a complex clip as a block of 28.4 points in global memory: 4 on
// success (block, size and count set), 0 for an empty path, 3 without
// memory. The engine of this platform gives clip objects no path yet, so
// every clip converts to the empty path.
int PathToPointList(CLIPOBJ* clip, HGLOBAL* block, uint32_t* size, uint32_t* count);
