/*
 * Drives the Windows private-profile calls on a test machine and checks them from two sides:
 * through the read calls, and through the raw bytes that writes leave on disk. SetUp lays down one
 * sample file that many of the tests read or edit, while others write small files of their own.
 * Wide results land in the fixture's buf, and List splits the double-NUL ones into strings that
 * can be compared. The last two tests fork writer processes, to check that neither a second writer
 * nor a kill loses a key whose write returned success.
 */
#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/testing/writer_processes.h"
#include "testing/machine_fixture.h"

namespace {

// The list a double-NUL buffer holds.
std::vector<std::u16string> List(const WCHAR* buf, DWORD n) {
    // Expects n as the calls return it: the NUL after each item is counted, the final one is not.
    // "A\0B\0" with n = 4 gives A and B. An empty item would come out as an empty string, so a
    // stray NUL shows up in the comparison.
    std::vector<std::u16string> out;
    std::u16string_view all(buf, n);
    size_t i = 0;
    while (i < all.size()) {
        size_t end = all.find(u'\0', i);
        // A last item without its NUL inside the n units still counts, so cut-off lists can be
        // split too.
        if (end == std::u16string_view::npos) end = all.size();
        out.emplace_back(all.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

// Holds the sample file and a zeroed result buffer. GoogleTest builds a new fixture object for
// each test, so an edit to buf in one test cannot reach the next.
class ProfileTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        // The base fixture goes first, because writeFile needs the machine it sets up.
        MachineTest::SetUp();
        // Written by another program: CRLF, blanks, comments, quotes, odd case.
        writeFile(kFile,
                  "; settings\r\n"
                  "[Model A]\r\n"
                  "  Paper = A4  \r\n"
                  "Quoted=\"  spaced  \"\r\n"
                  "Number=-42xyz\r\n"
                  "; comment=no\r\n"
                  "loose line\r\n"
                  "\r\n"
                  "[DEFAULT]\r\n"
                  "Paper=Letter\r\n"
                  "Count=7\r\n");
    }
    // The tests depend on its exact contents: two sections in this order, "Paper" in both, one
    // quoted value, one comment inside a section and one line without '='. A change to the text
    // also changes the expected lists and truncation lengths.
    static constexpr const char16_t* kFile = u"C:\\Drivers\\model.cfg";
    WCHAR buf[256] = {};
};

TEST_F(ProfileTest, ReadsValuesWithoutCaseAndFallsBackToTheDefault) {
    // A value that is not there, in a file that is, sets ERROR_FILE_NOT_FOUND as a missing file
    // does.
    const struct {
        // A row that names no file uses kFile, and one that names no error expects success. The
        // rows also cover a default with trailing blanks, which comes back trimmed, a null
        // default, which reads as empty, and "comment", which stands only in a comment line and so
        // must not be found.
        const char16_t *section, *key, *def, *want, *file = kFile;
        DWORD error = ERROR_SUCCESS;
    } cases[] = {
        {u"model a", u"PAPER", u"x", u"A4"},
        {u"Model A", u"Quoted", u"x", u"  spaced  "},
        {u"default", u"paper", u"x", u"Letter"},
        {u"Model A", u"Missing", u"fallback  ", u"fallback", kFile, ERROR_FILE_NOT_FOUND},
        {u"No Section", u"Paper", nullptr, u"", kFile, ERROR_FILE_NOT_FOUND},
        {u"Model A", u"comment", u"d", u"d", kFile, ERROR_FILE_NOT_FOUND},
        {u"Model A", u"Paper", u"d", u"d", u"C:\\missing.ini", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.key));
        // A leftover value that no row expects. The rows that succeed want ERROR_SUCCESS, so this
        // proves that a good read resets the last error and does not merely leave it alone.
        SetLastError(1234);
        DWORD n = GetPrivateProfileStringW(c.section, c.key, c.def, buf, 256, c.file);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(std::u16string(buf), c.want);
        // The count returned is the length without the NUL, also when the text is the trimmed
        // default: "fallback  " gives 8.
        EXPECT_EQ(n, qz::WStrLen(c.want));
    }
    EXPECT_EQ(GetPrivateProfileIntW(u"DEFAULT", u"Count", 5, kFile), 7u);
    // Parsing stops at the first character that is not a digit, so "-42xyz" is -42. The call
    // returns an unsigned value, hence the cast.
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"Model A", u"Number", 5, kFile)), -42);
    // A value that is there but has no leading number is 0; the default of 5 is only for a key or
    // file that is missing.
    EXPECT_EQ(GetPrivateProfileIntW(u"Model A", u"Paper", 5, kFile), 0u);
    EXPECT_EQ(GetPrivateProfileIntW(u"Model A", u"None", 5, kFile), 5u);
    EXPECT_EQ(GetPrivateProfileIntW(u"Model A", u"None", 5, u"C:\\missing.ini"), 5u);

    // Another program rewrites the file in place, same size: the new text is read.
    writeFile(u"C:\\Other.ini", "[S]\nK=1\n");
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"K", 0, u"C:\\Other.ini"), 1u);
    // Only one digit differs and the length is the same, so a reader that kept the parsed file and
    // compared sizes alone would still answer 1 here.
    writeFile(u"C:\\Other.ini", "[S]\nK=2\n");
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"K", 0, u"C:\\Other.ini"), 2u);
}

TEST_F(ProfileTest, ListsNamesAndSectionsAsDoubleNulLists) {
    DWORD n = GetPrivateProfileSectionNamesW(buf, 256, kFile);
    // Names come in file order and in the file's own spelling, whatever case the caller used.
    EXPECT_EQ(List(buf, n), (std::vector<std::u16string>{u"Model A", u"DEFAULT"}));
    // The final NUL stands at buf[n], just past the counted units.
    EXPECT_EQ(buf[n], 0);
    n = GetPrivateProfileStringW(u"MODEL A", nullptr, nullptr, buf, 256, kFile);
    // The key list leaves out the comment and the line without '='.
    EXPECT_EQ(List(buf, n), (std::vector<std::u16string>{u"Paper", u"Quoted", u"Number"}));
    n = GetPrivateProfileSectionW(u"model a", buf, 256, kFile);
    // The section call differs from the key list: it keeps "loose line" and leaves the quotes in
    // place, though blanks around a key and its value are still trimmed. Comments and blank lines
    // are dropped.
    EXPECT_EQ(List(buf, n), (std::vector<std::u16string>{u"Paper=A4", u"Quoted=\"  spaced  \"",
                                                         u"Number=-42xyz", u"loose line"}));
    EXPECT_EQ(GetPrivateProfileSectionW(u"none", buf, 256, kFile), 0u);
    // buf still holds the previous list, so this shows that a section that is not found clears the
    // buffer as well as returning 0.
    EXPECT_EQ(buf[0], 0);
}

// A name given to two sections reads the first; removing it removes both, and the sections
// after them are still found where they now are.
TEST_F(ProfileTest, SectionsOfOneNameReadTheFirstAndGoTogether) {
    constexpr const char16_t* file = u"C:\\twice.ini";
    writeFile(file, "[A]\r\nK=1\r\n[B]\r\nK=2\r\n[a]\r\nK=3\r\n[C]\r\nK=4\r\n[D]\r\nK=5\r\n");
    // "A" and "a" name the same section, so both must give 1 from the first one and never the 3 of
    // the later [a].
    const struct {
        const char16_t *section, *want;
    } before[] = {{u"A", u"1"}, {u"a", u"1"}, {u"B", u"2"}, {u"c", u"4"}, {u"D", u"5"}};
    for (const auto& c : before) {
        SCOPED_TRACE(qz::ToUtf8(c.section));
        GetPrivateProfileStringW(c.section, u"K", u"-", buf, 256, file);
        EXPECT_EQ(std::u16string(buf), c.want);
    }
    // A null key removes the section. Both [A] and [a] go, which moves C from fourth place to
    // second and D from fifth to third. The next two writes would land in the wrong section if old
    // positions were still used.
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", nullptr, nullptr, file));
    ASSERT_TRUE(WritePrivateProfileStringW(u"C", u"L", u"6", file));
    ASSERT_TRUE(WritePrivateProfileStringW(u"E", u"K", u"7", file));
    const struct {
        const char16_t *section, *key, *want;
    } after[] = {{u"A", u"K", u"-"}, {u"B", u"K", u"2"}, {u"C", u"K", u"4"},
                 {u"C", u"L", u"6"}, {u"D", u"K", u"5"}, {u"e", u"K", u"7"}};
    for (const auto& c : after) {
        SCOPED_TRACE(qz::ToUtf8(c.section) + "/" + qz::ToUtf8(c.key));
        GetPrivateProfileStringW(c.section, c.key, u"-", buf, 256, file);
        EXPECT_EQ(std::u16string(buf), c.want);
    }
    // Comparing the whole text also proves that L went in at the end of C, that E was added last,
    // and that nothing of either A section is left.
    EXPECT_EQ(readFile(file), "[B]\r\nK=2\r\n[C]\r\nK=4\r\nL=6\r\n[D]\r\nK=5\r\n[E]\r\nK=7\r\n");
}

TEST_F(ProfileTest, TruncationFollowsTheSizeRules) {
    // A value: size - 1 units and a NUL.
    EXPECT_EQ(GetPrivateProfileStringW(u"DEFAULT", u"Paper", nullptr, buf, 4, kFile), 3u);
    // Size 4 leaves room for three units of "Letter" and the NUL.
    EXPECT_EQ(std::u16string(buf), u"Let");
    EXPECT_EQ(GetPrivateProfileStringW(u"DEFAULT", u"Paper", nullptr, buf, 0, kFile), 0u);
    // Lists: size - 2, ending in two NULs.
    DWORD n = GetPrivateProfileSectionNamesW(buf, 10, kFile);
    // Ten units less two NULs leave 8, which is exactly "Model A" and its own NUL. Nothing of
    // "DEFAULT" fits.
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(std::u16string(buf, 8), std::u16string(u"Model A\0D", 9).substr(0, 8));
    EXPECT_EQ(buf[8], 0);
    EXPECT_EQ(buf[9], 0);
    n = GetPrivateProfileSectionW(u"DEFAULT", buf, 8, kFile);
    // Eight units less two leave 6, so the list is cut inside its first item, after "Paper=".
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(buf[6], 0);
    EXPECT_EQ(buf[7], 0);
    // Exactly fitting lists are not truncated.
    n = GetPrivateProfileStringW(u"DEFAULT", nullptr, nullptr, buf, 13, kFile);
    // Here n is size - 1, not size - 2: the list is 6 + 6 units and the final NUL makes 13. A
    // truncation test that is off by one would return 11.
    EXPECT_EQ(n, 12u);  // "Paper\0Count\0" + final NUL
}

TEST_F(ProfileTest, WritesUpdateDeleteAndKeepOtherLines) {
    // The section and key match without case, and the line keeps its place and its spelling: the
    // file check below wants "Paper=A3" still in front of "Quoted=".
    EXPECT_TRUE(WritePrivateProfileStringW(u"model a", u"paper", u"A3", kFile));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Model A", u"New Key", u"v\u00E9", kFile));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Added", u"K", u"1", kFile));
    // A null value deletes the key. Deleting it again succeeds too, so a caller need not look
    // first.
    EXPECT_TRUE(WritePrivateProfileStringW(u"DEFAULT", u"Count", nullptr, kFile));
    EXPECT_TRUE(WritePrivateProfileStringW(u"DEFAULT", u"Count", nullptr, kFile));  // gone already
    GetPrivateProfileStringW(u"Model A", u"Paper", nullptr, buf, 256, kFile);
    EXPECT_EQ(std::u16string(buf), u"A3");
    GetPrivateProfileStringW(u"Model A", u"new key", nullptr, buf, 256, kFile);
    EXPECT_EQ(std::u16string(buf), u"v\u00E9");
    // With the key gone the default comes back, and -1 passes through the unsigned result
    // unchanged.
    EXPECT_EQ(GetPrivateProfileIntW(u"DEFAULT", u"Count", -1, kFile), static_cast<UINT>(-1));
    const std::string text = readFile(kFile);
    EXPECT_NE(text.find("; settings\r\n"), std::string::npos);
    EXPECT_NE(text.find("; comment=no\r\n"), std::string::npos);
    EXPECT_NE(text.find("Paper=A3\r\nQuoted="), std::string::npos);
    // A file of plain ASCII is an ANSI file: the new line is in the ANSI code page.
    EXPECT_NE(text.find("New Key=v\xE9\r\n"), std::string::npos);

    // Removing the section takes its comment and loose line along; the sections that remain keep
    // their order.
    EXPECT_TRUE(WritePrivateProfileStringW(u"MODEL A", nullptr, nullptr, kFile));
    DWORD n = GetPrivateProfileSectionNamesW(buf, 256, kFile);
    EXPECT_EQ(List(buf, n), (std::vector<std::u16string>{u"DEFAULT", u"Added"}));

    // A file that does not exist yet is created; a missing folder is an error.
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"V", u"C:\\new.ini"));
    EXPECT_EQ(readFile(u"C:\\new.ini"), "[S]\r\nK=V\r\n");
    // Only the file is created, not the folders above it.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"V", u"C:\\nodir\\new.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(ProfileTest, RefusesTextThatWouldChangeTheFileStructure) {
    // Each row would read back as something other than what was written. A line break in the value
    // starts a new line, here a section; ']' ends the section name early; '=' moves the split
    // between key and value; a leading '[' makes the line look like a section; an empty key could
    // not be named again.
    const struct {
        const char16_t *section, *key, *value;
    } bad[] = {
        {u"S", u"K", u"line\r\n[Injected]"},
        {u"S]x", u"K", u"v"},
        {u"S", u"K=x", u"v"},
        {u"S", u"[K", u"v"},
        {u"S", u"", u"v"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(WritePrivateProfileStringW(b.section, b.key, b.value, kFile));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // Without a section only the "flush" form (all three null) is accepted.
    EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kFile));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"Paper", nullptr, kFile));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, u"A4", kFile));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The refused calls must leave the file alone: it still has its two sections, with no S and no
    // Injected.
    DWORD n = GetPrivateProfileSectionNamesW(buf, 256, kFile);
    EXPECT_EQ(List(buf, n).size(), 2u);
}

TEST_F(ProfileTest, ReadsUtf16AndUtf8WithBom) {
    // The FF FE mark, then each unit with its low byte first: U+65E5 becomes E5 65.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[S]\r\nK=\u65E5\u672C\r\n")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    writeFile(u"C:\\u16.ini", utf16);
    writeFile(u"C:\\u8.ini", "\xEF\xBB\xBF[S]\nK=\xE6\x97\xA5\xE6\x9C\xAC\n");
    // Without a mark the byte E9 is read in the ANSI code page, as U+00E9.
    writeFile(u"C:\\ansi.ini", "[S]\nK=caf\xE9\n");
    GetPrivateProfileStringW(u"S", u"K", nullptr, buf, 256, u"C:\\u16.ini");
    EXPECT_EQ(std::u16string(buf), u"\u65E5\u672C");
    GetPrivateProfileStringW(u"S", u"K", nullptr, buf, 256, u"C:\\u8.ini");
    EXPECT_EQ(std::u16string(buf), u"\u65E5\u672C");
    GetPrivateProfileStringW(u"S", u"K", nullptr, buf, 256, u"C:\\ansi.ini");
    EXPECT_EQ(std::u16string(buf), u"caf\u00E9");
}

// Windows writes a file it creates in the ANSI code page, whatever the call's
// characters; a file in UTF-16 or UTF-8 stays in its encoding, so that its
// earlier lines keep reading the same.
TEST_F(ProfileTest, WritesNewFilesInTheAnsiCodePageAndKeepsAFilesEncoding) {
    // U+00E9 has a place in the ANSI code page and U+65E5 has none. The write still succeeds, and
    // the character is lost as '?' in the file and in what is read back.
    EXPECT_TRUE(WritePrivateProfileStringW(u"S\u00E9", u"K", u"caf\u00E9 \u65E5", u"C:\\new.ini"));
    EXPECT_EQ(readFile(u"C:\\new.ini"), "[S\xE9]\r\nK=caf\xE9 ?\r\n");
    GetPrivateProfileStringW(u"S\u00E9", u"K", nullptr, buf, 256, u"C:\\new.ini");
    EXPECT_EQ(std::u16string(buf), u"caf\u00E9 ?");

    // The UTF-16 rows give their lengths because the texts contain NULs, where a plain literal
    // would end. "[S]\r\n" is 5 units, so 2 + 10 = 12 bytes; "K=", one character and CRLF add 5
    // more units, which makes 22.
    const struct {
        const char16_t* file;
        std::string before, after;
    } kept[] = {
        {u"C:\\u16.ini", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12),
         std::string("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0\xE5\x65\r\0\n\0", 22)},
        {u"C:\\u8bom.ini", "\xEF\xBB\xBF[S]\r\n", "\xEF\xBB\xBF[S]\r\nK=\xE6\x97\xA5\r\n"},
        // Bytes that form UTF-8 without a mark are an ANSI file.
        {u"C:\\u8.ini", "[S]\r\nA=\xC3\xA9\r\n", "[S]\r\nA=\xC3\xA9\r\nK=?\r\n"},
        {u"C:\\ansi.ini", "[S]\r\nA=\xE9\r\n", "[S]\r\nA=\xE9\r\nK=?\r\n"},
    };
    for (const auto& k : kept) {
        writeFile(k.file, k.before);
        EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"\u65E5", k.file));
        EXPECT_EQ(readFile(k.file), k.after) << qz::ToUtf8(k.file);
    }
}

// A file without a byte-order mark is read in the ANSI code page whatever its bytes, as
// Windows reads it: "\u00C3\u00A9" (C3 A9, also the UTF-8 of "\u00E9") written into a new
// file is written without a mark and reads back as written, and so does such a file written
// elsewhere; only a mark makes the bytes UTF-8.
TEST_F(ProfileTest, FilesWithoutAByteOrderMarkAreReadInTheAnsiCodePage) {
    // The same bytes C3 A9 appear with and without a mark and must give two characters or one. In
    // the third row E6 97 A5 is one character in UTF-8, but three in the ANSI code page.
    const struct {
        const char16_t* file;
        std::string bytes;
        const char16_t* value;
    } cases[] = {
        {u"C:\\ae.ini", "[S]\r\nK=\xC3\xA9\r\n", u"\u00C3\u00A9"},
        {u"C:\\hale.ini", "[S]\r\nK=Hale\xC3\xA0 x\r\n", u"Hale\u00C3\u00A0 x"},
        {u"C:\\three.ini", "[S]\r\nK=\xE6\x97\xA5\r\n", u"\u00E6\u2014\u00A5"},
        {u"C:\\marked.ini", "\xEF\xBB\xBF[S]\r\nK=\xC3\xA9\r\n", u"\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.file));
        writeFile(c.file, c.bytes);
        GetPrivateProfileStringW(u"S", u"K", nullptr, buf, 256, c.file);
        EXPECT_EQ(std::u16string(buf), c.value);
    }
    const struct {
        const char16_t* value;
        std::string bytes;
    } written[] = {
        {u"\u00C3\u00A9", "[S]\r\nK=\xC3\xA9\r\n"},
        {u"Hale\u00C3\u00A0 x", "[S]\r\nK=Hale\xC3\xA0 x\r\n"},
    };
    for (const auto& w : written) {
        SCOPED_TRACE(qz::ToUtf8(w.value));
        // Each round must create the file anew, since an existing file would keep its own
        // encoding. In the first round there is nothing to delete, so that error is accepted.
        ASSERT_TRUE(DeleteFileW(u"C:\\written.ini") || GetLastError() == ERROR_FILE_NOT_FOUND);
        ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", w.value, u"C:\\written.ini"));
        EXPECT_EQ(readFile(u"C:\\written.ini"), w.bytes);
        GetPrivateProfileStringW(u"S", u"K", nullptr, buf, 256, u"C:\\written.ini");
        EXPECT_EQ(std::u16string(buf), w.value);
    }
}

TEST_F(ProfileTest, AnsiCallsAndBareFileNames) {
    char a[64];
    EXPECT_EQ(GetPrivateProfileStringA("Model A", "Paper", "", a, 64, "C:\\Drivers\\model.cfg"),
              2u);
    EXPECT_STREQ(a, "A4");
    // Size 2 leaves one byte for text beside the NUL.
    EXPECT_EQ(GetPrivateProfileStringA("Model A", "Paper", "", a, 2, "C:\\Drivers\\model.cfg"), 1u);
    EXPECT_STREQ(a, "A");
    DWORD n = GetPrivateProfileSectionA("DEFAULT", a, 64, "C:\\Drivers\\model.cfg");
    // The length is given because of the NULs inside: 12 + 1 for "Paper=Letter" and 7 + 1 for
    // "Count=7" make 21.
    EXPECT_EQ(std::string(a, n), std::string("Paper=Letter\0Count=7\0", 21));
    EXPECT_TRUE(WritePrivateProfileStringA("Log", "Log", "1", "qz.ini"));  // Windows folder
    EXPECT_EQ(readFile(u"C:\\Windows\\qz.ini"), "[Log]\r\nLog=1\r\n");
}

TEST_F(ProfileTest, StructsRoundTripAndDetectDamage) {
    const BYTE data[5] = {0, 1, 0xAB, 0xFF, 7};
    ASSERT_TRUE(
        WritePrivateProfileStructW(u"VTGInfo", u"VTGInfo", const_cast<BYTE*>(data), 5, kFile));
    BYTE back[5] = {};
    ASSERT_TRUE(GetPrivateProfileStructW(u"VTGInfo", u"VTGInfo", back, 5, kFile));
    EXPECT_EQ(0, std::memcmp(back, data, 5));
    // The size asked for must match the stored one exactly; a smaller buffer is refused, not
    // filled in part.
    EXPECT_FALSE(GetPrivateProfileStructW(u"VTGInfo", u"VTGInfo", back, 4, kFile));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    // Twelve hex digits are the five data bytes and one check byte, so the length is right and
    // only the check can fail. That keeps this case apart from the length error above.
    WritePrivateProfileStringW(u"VTGInfo", u"VTGInfo", u"0001ABFF0700", kFile);  // bad checksum
    EXPECT_FALSE(GetPrivateProfileStructW(u"VTGInfo", u"VTGInfo", back, 5, kFile));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

std::u16string Numbered(const char* prefix, int n) {
    return qz::ToUtf16(prefix + std::to_string(n));
}

TEST_F(ProfileTest, TwoProcessesWritingOneFileLoseNoUpdate) {
    constexpr int kKeys = 60;
    // All 120 writes go to one section of one file. A writer that read the file before the other's
    // change and replaced it afterwards would drop that key, although both calls returned success.
    ASSERT_TRUE(qztest::RunWritersAtOnce(2, kKeys, [](int p, int i) {
        return WritePrivateProfileStringW(u"Shared", Numbered(p ? "b" : "a", i).c_str(), u"1",
                                          u"C:\\shared.ini") != FALSE;
    }));
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(
                GetPrivateProfileIntW(u"Shared", Numbered(prefix, i).c_str(), 0, u"C:\\shared.ini"),
                1u)
                << prefix << i;
}

TEST_F(ProfileTest, AKilledWriterLosesNoWrittenKeyAndLeavesNoTemporaries) {
    // The fixed seed repeats the same write counts and pauses in each run, but where the kill
    // lands still depends on scheduling.
    std::mt19937 rng(1213);
    for (int round = 0; round < 30; ++round) {
        // A section for each round, so that keys from earlier rounds cannot stand in for missing
        // ones.
        const std::u16string section = Numbered("R", round);
        const int done = qztest::WritesBeforeKill(rng, 6, [&](int i) {
            return WritePrivateProfileStringW(section.c_str(), Numbered("k", i).c_str(), u"v",
                                              u"C:\\crash.ini") != FALSE;
        });
        // -1 means that the pipe or the fork failed, and nothing was tested.
        ASSERT_GE(done, 0);
        // Only reported writes are checked. One more key may be in the file, if the kill came
        // after the write and before its report.
        for (int i = 0; i < done; ++i) {
            ASSERT_EQ(GetPrivateProfileStringW(section.c_str(), Numbered("k", i).c_str(), u"", buf,
                                               256, u"C:\\crash.ini"),
                      1u)
                << "round " << round << ", key " << i << " of " << done;
        }
    }
    // A write after the last kill must still work, and temporaries are counted only once it is
    // done.
    ASSERT_TRUE(WritePrivateProfileStringW(u"After", u"k", u"v", u"C:\\crash.ini"));
    EXPECT_EQ(qztest::TemporariesIn(native(u"C:\\")), 0);
}

}  // namespace
