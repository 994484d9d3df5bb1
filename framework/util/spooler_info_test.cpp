/*
 * Tests the driver and printer holders, the dependent-file lookup and the two text helpers beneath
 * it. The tests mostly use the fixture's printer_, but the large-record test installs a package of
 * its own to push the answer past the first buffer, and the helper test needs no printer at all.
 * Failures are provoked with a bad handle or an unknown level, and show up as null records, empty
 * strings or a false Refresh.
 */
#include "framework/util/spooler_info.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/util/testing/printer_fixture.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

using SpoolerInfoTest = utiltest::PrinterTest;

HANDLE BadHandle() {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777));
}

TEST_F(SpoolerInfoTest, DriverInformation) {
    ASSERT_NE(printer_, nullptr);
    EXPECT_EQ(GetPrinterDriverName(printer_), utiltest::kTestDriver);
    EXPECT_EQ(GetPrinterDriverName(BadHandle()), u"");

    CDriverInfo3 info(printer_);
    ASSERT_NE(info.GetInfo(), nullptr);
    EXPECT_EQ(std::u16string(info.GetInfo()->pName), utiltest::kTestDriver);
    CDriverInfo1 none(BadHandle());
    EXPECT_EQ(none.GetInfo(), nullptr);
}

// A driver whose record is larger than a first read's buffer is read whole.
TEST_F(SpoolerInfoTest, LargeDriverRecordsAreReadWhole) {
    std::string list;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "dependent_file_with_a_long_name_" + std::to_string(i) + ".bin";
        // The 120 names alone come to 4570 characters, or 9140 bytes in UTF-16, well over the 1024
        // bytes that first reads start from.
        list += (i ? "," : "") + name;
        writeFile(u"C:\\big\\" + qz::ToUtf16(name), "x");
    }
    writeFile(u"C:\\big\\driver.ini", "[Driver]\nName=QZ Big Driver\nDependentFiles=" + list +
                                          ",model.last\n[Printer]\nName=QZ Big Printer\n");
    writeFile(u"C:\\big\\model.last", "x");
    qz::InstallDriverPackage(native(u"C:\\big\\"), u"QZ Big Printer");
    // OpenPrinterW takes a pointer to writable text, so the name is held in a non-const string and
    // not passed as a literal.
    std::u16string name = u"QZ Big Printer";
    HANDLE big = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &big, nullptr));
    CDriverInfo3 info(big);
    ASSERT_NE(info.GetInfo(), nullptr);
    EXPECT_EQ(std::u16string(info.GetInfo()->pName), u"QZ Big Driver");
    int entries = 0;
    for (LPCWSTR e = info.GetInfo()->pDependentFiles; e && *e; e = NextMultiSzEntry(e)) ++entries;
    // These are the 120 generated files plus model.last. That one stands at the end of the list,
    // so finding it below shows that the tail of the record was read too.
    EXPECT_EQ(entries, 121);
    const std::u16string last = FindDependentFileByExtension(big, u".last");
    EXPECT_TRUE(last.ends_with(u"\\model.last")) << qz::ToUtf8(last);
    ClosePrinter(big);
}

TEST_F(SpoolerInfoTest, DependentFileByExtension) {
    const struct {
        std::u16string extension;
        std::u16string fileName;  // empty: none found
    } cases[] = {
        {u".DQDC", u"model.dqdc"},  // not model.dqdc.bak, listed first
        {u".dqdc", u"model.dqdc"},
        {u".bak", u"model.dqdc.bak"},
        {u".Cfg", u"model.cfg"},
        {u"dqdc", u""},  // the extension includes its dot
        {u".dq", u""},   // whole extensions only
        {u".xyz", u""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        const std::u16string found = FindDependentFileByExtension(printer_, c.extension);
        if (c.fileName.empty()) {
            EXPECT_EQ(found, u"");
        } else {
            // The lookup returns a full path, and the comparison takes one character more than the
            // file name to include the backslash: for model.dqdc, the last 11 characters. This
            // assertion keeps the unsigned subtraction from wrapping below zero.
            ASSERT_GT(found.size(), c.fileName.size());
            EXPECT_EQ(found.substr(found.size() - c.fileName.size() - 1), u"\\" + c.fileName);
        }
    }
    EXPECT_EQ(FindDependentFileByExtension(BadHandle(), u".dqd"), u"");
}

TEST(SpoolerInfo, MultiSzWalkAndExtensions) {
    // The entries start at offsets 0 and 6, and the empty text that ends the list is at offset 8.
    const char16_t list[] = u"a.dqd\0b\0\0";
    LPCWSTR second = NextMultiSzEntry(list);
    EXPECT_EQ(std::u16string(second), u"b");
    LPCWSTR end = NextMultiSzEntry(second);
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(NextMultiSzEntry(end), end);  // stays at the end
    EXPECT_EQ(NextMultiSzEntry(nullptr), nullptr);

    EXPECT_TRUE(HasFileExtension(u"C:\\x\\model.DqD", u".dqd"));
    EXPECT_FALSE(
        HasFileExtension(u"C:\\x.dqd\\model", u".dqd"));  // no dot in the name: the folder's counts
    EXPECT_FALSE(HasFileExtension(u"model", u".dqd"));
    EXPECT_TRUE(HasFileExtension(u"model.", u"."));
}

TEST_F(SpoolerInfoTest, PrinterInfoBufferLevels) {
    CPrinterInfoBuffer level2(printer_);
    EXPECT_EQ(level2.GetLevel(), 2u);
    EXPECT_EQ(level2.GetBuffer(), nullptr);
    ASSERT_TRUE(level2.Refresh());
    ASSERT_NE(level2.GetInfo2(), nullptr);
    EXPECT_EQ(std::u16string(level2.GetInfo2()->pDriverName), utiltest::kTestDriver);
    EXPECT_EQ(level2.GetInfo4(), nullptr);  // not the level read

    CPrinterInfoBuffer level4(printer_, 4);
    ASSERT_TRUE(level4.Refresh());
    ASSERT_NE(level4.GetInfo4(), nullptr);
    EXPECT_EQ(std::u16string(level4.GetInfo4()->pPrinterName), utiltest::kTestPrinter);

    CPrinterInfo level5(BadHandle());
    // The holder was built for level 2 on a bad handle, so the successful level 5 read shows that
    // both the handle and the level were replaced.
    level5.InitLevel5(printer_);
    ASSERT_TRUE(level5.Refresh());
    ASSERT_NE(level5.GetInfo5(), nullptr);
    EXPECT_NE(level5.GetInfo5()->Attributes & PRINTER_ATTRIBUTE_LOCAL, 0u);

    // A failed read leaves the holder empty, not with the old record.
    level5.InitLevel5(BadHandle());
    EXPECT_FALSE(level5.Refresh());
    EXPECT_EQ(level5.GetBuffer(), nullptr);
    CPrinterInfoBuffer badLevel(printer_, 77);
    EXPECT_FALSE(badLevel.Refresh());
}

}  // namespace
}  // namespace Qzpf
