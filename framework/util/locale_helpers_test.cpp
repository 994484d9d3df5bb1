/*
 * Sets the user's locale through the machine fixture and checks the measurement and country
 * questions built on it. Each case replaces the locale before asking, so rows do not depend on one
 * another.
 */
#include "framework/util/locale_helpers.h"

#include <gtest/gtest.h>

#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

class LocaleHelpersTest : public qztest::MachineTest {
  protected:
    // Only country and measurement vary between tests; the third setting stays fixed.
    void SetLocale(std::u16string_view country, std::u16string_view measure) {
        setLocale(country, measure, u"1");
    }
};

TEST_F(LocaleHelpersTest, MeasurementSystem) {
    SetLocale(u"1", u"1");
    EXPECT_TRUE(IsUserMeasureUS());
    SetLocale(u"49", u"0");
    EXPECT_FALSE(IsUserMeasureUS());
    SetLocale(u"49", u"2");
    EXPECT_TRUE(IsUserMeasureUS());  // anything but metric
}

TEST_F(LocaleHelpersTest, CountryGroups) {
    // Rows sit on both sides of the range ends, such as 54 and 55 or 592 and 593. The last ones
    // are texts that the strict decimal parser refuses or that are empty, so both answers must be
    // false.
    const struct {
        std::u16string country;
        bool letter;
        bool ruGrBg;
    } cases[] = {
        {u"1", true, false},    {u"2", true, false},    {u"3", false, false},
        {u"7", false, true},    {u"30", false, true},   {u"359", false, true},
        {u"49", false, false},  {u"50", true, false},   {u"54", true, false},
        {u"55", false, false},  {u"56", true, false},   {u"59", true, false},
        {u"60", false, false},  {u"499", false, false}, {u"500", true, false},
        {u"592", true, false},  {u"593", false, false}, {u"594", true, false},
        {u"599", true, false},  {u"600", false, false}, {u"", false, false},
        {u"abc", false, false}, {u"-1", false, false},  {u"0x1", false, false},
    };
    for (const auto& c : cases) {
        SetLocale(c.country, u"1");
        EXPECT_EQ(IsLetterCountry(), c.letter) << std::string(c.country.begin(), c.country.end());
        EXPECT_EQ(IsUserCountryRuGrBg(), c.ruGrBg)
            << std::string(c.country.begin(), c.country.end());
    }
}

}  // namespace
}  // namespace Qzpf
