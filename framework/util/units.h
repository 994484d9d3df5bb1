// Length conversions between the units the settings use (0.1 mm, 0.01 inch,
// points of 1/72 inch), in integer arithmetic with rounding of halves away from zero.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

LONG MmToHundredthsInch(LONG tenthsMm);
LONG HundredthsInchToMm(LONG hundredthsInch);
LONG PointsToMm(LONG points);
LONG MmToPoints(LONG tenthsMm);
// As MmToPoints/PointsToMm with one fewer intermediate truncation; `rounding`
// chooses between rounding to the nearest unit and truncating.
LONG MmToPointsEx(LONG tenthsMm, bool rounding);
// Paper sizes are read in micrometres, margins kept in tenths of a
// millimetre: (value + 50) / 100, without overflow at the ends of the range.
LONG MicrometresToTenthsMm(LONG micrometres);
LONG PointsToMmEx(LONG points, bool rounding);
// Scales a size designed at 96 dpi to the DC's resolution on `axis` (LOGPIXELSX,
// else LOGPIXELSY), truncated toward zero; 0 for a DC without a resolution.
int ScaleForDpi(HDC dc, int value, int axis);

}  // namespace Qzpf
