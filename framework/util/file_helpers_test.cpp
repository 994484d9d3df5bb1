/*
 * Checks the file helpers against files and environment variables set up through the machine
 * fixture. Each test creates its own state first, then compares what the helpers report with it,
 * including null paths, missing files and folders.
 */
#include "framework/util/file_helpers.h"

#include <gtest/gtest.h>

#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

class FileHelpersTest : public qztest::MachineTest {
  protected:
    void WriteFile(std::u16string_view path, const std::string& bytes) { writeFile(path, bytes); }
};

TEST_F(FileHelpersTest, ExistenceAndSize) {
    WriteFile(u"C:\\Data\\model.dqd", std::string(1234, 'x'));
    WIN32_FIND_DATAW data{};
    EXPECT_TRUE(FileExists(u"C:\\Data\\model.dqd", &data));
    EXPECT_EQ(std::u16string(data.cFileName), u"model.dqd");
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_TRUE(PathExists(u"C:\\Data\\model.dqd"));
    // A folder counts as existing, because the directory search finds folders as well as files.
    EXPECT_TRUE(PathExists(u"C:\\Data"));
    EXPECT_EQ(GetFileSizeByFind(u"C:\\Data\\model.dqd"), 1234u);
    EXPECT_EQ(GetFileSizeByName(u"C:\\Data\\model.dqd"), 1234u);

    EXPECT_FALSE(FileExists(u"C:\\Data\\missing.dqd", &data));
    // Here the parent folder is absent too, not just the last name.
    EXPECT_FALSE(PathExists(u"C:\\Nowhere\\x"));
    EXPECT_FALSE(PathExists(nullptr));
    EXPECT_EQ(GetFileSizeByFind(u"C:\\Data\\missing.dqd"), 0u);
    EXPECT_EQ(GetFileSizeByName(u"C:\\Data\\missing.dqd"), 0u);
    EXPECT_EQ(GetFileSizeByName(nullptr), 0u);

    WriteFile(u"C:\\Data\\empty.bin", "");
    EXPECT_TRUE(FileExists(u"C:\\Data\\empty.bin", nullptr));
    // An empty file gives the same 0 as a missing one, so existence has to be asked separately, as
    // the line above does.
    EXPECT_EQ(GetFileSizeByName(u"C:\\Data\\empty.bin"), 0u);
}

TEST_F(FileHelpersTest, DeleteReportsWhetherTheFileIsGone) {
    WriteFile(u"C:\\Data\\job.tmp", "data");
    EXPECT_TRUE(DeleteFileByName(u"C:\\Data\\job.tmp"));
    EXPECT_FALSE(PathExists(u"C:\\Data\\job.tmp"));
    EXPECT_TRUE(DeleteFileByName(u"C:\\Data\\job.tmp"));  // already gone
    EXPECT_TRUE(DeleteFileByName(u"C:\\NoFolder\\job.tmp"));

    // A folder is not deleted as a file: that must not look like success.
    WriteFile(u"C:\\Data\\Sub\\keep.txt", "k");
    // DeleteFileW refuses a folder with an error other than the two "not found" codes, so the
    // helper returns false.
    EXPECT_FALSE(DeleteFileByName(u"C:\\Data\\Sub"));
    EXPECT_TRUE(PathExists(u"C:\\Data\\Sub\\keep.txt"));
    EXPECT_FALSE(DeleteFileByName(nullptr));
}

TEST_F(FileHelpersTest, UserTempFolderTakesTheFirstVariableThatExpands) {
    const std::u16string tmp = u"C:\\Users\\Tmp";
    const std::u16string temp = u"C:\\Users\\Temp";
    const std::u16string windir = u"C:\\Windows";
    // 3 + 300 characters, already more than the 260-character buffer before the trailing backslash
    // is added.
    const std::u16string tooLong = u"C:\\" + std::u16string(300, u'x');
    setEnvironment(u"TMP", tmp);
    setEnvironment(u"TEMP", temp);
    setEnvironment(u"windir", windir);

    std::u16string folder;
    ASSERT_TRUE(GetUserTempFolder(folder));
    // The closing backslash comes from the candidate text, not from the variable.
    EXPECT_EQ(folder, u"C:\\Users\\Tmp\\");

    setEnvironment(u"TMP", std::nullopt);
    ASSERT_TRUE(GetUserTempFolder(folder));
    EXPECT_EQ(folder, u"C:\\Users\\Temp\\");

    setEnvironment(u"TEMP", tooLong);  // does not fit 260 characters: skipped
    ASSERT_TRUE(GetUserTempFolder(folder));
    EXPECT_EQ(folder, u"C:\\Windows\\");

    setEnvironment(u"TEMP", std::nullopt);
    setEnvironment(u"windir", std::nullopt);
    // A marker value shows that a failed search leaves the output untouched.
    folder = u"unchanged";
    EXPECT_FALSE(GetUserTempFolder(folder));
    EXPECT_EQ(folder, u"unchanged");
}

}  // namespace
}  // namespace Qzpf
