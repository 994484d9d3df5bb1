#include "render/pagedraw/page_frames.h"

#include <cstring>

#include "render/core/drawing_front.h"
#include "render/core/output_state.h"
#include "render/core/render_pdev.h"

namespace {

constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};

int32_t Resolution(uint16_t r) {
    return r == 0 ? 600 : r;
}

int Sign(float v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The shared part of both styles: width, round joins and caps, the line
// type, draw mode 1, raster operation 1/13, black in slot 1.
int SetStyle(DrawingFront* front, int32_t widthX, int32_t widthY, int32_t type, float dash1,
             float dash2) {
    static const uint8_t kBlack[3] = {0, 0, 0};
    const float dashes[2] = {dash1, dash2};
    int r = 0;
    r |= front->SetLineWidthIfChanged(static_cast<float>((widthX + widthY + 1) / 2));
    r |= front->SetLineJoinIfChanged(2);
    r |= front->SetLineCapIfChanged(2);
    r |= type == 6 ? front->SetLineTypeIfChanged(6, 0, 2, dashes)
                   : front->SetLineTypeIfChanged(1, 0, 0, nullptr);
    r |= front->SetDrawModeIfChanged(1);
    r |= front->SetRopModeIfChanged(1, 13);
    r |= front->SetSolidColorIfChanged(0, 1, COLOUR_FORMAT_RGB, kBlack);
    return r == 0 ? 0 : -1;
}

struct Strokes {
    RENDER_PDEV* pdev;
    int result = 0;
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        if (DrawFrameLine(pdev, x0, y0, x1, y1) != 0) result = -1;
    }
};

}  // namespace

FRAME_WIDTHS FrameWidths(int32_t resolution) {
    const double w = (resolution == 0 ? 600 : resolution) * 0.25 / 72;
    return {static_cast<int32_t>(w), static_cast<int32_t>((w + 1.999) * 0.5)};
}

int SetFrameLineStyle(int32_t widthX, int32_t widthY, RENDER_PDEV* pdev) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    return state && state->front ? SetStyle(state->front, widthX, widthY, 1, 0, 0) : -1;
}

int SetCutMarkStyle(int32_t widthX, int32_t widthY, RENDER_PDEV* pdev) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !state->front) return -1;
    int32_t r = 0;
    if (!pdev->core || pdev->core->GetSettingItem(20, &r) != 0) r = 0;
    return SetStyle(state->front, widthX, widthY, 6, static_cast<float>(r * 40 / 600),
                    static_cast<float>(r * 10 / 600));
}

int DrawFrameLine(RENDER_PDEV* pdev, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !state->front) return -1;
    DrawingFront* f = state->front;
    return f->MoveTo(x0 * 16, y0 * 16) == 0 && f->LineTo(x1 * 16, y1 * 16) == 0 &&
                   f->DrawPath() == 0
               ? 0
               : -1;
}

int DrawPageFrames(RENDER_PDEV* pdev, int count) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !state->front) return -1;
    DrawingFront* front = state->front;
    const FRAME_WIDTHS x = FrameWidths(Resolution(state->resolutionX));
    const FRAME_WIDTHS y = FrameWidths(Resolution(state->resolutionY));
    const uint32_t valid = front->SetAxisValidFlag(0);
    Strokes s{pdev};
    if (front->EmitInitClip() != 0 || SetFrameLineStyle(x.line, y.line, pdev) != 0) s.result = -1;
    for (int i = 0; i < count; ++i) {
        RECTL c{};
        if (front->GetCellRectangle(&c, i) != 0) {
            s.result = -1;
            continue;
        }
        const int32_t left = c.left + x.half, right = c.right - x.half;
        const int32_t top = c.top + y.half, bottom = c.bottom - y.half;
        s.Line(left, top, left, bottom);
        s.Line(left, bottom, right, bottom);
        s.Line(right, bottom, right, top);
        s.Line(right, top, left, top);
    }
    if (front->SetAxisIfChanged(kIdentity) != 0) s.result = -1;
    front->SetAxisValidFlag(valid);
    if (front->ResetDrawState() != 0) s.result = -1;
    return s.result;
}

int DrawCutMarks(RENDER_PDEV* pdev) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !state->front) return -1;
    DrawingFront* front = state->front;
    const FRAME_WIDTHS wx = FrameWidths(Resolution(state->resolutionX));
    const FRAME_WIDTHS wy = FrameWidths(Resolution(state->resolutionY));
    const int32_t a = state->landscape ? state->sheetHeight : state->sheetWidth;
    const int32_t c = state->landscape ? state->sheetWidth : state->sheetHeight;
    const int32_t u = front->PageUnitsToPixels(100, true), t = front->PageUnitsToPixels(100, false);
    const int32_t hx = wx.half, hy = wy.half;
    const uint32_t valid = front->SetAxisValidFlag(0);
    Strokes s{pdev};
    if (front->EmitInitClip() != 0 || SetCutMarkStyle(wx.line, wy.line, pdev) != 0) s.result = -1;
    // Corners: a horizontal and a vertical stroke each.
    s.Line(hx, c - hy, hx + u, c - hy);
    s.Line(hx, c - hy, hx, c - hy - t);
    s.Line(hx, hy, hx + u, hy);
    s.Line(hx, hy, hx, hy + t);
    s.Line(a - hx, c - hy, a - hx - u, c - hy);
    s.Line(a - hx, c - hy, a - hx, c - hy - t);
    s.Line(a - hx, hy, a - hx - u, hy);
    s.Line(a - hx, hy, a - hx, hy + t);
    // Edge centres.
    s.Line(a / 2 - u / 2, c - hy, a / 2 + u / 2, c - hy);
    s.Line(a / 2 - u / 2, hy, a / 2 + u / 2, hy);
    s.Line(hx, c / 2 + t / 2, hx, c / 2 - t / 2);
    s.Line(a - hx, c / 2 + t / 2, a - hx, c / 2 - t / 2);
    if (front->SetAxisIfChanged(kIdentity) != 0) s.result = -1;
    front->SetAxisValidFlag(valid);
    if (front->ResetDrawState() != 0) s.result = -1;
    return s.result;
}

int InitCellWalk(CELL_WALK* w) {
    if (!w) return -1;
    const int e = Sign(w->first.m[0]), f = Sign(w->first.m[1]), g = Sign(w->first.m[2]),
              h = Sign(w->first.m[3]);
    if ((e != 0) == (f != 0) || (g != 0) == (h != 0)) return -1;
    w->rowMajor = 1;
    w->columnStep = 1;
    w->rowStep = 1;
    if (!(e != 0 && e == h) && f != 0 && g != 0 && f == -g) {
        w->rowStep = -1;
        w->rowMajor = 0;
    }
    if (w->columns == 0 || (w->rowStep == -1 && w->rows == 0)) return -1;
    w->firstColumn = 0;
    w->lastColumn = static_cast<int16_t>(w->columns - 1);
    if (w->rowStep == -1) {
        w->firstRow = static_cast<int16_t>(w->rows - 1);
        w->lastRow = 0;
    } else {
        w->firstRow = 0;
        w->lastRow = static_cast<int16_t>(w->rows - 1);
    }
    return 0;
}

int SetupCellWalk(RENDER_PDEV* pdev, const void* layout, const CELL_REQUEST& request,
                  CELL_WALK* walk) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !state->front || !walk) return -1;
    walk->columns = request.columns;
    walk->rows = request.rows;
    if (state->front->GetFirstCellTransform(layout, &request, walk->first.m, &walk->cellWidth,
                                            &walk->cellHeight) != 0)
        return -1;
    return InitCellWalk(walk);
}

int GetCellTransform(PAGE_TRANSFORM* out, const CELL_WALK* w, uint32_t index) {
    if (!out || !w || index >= static_cast<uint32_t>(w->columns) * w->rows) return -1;
    uint32_t column, row;
    if (w->rowMajor) {
        column = index % w->columns;
        row = index / w->columns;
    } else {
        column = index / w->rows;
        row = index % w->rows;
    }
    const int32_t x = w->firstColumn + static_cast<int32_t>(column) * w->columnStep;
    const int32_t y = w->firstRow + static_cast<int32_t>(row) * w->rowStep;
    if (x < 0 || y < 0) return -1;
    int32_t cx = w->firstColumn, cy = w->firstRow;
    for (uint32_t step = 0; step < index; ++step) {
        if (w->rowMajor) {
            if (cx == w->lastColumn) {
                cx = w->firstColumn;
                cy += w->rowStep;
            } else {
                cx += w->columnStep;
            }
        } else if (cy == w->lastRow) {
            cy = w->firstRow;
            cx += w->columnStep;
        } else {
            cy += w->rowStep;
        }
    }
    if (cx != x || cy != y) return -1;
    *out = w->first;
    out->m[4] -= w->cellWidth * static_cast<float>(x);
    out->m[5] -= w->cellHeight * static_cast<float>(y);
    return 0;
}

int OffsetTransform(PAGE_TRANSFORM* t, float x, float y) {
    t->m[4] += t->m[0] * x + t->m[2] * y;
    t->m[5] += t->m[1] * x + t->m[3] * y;
    return 0;
}

int AdjustTransformOrigin(PAGE_TRANSFORM* t) {
    float* m = t->m;
    if (m[1] == 0 && m[2] == 0) {
        if (m[0] > 0 && m[3] < 0)
            m[4] -= 1;
        else if (m[0] < 0 && m[3] > 0)
            m[5] -= 1;
        else if (m[0] < 0 && m[3] < 0)
            m[4] -= 1, m[5] -= 1;
    } else if (m[0] == 0 && m[3] == 0) {
        if (m[1] > 0 && m[2] < 0)
            m[4] -= 1;
        else if (m[1] < 0 && m[2] > 0)
            m[5] -= 1;
        else if (m[1] > 0 && m[2] > 0)
            m[4] -= 1, m[5] -= 1;
    }
    return 0;
}

void MultiplyTransforms(PAGE_TRANSFORM* out, const PAGE_TRANSFORM& a, const PAGE_TRANSFORM& b) {
    const float* p = a.m;
    const float* q = b.m;
    PAGE_TRANSFORM r;
    r.m[0] = p[0] * q[0] + p[1] * q[2];
    r.m[1] = p[0] * q[1] + p[1] * q[3];
    r.m[2] = p[2] * q[0] + p[3] * q[2];
    r.m[3] = p[2] * q[1] + p[3] * q[3];
    r.m[4] = p[4] * q[0] + p[5] * q[2] + q[4];
    r.m[5] = p[4] * q[1] + p[5] * q[3] + q[5];
    *out = r;
}

int BuildPlacementTransform(const PAGE_TRANSFORM& base, PAGE_TRANSFORM* out, const float* height2,
                            const float* offsetX, const float* offsetY, const float* height1) {
    if (!out || !height2 || !offsetX || !offsetY || !height1) return -1;
    const PAGE_TRANSFORM f1{{1, 0, -0.0f, -1, 0, *height1}};
    const PAGE_TRANSFORM f2{{1, 0, -0.0f, -1, 0, *height2}};
    const PAGE_TRANSFORM move{{1, 0, 0, 1, *offsetX, *offsetY}};
    PAGE_TRANSFORM p;
    MultiplyTransforms(&p, base, f1);
    MultiplyTransforms(&p, f2, p);
    AdjustTransformOrigin(&p);
    MultiplyTransforms(&p, move, p);
    *out = p;
    return 0;
}
