// The page store's files outside the job: the folder a job is saved to and
// the fax destination file, which must stay inside the folder the user chose;
// and the accessors of the fax destination data read from that file.
#include "render/job/page_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "render/testing/fake_render_core.h"
#include "render/testing/table_manager.h"

namespace qztest {
namespace {

class PageStoreFilesTest : public RenderJobTest {
  protected:
    void SetUp() override {
        RenderJobTest::SetUp();
        pdev_.pdevObject = &object_;
        object_.renderPdev = &pdev_;
    }
    void TearDown() override {
        object_.renderPdev = nullptr;
        pdev_.pdevObject = nullptr;
        RenderJobTest::TearDown();
    }
    // The folder and file-name items of the fax destination file.
    void FaxFile(const std::u16string& folder, const std::u16string& name) {
        object_.manager.textIds[1829] = folder;
        object_.manager.textIds[375] = name;
    }

    rendertest::TablePdev object_;
};

// A page body that begins a page: the page starts being stored only in a
// job that stores its pages and while no page is open or closed; it is the
// current page, the first of the store's window.
TEST_F(PageStoreFilesTest, APageIsStoredFromItsBeginningOnlyInAJobThatStoresPages) {
    const struct {
        const char* what;
        int storePages;
        uint32_t stateBefore, stateAfter;
        uint16_t firstAfter;
    } cases[] = {
        {"a storing job", 1, 0, 0x8000, 7},
        {"a job that stores nothing", 0, 0, 0, 0},
        {"a page already open", 1, 0x8000, 0x8000, 0},
        {"a closed page pending", 1, 0x8006, 0x8006, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdev_.pageEmission = PAGE_STATE{};
        pdev_.pageEmission.emissionFlags = kPageDocumentOpen | kPageEmissionStarted;
        pdev_.pageEmission.pageNumber = 7;
        pdev_.pageEmission.storeState = c.stateBefore;
        pdev_.jobSettings.storePages = c.storePages;
        EXPECT_EQ(BeginStoredPageIfStoring(&pdev_), 0);
        EXPECT_EQ(pdev_.pageEmission.storeState, c.stateAfter);
        EXPECT_EQ(pdev_.pageEmission.firstStoredPage, c.firstAfter);
    }
    EXPECT_EQ(BeginStoredPageIfStoring(nullptr), -1);
}

TEST_F(PageStoreFilesTest, SavedJobsAndFaxFilesStayInTheirFolder) {
    const struct {
        const char16_t* name;
        bool bare;
    } names[] = {{u"report", true},      {u"report.qfd", true}, {u"", false},
                 {u".", false},          {u"..", false},        {u"..\\up", false},
                 {u"sub/report", false}, {u"C:report", false},  {u"a\u00A5b", false}};
    for (const auto& n : names) EXPECT_EQ(IsBareFileName(n.name), n.bare) << qz::ToUtf8(n.name);

    // Only the folders of the path are made.
    EXPECT_EQ(CreateFolderPath(u"C:\\Users\\User\\Saved\\2024\\May"), 0u);
    EXPECT_TRUE(
        std::filesystem::is_directory(qz::NativePath(u"C:\\Users\\User\\Saved\\2024\\May")));
    EXPECT_EQ(CreateFolderPath(u"C:/Users/User/Saved/2024/May/"), 0u);

    // The destination file goes after the job only when it is a bare name in
    // the chosen folder.
    const std::filesystem::path fax = qz::NativePath(u"C:\\Users\\User\\Fax");
    const std::filesystem::path other = qz::NativePath(u"C:\\Users\\User\\Other");
    std::filesystem::create_directories(fax);
    std::filesystem::create_directories(other);
    auto touch = [](const std::filesystem::path& p) { std::ofstream(p) << "x"; };
    touch(fax / "numbers.qfx");
    touch(other / "keep.txt");
    FaxFile(u"C:\\Users\\User\\Fax", u"..\\Other\\keep.txt");
    EXPECT_EQ(DeleteFaxOutputFile(&pdev_), 0);
    FaxFile(u"C:\\Users\\User\\Fax\\..\\Other", u"keep.txt");
    EXPECT_EQ(DeleteFaxOutputFile(&pdev_), 0);
    EXPECT_TRUE(std::filesystem::exists(other / "keep.txt"));
    FaxFile(u"C:\\Users\\User\\Fax", u"numbers.qfx");
    EXPECT_EQ(DeleteFaxOutputFile(&pdev_), 0);
    EXPECT_FALSE(std::filesystem::exists(fax / "numbers.qfx"));
}

// The destination data: a 1440-byte header (the count at byte 16, texts at
// 18 and 100), two bytes, then 742 bytes per destination. Each accessor keeps
// to the destinations the count announces, and the working block a cover
// sheet is made from holds the record and the header's two texts.
// A folder-store job is written into a temporary file of its own, whose name
// the record keeps; closing it answers 0 and leaves the file for its folder.
TEST_F(PageStoreFilesTest, AFolderStoreJobGoesIntoItsOwnTemporaryFile) {
    ASSERT_EQ(OpenFolderStoreTempFile(&pdev_), 0);
    ASSERT_NE(pdev_.folderStoreFileName, nullptr);
    const std::u16string name(qz::WView(pdev_.folderStoreFileName));
    EXPECT_TRUE(std::filesystem::exists(qz::NativePath(name)));
    EXPECT_EQ(CloseFolderStoreTempFile(&pdev_), 0);
    EXPECT_TRUE(std::filesystem::exists(qz::NativePath(name)));
    // Each job its own file.
    ASSERT_EQ(OpenFolderStoreTempFile(&pdev_), 0);
    EXPECT_NE(std::u16string(qz::WView(pdev_.folderStoreFileName)), name);
    EXPECT_EQ(CloseFolderStoreTempFile(&pdev_), 0);
    DeleteFileW(pdev_.folderStoreFileName);
    DeleteFileW(name.c_str());
    delete[] pdev_.folderStoreFileName;
    pdev_.folderStoreFileName = nullptr;
}

TEST_F(PageStoreFilesTest, FaxDestinationAccessorsKeepToTheCount) {
    std::vector<BYTE> data(kFaxFirstDestination + 3 * kFaxDestinationBytes, 0);
    data[kFaxCountOffset] = 2;  // the third record is there but not counted
    for (size_t i = 0; i < 3; ++i)
        std::memset(data.data() + kFaxFirstDestination + i * kFaxDestinationBytes,
                    static_cast<int>('a' + i), kFaxDestinationBytes);
    std::memset(data.data() + kFaxText1Offset, 'S', kFaxText2Offset - kFaxText1Offset);
    std::memset(data.data() + kFaxText2Offset, 'H', kFaxHeaderBytes - kFaxText2Offset);
    data[kFaxHeaderBytes] = 0x77;

    const BYTE* entry = reinterpret_cast<const BYTE*>(1);
    EXPECT_EQ(GetDestinationEntry(true, &pdev_, 0, &entry), 0) << "no data yet";
    EXPECT_EQ(entry, nullptr);
    ASSERT_EQ(SetFaxData(&pdev_, data.data(), static_cast<uint32_t>(data.size())), 0);
    ASSERT_EQ(GetDestinationEntry(false, &pdev_, 7, &entry), 1);
    EXPECT_EQ(entry, pdev_.fax.block);
    const struct {
        uint16_t index;
        int found;
        BYTE first;
    } cases[] = {{0, 1, 'a'}, {1, 1, 'b'}, {2, 0, 0}, {0xFFFF, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetDestinationEntry(true, &pdev_, c.index, &entry), c.found) << c.index;
        EXPECT_EQ(entry ? entry[0] : 0, c.first) << c.index;
        std::vector<BYTE> record(kFaxDestinationBytes, 0xEE);
        EXPECT_EQ(CopyDestinationEntry(&pdev_, c.index, record.data()), c.found) << c.index;
        EXPECT_EQ(record == std::vector<BYTE>(kFaxDestinationBytes, c.found ? c.first : 0xEE), true)
            << c.index;
        std::vector<BYTE> block(kFaxWorkingBytes, 0xEE);
        EXPECT_EQ(GetDestinationRecord(&pdev_, c.index, block.data()), c.found ? 0 : -1);
        if (c.found) {
            EXPECT_EQ(block[741], c.first);
            EXPECT_EQ(block[742], 'S');
            EXPECT_EQ(block[823], 'S');
            EXPECT_EQ(block[824], 'H');
            EXPECT_EQ(block[824 + kFaxHeaderBytes - kFaxText2Offset - 1], 'H');
            EXPECT_EQ(block[kFaxWorkingBytes - 1], 0);
        }
    }
    std::vector<BYTE> header(kFaxFirstDestination + 1, 0xEE);
    ASSERT_EQ(CopyFaxHeader(&pdev_, header.data()), 1);
    EXPECT_EQ(std::memcmp(header.data(), data.data(), kFaxFirstDestination), 0);
    EXPECT_EQ(header[kFaxFirstDestination - 2], 0x77);
    EXPECT_EQ(header[kFaxFirstDestination], 0xEE);
    EXPECT_EQ(CopyFaxHeader(&pdev_, nullptr), 0);
    EXPECT_EQ(CopyDestinationEntry(&pdev_, 0, nullptr), 0);
    EXPECT_EQ(GetDestinationEntry(true, &pdev_, 0, nullptr), 0);
    FreeFaxData(&pdev_);
    EXPECT_EQ(CopyFaxHeader(&pdev_, header.data()), 0);
}

}  // namespace
}  // namespace qztest
