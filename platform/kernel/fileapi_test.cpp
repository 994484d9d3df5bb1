/*
 * Runs the Windows-style file calls against the folders and environment that the MachineTest
 * fixture supplies, and checks both their results and the GetLastError code left behind. Paths go
 * in as Windows paths. The fixture's writeFile, readFile and native reach the same files from the
 * other side, so a result can be compared with what is really on the host. GetLastError has to be
 * read straight after the call under test, since a later call may replace the code. Handles and
 * files carry over from step to step within a test, so the order of the statements matters.
 */
#include "platform/kernel/fileapi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "platform/base/filetime.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Adds two shortcuts to the machine fixture: open fixes the sharing mode, security and template
// arguments, and find turns a search into a one-shot lookup of a single entry.
class FileApiTest : public qztest::MachineTest {
  protected:
    HANDLE open(const char16_t* path, DWORD access, DWORD disposition, DWORD attrs = 0) {
        return CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, attrs, nullptr);
    }
    // Returns the first match and closes the search itself, so callers hold no handle. On failure
    // the result is the zeroed structure, which shows up as an empty name, size 0 and no
    // attributes.
    WIN32_FIND_DATAW find(const char16_t* path) {
        WIN32_FIND_DATAW fd{};
        HANDLE h = FindFirstFileW(path, &fd);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << qz::ToUtf8(path);
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
        return fd;
    }
};

TEST_F(FileApiTest, WriteReadSeekAndSize) {
    HANDLE h = open(u"C:\\data\\f.bin", GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);  // folder missing
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\data", nullptr));
    h = open(u"C:\\data\\f.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The failed open above left ERROR_PATH_NOT_FOUND, so this shows that creating a new file with
    // CREATE_ALWAYS ends with the code at success. Callers can then tell a new file from a
    // replaced one.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // Starts at 7 so that the zero expected below must have been written by GetFileSize.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buf[16] = {};
    // Asks for 16 bytes with only 5 left after offset 6: a short read succeeds and n carries the
    // real count. The buffer text must therefore be built from n.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "world");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // end of file: success, 0 bytes
    EXPECT_EQ(n, 0u);
    // The file is 11 bytes long, so 5 back from the end is 6, and one more back from there is 5.
    // Moving 100 back from 5 would land before the start, which is refused.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 11);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(readFile(u"C:\\data\\f.bin"), "hello world");

    // A second CREATE_ALWAYS truncates and reports the file existed.
    h = open(u"c:\\DATA\\F.BIN", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(h);
    EXPECT_EQ(readFile(u"C:\\data\\f.bin"), "");
}

// Separates the ways an open can fail: the name is taken, the file is missing, its folder is
// missing, or the target is a folder opened without FILE_FLAG_BACKUP_SEMANTICS.
TEST_F(FileApiTest, DispositionsAndAccessErrors) {
    writeFile(u"C:\\f.txt", "abc");
    SetLastError(0);
    EXPECT_EQ(open(u"C:\\f.txt", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(open(u"C:\\missing.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(open(u"C:\\nodir\\x.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(open(u"C:\\Windows", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    HANDLE h = open(u"C:\\f.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));  // opened for reading only
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));  // closed twice
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    char c;
    // Nothing has been opened since h was closed, so its value cannot have been given to a newer
    // object and must be refused.
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Read-only files refuse writers and deletion until the attribute is cleared.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\f.txt", FILE_ATTRIBUTE_READONLY));
    // The archive bit is reported although only READONLY was set: 0x20 | 0x1. Setting NORMAL below
    // clears the read-only bit and leaves 0x20.
    EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(open(u"C:\\f.txt", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(u"C:\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\f.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(DeleteFileW(u"C:\\f.txt"));
    EXPECT_FALSE(DeleteFileW(u"C:\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileApiTest, FindDataReportsSizeTimesAndAttributes) {
    // 70000 does not fit in 16 bits (it would come back as 4464), so the size check below also
    // catches a narrowed length.
    writeFile(u"C:\\pkg\\b.dqd", std::string(70000, 'x'));
    writeFile(u"C:\\pkg\\A.dqd", "12345");
    writeFile(u"C:\\pkg\\c.txt", "");
    CreateDirectoryW(u"C:\\pkg\\sub", nullptr);

    std::vector<std::u16string> names;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(u"C:\\pkg\\*.DQD", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FindFirstFileW has already delivered the first entry, so the body must run once before
    // FindNextFileW overwrites fd.
    do names.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    // Read before FindClose, which could change the code. ERROR_NO_MORE_FILES marks a normal end
    // of the listing, as opposed to a search that broke off.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    // A vector, so order counts: A.dqd comes first although b.dqd was written first. The
    // upper-case pattern still finds both lower-case extensions.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A.dqd", u"b.dqd"}));

    const WIN32_FIND_DATAW big = find(u"C:\\PKG\\B.DQD");
    EXPECT_EQ(std::u16string(big.cFileName), u"b.dqd");  // the name as stored
    EXPECT_EQ(big.nFileSizeLow, 70000u);
    EXPECT_EQ(big.nFileSizeHigh, 0u);
    EXPECT_EQ(big.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    struct stat st {};
    // Takes the write time from the host directly, so the reported one is compared with an
    // independent source.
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
    // "*.*" also has to match "sub", which has no dot, and the "." and ".." entries. A set is used
    // here, so the order is not checked.
    EXPECT_EQ(all, (std::set<std::u16string>{u".", u"..", u"A.dqd", u"b.dqd", u"c.txt", u"sub"}));

    // A folder that exists but holds no match gives ERROR_FILE_NOT_FOUND; a missing folder gives
    // ERROR_PATH_NOT_FOUND.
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
    // 10000000 units of 100 ns are one second.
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

TEST_F(FileApiTest, SetFileTimeRestoresTheExactTime) {
    writeFile(u"C:\\cache.dqdc", "data");
    HANDLE h = open(u"C:\\cache.dqdc", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME saved{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &saved));
    // An odd 100 ns count, to see no precision is lost.
    const FILETIME odd = qz::MakeFileTime(132537600001234567ull);
    DWORD n;
    // The write comes before SetFileTime because writing moves the file's write time; in the other
    // order the value set would be lost.
    WriteFile(h, "more", 4, &n, nullptr);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &odd));
    FILETIME now{};
    GetFileTime(h, nullptr, nullptr, &now);
    // The count ends in 1234567 units, or 0.1234567 s past a whole second. Storage in microseconds
    // would drop the final 7.
    EXPECT_EQ(qz::FileTimeValue(now), 132537600001234567ull);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &saved));
    CloseHandle(h);
    // Looked up by name after the close, so closing a handle that was written through must not
    // stamp a new time.
    EXPECT_EQ(qz::FileTimeValue(find(u"C:\\cache.dqdc").ftLastWriteTime), qz::FileTimeValue(saved));

    h = open(u"C:\\cache.dqdc", GENERIC_READ, OPEN_EXISTING);
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &odd));  // not opened for writing
    CloseHandle(h);
}

TEST_F(FileApiTest, CopyMoveAndDirectories) {
    writeFile(u"C:\\a.txt", "AAA");
    writeFile(u"C:\\b.txt", "BBB");
    EXPECT_FALSE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", FALSE));
    EXPECT_EQ(readFile(u"C:\\b.txt"), "AAA");
    // A copy keeps the source's write time instead of getting the time of copying.
    EXPECT_EQ(qz::FileTimeValue(find(u"C:\\b.txt").ftLastWriteTime),
              qz::FileTimeValue(find(u"C:\\a.txt").ftLastWriteTime));
    // An existing target gives ERROR_ALREADY_EXISTS for a move but ERROR_FILE_EXISTS for a copy,
    // so the two codes are not interchangeable.
    EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), INVALID_FILE_ATTRIBUTES);

    EXPECT_TRUE(CreateDirectoryW(u"C:\\dir", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\dir", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // CreateDirectoryW makes only the last component; SHCreateDirectoryExW below makes the whole
    // chain.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\x\\y", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    writeFile(u"C:\\dir\\f", "");
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\dir"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(DeleteFileW(u"C:\\dir"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The error code is the return value here, with 0 for success, so GetLastError is not
    // consulted.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\deep\\er\\folder", nullptr), 0);
    EXPECT_TRUE(fs::is_directory(native(u"C:\\deep\\er\\folder")));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\deep\\er\\folder", nullptr),
              static_cast<int>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\b.txt", nullptr),
              static_cast<int>(ERROR_FILE_EXISTS));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative\\path", nullptr),
              static_cast<int>(ERROR_BAD_PATHNAME));
}

TEST_F(FileApiTest, TempPathAndUniqueTempFiles) {
    WCHAR path[MAX_PATH];
    const DWORD len = GetTempPathW(MAX_PATH, path);
    EXPECT_EQ(std::u16string(path), u"C:\\Users\\User\\AppData\\Local\\Temp\\");
    EXPECT_EQ(len, qz::WStrLen(path));
    WCHAR small[4];
    // The path is 33 units long, so a 4-unit buffer yields 34.
    EXPECT_EQ(GetTempPathW(4, small), len + 1);  // size needed, NUL included

    // TMP is looked at before TEMP, so it has to be removed for TEMP to count. The TEMP value has
    // no trailing backslash; the call adds it.
    setEnvironment(u"TMP", std::nullopt);
    setEnvironment(u"TEMP", u"D:\\Tmp");
    GetTempPathW(MAX_PATH, path);
    EXPECT_EQ(std::u16string(path), u"D:\\Tmp\\");

    std::set<std::u16string> names;
    for (int i = 0; i < 50; ++i) {
        WCHAR name[MAX_PATH];
        UINT u = GetTempFileNameW(u"C:\\Windows", u"DQDX", 0, name);
        ASSERT_NE(u, 0u);
        const std::u16string s(name);
        // rfind with position 0 is a starts-with test. Four prefix characters are passed and the
        // first three are looked for.
        EXPECT_EQ(s.rfind(u"C:\\Windows\\DQD", 0), 0u) << qz::ToUtf8(s);
        EXPECT_EQ(s.substr(s.size() - 4), u".tmp");
        EXPECT_TRUE(fs::exists(native(s)));
        names.insert(s);
    }
    // The files stay on disk during the loop, so a repeated number would collide; 50 distinct
    // names show none did.
    EXPECT_EQ(names.size(), 50u);
    WCHAR name[MAX_PATH];
    // A nonzero number is used as given: it appears in hex in the name and is returned unchanged.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows", u"x", 0x1234, name), 0x1234u);
    EXPECT_EQ(std::u16string(name), u"C:\\Windows\\x1234.tmp");
    EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(FileApiTest, EnvironmentExpansionCalls) {
    WCHAR buf[MAX_PATH];
    EXPECT_TRUE(ExpandEnvironmentStringsForUserW(nullptr, u"%TMP%\\", buf, MAX_PATH));
    EXPECT_EQ(std::u16string(buf), u"C:\\Users\\User\\AppData\\Local\\Temp\\");
    setEnvironment(u"TMP", std::nullopt);
    EXPECT_TRUE(ExpandEnvironmentStringsForUserW(nullptr, u"%TMP%\\", buf, MAX_PATH));
    EXPECT_EQ(std::u16string(buf), u"%TMP%\\");  // unset: left as written
    EXPECT_FALSE(ExpandEnvironmentStringsForUserW(nullptr, u"%windir%", buf, 5));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // "C:\Windows\x" is 12 units, 13 with the NUL. This call counts the NUL on success too,
    // whereas GetWindowsDirectoryW below returns 10 without it.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%\\x", nullptr, 0), 13u);
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%\\x", buf, MAX_PATH), 13u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\x");

    EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
    EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 19u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32");
    // Too small a buffer switches the result from 19 to 20, the size with the NUL, so a result not
    // below the buffer size means failure.
    EXPECT_EQ(GetSystemDirectoryW(buf, 5), 20u);

    // The flag is combined into the folder number (0x802e), so it must be split off before the
    // lookup.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, nullptr,
                               SHGFP_TYPE_CURRENT, buf),
              S_OK);
    EXPECT_EQ(std::u16string(buf), u"C:\\Users\\Public\\Documents");
    EXPECT_TRUE(fs::is_directory(native(buf)));
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7F, nullptr, 0, buf), E_INVALIDARG);
}

TEST_F(FileApiTest, LastErrorIsPerThread) {
    SetLastError(ERROR_MORE_DATA);
    // The join ends the thread before the last check, so its ERROR_FILE_NOT_FOUND would be seen
    // there if the code were shared.
    std::thread([] {
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}

}  // namespace
