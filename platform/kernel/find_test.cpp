/*
 * Checks the file search calls against real files created through the fixture. The tests cover
 * what a record holds, how it changes when a file is touched or renamed, and which names each
 * wildcard form selects. Expected lists are in the order the search reports, except where a set is
 * used because just membership matters.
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

TEST_F(FileApiTest, FindDataReportsSizeTimesAndAttributes) {
    // 70000 is more than 16 bits can hold, so a size cut to a word would show up below.
    writeFile(u"C:\\pkg\\b.dqd", std::string(70000, 'x'));
    writeFile(u"C:\\pkg\\A.dqd", "12345");
    writeFile(u"C:\\pkg\\c.txt", "");
    CreateDirectoryW(u"C:\\pkg\\sub", nullptr);

    std::vector<std::u16string> names;
    WIN32_FIND_DATAW fd{};
    // The pattern's case differs from the files' on purpose, since matching must ignore case.
    HANDLE h = FindFirstFileW(u"C:\\pkg\\*.DQD", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The first call has already filled fd, so its name is taken before asking for the next one.
    do names.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    // Read before FindClose, which might change the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A.dqd", u"b.dqd"}));

    // Both folder and file are spelled in another case, yet must lead to the same file.
    const WIN32_FIND_DATAW big = find(u"C:\\PKG\\B.DQD");
    EXPECT_EQ(std::u16string(big.cFileName), u"b.dqd");  // the name as stored
    EXPECT_EQ(big.nFileSizeLow, 70000u);
    EXPECT_EQ(big.nFileSizeHigh, 0u);
    EXPECT_EQ(big.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    // The native status is the reference: the reported write time must equal st_mtim after
    // conversion.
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

    // An existing folder without a match and a missing folder must give different errors.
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
    // FILETIME counts 100 ns steps, so this adds exactly one second.
    FILETIME later = qz::MakeFileTime(qz::FileTimeValue(before.ftLastWriteTime) + 10000000);
    // The null arguments leave the creation and access times as they are.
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

// Returns the names in reported order. A failed search gives an empty list, so a caller cannot
// tell which error occurred.
std::vector<std::u16string> FoundNames(const char16_t* spec) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(spec, &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

TEST_F(FileApiTest, WildcardsMatchTheWindowsWay) {
    for (const char16_t* name : {u"a.txt", u"ab.txt", u"abc.txt", u"noext", u"b.tar.gz"})
        writeFile(std::u16string(u"C:\\w\\") + name, "");
    using Names = std::vector<std::u16string>;
    // The lists are sorted by upper-case name, and '.' sorts before letters, so "." and ".." lead.
    // A case that omits a file matters as much: "a?.txt" must not pick "abc.txt", nor "*." pick
    // "b.tar.gz".
    const struct {
        const char16_t* pattern;
        Names names;
    } cases[] = {
        {u"*.", {u".", u"..", u"noext"}},    // no extension
        {u"a?.txt", {u"a.txt", u"ab.txt"}},  // '?' may match nothing before the '.'
        {u"a??.txt", {u"a.txt", u"ab.txt", u"abc.txt"}},
        {u"?.txt", {u"a.txt"}},
        {u"*.txt", {u"a.txt", u"ab.txt", u"abc.txt"}},
        {u"*.gz", {u"b.tar.gz"}},
        {u"*.*", {u".", u"..", u"a.txt", u"ab.txt", u"abc.txt", u"b.tar.gz", u"noext"}},
        {u"noext.*", {u"noext"}},
        {u"NOEXT?", {u"noext"}},
        {u"b.*", {u"b.tar.gz"}},
        {u"*ext", {u"noext"}},
    };
    for (const auto& c : cases) {
        // Adds the pattern to a failure message, since the cases share one check.
        SCOPED_TRACE(qz::ToUtf8(c.pattern));
        EXPECT_EQ(FoundNames((std::u16string(u"C:\\w\\") + c.pattern).c_str()), c.names);
    }
}

}  // namespace
