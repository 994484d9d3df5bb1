#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "platform/base/filetime.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/testing/file_fixture.h"

namespace {

namespace fs = std::filesystem;

using qztest::FileApiTest;

TEST_F(FileApiTest, FindDataReportsSizeTimesAndAttributes) {
    writeFile(u"C:\\pkg\\b.dqd", std::string(70000, 'x'));
    writeFile(u"C:\\pkg\\A.dqd", "12345");
    writeFile(u"C:\\pkg\\c.txt", "");
    CreateDirectoryW(u"C:\\pkg\\sub", nullptr);

    std::vector<std::u16string> names;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(u"C:\\pkg\\*.DQD", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do names.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A.dqd", u"b.dqd"}));

    const WIN32_FIND_DATAW big = find(u"C:\\PKG\\B.DQD");
    EXPECT_EQ(std::u16string(big.cFileName), u"b.dqd");  // the name as stored
    EXPECT_EQ(big.nFileSizeLow, 70000u);
    EXPECT_EQ(big.nFileSizeHigh, 0u);
    EXPECT_EQ(big.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    struct stat st {};
    ASSERT_EQ(::stat(native(u"C:\\pkg\\b.dqd").c_str(), &st), 0);
    EXPECT_EQ(qz::FileTimeValue(big.ftLastWriteTime),
              qz::FileTimeValue(qz::FileTimeFromTimespec(st.st_mtim)));
    EXPECT_EQ(find(u"C:\\pkg\\sub").dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);

    std::set<std::u16string> all;
    h = FindFirstFileW(u"C:\\pkg\\*.*", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do all.insert(fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    EXPECT_EQ(all, (std::set<std::u16string>{u".", u"..", u"A.dqd", u"b.dqd", u"c.txt", u"sub"}));

    EXPECT_EQ(FindFirstFileW(u"C:\\pkg\\*.zzz", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"C:\\nope\\*.dqd", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FileApiTest, FindDataChangesWhenAFileIsTouchedOrRenamed) {
    writeFile(u"C:\\d\\model.dqd", "one");
    const WIN32_FIND_DATAW before = find(u"C:\\d\\model.dqd");

    // Touch: same size, later write time.
    HANDLE h = open(u"C:\\d\\model.dqd", GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME later = qz::MakeFileTime(qz::FileTimeValue(before.ftLastWriteTime) + 10000000);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &later));
    CloseHandle(h);
    const WIN32_FIND_DATAW touched = find(u"C:\\d\\model.dqd");
    EXPECT_NE(qz::FileTimeValue(touched.ftLastWriteTime),
              qz::FileTimeValue(before.ftLastWriteTime));
    EXPECT_EQ(touched.nFileSizeLow, before.nFileSizeLow);

    ASSERT_TRUE(MoveFileExW(u"C:\\d\\model.dqd", u"C:\\d\\renamed.dqd", 0));
    WIN32_FIND_DATAW fd{};
    EXPECT_EQ(FindFirstFileW(u"C:\\d\\model.dqd", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(find(u"C:\\d\\*.dqd").cFileName), u"renamed.dqd");
}

}  // namespace
