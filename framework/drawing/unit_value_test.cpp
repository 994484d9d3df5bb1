/*
 * Checks the text made from a length and the two numbers stored behind it. A table drives
 * conversions between units through SetValue and Format; the second test reads the stored numbers
 * directly and covers truncation, an unknown unit and a short buffer.
 */
#include "framework/drawing/unit_value.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Qzpf {
namespace {

std::string Formatted(const CUnitValue& v, int decimals, int unit) {
    char buffer[64];
    v.Format(buffer, sizeof buffer, decimals, unit);
    return buffer;
}

TEST(UnitValueTest, FormatsInEveryUnitWithRounding) {
    // The row with 210 mm stores 826771, adds 500 for the 3 dropped digits and splits 827271 into
    // 8 and 27. The last row asks for 9 decimals and gets the upper bound of 5.
    const struct {
        int64_t value;
        int unit;
        int decimals;
        int as;
        bool round;
        char separator;
        const char* text;
    } cases[] = {
        {12345, CUnitValue::kMicrometre, 1, CUnitValue::kMillimetre, true, '.', "12.3"},
        {12350, CUnitValue::kMicrometre, 1, CUnitValue::kMillimetre, true, '.', "12.4"},
        {12345, CUnitValue::kMicrometre, 0, CUnitValue::kMillimetre, true, '.', "12"},
        {12350, CUnitValue::kMicrometre, 1, CUnitValue::kMillimetre, false, '.', "12.3"},
        {12345, CUnitValue::kMicrometre, 3, CUnitValue::kMillimetre, true, ',', "12,345"},
        {25400, CUnitValue::kMicrometre, 2, CUnitValue::kInch, true, '.', "1.00"},
        {210, CUnitValue::kMillimetre, 2, CUnitValue::kInch, true, '.', "8.27"},
        {100000, CUnitValue::kInch, 1, CUnitValue::kPoint, true, '.', "72.0"},
        {7200000, CUnitValue::kPoint, 3, CUnitValue::kInch, true, '.', "1.000"},
        {100000, CUnitValue::kInch, 0, CUnitValue::kMillimetre, true, '.', "25"},
        {100000, CUnitValue::kInch, 5, CUnitValue::kInch, true, '.', "1.00000"},
        {5, CUnitValue::kMillimetre, 9, CUnitValue::kMillimetre, true, '.', "5.00000"},
    };
    for (const auto& c : cases) {
        CUnitValue v(c.separator, c.round);
        v.SetValue(c.value, c.unit);
        EXPECT_EQ(Formatted(v, c.decimals, c.as), c.text)
            << c.value << " " << c.unit << "->" << c.as;
    }
}

TEST(UnitValueTest, KeepsBothScalesAndRefusesUnknownUnits) {
    CUnitValue v;
    v.SetValue(210, CUnitValue::kMillimetre);
    EXPECT_EQ(v.Micrometres(), 210000);
    // 210000 * 1000000 / 254000 is 826771.65, cut to a whole number.
    EXPECT_EQ(v.HundredThousandthsOfAnInch(), 826771);
    v.SetValue(7200, CUnitValue::kPoint);  // divided by 72 first
    EXPECT_EQ(v.HundredThousandthsOfAnInch(), 100);
    // Derived from the 100 just stored, not from the points: 25.4 is cut to 25.
    EXPECT_EQ(v.Micrometres(), 25);
    EXPECT_THROW(v.SetValue(1, 4), std::runtime_error);
    // The refused call must leave the former length in place.
    EXPECT_EQ(v.Micrometres(), 25);
    EXPECT_EQ(CUnitValue::GetIntegerPart(123456, CUnitValue::kMicrometre), 123456);
    EXPECT_EQ(CUnitValue::GetFractionPart(123456, 2, CUnitValue::kMicrometre), 0);
    // 123456 % 1000 is 456, and dropping one digit leaves 45.
    EXPECT_EQ(CUnitValue::GetFractionPart(123456, 2, CUnitValue::kMillimetre), 45);

    char small[4];
    v.SetValue(123456, CUnitValue::kMillimetre);
    // The full text is "123456.00"; four bytes hold three characters and the terminator.
    v.Format(small, sizeof small, 2, CUnitValue::kMillimetre);
    EXPECT_STREQ(small, "123");
}

}  // namespace
}  // namespace Qzpf
