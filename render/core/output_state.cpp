/*
 * Creates, frees and looks up the output state a render device record points to.
 */
#include "render/core/output_state.h"

#include <new>

#include "platform/base/sysinfo.h"
#include "render/colour/colour_convert.h"
#include "render/core/render_pdev.h"
#include "render/raster/image_band.h"

// Null when memory runs out.
RENDER_OUTPUT_STATE* CreateOutputState(RENDER_PDEV*) {
    return new (std::nothrow) RENDER_OUTPUT_STATE;
}

// Members go before the struct holding their handles; the caller's pointer dangles afterwards.
void FreeOutputState(RENDER_OUTPUT_STATE* state) {
    if (!state) return;
    FreeImageModule(state->colour);
    DestroyBandQueue(state->bands);
    if (state->rotationBuffer.data) GlobalFree(state->rotationBuffer.data);
    delete state;
}

RENDER_OUTPUT_STATE* OutputStateOf(RENDER_PDEV* pdev) {
    return IsValidRenderPdev(pdev) ? pdev->output : nullptr;
}
