// The page store's files outside the job: the folder a job is saved to and
// the fax destination file, which must stay inside the folder the user chose.
#include "render/core/page_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "render/core/testing/table_manager.h"
#include "render/testing/fake_render_core.h"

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

}  // namespace
}  // namespace qztest
