/*
 * Reaches the record's output state only after validating the record.
 */
#include "render/host/output_state.h"

#include "render/host/render_pdev.h"

RENDER_OUTPUT_STATE* OutputStateOf(RENDER_PDEV* pdev) {
    return IsValidRenderPdev(pdev) ? pdev->output : nullptr;
}
