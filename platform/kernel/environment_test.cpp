/*
 * Runs the temp-file, current-folder, short-path, expansion and shell-folder calls on the file
 * fixture's machine and compares text, returned lengths and last errors. Variables are changed
 * through setEnvironment, and native() gives the host path for checks on disk.
 */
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

TEST_F(FileApiTest, TempPathAndUniqueTempFiles) {
    WCHAR path[MAX_PATH];
    const DWORD len = GetTempPathW(MAX_PATH, path);
    EXPECT_EQ(std::u16string(path), u"C:\\Users\\User\\AppData\\Local\\Temp\\");
    EXPECT_EQ(len, qz::WStrLen(path));
    WCHAR small[4];
    EXPECT_EQ(GetTempPathW(4, small), len + 1);  // size needed, NUL included

    // With TMP gone the lookup moves on to TEMP, whose value lacks the trailing backslash that the
    // call adds.
    setEnvironment(u"TMP", std::nullopt);
    setEnvironment(u"TEMP", u"D:\\Tmp");
    GetTempPathW(MAX_PATH, path);
    EXPECT_EQ(std::u16string(path), u"D:\\Tmp\\");

    std::set<std::u16string> names;
    for (int i = 0; i < 50; ++i) {
        WCHAR name[MAX_PATH];
        // Three characters of the prefix DQDX are used. Each call leaves its file on disk, so a
        // later call cannot return the same name and all 50 differ.
        UINT u = GetTempFileNameW(u"C:\\Windows", u"DQDX", 0, name);
        ASSERT_NE(u, 0u);
        const std::u16string s(name);
        EXPECT_EQ(s.rfind(u"C:\\Windows\\DQD", 0), 0u) << qz::ToUtf8(s);
        EXPECT_EQ(s.substr(s.size() - 4), u".tmp");
        EXPECT_TRUE(fs::exists(native(s)));
        names.insert(s);
    }
    EXPECT_EQ(names.size(), 50u);
    WCHAR name[MAX_PATH];
    // A given number is used as it stands, 0x1234 becoming the digits 1234, and no file is
    // created.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows", u"x", 0x1234, name), 0x1234u);
    EXPECT_EQ(std::u16string(name), u"C:\\Windows\\x1234.tmp");
    // Number 0 asks for a real file, so here the missing folder matters.
    EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(FileApiTest, CurrentFolderAndShortPaths) {
    WCHAR path[MAX_PATH];
    // 19 is the length without the NUL; the small buffer further down yields 20, with it.
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, path), 19u);
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32");
    EXPECT_EQ(GetCurrentDirectoryW(3, path), 20u);

    // Without 8.3 names an existing path is its own short form.
    EXPECT_EQ(GetShortPathNameW(u"C:\\Windows", path, MAX_PATH), 10u);
    EXPECT_EQ(std::u16string(path), u"C:\\Windows");
    EXPECT_EQ(GetShortPathNameW(u"C:\\Windows", path, 5), 11u);
    EXPECT_EQ(GetShortPathNameW(u"C:\\No Such Folder", path, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileApiTest, EnvironmentExpansionCalls) {
    WCHAR buf[MAX_PATH];
    EXPECT_TRUE(ExpandEnvironmentStringsForUserW(nullptr, u"%TMP%\\", buf, MAX_PATH));
    EXPECT_EQ(std::u16string(buf), u"C:\\Users\\User\\AppData\\Local\\Temp\\");
    setEnvironment(u"TMP", std::nullopt);
    EXPECT_TRUE(ExpandEnvironmentStringsForUserW(nullptr, u"%TMP%\\", buf, MAX_PATH));
    EXPECT_EQ(std::u16string(buf), u"%TMP%\\");  // unset: left as written
    // The expanded C:\Windows needs 11 units, more than the 5 given.
    EXPECT_FALSE(ExpandEnvironmentStringsForUserW(nullptr, u"%windir%", buf, 5));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // C:\Windows\x is 12 characters, so 13 comes back both for a size query and for a copy.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%\\x", nullptr, 0), 13u);
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%\\x", buf, MAX_PATH), 13u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\x");

    EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
    EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 19u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32");
    EXPECT_EQ(GetSystemDirectoryW(buf, 5), 20u);

    // The create flag makes the folder on disk, which is_directory confirms below; 0x7F matches no
    // folder the call handles.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, nullptr,
                               SHGFP_TYPE_CURRENT, buf),
              S_OK);
    EXPECT_EQ(std::u16string(buf), u"C:\\Users\\Public\\Documents");
    EXPECT_TRUE(fs::is_directory(native(buf)));
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7F, nullptr, 0, buf), E_INVALIDARG);
}

}  // namespace
