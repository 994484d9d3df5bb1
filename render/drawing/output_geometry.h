// The render core's page geometry and clip operations that the output
// encoding's periphery code draws with: the printable area of the logical
// page, lengths in page units as pixels, the N-up cells of the sheet and the
// first cell's axis, and clipping through the drawer to a rectangle or to
// the place an image band was queued with.
#pragma once

#include <cstdint>

#include "render/drawing/page_transform.h"
#include "render/host/render_pdev.h"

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
// Clip to the rectangle (x, y, width, height), or to the whole page (null),
// through the drawer's clip cache (a clip the device holds already is not
// sent again). 0 or -1.
int SetClipRegion(RENDER_PDEV* pdev, const RECTL* rectangle);
// Clip to where a band was queued, through the drawer's clip cache: a
// complex clip by the path kept with the band (PathToPointList's block; a
// block whose size or layout does not hold is not read and answers 0), a
// single-rectangle clip by its rectangle, anything else by no clip. 1, or 0
// on failure.
int SetClipFromPlacement(RENDER_PDEV* pdev, const BAND_PLACEMENT& placement);
// The path of a complex clip as a block of stored sub-paths (path_convert.h)
// in global memory that the caller frees: 4 on success (block, size and
// sub-path count set), 0 for an empty path or no clip, 3 without memory.
int PathToPointList(CLIPOBJ* clip, HGLOBAL* block, uint32_t* size, uint32_t* count);
