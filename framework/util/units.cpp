/*
 * Converts lengths between print units in integer arithmetic and scales pixel sizes by a DC's
 * resolution. Most converters hand a formula to OnMagnitude, which runs it on the absolute value
 * and restores the sign, so positive and negative inputs round alike. Those formulas work in
 * tenths of the target unit, then add 5 and divide by 10.
 */
#include "framework/util/units.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/gdi/dc.h"

namespace Qzpf {

namespace {

// Converts the magnitude with `f` and restores the sign. The arithmetic is
// 64-bit so that large inputs cannot overflow; a result beyond 32 bits saturates.
template <typename F>
LONG OnMagnitude(LONG value, F f) {
    // Widened before negating, because the magnitude of the lowest LONG does not fit in 32 bits.
    const int64_t m = value < 0 ? -static_cast<int64_t>(value) : value;
    int64_t r = f(m);
    if (value < 0) r = -r;
    if (r > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    if (r < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(r);
}

}  // namespace

LONG MmToHundredthsInch(LONG tenthsMm) {
    return OnMagnitude(tenthsMm, [](int64_t m) { return ((m * 1000 / 254) + 5) / 10; });
}

LONG MicrometresToTenthsMm(LONG micrometres) {
    return static_cast<LONG>((int64_t{micrometres} + 50) / 100);
}

LONG HundredthsInchToMm(LONG hundredthsInch) {
    return OnMagnitude(hundredthsInch, [](int64_t m) { return ((m * 254 / 10) + 5) / 10; });
}

// Truncates twice before rounding: 1 point gives 13, then 33, then 38 / 10 = 3, where PointsToMmEx
// gives 35, then 40 / 10 = 4.
LONG PointsToMm(LONG points) {
    return OnMagnitude(points, [](int64_t m) { return (((m * 1000 / 72) * 254 / 100) + 5) / 10; });
}

LONG MmToPoints(LONG tenthsMm) {
    return OnMagnitude(tenthsMm,
                       [](int64_t m) { return (((m * 1000 / 254) * 72 / 100) + 5) / 10; });
}

LONG MmToPointsEx(LONG tenthsMm, bool rounding) {
    return OnMagnitude(
        tenthsMm, [rounding](int64_t m) { return ((m * 720 / 254) + (rounding ? 5 : 0)) / 10; });
}

LONG PointsToMmEx(LONG points, bool rounding) {
    return OnMagnitude(
        points, [rounding](int64_t m) { return ((m * 2540 / 72) + (rounding ? 5 : 0)) / 10; });
}

int ScaleForDpi(HDC dc, int value, int axis) {
    const int dpi = GetDeviceCaps(dc, axis == LOGPIXELSX ? LOGPIXELSX : LOGPIXELSY);
    const double scaled = std::trunc(dpi / 96.0 * value);
    // A resolution far from 96 dpi can push the size beyond int.
    if (scaled >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The limits are tested before this cast because converting an out-of-range double to int is
    // undefined.
    return static_cast<int>(scaled);
}

}  // namespace Qzpf
