/*
 * Checks the display text from end to end: resource scripts are written to the test machine, a
 * fake data manager names the module in its "String" option, and the finished text is compared.
 * The tests cover cutting in both measurement systems, the choice of module, the fall back to the
 * bare name and the overload that takes a resource handler.
 */
#include "framework/util/paper_size_text.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/description/resource_access.h"
#include "framework/description/resource_handler.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

constexpr char16_t kFolder[] = u"C:\\Drivers\\QZ\\";

constexpr char kPaperStrings[] =
    "STRINGTABLE\n"
    "BEGIN\n"
    "    50126, \"%1 (%2 x %3 mm)\"\n"
    "    50127, \"%1 (%2 x %3 in)\"\n"
    "    50128, \"%1.%2\"\n"
    "END\n";

// Each test picks Metric or US before asking for a text, because Format takes both its unit and
// its template from the user's locale.
class PaperSizeTextTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The instance is shared by the whole process, so it is reset before and after each test
        // to keep one test's strings out of the next.
        CResourceAccess::Instance().Reset();
        WriteStrings(u"paperres", kPaperStrings);
        manager_.options["String"] = "paperres.dll";
        data_.manager = &manager_;
        data_.resourceHandler = &handler_;
    }
    void TearDown() override {
        CResourceAccess::Instance().Reset();
        MachineTest::TearDown();
    }
    // The script is stored as "<stem>.rc" while the tests ask for "<stem>.dll". It must lie in
    // kFolder, the folder handler_ was built with.
    void WriteStrings(std::u16string_view stem, std::string_view script) {
        writeFile(std::u16string(kFolder) + std::u16string(stem) + u".rc", script);
    }
    void Metric() { setLocale(u"49", u"0", u"9"); }
    void US() { setLocale(u"1", u"1", u"1"); }

    std::string Text(std::u16string_view name, DWORD width, DWORD length,
                     std::u16string_view separator = u".") {
        return qz::ToUtf8(FormatPaperSizeText(&data_, name, separator, width, length));
    }

    CResourceHandler handler_{kFolder};
    qztest::FakeDeviceModelMgr manager_;
    qztest::FakeDataMgr data_;
};

TEST_F(PaperSizeTextTest, MetricUsersGetWholeMillimetres) {
    Metric();
    EXPECT_EQ(Text(u"A4", 210000, 297000), "A4 (210 x 297 mm)");
    // Micrometres below a millimetre are cut, never written as tenths.
    EXPECT_EQ(Text(u"Odd", 210999, 99500, u","), "Odd (210 x 99 mm)");
    EXPECT_EQ(Text(u"Zero", 0, 0), "Zero (0 x 0 mm)");
}

TEST_F(PaperSizeTextTest, UsUsersGetTenthsOfAnInch) {
    US();
    struct Case {
        DWORD width, length;
        std::u16string_view separator;
        std::string expected;
    };
    // 8.27 and 11.69 inches are cut to 8.2 and 11.6, not rounded up. The last case has whole
    // inches only, so its empty separator is never used.
    const Case cases[] = {
        {215900, 279400, u".", "F (8.5 x 11 in)"},
        {215900, 279400, u",", "F (8,5 x 11 in)"},
        {210000, 297000, u".", "F (8.2 x 11.6 in)"},
        {254000, 25400, u"", "F (10 x 1 in)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(u"F", c.width, c.length, c.separator), c.expected) << c.expected;
}

TEST_F(PaperSizeTextTest, TheStringSettingChoosesTheModule) {
    Metric();
    // One template is enough here, since whole millimetres need no fraction string.
    WriteStrings(u"other", "STRINGTABLE\nBEGIN\n    50126, \"%1: %2 by %3\"\nEND\n");
    manager_.options["String"] = "other.dll";
    EXPECT_EQ(Text(u"A4", 210000, 297000), "A4: 210 by 297");
}

TEST_F(PaperSizeTextTest, MissingOrBadTemplatesGiveTheNameAlone) {
    // No fraction template: a size with tenths cannot be written.
    WriteStrings(u"nofraction", "STRINGTABLE\nBEGIN\n    50127, \"%1 (%2 x %3 in)\"\nEND\n");
    // Templates naming inserts that are not given (outside text).
    WriteStrings(u"toomany",
                 "STRINGTABLE\nBEGIN\n    50126, \"%1 %2 %3 %4\"\n    50127, \"%1 %2 %3\"\n"
                 "    50128, \"%1.%2.%3\"\nEND\n");
    US();
    manager_.options["String"] = "nofraction.dll";
    EXPECT_EQ(Text(u"Letter", 215900, 279400), "Letter");
    // 254000 is exactly 10 inches, so the same module that failed for Letter works without the
    // fraction template.
    EXPECT_EQ(Text(u"Ten", 254000, 254000), "Ten (10 x 10 in)");
    manager_.options["String"] = "toomany.dll";
    // This already fails at the fraction's "%3"; the metric case below has no tenths and fails at
    // "%4" in the outer template.
    EXPECT_EQ(Text(u"Letter", 215900, 279400), "Letter");
    Metric();
    EXPECT_EQ(Text(u"A4", 210000, 297000), "A4");
    manager_.options["String"] = "missing.dll";
    EXPECT_EQ(Text(u"A4", 210000, 297000), "A4");
    manager_.options.erase("String");
    EXPECT_EQ(Text(u"A4", 210000, 297000), "A4");
    EXPECT_EQ(qz::ToUtf8(FormatPaperSizeText(nullptr, u"A4", u".", 1, 1)), "A4");
}

TEST_F(PaperSizeTextTest, ResourceHandlerForm) {
    Metric();
    EXPECT_EQ(
        qz::ToUtf8(FormatPaperSizeText(handler_, u"paperres.dll", u"B5", u".", 182000, 257000)),
        "B5 (182 x 257 mm)");
}

}  // namespace
}  // namespace Qzpf
