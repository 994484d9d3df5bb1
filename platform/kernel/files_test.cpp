#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "platform/base/filetime.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/openfile.h"
#include "platform/kernel/testing/file_fixture.h"

namespace {

namespace fs = std::filesystem;

using qztest::FileApiTest;

TEST_F(FileApiTest, DeleteFileAnswersAlikeHoweverThePathIsSpelled) {
    // The file's status comes from the path's look-up, which finds a name spelled in another
    // case by listing the folder: each spelling gets the same answer, and a file refused stays.
    writeFile(u"C:\\Del\\plain.txt", "x");
    writeFile(u"C:\\Del\\locked.txt", "x");
    // The attribute is set only after the content is written, since a read-only file refuses
    // writers.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Del\\locked.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Del\\sub", nullptr));
    std::error_code ec;
    // The link is made on the host side, with both names passed through native(). The error_code
    // overload reports a failure to the ASSERT below instead of throwing.
    fs::create_symlink(native(u"C:\\Del\\locked.txt"), native(u"C:\\Del\\link"), ec);
    ASSERT_FALSE(ec) << ec.message();
    // The order of the rows matters. The refused spellings come first, while everything is still
    // in place; the link goes next, with locked.txt checked afterwards; then Plain.TXT deletes
    // plain.txt, so that the last row, naming the same file in its own case, must find nothing.
    const struct {
        const char16_t* path;  // several spellings of each file, deleted one after another
        DWORD error;           // 0: deleted
        const char16_t* stays;
    } cases[] = {
        {u"C:\\DEL\\locked.txt", ERROR_ACCESS_DENIED, u"C:\\Del\\locked.txt"},
        {u"C:\\Del\\LOCKED.TXT", ERROR_ACCESS_DENIED, u"C:\\Del\\locked.txt"},
        {u"C:\\del\\Sub", ERROR_ACCESS_DENIED, u"C:\\Del\\sub"},
        {u"C:\\Del\\sub", ERROR_ACCESS_DENIED, u"C:\\Del\\sub"},
        {u"C:\\DEL\\none.txt", ERROR_FILE_NOT_FOUND, nullptr},
        {u"C:\\Del\\none.txt", ERROR_FILE_NOT_FOUND, nullptr},
        {u"C:\\Nowhere\\none.txt", ERROR_PATH_NOT_FOUND, nullptr},
        // A link goes, not the read-only file it leads to.
        {u"C:\\DEL\\LINK", 0, u"C:\\Del\\locked.txt"},
        {u"C:\\Del\\Plain.TXT", 0, nullptr},
        {u"C:\\Del\\plain.txt", ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.path));
        // Clears the code left by the previous row. Without this, two neighbouring rows that
        // expect the same error could pass on a stale value.
        SetLastError(0);
        EXPECT_EQ(DeleteFileW(c.path) != FALSE, c.error == 0);
        // The error code is compared only for refused deletions; a successful one makes no promise
        // here about the last error.
        if (c.error) EXPECT_EQ(GetLastError(), c.error);
        if (c.stays) EXPECT_NE(GetFileAttributesW(c.stays), INVALID_FILE_ATTRIBUTES);
    }
    // symlink_status looks at the link's own entry and does not follow it, so the check is about
    // the link and not about locked.txt, which must still be there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(native(u"C:\\Del\\link"))));
    EXPECT_FALSE(fs::exists(native(u"C:\\Del\\plain.txt")));
}

// OpenFile with OF_EXIST is a pure existence test: a positive result means found, HFILE_ERROR
// means not found, and the OFSTRUCT carries the full path or the error code back to the caller.
TEST_F(FileApiTest, OpenFileTellsWhetherAFileExists) {
    writeFile(u"C:\\data\\here.txt", "x");
    OFSTRUCT of{};
    EXPECT_GT(OpenFile("C:\\data\\here.txt", &of, OF_EXIST), 0);
    EXPECT_EQ(of.cBytes, sizeof of);
    EXPECT_STREQ(of.szPathName, "C:\\data\\here.txt");
    // The file is closed again: it can be deleted at once.
    EXPECT_TRUE(DeleteFileW(u"C:\\data\\here.txt"));
    // The same record is used again after the deletion, so nErrCode must be filled in by this
    // failing call. It holds the reason in the record itself, apart from GetLastError.
    EXPECT_EQ(OpenFile("C:\\data\\here.txt", &of, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
    // A long name is cut, never written past the record.
    const std::string longName = "C:\\data\\" + std::string(150, 'a');
    writeFile(qz::ToUtf16(longName), "x");
    EXPECT_GT(OpenFile(longName.c_str(), &of, OF_EXIST), 0);
    // The name has 8 + 150 = 158 characters. The record keeps the first 127, which are the 8 of
    // the folder part and 119 letters, and ends them with a null. The file is still found, so the
    // look-up uses the whole name and only the copy is shortened.
    EXPECT_EQ(std::string(of.szPathName), longName.substr(0, 127));
    // here.txt was deleted above, yet the answer is ERROR_INVALID_PARAMETER and not
    // ERROR_FILE_NOT_FOUND: an unsupported style is reported ahead of a missing file.
    EXPECT_EQ(OpenFile("C:\\data\\here.txt", &of, 0), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(OpenFile(nullptr, &of, OF_EXIST), HFILE_ERROR);
}

TEST_F(FileApiTest, WriteReadSeekAndSize) {
    // CREATE_ALWAYS creates the file but not the folder above it, so this first open has to fail.
    // The same open succeeds once CreateDirectoryW has run.
    HANDLE h = open(u"C:\\data\\f.bin", GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);  // folder missing
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\data", nullptr));
    h = open(u"C:\\data\\f.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A successful CREATE_ALWAYS on a new file must reset the last error. The ERROR_PATH_NOT_FOUND
    // of the failed open would otherwise still be there, and callers read this code after success
    // to learn whether the file existed.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // Starts at a value other than zero, to show that GetFileSize really writes the high half,
    // even for a small file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);
    // Offset 6 is the first byte after "hello ", so the read below returns the remaining 5 of the
    // 11 bytes although the buffer has room for 16.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "world");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // end of file: success, 0 bytes
    EXPECT_EQ(n, 0u);
    // Each seek builds on the position before it: 11 - 5 = 6 from the end, then 6 - 1 = 5 from the
    // current position. Going back 100 from 5 would give -95, which is refused.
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

TEST_F(FileApiTest, EmptyingDispositionsLeaveOnlyTheNewBytesWhateverTheFileHeld) {
    // An already empty file is not emptied again; the caller cannot tell.
    struct Case {
        // A null pointer and an empty string are different starting points: no file at all, and a
        // file of zero bytes. TRUNCATE_EXISTING has no null row because it needs a file to open.
        const char* before;  // nullptr: no file
        DWORD disposition;
        // Expected after a successful open. CREATE_ALWAYS uses ERROR_ALREADY_EXISTS to tell the
        // caller that a file was there, even an empty one, while TRUNCATE_EXISTING leaves
        // ERROR_SUCCESS.
        DWORD lastError;
    };
    const Case cases[] = {
        {nullptr, CREATE_ALWAYS, ERROR_SUCCESS},
        {"", CREATE_ALWAYS, ERROR_ALREADY_EXISTS},
        {"old", CREATE_ALWAYS, ERROR_ALREADY_EXISTS},
        {"", TRUNCATE_EXISTING, ERROR_SUCCESS},
        {"old bytes", TRUNCATE_EXISTING, ERROR_SUCCESS},
        // A single byte is emptied too.
        {"x", CREATE_ALWAYS, ERROR_ALREADY_EXISTS},
        {"x", TRUNCATE_EXISTING, ERROR_SUCCESS},
    };
    ASSERT_TRUE(CreateDirectoryW(u"C:\e", nullptr));
    for (const Case& c : cases) {
        // The null pointer must be replaced before the std::string is built, as constructing one
        // from null is undefined.
        const std::string label =
            std::string(c.before ? c.before : "(none)") + " " + std::to_string(c.disposition);
        // Removes what the previous row left, so that a null row really starts without a file. The
        // result is ignored because there may be nothing to delete.
        DeleteFileW(u"C:\e\f.tmp");
        if (c.before) writeFile(u"C:\e\f.tmp", c.before);
        HANDLE h = open(u"C:\e\f.tmp", GENERIC_READ | GENERIC_WRITE, c.disposition);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << label;
        EXPECT_EQ(GetLastError(), c.lastError) << label;
        // The emptiness is checked twice, through the open handle and then by name, before
        // anything new is written.
        EXPECT_EQ(GetFileSize(h, nullptr), 0u) << label;
        EXPECT_EQ(readFile(u"C:\e\f.tmp"), "") << label;
        DWORD n = 0;
        // Shorter than some of the old contents, so leftovers would show: writing "new" over an
        // "old bytes" that had not been emptied would leave "new bytes".
        ASSERT_TRUE(WriteFile(h, "new", 3, &n, nullptr)) << label;
        EXPECT_TRUE(CloseHandle(h));
        EXPECT_EQ(readFile(u"C:\e\f.tmp"), "new") << label;
    }
}

// Walks one file through its refusals: wrong disposition, wrong access, closed handle, read-only
// attribute. The order counts, since the deletion at the end works only after the handle is closed
// and the attribute cleared.
TEST_F(FileApiTest, DispositionsAndAccessErrors) {
    writeFile(u"C:\\f.txt", "abc");
    SetLastError(0);
    EXPECT_EQ(open(u"C:\\f.txt", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // A missing last component gives ERROR_FILE_NOT_FOUND, a missing folder before it gives
    // ERROR_PATH_NOT_FOUND. Callers can tell from this whether creating the file alone would be
    // enough.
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
    // h keeps its old value after the close. No other open comes in between, so that value cannot
    // have been given to a new handle, and both this close and the ReadFile below must be refused.
    EXPECT_FALSE(CloseHandle(h));  // closed twice
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    char c;
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Read-only files refuse writers and deletion until the attribute is cleared.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\f.txt", FILE_ATTRIBUTE_READONLY));
    // Only READONLY was set, but ARCHIVE is reported beside it, as it is for an ordinary file.
    EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(open(u"C:\\f.txt", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(u"C:\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // FILE_ATTRIBUTE_NORMAL stands for no special attributes: it clears READONLY, and the file
    // then reads back as ARCHIVE rather than as NORMAL.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\f.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(DeleteFileW(u"C:\\f.txt"));
    EXPECT_FALSE(DeleteFileW(u"C:\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
}

// An open through a link answers as an open of what it leads to: a folder is refused, a
// read-only file refuses writers, and a file is opened with its own bytes.
TEST_F(FileApiTest, AnOpenThroughALinkAnswersForWhatItLeadsTo) {
    writeFile(u"C:\\target.txt", "data");
    std::filesystem::create_directories(native(u"C:\\folder"));
    std::filesystem::create_symlink(native(u"C:\\target.txt"), native(u"C:\\file.lnk"));
    std::filesystem::create_directory_symlink(native(u"C:\\folder"), native(u"C:\\dir.lnk"));
    EXPECT_EQ(open(u"C:\\dir.lnk", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The attribute is put on the target, not on the link, so the refusal below can come only from
    // following file.lnk to target.txt.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\target.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(open(u"C:\\file.lnk", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Read-only stops writers alone; a reader still gets through the link to the target's bytes.
    HANDLE h = open(u"C:\\file.lnk", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char bytes[8] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, bytes, sizeof bytes, &n, nullptr));
    EXPECT_EQ(std::string(bytes, n), "data");
    CloseHandle(h);
}

// A link answers for itself: marked as a link, with the kind of what it
// leads to; a link whose target is gone still exists.
TEST_F(FileApiTest, LinksAreMarkedAsLinks) {
    writeFile(u"C:\\target.txt", "data");
    std::filesystem::create_directories(native(u"C:\\folder"));
    std::filesystem::create_symlink(native(u"C:\\target.txt"), native(u"C:\\file-link"));
    std::filesystem::create_directory_symlink(native(u"C:\\folder"), native(u"C:\\dir-link"));
    // gone.txt is never created, so this link leads nowhere from the start.
    std::filesystem::create_symlink(native(u"C:\\gone.txt"), native(u"C:\\dangling"));
    // A link reports its target's kind plus REPARSE_POINT. The dangling one has no target to take
    // a kind from, so REPARSE_POINT stands alone. The last row looks for a missing name beyond a
    // folder link; INVALID_FILE_ATTRIBUTES is compared there like any other value.
    const struct {
        const char16_t* path;
        DWORD attributes;
    } cases[] = {
        {u"C:\\target.txt", FILE_ATTRIBUTE_ARCHIVE},
        {u"C:\\folder", FILE_ATTRIBUTE_DIRECTORY},
        {u"C:\\file-link", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
        {u"C:\\dir-link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
        {u"C:\\dangling", FILE_ATTRIBUTE_REPARSE_POINT},
        {u"C:\\dir-link\\none", INVALID_FILE_ATTRIBUTES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.path));
        EXPECT_EQ(GetFileAttributesW(c.path), c.attributes);
    }
}

// Guards the pattern of saving a file's write time, changing the file and putting the time back,
// where even a small rounding would make the file look altered.
TEST_F(FileApiTest, SetFileTimeRestoresTheExactTime) {
    writeFile(u"C:\\cache.dqdc", "data");
    HANDLE h = open(u"C:\\cache.dqdc", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME saved{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &saved));
    // An odd 100 ns count, to see no precision is lost.
    const FILETIME odd = qz::MakeFileTime(132537600001234567ull);
    DWORD n;
    // This write would itself move the modification time, so the SetFileTime calls that follow
    // must win over it.
    WriteFile(h, "more", 4, &n, nullptr);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &odd));
    FILETIME now{};
    GetFileTime(h, nullptr, nullptr, &now);
    // The value ends in 7 units of 100 ns. A time kept in whole microseconds would come back
    // ending in 1234560 instead of 1234567.
    EXPECT_EQ(qz::FileTimeValue(now), 132537600001234567ull);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &saved));
    CloseHandle(h);
    // Read by name after the close, which shows that closing the handle does not stamp the file
    // with the time of the earlier write.
    EXPECT_EQ(qz::FileTimeValue(find(u"C:\\cache.dqdc").ftLastWriteTime), qz::FileTimeValue(saved));

    h = open(u"C:\\cache.dqdc", GENERIC_READ, OPEN_EXISTING);
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &odd));  // not opened for writing
    CloseHandle(h);
}

TEST_F(FileApiTest, CopyMoveAndDirectories) {
    writeFile(u"C:\\a.txt", "AAA");
    writeFile(u"C:\\b.txt", "BBB");
    // TRUE means fail if the target exists. CopyFileW then reports ERROR_FILE_EXISTS, whereas
    // MoveFileExW below reports ERROR_ALREADY_EXISTS for the same situation.
    EXPECT_FALSE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", FALSE));
    EXPECT_EQ(readFile(u"C:\\b.txt"), "AAA");
    // A copy takes over the source's write time instead of getting the time of copying.
    EXPECT_EQ(qz::FileTimeValue(find(u"C:\\b.txt").ftLastWriteTime),
              qz::FileTimeValue(find(u"C:\\a.txt").ftLastWriteTime));
    EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), INVALID_FILE_ATTRIBUTES);

    EXPECT_TRUE(CreateDirectoryW(u"C:\\dir", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\dir", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // CreateDirectoryW makes one level only. C:\x does not exist, so C:\x\y cannot be made.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\x\\y", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Even an empty file counts as content and keeps the folder from being removed.
    writeFile(u"C:\\dir\\f", "");
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\dir"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(DeleteFileW(u"C:\\dir"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Unlike CreateDirectoryW, this call creates the missing parents as well. It returns the error
    // code itself, with 0 for success, so the checks compare the return value and not
    // GetLastError.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\deep\\er\\folder", nullptr), 0);
    EXPECT_TRUE(fs::is_directory(native(u"C:\\deep\\er\\folder")));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\deep\\er\\folder", nullptr),
              static_cast<int>(ERROR_ALREADY_EXISTS));
    // The code depends on what is in the way: ERROR_ALREADY_EXISTS for a folder, ERROR_FILE_EXISTS
    // for a file such as b.txt.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\b.txt", nullptr),
              static_cast<int>(ERROR_FILE_EXISTS));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative\\path", nullptr),
              static_cast<int>(ERROR_BAD_PATHNAME));
}

TEST_F(FileApiTest, LastErrorIsPerThread) {
    SetLastError(ERROR_MORE_DATA);
    // The new thread must start at 0 and not inherit ERROR_MORE_DATA. It is joined before the last
    // check, so its own SetLastError has certainly run by then and still must not show here.
    std::thread([] {
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}

TEST_F(FileApiTest, ShareModesOfOpenFilesAreHonoured) {
    writeFile(u"C:\\shared.txt", "data");
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    // Two opens agree only if each one's access is allowed by the other's share mode. With W/SR
    // then R/SR, the second's reading is allowed by the first, but the first's writing is not
    // allowed by the second, so it is refused. Adding SW to the second's share mode is enough to
    // let it in.
    const Case cases[] = {
        {R, 0, R, SR | SW | SD, false},  // share mode 0: nobody else
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},  // the first lets nobody write
        {W, SR, R, SR, false},       // the second would not let the first write
        {W, SR, R, SR | SW, true},
        {RW, SR | SW, RW, SR | SW, true},
        {0, 0, RW, 0, true},  // an open for attributes only conflicts with nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstAccess) + "/" + std::to_string(c.firstShare) + " then " +
                     std::to_string(c.secondAccess) + "/" + std::to_string(c.secondShare));
        HANDLE first = CreateFileW(u"C:\\shared.txt", c.firstAccess, c.firstShare, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = CreateFileW(u"C:\\shared.txt", c.secondAccess, c.secondShare, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        else
            CloseHandle(second);
        // Both handles are closed before the next row; one left open would take part in that row's
        // check.
        CloseHandle(first);
    }
    // A refused CREATE_ALWAYS leaves the file as it was; after the close it works.
    HANDLE h = CreateFileW(u"C:\\shared.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The sharing check has to come before the emptying. If the file were truncated first, the
    // refused call would still have destroyed "data".
    EXPECT_EQ(CreateFileW(u"C:\\shared.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(readFile(u"C:\\shared.txt"), "data");

    // Deleting or moving needs every open to share deletion.
    EXPECT_FALSE(DeleteFileW(u"C:\\shared.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileW(u"C:\\shared.txt", u"C:\\moved.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    h = CreateFileW(u"C:\\shared.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    // This time the open handle shares deletion, so the delete succeeds although h is still open.
    // h remains valid and is closed afterwards.
    EXPECT_TRUE(DeleteFileW(u"C:\\shared.txt"));
    CloseHandle(h);
}

// Another process's open: one that shares nothing keeps every open and the
// delete of this process out, and is kept out by any open here; opens that
// share agree across processes as they do within one.
TEST_F(FileApiTest, AnOpenSharingNothingHoldsAcrossProcesses) {
    writeFile(u"C:\\held.txt", "data");
    constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
    struct Case {
        DWORD childShare;  // how the other process holds the file
        DWORD share;       // how this process opens it
        bool opens;
    };
    const Case cases[] = {
        {0, SRW | FILE_SHARE_DELETE, false},
        {0, 0, false},
        {SRW, 0, false},
        {SRW, SRW, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.childShare) + " then " + std::to_string(c.share));
        // Two pipes keep the processes in step: the child reports through ready that its open is
        // done, and the parent lets it finish through done.
        int ready[2], done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child opens the file for itself, so the parent holds nothing. It sends back 'y'
            // or 'n' because gtest checks made in the child would not reach the parent's results,
            // and it leaves by _exit so that it does not run the rest of the tests or the exit
            // handlers.
            HANDLE h =
                CreateFileW(u"C:\\held.txt", RW, c.childShare, nullptr, OPEN_EXISTING, 0, nullptr);
            const char ok = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
            [[maybe_unused]] ssize_t r = ::write(ready[1], &ok, 1);
            char go;
            // Blocks with the file still open. The child's hold lasts until the parent has made
            // all its attempts and writes to done.
            r = ::read(done[0], &go, 1);
            ::_exit(0);
        }
        char ok = 0;
        // Waits for the child's open. Without this the parent could try the file first, and the
        // outcome would depend on timing.
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y');
        HANDLE h = CreateFileW(u"C:\\held.txt", RW, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        else
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        // A create-always that is refused leaves the other's bytes alone.
        EXPECT_EQ(
            CreateFileW(u"C:\\held.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
        EXPECT_EQ(readFile(u"C:\\held.txt"), "data");
        // The delete is tried only against a child that shares nothing. It must fail there, which
        // also keeps held.txt in place for the rows that follow.
        if (c.childShare == 0) {
            EXPECT_FALSE(DeleteFileW(u"C:\\held.txt"));
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        ASSERT_EQ(::write(done[1], "x", 1), 1);
        int status = 0;
        // The child's hold ends with its process, so it has to be gone before the next row starts
        // or that row would meet two holders.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    }
    // Once the other process is gone, nothing holds the file.
    HANDLE h = CreateFileW(u"C:\\held.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(readFile(u"C:\\held.txt"), "");
    EXPECT_TRUE(DeleteFileW(u"C:\\held.txt"));
}

TEST_F(FileApiTest, TrailingDotsAndBlanksOfANameAreDropped) {
    writeFile(u"C:\\dir\\a.txt", "x");
    // Stripping goes on while the name ends in a dot or a blank, in any mixture: "a.txt. ." loses
    // the dot, the blank and the other dot. The last row makes sure that nothing looser, such as
    // matching the start of a name, is at work.
    const struct {
        const char16_t* path;
        bool found;
    } cases[] = {
        {u"C:\\dir\\a.txt.", true},
        {u"C:\\dir\\a.txt  ", true},
        {u"C:\\dir\\a.txt. .", true},
        {u"C:\\dir.\\a.txt", true},          // a folder's single trailing dot
        {u"\\\\?\\C:\\dir\\a.txt.", false},  // "\\?\" paths are taken as they are
        {u"C:\\dir\\a.tx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.path));
        EXPECT_EQ(GetFileAttributesW(c.path) != INVALID_FILE_ATTRIBUTES, c.found);
    }
    HANDLE h = open(u"C:\\dir\\new. ", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Checked on the host side by its exact name. Asking through the API would prove little, since
    // it would strip the same characters from the question.
    EXPECT_TRUE(fs::exists(native(u"C:\\dir\\new")));
}

}  // namespace
