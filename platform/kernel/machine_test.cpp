/*
 * Checks the machine layer from its public functions: Windows paths are mapped to native ones and
 * back, and settings are written to machine.ini and read again. The path and persistence tests
 * work on the fixture's machine root and change settings through its helpers, while the
 * malformed-text test parses a string and needs no root. Expected native paths are built from
 * root(), so they hold wherever the fixture puts the machine.
 */
#include "platform/kernel/machine.h"

#include <gtest/gtest.h>

#include "platform/kernel/fileapi.h"
#include "platform/kernel/persist.h"
#include "testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

class MachineRootTest : public qztest::MachineTest {};

TEST_F(MachineRootTest, MapsWindowsPathsOntoTheRoot) {
    const struct {
        std::u16string win;
        std::string native;  // relative to the root, or absolute when it starts with '/'
    } cases[] = {
        {u"C:\\X\\y", "c/X/y"},
        {u"c:/X/y", "c/X/y"},
        {u"D:\\Data\\File.TXT", "d/Data/File.TXT"},
        {u"C:\\a\\\\b\\.\\c\\", "c/a/b/c"},
        {u"C:\\a\\..\\b", "c/b"},
        {u"C:\\..\\..\\etc\\passwd", "c/etc/passwd"},  // never above the drive
        {u"C:", "c"},
        {u"\\Windows\\win.ini", "c/Windows/win.ini"},
        {u"\\\\?\\C:\\long\\path", "c/long/path"},
        {u"\\\\server\\share\\f", "unc/server/share/f"},
        // A device name stays on the machine, its ".." included.
        {u"\\\\.\\pipe\\x", "device/pipe/x"},
        {u"\\\\.\\.?\\UNC\\srv\\..\\..\\..\\y", "device/y"},
        {u"\\\\?\\name", "device/name"},
        {u"\\\\?\\..\\..\\x", "device/x"},
        {u"/tmp/native/file", "/tmp/native/file"},
        // A slash and a backslash begin a UNC path too, never a native one.
        {u"/\\srv\\share\\..\\..\\..\\y", "unc/y"},
        {u"/\\?\\UNC\\srv\\..\\..\\y", "unc/y"},
        // Names beyond ASCII are written as UTF-8, a pair of surrogates as one character.
        {u"C:\\Pr\u00fcfung\\\u00c4rger \u00e9.txt",
         "c/Pr\xc3\xbc"
         "fung/\xc3\x84rger \xc3\xa9.txt"},
        {u"C:\\a\U0001D11E\\b", "c/a\xf0\x9d\x84\x9e/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.win));
        const fs::path want = c.native[0] == '/' ? fs::path(c.native) : root() / c.native;
        EXPECT_EQ(qz::NativePath(c.win), want);
        // Path equality compares components and so overlooks a doubled slash inside a path;
        // comparing the text pins the exact bytes.
        EXPECT_EQ(qz::NativePathText(c.win), want.native());
    }
    // Stays relative because no program has set a current folder; the currentDirectory setting,
    // which has a default, does not count here.
    EXPECT_EQ(qz::NativePath(u"rel\\name.txt"), fs::path("rel/name.txt"));
}

TEST_F(MachineRootTest, ResolvesExistingNamesWithoutCase) {
    writeFile(u"C:\\Drivers\\Model.DQD", "x");
    // Every component is asked for in another case than on disk, and the result takes the spelling
    // on disk, so it also opens on a host whose file names are case-sensitive.
    EXPECT_EQ(qz::NativePath(u"c:\\DRIVERS\\model.dqd"), root() / "c/Drivers/Model.DQD");
    // A name beyond ASCII that exists, with its status.
    writeFile(u"C:\\Drivers\\\u00c4rger\U0001D11E.txt", "xy");
    // Zeroed first, so the size checked below can only come from the lookup: the two bytes of
    // "xy".
    struct stat st {};
    EXPECT_EQ(qz::NativePathText(u"C:\\Drivers\\\u00c4rger\U0001D11E.txt", &st),
              (root() / "c/Drivers/\xc3\x84rger\xf0\x9d\x84\x9e.txt").native());
    EXPECT_EQ(st.st_size, 2);
    // A missing tail keeps the spelling asked for, below the folder that exists.
    EXPECT_EQ(qz::NativePath(u"C:\\drivers\\New\\a.txt"), root() / "c/Drivers/New/a.txt");
}

TEST_F(MachineRootTest, WindowsPathIsTheReverseMapping) {
    EXPECT_EQ(qz::WindowsPath(root() / "c" / "Windows" / "x.ini"), u"C:\\Windows\\x.ini");
    // A bare drive folder gains a backslash, since "D:" alone would mean the current folder on
    // that drive.
    EXPECT_EQ(qz::WindowsPath(root() / "d"), u"D:\\");
    EXPECT_EQ(qz::WindowsPath("/opt/other"), u"/opt/other");
}

TEST_F(MachineRootTest, NewMachineHasItsFoldersAndReadableSettings) {
    EXPECT_TRUE(fs::is_directory(root() / "c/Windows/System32"));
    EXPECT_TRUE(fs::is_directory(native(u"C:\\Users\\User\\AppData\\Local\\Temp")));
    // A missing file becomes empty text, so the searches below fail as ordinary expectations.
    const std::string ini = qz::ReadWholeFile(root() / "machine.ini").value_or("");
    EXPECT_NE(ini.find("UserName=User"), std::string::npos);
    EXPECT_NE(ini.find("TMP=C:\\Users\\User\\AppData\\Local\\Temp"), std::string::npos);
}

TEST_F(MachineRootTest, SettingsPersistAcrossReopeningTheRoot) {
    setUserName(u"J\u00FCrgen");
    setOsVersion(6, 1, 7601, 1);
    // SYSTEMTIME holds the day of the week before the day: 4 is Thursday, 29 the day of February
    // 2024, at 13:05:07.250.
    SYSTEMTIME t{2024, 2, 4, 29, 13, 5, 7, 250};
    setClock(t, -300);
    // The value holds '=' and '%', so reading it back must split at the first '=' only and must
    // not expand anything.
    setEnvironment(u"QZ_EXTRA", u"a=b%c");
    qz::SetMachineRoot(root());  // reload from machine.ini
    const qz::MachineSettings s = qz::GetMachineSettings();
    EXPECT_EQ(s.userName, u"J\u00FCrgen");
    EXPECT_EQ(s.osMajor, 6u);
    EXPECT_EQ(s.osBuild, 7601u);
    EXPECT_EQ(s.servicePackMajor, 1);
    // Asserted, as the lines below dereference the optional.
    ASSERT_TRUE(s.fixedUtcTime);
    EXPECT_EQ(s.fixedUtcTime->wDay, 29);
    EXPECT_EQ(s.fixedUtcTime->wDayOfWeek, 4);
    EXPECT_EQ(s.fixedUtcTime->wMilliseconds, 250);
    EXPECT_EQ(s.utcOffsetMinutes, -300);
    // Found in lower case because the map orders names without case; at() throws if the variable
    // was lost.
    EXPECT_EQ(s.environment.at(u"qz_extra"), u"a=b%c");
}

TEST(MachineSettingsText, MalformedLinesKeepDefaults) {
    // Each bad value fails differently: no digits, a negative number, one above the DWORD limit of
    // 4294967295, and month 13. The valid code page comes after them, which shows that a bad line
    // does not stop the parsing.
    const qz::MachineSettings s = qz::ParseMachineSettings(
        "[Version]\nMajor=abc\nMinor=-1\nBuild=99999999999\n[Clock]\nFixedUtcTime=2024-13-01 "
        "00:00:00\n[Locale]\nAnsiCodePage=932\n\xFF\xFE garbage\n");
    const qz::MachineSettings d = qz::MachineSettings::Defaults();
    EXPECT_EQ(s.osMajor, d.osMajor);
    EXPECT_EQ(s.osMinor, d.osMinor);
    EXPECT_EQ(s.osBuild, d.osBuild);
    EXPECT_FALSE(s.fixedUtcTime);
    EXPECT_EQ(s.ansiCodePage, 932u);
}

TEST_F(MachineRootTest, ExpandsEnvironmentReferences) {
    // A variable set to empty text expands to nothing, unlike an unknown name, which stays in the
    // text.
    setEnvironment(u"EMPTY", u"");
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"%TMP%\\", u"C:\\Users\\User\\AppData\\Local\\Temp\\"},
        {u"%windir%\\x", u"C:\\Windows\\x"},
        {u"%WINDIR%", u"C:\\Windows"},
        {u"%NOPE%\\", u"%NOPE%\\"},
        // Unknown: kept as written; its closing '%' opens the next reference.
        {u"%NOPE%TMP%", u"%NOPEC:\\Users\\User\\AppData\\Local\\Temp"},
        {u"100%", u"100%"},
        {u"%%", u"%%"},
        {u"a%EMPTY%b", u"ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(qz::ExpandEnvironment(c.in), c.out) << qz::ToUtf8(c.in);
}

}  // namespace
