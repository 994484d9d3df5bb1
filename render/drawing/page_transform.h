// The logical page transform: for one logical page (one application page,
// drawn in device pixels of its own paper with the origin at the top left of
// its printable area), the axis that places its drawing on the sheet: N-up
// cells, booklet halves, poster tiles, scaling, quarter and half turns,
// binding margin shifts and stamp offsets, mapped to the device. Everything
// is arithmetic over PAGE_LAYOUT, JOB_SETTINGS and PAGE_STATE.
#pragma once

#include <cstdint>

#include "render/host/render_pdev.h"

// Six floats a, b, c, d, e, f mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct PAGE_AXIS {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// A rectangle of the sheet in device pixels, as floats.
struct PAGE_RECTF {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The working record one axis is computed from; lengths in device pixels.
struct LAYOUT_GEOMETRY {
    float pageWidth = 0, pageHeight = 0;
    float printableX0 = 0, printableY1 = 0, printableX1 = 0, printableY0 = 0;
    float sheetWidth = 0, sheetHeight = 0;
    float areaX0 = 0, areaY1 = 0, areaX1 = 0, areaY0 = 0;
    uint8_t rotate180 = 0;
    int32_t scaling = 0;
    uint16_t scale = 100;
    int32_t documentLandscape = 0, landscape = 0, binding = 0, layoutOrder = 0;
    uint16_t nup = 1;
    int32_t rotatedGrid = 0;
    uint16_t columns = 1, rows = 1;
    int32_t effectiveLandscape = 0;
    int32_t marginShiftKind = 0;
    float frontShift = 0, backShift = 0;
    float reduceAmount = 0;
    int32_t reduce = 0;
    int32_t cellAlignment = 0;
    float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    int32_t stampKind = 0;
    float stampX = 0, stampY = 0;
};

// The page of a booklet sheet side as the page replay places it.
struct PAGE_PLACEMENT {
    float pageWidth = 0, pageHeight = 0;
    float printableX0 = 0, printableY1 = 0, printableX1 = 0, printableY0 = 0;
    int32_t orientation = 0;
    float sheetWidth = 0, sheetHeight = 0;
    float areaX0 = 0, areaY1 = 0, areaX1 = 0, areaY0 = 0;
    int32_t landscape = 0;
    float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    int32_t cellAlignment = 0;
    uint16_t resolutionX = 0, resolutionY = 0;
    float gutter = 0, creepMargin = 0, creepSize = 0;
    int32_t half = 0;  // 0 the first half, else the second
    int32_t flip = 0;
    uint8_t rotate180 = 0;
    int32_t creepMarginOn = 0;  // item 1292
    int32_t stampKind = 0;
    float stampX = 0, stampY = 0;
    uint16_t pagesOnSide = 1;
    uint16_t lastSheet = 0, sheet = 0;
};

// ---- axis algebra ----
void SetIdentityAxis(PAGE_AXIS* axis);
// out = a then b (a applies first); out may be a or b.
void MultiplyAxis(PAGE_AXIS* out, const PAGE_AXIS& a, const PAGE_AXIS& b);
void CopyAxis(PAGE_AXIS* out, const PAGE_AXIS& axis);
PAGE_AXIS TranslateAxis(float x, float y);
PAGE_AXIS ScaleAxis(float s);
PAGE_AXIS FlipAxis(float height);
// The axis that undoes `axis`; -1 (out unchanged) when it maps onto a line.
int InvertAxis(PAGE_AXIS* out, const PAGE_AXIS& axis);

// ---- the computation ----
int BuildLayoutGeometry(const PAGE_STATE* state, LAYOUT_GEOMETRY* out, const PAGE_LAYOUT* layout);
// Page from 1, side 1 front, 2 back; -1 for an empty grid.
int ComputeLogicalPageAxis(PAGE_AXIS* out, const LAYOUT_GEOMETRY& geometry, int page, int side,
                           PAGE_RECTF* cell);
// The cell mode (0-7) of an N-up, layout order and effective landscape.
int CellMode(int nup, int order, int effectiveLandscape);
int MapAxisToDevice(const PAGE_LAYOUT* layout, const PAGE_STATE* state,
                    const LAYOUT_GEOMETRY& geometry, const PAGE_AXIS& axis, PAGE_AXIS* out);
// The edge adjustment of the device mapping (whole pixels at a mirrored edge).
void AdjustAxisEdge(PAGE_AXIS* axis);

// Position 0-31 and side 0 (front) or 1 (back); -1 otherwise.
int ComputePageAxis(RENDER_PDEV* pdev, const PAGE_STATE* state, PAGE_AXIS* out,
                    const PAGE_LAYOUT* layout, int position, int side);
int ComputePageAxisForBypassDuplex(RENDER_PDEV* pdev, const PAGE_STATE* state, PAGE_AXIS* out,
                                   const PAGE_LAYOUT* layout, int position, int side);
int ComputeCurrentPageAxis(RENDER_PDEV* pdev, PAGE_AXIS* out);
int ComputePosterTileAxis(RENDER_PDEV* pdev, PAGE_AXIS* out, int32_t x, int32_t y, int orientation);
int ComputeSheetAxis(RENDER_PDEV* pdev, PAGE_AXIS* out);
int ComputeOverlayAxis(RENDER_PDEV* pdev, PAGE_AXIS* out, int32_t x, int32_t y, int orientation);
int GetLogicalPageRect(RENDER_PDEV* pdev, RECTL* out, int position);
int ComputeBookletSideAxis(PAGE_AXIS* out, const PAGE_PLACEMENT& placement);
// The rectangle and size of a booklet half; -1 when the block has no
// printable area (no scale can be had).
int ComputeBookletHalfRects(uint16_t resolution, const PAPER_BLOCK& block, float x, float y,
                            float gutter, float creepMargin, PAGE_RECTF* rect, float size[2]);
// min(a / b, (b / 2) / a); -1 (scale untouched) unless both are above 0.
int FitHalfSheetScale(float* scale, float a, float b);
int MapBookletAlignment(int sheetSide, int effectiveLandscape, int alignment);
int NeedsRotate180(int selector, int orientation);
int IsSheetRotated(const RENDER_PDEV* pdev);
int32_t TenthMmToPixels(const PAGE_LAYOUT* layout, int32_t value, int selector);
float TenthMmToPixelsF(const PAGE_LAYOUT* layout, float value, int selector);
