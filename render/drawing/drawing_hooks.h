// The page sequencing the drawing calls reach in the job stage above them:
// whether the page is ready for drawing, and the page axis that is sent or
// recorded. The job's functions are filled in when the module is loaded
// (render/device/stage_hooks.cpp); unfilled, a drawing call finds no page.
#pragma once

#include "render/drawing/page_transform.h"
#include "render/host/render_pdev.h"

struct DRAWING_HOOKS {
    // 0 when the page is ready for drawing, else -1 (EnsurePageContent).
    int (*ensurePageContent)(RENDER_PDEV* pdev) = nullptr;
    // Sends the page axis, or records it in the page being stored (SetPageAxis).
    int (*setPageAxis)(RENDER_PDEV* pdev, const PAGE_AXIS* axis) = nullptr;
};

extern DRAWING_HOOKS gDrawingHooks;

inline int DrawingEnsurePageContent(RENDER_PDEV* pdev) {
    return gDrawingHooks.ensurePageContent ? gDrawingHooks.ensurePageContent(pdev) : -1;
}
inline int DrawingSetPageAxis(RENDER_PDEV* pdev, const PAGE_AXIS* axis) {
    return gDrawingHooks.setPageAxis ? gDrawingHooks.setPageAxis(pdev, axis) : -1;
}
