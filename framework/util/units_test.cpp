/*
 * Checks the unit conversions against worked values and the DPI scaling against a DC whose
 * resolution the test sets itself. Tables drive the plain conversions and the scaling, while the
 * forms with a rounding flag and the ends of the 32-bit range are checked call by call.
 */
#include "framework/util/units.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_seams.h"

namespace Qzpf {
namespace {

using Convert = LONG (*)(LONG);

struct UnitCase {
    const char* name;
    // One pointer type lets a single table run several converters; the Ex forms take a second
    // parameter and so have their own test.
    Convert convert;
    LONG in;
    LONG expected;
};

TEST(Units, ConversionsRoundHalvesAwayFromZero) {
    const UnitCase cases[] = {
        {"A4 width in 1/100 inch", MmToHundredthsInch, 2100, 827},
        {"negative keeps sign", MmToHundredthsInch, -2100, -827},
        {"A4 width in points", MmToPoints, 2100, 595},
        {"negative points", MmToPoints, -2100, -595},
        {"Letter width in 0.1 mm", HundredthsInchToMm, 850, 2159},
        {"1.27 mm rounds up", HundredthsInchToMm, 5, 13},
        {"points to mm", PointsToMm, 612, 2159},
        {"zero", PointsToMm, 0, 0},
        {"one point truncates twice", PointsToMm, 1, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(c.convert(c.in), c.expected) << c.name;
}

TEST(Units, ExFormsTruncateWithoutRounding) {
    EXPECT_EQ(MmToPointsEx(2100, true), 595);   // 5952 + 5 = 5957 / 10
    EXPECT_EQ(MmToPointsEx(2100, false), 595);  // 5952 / 10
    EXPECT_EQ(MmToPointsEx(9, true), 3);        // 25 + 5 = 30 / 10
    EXPECT_EQ(MmToPointsEx(9, false), 2);
    EXPECT_EQ(MmToPointsEx(-9, true), -3);
    EXPECT_EQ(PointsToMmEx(612, true), 2159);  // 21590 + 5
    EXPECT_EQ(PointsToMmEx(1, true), 4);       // 35 + 5 = 40 / 10
    EXPECT_EQ(PointsToMmEx(1, false), 3);
}

TEST(Units, ExtremeValuesDoNotOverflow) {
    // The magnitude 2147483648 gives 8454660031 tenths, and adding 5 and dividing by 10 leaves
    // 845466003 before the sign returns.
    EXPECT_EQ(MmToHundredthsInch(INT32_MIN), -845466003);
    EXPECT_EQ(HundredthsInchToMm(INT32_MAX), INT32_MAX);  // 2.54 x does not fit: saturates
    EXPECT_EQ(HundredthsInchToMm(INT32_MIN), INT32_MIN);
    EXPECT_EQ(MmToPoints(INT32_MAX), 608735522);
}

TEST(Units, ScaleForDpiFollowsTheDcResolution) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // The axes get different resolutions so that mixing them up shows: 100 becomes 150 at 144 dpi
    // but 125 at 120 dpi.
    ASSERT_TRUE(qz::SetDeviceCaps(dc, LOGPIXELSX, 144));
    ASSERT_TRUE(qz::SetDeviceCaps(dc, LOGPIXELSY, 120));
    // Axis 0 is neither constant and must use the Y value: 7 * 120 / 96 = 8.75 gives 8, where X
    // would give 10.
    const struct {
        int value;
        int axis;
        int expected;
    } cases[] = {
        {100, LOGPIXELSX, 150},
        {100, LOGPIXELSY, 125},
        {3, LOGPIXELSY, 3},  // 3.75 truncates
        {-3, LOGPIXELSY, -3},
        {7, 0, 8},  // any other axis is Y
        {INT32_MAX, LOGPIXELSX, INT32_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(ScaleForDpi(dc, c.value, c.axis), c.expected) << c.value;
    DeleteDC(dc);
    EXPECT_EQ(ScaleForDpi(nullptr, 100, LOGPIXELSX), 0);  // no DC: no resolution
}

}  // namespace
}  // namespace Qzpf
