// The sample package's device database: built from its source, installed
// with the package, found among the driver's files and answering queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_locate.h"
#include "render/devicedb/ddd_query.h"
#include "render/testing/ddd_fixture.h"

namespace {

const std::filesystem::path kPackage = std::filesystem::path(QZ_SOURCE_DIR) / "samples/qzsample";

// Binary mode keeps the bytes as stored, so the comparison below is exact; a file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SampleDatabase, CheckedInFilesAreTheBuildOfTheSource) {
    // Both files are compared whole, so a single differing byte fails the test. EXPECT_TRUE with
    // == keeps a mismatch from printing two binary files.
    const dddbuild::Files built = dddbuild::Build(dddtest::SampleDatabase());
    // Rebuild with: qzdddbuild samples/qzsample/src/qzsample.ddds samples/qzsample/qzsample.ddd
    EXPECT_TRUE(ReadFile(kPackage / "qzsample.ddd") == built.ddd);
    EXPECT_TRUE(ReadFile(kPackage / "qzsample.cdd") == built.cdd);
}

class InstalledSampleDatabase : public dddtest::DatabaseTest {};

TEST_F(InstalledSampleDatabase, IsFoundAmongTheDriverFilesAndAnswers) {
    const qz::InstalledPrinter installed = qz::InstallDriverPackage(kPackage);
    HANDLE printer = nullptr;
    // OpenPrinterW takes a non-const string, hence the mutable copy of the name.
    std::u16string name = installed.printerName;
    ASSERT_TRUE(OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &printer, nullptr));
    const std::u16string path = FindDeviceDatabasePath(printer);
    // Closed before the assertion, since a failing ASSERT returns from the test and would leave
    // the handle open.
    ClosePrinter(printer);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(qz::EqualsNoCase(path.substr(path.rfind(u'\\') + 1), u"qzsample.ddd"));
    // The string DLLs lie in the driver folder, beside the plug-in.
    services_.moduleDirectory = path.substr(0, path.rfind(u'\\') + 1);
    ASSERT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(path.c_str()), &ddd_, &cdd_), 0);
    DDD_ITEM_DESCRIPTION* d = nullptr;
    ASSERT_EQ(ddd_QueryItemDescription(&ddd_, &cdd_, 8, 0, &d), 0);
    EXPECT_EQ(d->name, u"Paper Size");
    // Freeing goes through a pointer to the base type, so the address of d cannot be passed; d
    // still holds the old address afterwards and must not be used.
    DDD_RECORD* r = d;
    ddd_FreeRecord(&r, DDD_OWN_TYPE);
    DDD_RECORD* finisher = nullptr;
    ASSERT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 19, 1, 0, &finisher), 0);
    EXPECT_EQ(static_cast<DDD_TYPE19_RECORD*>(finisher)->name.text, u"Finisher Unit");
    ddd_FreeRecord(&finisher, DDD_OWN_TYPE);
}

}  // namespace
