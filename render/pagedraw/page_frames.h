// Frames around the logical pages of an N-up sheet, cut marks at a sheet's
// corners and edge centres, drawn as vector strokes through the render
// core's drawer; the walk over the N-up grid's cells; and the six-float transforms
// the render core places pages with.
#pragma once

#include <cstdint>

#include "render/drawing/page_transform.h"

struct RENDER_PDEV;

// Transforms are the render core's PAGE_AXIS: a, b, c, d, e, f are m11, m12,
// m21, m22, dx, dy; (x, y) -> (m11 x + m21 y + dx, m12 x + m22 y + dy).
struct CELL_WALK {
    PAGE_AXIS first;  // the sheet's transform of the first cell
    float cellWidth = 0;
    float cellHeight = 0;
    uint16_t columns = 0;
    uint16_t rows = 0;
    uint32_t rowMajor = 1;
    int16_t firstColumn = 0, lastColumn = 0;
    int16_t lastRow = 0;
    int16_t columnStep = 1;
    int16_t firstRow = 0;
    int16_t rowStep = 1;
};

// The grid of an N-up request (the render core's layout request holds it).
struct CELL_REQUEST {
    uint16_t columns = 0;
    uint16_t rows = 0;
};

int DrawPageFrames(RENDER_PDEV* pdev, int count);
int DrawCutMarks(RENDER_PDEV* pdev);
int SetFrameLineStyle(int32_t widthX, int32_t widthY, RENDER_PDEV* pdev);
int SetCutMarkStyle(int32_t widthX, int32_t widthY, RENDER_PDEV* pdev);
// One stroke between two points in device pixels.
int DrawFrameLine(RENDER_PDEV* pdev, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The stroke width of a resolution (0 counts as 600): a quarter point's
// pixels, and the half width strokes are inset by.
struct FRAME_WIDTHS {
    int32_t line;
    int32_t half;
};
FRAME_WIDTHS FrameWidths(int32_t resolution);

// The first cell's axis and the cell steps come from the render core's
// page geometry for the layout (the record's own when null).
int SetupCellWalk(RENDER_PDEV* pdev, const PAGE_LAYOUT* layout, const CELL_REQUEST& request,
                  CELL_WALK* walk);
int InitCellWalk(CELL_WALK* walk);
int GetCellTransform(PAGE_AXIS* out, const CELL_WALK* walk, uint32_t index);

int OffsetTransform(PAGE_AXIS* transform, float x, float y);
int AdjustTransformOrigin(PAGE_AXIS* transform);
// Products are the render core's MultiplyAxis (the first factor applies first).
int BuildPlacementTransform(const PAGE_AXIS& base, PAGE_AXIS* out, const float* height2,
                            const float* offsetX, const float* offsetY, const float* height1);
