/*
 * Checks that an identifier is made once and then kept, that a usable stored one is returned
 * unchanged, that an unusable one is replaced in the printer data too, and that a failed store
 * yields none.
 */
#include "framework/util/printer_id.h"

#include <gtest/gtest.h>

#include <regex>

#include "framework/util/printer_data.h"
#include "framework/util/testing/printer_fixture.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

using PrinterIdTest = utiltest::PrinterTest;

TEST_F(PrinterIdTest, MadeOnceAndKept) {
    std::u16string first;
    ASSERT_TRUE(GetPrinterId(printer_, first));
    // The driver name and ':' come first, then the UUID in lower-case hex digits, grouped
    // 8-4-4-4-12.
    const std::regex form(
        "QZ Util Test Driver:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(WideToUtf8(first), form)) << WideToUtf8(first);

    std::u16string stored;
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"PRNID", stored));
    EXPECT_EQ(stored, first);

    std::u16string second;
    // Asked through the other function, which must find the stored text and not make a new UUID.
    ASSERT_TRUE(GetOrCreatePrinterId(printer_, second));
    EXPECT_EQ(second, first);

    // Another printer of the same driver gets its own identifier.
    HANDLE other = Install(u"pkg2", u"Second Printer");
    ASSERT_NE(other, nullptr);
    std::u16string otherId;
    ASSERT_TRUE(GetPrinterId(other, otherId));
    EXPECT_NE(otherId, first);
}

TEST_F(PrinterIdTest, StoredIdentifierIsUsedAsIs) {
    ASSERT_TRUE(SetPrinterId(printer_, u"Given:1234"));
    std::u16string id;
    ASSERT_TRUE(GetPrinterId(printer_, id));
    EXPECT_EQ(id, u"Given:1234");
}

TEST_F(PrinterIdTest, UnusableStoredIdentifierIsReplaced) {
    // The identifier names a registry key: empty or with a '\' it would name
    // the driver's own key or a key below another one.
    for (const std::u16string bad : {u"", u"  ", u"..\\..\\Software"}) {
        // SetPrinterId does not examine its text, which lets the test store unusable ones.
        ASSERT_TRUE(SetPrinterId(printer_, bad));
        std::u16string id;
        ASSERT_TRUE(GetPrinterId(printer_, id));
        EXPECT_NE(id, bad);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(id.rfind(u"QZ Util Test Driver:", 0), 0u);
        std::u16string stored;
        ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"PRNID", stored));
        EXPECT_EQ(stored, id);
    }
}

TEST_F(PrinterIdTest, NoIdentifierWhenItCannotBeStored) {
    ASSERT_TRUE(qz::SetPrinterRights(utiltest::kTestPrinter, qz::PrinterRights::UseOnly));
    HANDLE user = Open(utiltest::kTestPrinter, PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    // The marker shows that `out` is not written on failure.
    std::u16string id = u"unchanged";
    EXPECT_FALSE(GetPrinterId(user, id));
    EXPECT_EQ(id, u"unchanged");
}

}  // namespace
}  // namespace Qzpf
