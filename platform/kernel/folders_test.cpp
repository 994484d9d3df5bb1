/*
 * Checks the current folder calls and the path joining rules. The first test is one running story
 * in which each step starts from the folder the previous one left, so its order matters. The
 * second runs a table of inputs through PathCombineW and then tries a path that is too long.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/fileapi.h"
#include "platform/kernel/testing/file_fixture.h"

namespace {

using qztest::FileApiTest;

// Builds the text from the returned length, so a wrong count shows up as a wrong string.
std::u16string CurrentFolder() {
    WCHAR buffer[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
    return std::u16string(buffer, n);
}

TEST_F(FileApiTest, TheCurrentFolderStartsWhereTheMachineSaysAndMovesOnlyToFolders) {
    EXPECT_EQ(CurrentFolder(), u"C:\\Windows\\System32");
    WCHAR small[4];
    // "C:\Windows\System32" has 19 units, plus one for the NUL.
    EXPECT_EQ(GetCurrentDirectoryW(4, small), 20u);  // the size needed, NUL included

    ASSERT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Work\\Sub", nullptr));
    // The trailing backslash must not be stored, as the next check shows.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work\\"));
    EXPECT_EQ(CurrentFolder(), u"C:\\Work");
    // Relative names go from the current folder.
    ASSERT_TRUE(SetCurrentDirectoryW(u"Sub"));
    EXPECT_EQ(CurrentFolder(), u"C:\\Work\\Sub");
    ASSERT_TRUE(SetCurrentDirectoryW(u".."));
    EXPECT_EQ(CurrentFolder(), u"C:\\Work");
    // So do relative names given to the file calls.
    ASSERT_TRUE(CreateDirectoryW(u"Made", nullptr));
    // Asking by full path proves where the relative name ended up.
    EXPECT_NE(GetFileAttributesW(u"C:\\Work\\Made"), INVALID_FILE_ATTRIBUTES);

    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Missing"));
    EXPECT_FALSE(SetCurrentDirectoryW(u""));
    // Neither failed call above may have moved the current folder.
    EXPECT_EQ(CurrentFolder(), u"C:\\Work");
}

// A plain TEST is enough, since joining needs no files or machine settings.
TEST(PathCombine, JoinsAndResolvesDots) {
    struct Case {
        const char16_t* dir;
        const char16_t* file;
        const char16_t* joined;  // null: the call fails
    };
    const Case cases[] = {
        {u"C:\\Work", u"out.qzs", u"C:\\Work\\out.qzs"},
        {u"C:\\Work\\", u"out.qzs", u"C:\\Work\\out.qzs"},
        {u"C:\\Work", u"D:\\Other\\x", u"D:\\Other\\x"},
        {u"C:\\Work", u"\\\\server\\share", u"\\\\server\\share"},
        {u"C:\\Work\\Deep", u"\\Top", u"C:\\Top"},
        {u"C:\\Work", u"a\\.\\b\\..\\c", u"C:\\Work\\a\\c"},
        {u"C:\\Work", u"..\\..\\..\\x", u"C:\\x"},  // never above the root
        {u"C:\\Work", u"a//b", u"C:\\Work\\a//b"},  // slashes are not its separators
        {u"C:\\Work", u"", u"C:\\Work"},
        {nullptr, u"x\\y", u"x\\y"},
        {u"C:\\Work", nullptr, u"C:\\Work"},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        WCHAR out[MAX_PATH] = {u'?'};
        LPWSTR result = PathCombineW(out, c.dir, c.file);
        if (!c.joined) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        // Success returns the caller's own buffer, not a new string.
        ASSERT_EQ(result, out);
        EXPECT_EQ(std::u16string(out), c.joined);
    }
    // Too long for MAX_PATH: null and an empty text.
    const std::u16string longName(MAX_PATH, u'n');
    // Starts with '?' so that the zero checked below must come from the call. The joined text
    // would be 8 + 260 units, well over the limit.
    WCHAR out[MAX_PATH] = {u'?'};
    EXPECT_EQ(PathCombineW(out, u"C:\\Work", longName.c_str()), nullptr);
    EXPECT_EQ(out[0], 0);
}

}  // namespace
