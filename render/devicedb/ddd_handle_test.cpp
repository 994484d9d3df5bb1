// The render core's device-database handle over the sample printer: opening
// the pair with its customisation data, the device name, the printer-data
// blocks, and the font substitution table from printer data or built from
// the database's font records.
#include "render/devicedb/ddd_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "render/testing/ddd_fixture.h"

namespace {

const std::filesystem::path kSample = std::filesystem::path(QZ_SOURCE_DIR) / "samples/qzsample";

// Installs the sample driver package for each test and opens its printer. Handles opened through
// OpenByName are closed in TearDown, so tests never close them themselves.
class DddHandleTest : public dddtest::DatabaseTest {
  protected:
    void SetUp() override {
        // The base fixture is set up before the package is installed, and torn down last, after
        // the printer handles are closed.
        DatabaseTest::SetUp();
        printerName_ = qz::InstallDriverPackage(kSample).printerName;
        printer_ = OpenByName(printerName_);
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override {
        for (HANDLE h : opened_) ClosePrinter(h);
        DatabaseTest::TearDown();
    }
    // Takes the name by value because OpenPrinterW wants a writable pointer.
    HANDLE OpenByName(std::u16string name) {
        // Full access is requested because SetData writes printer data through this handle.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        if (!OpenPrinterW(name.data(), &h, &defaults)) return nullptr;
        opened_.push_back(h);
        return h;
    }
    // The ASSERT inside ends only this helper, not the calling test, though the failure is still
    // recorded.
    void SetData(const char16_t* name, const void* bytes, DWORD size, DWORD type = REG_BINARY) {
        std::u16string n(name);
        ASSERT_EQ(SetPrinterDataW(printer_, n.data(), type,
                                  static_cast<BYTE*>(const_cast<void*>(bytes)), size),
                  ERROR_SUCCESS);
    }
    // The table's texts up to (and including) the empty end text.
    static std::vector<std::u16string> Texts(const BYTE* block, DWORD size) {
        std::vector<std::u16string> texts;
        const auto* p = reinterpret_cast<const WCHAR*>(block);
        // Size is in bytes and the texts are 16-bit units, so a 34-byte table has 17 units.
        const size_t units = size / 2;
        for (size_t at = 0; at < units;) {
            const std::u16string_view text = qz::WView(p + at);
            texts.emplace_back(text);
            at += text.size() + 1;
            // Stops after the empty text has been added, so a well-ended table shows it as its
            // last entry and anything behind it is left out.
            if (text.empty()) break;
        }
        return texts;
    }

    std::u16string printerName_;
    // Also listed in opened_, which is what gets it closed.
    HANDLE printer_ = nullptr;
    std::vector<HANDLE> opened_;
};

TEST_F(DddHandleTest, OpensTheSampleDatabaseWithItsCustomisation) {
    DDD_HANDLE* handle = ddd_Open(printer_);
    ASSERT_NE(handle, nullptr);
    // Starts at a value the function never reports, so the check for 0 proves that it was written.
    uint16_t status = 9;
    WCHAR* name = GetDatabaseDeviceName(handle, &status);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(qz::WView(name), u"QZ Sample 5500");
    GlobalFree(name);

    // The ".cfg" beside the database gives its emulation rows.
    ASSERT_NE(handle->emulation, nullptr);
    bool collateMerge = false;
    // Looks for the one row that "collate.merge" turns into; a missing row leaves the flag false.
    for (const DDD_EMULATION_ROW& row : *handle->emulation)
        if (row.item == u"collate" && row.key == u"merge") collateMerge = row.value == u"0x2";
    EXPECT_TRUE(collateMerge);
    EXPECT_EQ(handle->formDbMode, u"1");
    EXPECT_EQ(handle->specialFiles, nullptr);  // not switched on
    EXPECT_EQ(ddd_Close(handle), 1);
    EXPECT_EQ(ddd_Close(nullptr), 0);
}

// Of the four lines only "bin.default=4" survives: "merge=1" has no dot, ".mode=2" has no item
// before it, and "other" is not a known key.
TEST_F(DddHandleTest, EmulationRowsNeedAnItemAndAKnownKey) {
    const std::u16string cfg = std::u16string(kDir) + u"qzsample.cfg";
    writeFile(cfg, "[DME,1]\r\nmerge=1\r\n.mode=2\r\nbin.other=3\r\nbin.default=4\r\n");
    DDD_HANDLE* handle = ddd_Open(printer_);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->emulation, nullptr);
    ASSERT_EQ(handle->emulation->size(), 1u);
    EXPECT_EQ(handle->emulation->front().item, u"bin");
    EXPECT_EQ(handle->emulation->front().key, u"default");
    EXPECT_EQ(handle->emulation->front().value, u"4");
    // No "formdb.mode" line was written, so the mode keeps its empty default.
    EXPECT_EQ(handle->formDbMode, u"");
    ddd_Close(handle);
}

TEST_F(DddHandleTest, SpecialFilesOnlyWhenSwitchedOn) {
    const std::u16string cfg = std::u16string(kDir) + u"qzsample.cfg";
    // Both variants are built from this original text, so the second write replaces the first
    // section instead of adding another.
    std::string text = readFile(cfg);
    // A file is listed but the switch is "0", which must leave the list null rather than empty.
    writeFile(cfg, text + "\r\n[Special1]\r\nUSE_SPECIAL1=0\r\nFile1=a.cfg\r\n");
    DDD_HANDLE* handle = ddd_Open(printer_);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->specialFiles, nullptr);
    ddd_Close(handle);

    writeFile(cfg, text + "\r\n[Special1]\r\nUSE_SPECIAL1=1\r\nFile1=a.cfg\r\nFile2=b.cfg\r\n");
    handle = ddd_Open(printer_);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->specialFiles, nullptr);
    // The files come in the order of their lines, and the switch's own "1" is not taken for a file
    // name.
    EXPECT_EQ(*handle->specialFiles, (std::vector<std::u16string>{u"a.cfg", u"b.cfg"}));
    ddd_Close(handle);
}

TEST_F(DddHandleTest, FindsTheDatabaseByItsExtensionOnly) {
    // A driver whose files are "model.ddd.bak" and then "MODEL.DDD".
    const std::filesystem::path package = root() / "package";
    std::filesystem::create_directories(package);
    // Listed first among the dependent files, so a search for ".ddd" anywhere in the name would
    // pick this one; its real extension is ".bak".
    std::filesystem::copy_file(kSample / "qzsample.ddd", package / "model.ddd.bak");
    // Upper case, to show that the extension is matched without regard to case.
    std::filesystem::copy_file(kSample / "qzsample.ddd", package / "MODEL.DDD");
    std::filesystem::copy_file(kSample / "qzsample.cdd", package / "MODEL.cdd");
    std::ofstream(package / "driver.ini")
        << "[Driver]\nName=Other Driver\nDependentFiles=model.ddd.bak,MODEL.DDD,MODEL.cdd\n"
           "[Printer]\nName=Other\n";
    qz::InstallDriverPackage(package);
    HANDLE other = OpenByName(u"Other");
    ASSERT_NE(other, nullptr);
    WCHAR* file = FindDddFileName(other);
    ASSERT_NE(file, nullptr);
    const std::u16string_view path = qz::WView(file);
    EXPECT_EQ(path.substr(path.rfind(u'\\') + 1), u"MODEL.DDD");
    GlobalFree(file);
    DDD_HANDLE* handle = ddd_Open(other);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->emulation, nullptr);  // no "MODEL.cfg"
    ddd_Close(handle);
}

// With neither a database nor stored printer data, each lookup must give null. The font table
// takes both routes here: no stored size, then a ddd_Open that fails.
TEST_F(DddHandleTest, NoDatabaseNoHandle) {
    const std::filesystem::path package = root() / "bare";
    std::filesystem::create_directories(package);
    std::ofstream(package / "x.txt") << "x";
    std::ofstream(package / "driver.ini")
        << "[Driver]\nName=Bare\nDependentFiles=x.txt\n[Printer]\nName=Bare\n";
    qz::InstallDriverPackage(package);
    HANDLE bare = OpenByName(u"Bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(FindDddFileName(bare), nullptr);
    EXPECT_EQ(ddd_Open(bare), nullptr);
    EXPECT_EQ(GetFontSubstitutionTable(bare), nullptr);
    uint16_t status = 0;
    // A null handle is reported as a general failure through the status, not only by the null
    // name.
    EXPECT_EQ(GetDatabaseDeviceName(nullptr, &status), nullptr);
    EXPECT_EQ(status, 1);
}

TEST_F(DddHandleTest, PrinterAndDriverInformationBlocks) {
    BYTE* info = GetPrinterInfoAlloc(printer_, 4);
    ASSERT_NE(info, nullptr);
    // The name is read through a pointer inside the structure, so this also checks that the block
    // holds the texts and not just the fixed part.
    EXPECT_EQ(qz::WView(reinterpret_cast<PRINTER_INFO_4W*>(info)->pPrinterName), printerName_);
    GlobalFree(info);
    BYTE* driver = GetDriverInfoAlloc(printer_, 3);
    ASSERT_NE(driver, nullptr);
    // Passes when at least one of the two paths is present.
    EXPECT_FALSE(qz::WView(reinterpret_cast<DRIVER_INFO_3W*>(driver)->pDriverPath).empty() &&
                 qz::WView(reinterpret_cast<DRIVER_INFO_3W*>(driver)->pDependentFiles).empty());
    GlobalFree(driver);
    // QueryAlloc goes on only after ERROR_INSUFFICIENT_BUFFER with a non-zero size, so an unknown
    // level or a null printer ends in null.
    EXPECT_EQ(GetPrinterInfoAlloc(printer_, 77), nullptr);
    EXPECT_EQ(GetPrinterInfoAlloc(nullptr, 4), nullptr);
}

TEST_F(DddHandleTest, PrinterDataBlocksAreReadWithinTheirStoredSize) {
    // The stored size and the data are two separate values, which lets the test make them disagree
    // further down.
    const DWORD four = 4;
    const BYTE data[6] = {1, 2, 3, 4, 5, 6};
    SetData(u"PaperMarginArraySize", &four, 4, REG_DWORD);
    SetData(u"PaperMarginArray", data, 4);

    DWORD size = 0;
    EXPECT_EQ(ReadPrinterDataBlock(printer_, 4, nullptr, &size), 1);
    EXPECT_EQ(size, 4u);
    BYTE buffer[8] = {};
    size = 3;  // smaller than the stored size
    EXPECT_EQ(ReadPrinterDataBlock(printer_, 4, buffer, &size), 0);
    EXPECT_EQ(size, 0u);
    // The refused call set size to 0, so the capacity has to be given again.
    size = sizeof(buffer);
    EXPECT_EQ(ReadPrinterDataBlock(printer_, 4, buffer, &size), 1);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(buffer, data, 4), 0);

    // A data value larger than its stored size is refused, not over-read.
    SetData(u"PaperMarginArray", data, 6);
    size = sizeof(buffer);
    EXPECT_EQ(ReadPrinterDataBlock(printer_, 4, buffer, &size), 0);
    EXPECT_EQ(size, 0u);

    // Missing values and unknown kinds.
    EXPECT_EQ(ReadPrinterDataBlock(printer_, 1, nullptr, &size), 0);
    // Kinds run from 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(ReadPrinterDataBlock(printer_, 5, nullptr, &size), 0);
    EXPECT_EQ(ReadPrinterDataBlock(printer_, -1, nullptr, &size), 0);
    EXPECT_EQ(ReadPrinterDataBlock(printer_, 4, nullptr, nullptr), 0);
}

TEST_F(DddHandleTest, FontSubstitutionTableFromTheDatabase) {
    DWORD size = 0;
    BYTE* table = GetFontSubstitutionTable(printer_, &size);
    ASSERT_NE(table, nullptr);
    // One record can give several pairs: "QZ Mincho" appears once for each of its two sub-texts,
    // and every pair has the device font name first.
    EXPECT_EQ(Texts(table, size),
              (std::vector<std::u16string>{u"QZM-W3", u"QZ Mincho", u"QZM-W5", u"QZ Mincho",
                                           u"QZG-W3", u"QZ Gothic", u""}));
    GlobalFree(table);

    // A stored size of 0 still builds it from the database.
    const DWORD zero = 0;
    // ReadPrinterDataBlock returns 0 for a stored size of 0, the same as for a missing value.
    SetData(u"FontSubTableSize", &zero, 4, REG_DWORD);
    table = GetFontSubstitutionTable(printer_, &size);
    ASSERT_NE(table, nullptr);
    // Three pairs and the end text make 7.
    EXPECT_EQ(Texts(table, size).size(), 7u);
    GlobalFree(table);
}

TEST_F(DddHandleTest, FontSubstitutionTableFromPrinterData) {
    // The length is explicit because the text holds embedded nulls: 5 + 1 + 9 + 1 characters for
    // the two texts and 1 for the empty end, 17 in all or 34 bytes.
    const std::u16string stored(u"Arial\0Helvetica\0\0", 17);
    const DWORD bytes = static_cast<DWORD>(stored.size() * 2);
    SetData(u"FontSubTableSize", &bytes, 4, REG_DWORD);
    SetData(u"FontSubTable", stored.data(), bytes);
    DWORD size = 0;
    BYTE* table = GetFontSubstitutionTable(printer_, &size);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(size, bytes);
    EXPECT_EQ(Texts(table, size), (std::vector<std::u16string>{u"Arial", u"Helvetica", u""}));
    GlobalFree(table);
}

TEST_F(DddHandleTest, FontSubstitutionTableGrowsAndEndsWithAnEmptyText) {
    dddbuild::Database db = dddtest::SampleDatabase();
    // Removing the type 11 records makes the very first font lookup report not found.
    std::erase_if(db.records, [](const dddbuild::RecordSpec& r) { return r.type == 11; });
    Write(dddbuild::Build(db));
    DWORD size = 0;
    BYTE* table = GetFontSubstitutionTable(printer_, &size);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Texts(table, size), std::vector<std::u16string>{u""});
    EXPECT_EQ(size, 2u);
    GlobalFree(table);

    // Many sub-texts: the block grows past its first 1279 bytes.
    std::vector<std::string> names;
    // Each name has 20 characters, 42 bytes with its terminator, and "Gothic" adds 14. Forty pairs
    // of 56 bytes and the 2-byte end make 2242, so the block grows once, from 1279 to 2559, in the
    // middle of the 23rd pair.
    for (int i = 0; i < 40; ++i) names.push_back("QZ-Gothic-Weight-" + std::to_string(100 + i));
    dddbuild::Body font;
    font.str("Gothic").str("Gothic2").u16(static_cast<uint32_t>(names.size()));
    // The record body holds the count, then the sizes of all names, and only then the names
    // themselves, hence two passes over the list.
    for (const std::string& n : names)
        font.u16(static_cast<uint32_t>(dddbuild::InlineText(n).size()));
    for (const std::string& n : names) font.raw(dddbuild::InlineText(n));
    font.u16(0).u16(0).u32(0).u16(0).u16(0);
    db = dddtest::SampleDatabase();
    std::erase_if(db.records, [](const dddbuild::RecordSpec& r) { return r.type == 11; });
    db.add(11, 4, font);
    Write(dddbuild::Build(db));
    table = GetFontSubstitutionTable(printer_, &size);
    ASSERT_NE(table, nullptr);
    const std::vector<std::u16string> texts = Texts(table, size);
    // Forty pairs and the end text. The last pair starts at index 39 * 2 = 78.
    ASSERT_EQ(texts.size(), 81u);
    EXPECT_EQ(texts[78], u"QZ-Gothic-Weight-139");
    EXPECT_EQ(texts[79], u"Gothic");
    EXPECT_GT(size, 1279u);
    GlobalFree(table);
}

TEST(DddHandleBlocks, ConvertsItemValuesByType) {
    const uint32_t source = 0x11223344;
    struct Case {
        uint16_t type;
        int result;
        uint32_t value;
    };
    // The expected values assume little-endian storage: the first two bytes of 0x11223344 read as
    // 0x3344 and the first one as 0x44. Types 7 and 9 are refused.
    for (const Case& c : {Case{1, 1, 0x11223344}, Case{4, 1, 0x11223344}, Case{5, 1, 0x11223344},
                          Case{10, 1, 0x11223344}, Case{2, 1, 0x3344}, Case{3, 1, 0x3344},
                          Case{8, 1, 0x44}, Case{7, 0, 0}, Case{9, 0, 0}}) {
        // Cleared for each case, so that bytes a narrow copy leaves alone show as 0.
        uint32_t out = 0;
        EXPECT_EQ(ConvertItemValueByType(c.type, &out, &source), c.result) << c.type;
        EXPECT_EQ(out, c.value) << c.type;
    }
    const void* pointer = nullptr;
    EXPECT_EQ(ConvertItemValueByType(6, &pointer, &source), 1);
    // Type 6 hands over the address of the source, not its contents.
    EXPECT_EQ(pointer, &source);
    EXPECT_EQ(ConvertItemValueByType(1, nullptr, &source), 0);
    EXPECT_EQ(ConvertItemValueByType(1, &pointer, nullptr), 0);
}

TEST(DddHandleBlocks, GrowBlockKeepsTheOldBytes) {
    // Must come from GlobalAlloc, since GrowBlock releases it with GlobalFree.
    BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, 4));
    std::memcpy(block, "abcd", 4);
    BYTE* grown = GrowBlock(block, 4, 8);
    ASSERT_NE(grown, nullptr);
    // The four added bytes are zero because the new block starts zeroed.
    EXPECT_EQ(std::memcmp(grown, "abcd\0\0\0\0", 8), 0);
    // A smaller size keeps only the first bytes. Each call frees the block passed in, so just the
    // last one is left to free.
    BYTE* shrunk = GrowBlock(grown, 8, 2);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(std::memcmp(shrunk, "ab", 2), 0);
    GlobalFree(shrunk);
}

TEST(DddHandleBlocks, MapsDatabaseStatuses) {
    EXPECT_EQ(MapDatabaseStatus(DDD_BAD), 1);
    EXPECT_EQ(MapDatabaseStatus(DDD_NOT_FOUND), 2);
    EXPECT_EQ(MapDatabaseStatus(DDD_NO_MEMORY), 3);
    // Statuses without a mapping of their own come out as the general failure 1.
    EXPECT_EQ(MapDatabaseStatus(DDD_BAD_VERSION), 1);
}

}  // namespace
