#include "render/drawing/output_geometry.h"

#include <cstring>

#include "platform/base/sysinfo.h"
#include "platform/gdi/ddi_objects.h"
#include "render/drawing/drawer.h"
#include "render/drawing/image_band.h"
#include "render/drawing/path_convert.h"

namespace {

PDL_DRAWER* DrawerOf(RENDER_PDEV* pdev) {
    return IsValidRenderPdev(pdev) ? pdev->drawing.drawer : nullptr;
}

}  // namespace

int GetPrintableArea(uint32_t, RECTL* area, const PAGE_LAYOUT* layout) {
    if (!area || !layout) return -1;
    const PAPER_BLOCK& p = layout->surfacePaper;
    if (p.printableWidth == 0 || p.printableHeight == 0) return -1;
    const int32_t left = TenthMmToPixels(layout, p.left, 1);
    const int32_t top = TenthMmToPixels(layout, p.top, 0);
    *area = {left, top, left + TenthMmToPixels(layout, p.printableWidth, 1),
             top + TenthMmToPixels(layout, p.printableHeight, 0)};
    return 0;
}

int32_t PageUnitsToPixels(const PAGE_LAYOUT* layout, int32_t value, bool xAxis) {
    return TenthMmToPixels(layout, value, xAxis ? 1 : 0);
}

int GetCellRectangle(RENDER_PDEV* pdev, RECTL* cell, int index) {
    return GetLogicalPageRect(pdev, cell, index);
}

int GetFirstCellTransform(RENDER_PDEV* pdev, const PAGE_LAYOUT* layout, PAGE_AXIS* first,
                          float* cellWidth, float* cellHeight) {
    if (!IsValidRenderPdev(pdev) || !layout || !first || !cellWidth || !cellHeight) return -1;
    const PAGE_STATE* s = &pdev->pageEmission;
    // The first cell's logical page axis mapped to the device; the steps are
    // those between the cells' rectangles on the sheet.
    LAYOUT_GEOMETRY g;
    PAGE_AXIS origin, unused;
    PAGE_RECTF cell0, next;
    if (BuildLayoutGeometry(s, &g, layout) != 0 ||
        ComputeLogicalPageAxis(&origin, g, 1, (s->side & 1) + 1, &cell0) != 0 ||
        MapAxisToDevice(layout, s, g, origin, &origin) != 0)
        return -1;
    float width = 0, height = 0;
    if (layout->columns > 1) {
        if (ComputeLogicalPageAxis(&unused, g, 2, (s->side & 1) + 1, &next) != 0) return -1;
        width = cell0.left - next.left;
    }
    if (layout->rows > 1) {
        if (ComputeLogicalPageAxis(&unused, g, layout->columns + 1, (s->side & 1) + 1, &next) != 0)
            return -1;
        height = cell0.top - next.top;
    }
    *first = origin;
    *cellWidth = width;
    *cellHeight = height;
    return 0;
}

int SetClipRegion(RENDER_PDEV* pdev, const RECTL* r) {
    if (!DrawerOf(pdev)) return -1;
    // Through the clip cache, so that the next drawing call knows the clip
    // the device holds: an unchanged rectangle is not sent again, and a
    // drawing without clip after it resets the device's clip.
    CLIPOBJ clip{};
    clip.iDComplexity = DC_TRIVIAL;
    if (r) {
        clip.iDComplexity = DC_RECT;
        clip.rclBounds = RECTL{r->left, r->top, r->left + r->right, r->top + r->bottom};
    }
    return SetClipFromClipObject(pdev, &clip, nullptr, nullptr) == 1 ? 0 : -1;
}

int SetClipFromPlacement(RENDER_PDEV* pdev, const BAND_PLACEMENT& placement) {
    if (!DrawerOf(pdev)) return 0;
    CLIPOBJ clip{};
    std::memcpy(&clip, placement.clip, sizeof clip);
    // A complex clip is known only by the path kept with the band.
    if (clip.iDComplexity != DC_COMPLEX)
        return SetClipFromClipObject(pdev, &clip, nullptr, nullptr);
    if (!placement.pathBlock) return 0;
    STORED_SUBPATHS stored;
    stored.data = GlobalLock(placement.pathBlock);
    if (!stored.data) return 0;
    stored.size = placement.pathSize;
    stored.count = placement.pathCount;
    // The block may be larger than asked for; the size kept is what was written.
    if (GlobalSize(placement.pathBlock) < stored.size) stored.data = nullptr;
    const int r = stored.data ? SetClipFromClipObject(pdev, &clip, nullptr, &stored) : 0;
    GlobalUnlock(placement.pathBlock);
    return r;
}

int PathToPointList(CLIPOBJ* clip, HGLOBAL* block, uint32_t* size, uint32_t* count) {
    PATHOBJ* path = clip ? CLIPOBJ_ppoGetPath(clip) : nullptr;
    const int r = CopyPathToBuffer(path, block, size, count);
    EngDeletePath(path);
    return r;
}
