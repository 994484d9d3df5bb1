// The private job escapes 0x1071-0x1086 a sender that knows the device may
// send through DrvEscape: the private gate and the page-header attribute
// rows, a direct image transfer in chunks, the page colour mode, layout
// overrides, the marking feature's data and (never taken) job-owner texts.
// Answers: positive done, 0 not taken, negative refused with a reason.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "render/host/render_pdev.h"

// One private job escape (number 0x1071-0x1086); `query` for
// QUERYESCSUPPORT. -1 without a record.
int HandlePrivateJobEscape(RENDER_PDEV* pdev, uint16_t number, ULONG inSize, const void* in,
                           ULONG outSize, void* out, bool query);

// Writes the layout overrides into the settings at the job start; 0, or -1
// without a record.
int ApplyPescLayoutOverrides(RENDER_PDEV* pdev);

// The mapping of the job's colour setting to the page colour mode.
int16_t MapPageColourMode(int32_t colour);
