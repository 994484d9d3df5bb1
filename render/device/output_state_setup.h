// The render core's making and freeing of the record's output state
// (render/host/output_state.h), with the colour context, the band queue and
// the marking pass it binds.
#pragma once

#include "render/host/output_state.h"

// The record's new state (compression mode 1): the operating-system version
// code, the colour capability of the device, the band queue and the colour
// context of the record's colour settings (none when the user refused to
// print without a profile, or the record has no settings), or null without
// memory. FreeOutputState frees what it owns.
RENDER_OUTPUT_STATE* CreateOutputState(RENDER_PDEV* pdev);
void FreeOutputState(RENDER_OUTPUT_STATE* state);
