/*
 * Builds the output state in steps where only a lack of memory or a failed band queue is fatal;
 * the version code and colour context may fail and leave a usable state.
 */
#include "render/device/output_state_setup.h"

#include <new>

#include "platform/base/sysinfo.h"
#include "render/colour/colour_convert.h"
#include "render/devicedb/device_utils.h"
#include "render/drawing/draw_convert.h"
#include "render/drawing/image_band.h"
#include "render/host/render_pdev.h"
#include "render/marking/job_marking.h"

RENDER_OUTPUT_STATE* CreateOutputState(RENDER_PDEV* pdev) {
    auto* state = new (std::nothrow) RENDER_OUTPUT_STATE;
    if (!state) return nullptr;
    if (GetOsVersionCode(&state->osVersionCode) != 1) state->osVersionCode = 0;
    state->marking = JobMarkingServices();
    if (CreateBandQueue(&state->bands) != 0) {
        // The colour context is not made yet, so the shared free routine must cope with a
        // half-built state.
        FreeOutputState(state);
        return nullptr;
    }
    if (IsValidRenderPdev(pdev)) {
        state->colourCapable = pdev->colourDeviceType == 2 || pdev->colourDeviceType == 18;
        HMODULE strings = pdev->core ? pdev->core->GetResourceModule() : nullptr;
        // On failure the pointer is reset, so FreeOutputState is not handed a leftover value.
        if (CreateColourContext(&state->colour, pdev, strings, nullptr) != 0)
            state->colour = nullptr;
    }
    return state;
}

// Null is accepted because FreeRenderPdev also runs for records whose set-up failed before they
// had an output state.
void FreeOutputState(RENDER_OUTPUT_STATE* state) {
    if (!state) return;
    FreeImageModule(state->colour);
    FreeBandSpool(&state->bandSpool, &state->bands);
    if (state->rotationBuffer.data) GlobalFree(state->rotationBuffer.data);
    delete state;
}
