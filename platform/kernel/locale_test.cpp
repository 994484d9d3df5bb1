/*
 * Sets locale values through the fixture and checks that the calls return them as text, as a
 * number and as a size, and that short buffers and unknown types are refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/base/filetime.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace {

using SysInfoTest = qztest::MachineTest;

TEST_F(SysInfoTest, LocaleAnswersComeFromTheSettings) {
    setLocale(u"49", u"0", u"9");
    WCHAR buf[8];
    // A size query: two digits and the NUL.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 3);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 8), 3);
    EXPECT_EQ(std::u16string(buf), u"49");
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"0");
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"9");
    updateSettings([](qz::MachineSettings& m) { m.localeDecimal = u","; });
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8), 2);
    EXPECT_EQ(std::u16string(buf), u",");
    DWORD number = 0;
    // With the number flag the buffer receives a DWORD, so its size is given as two WCHARs.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&number), 2),
              2);
    EXPECT_EQ(number, 49u);
    // Two units cannot hold "49" and its NUL. The error is read only after the next call, so a
    // successful call must leave the last error alone.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 2), 0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, buf, 8), 2);
    EXPECT_EQ(std::u16string(buf), u"0");  // month/day/year
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buf, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
    ULONG count = 0, cch = 0;
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &cch));
    EXPECT_EQ(cch, 7u);  // "en-US" + two NULs
}

}  // namespace
