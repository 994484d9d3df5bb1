/*
 * Checks the operating-system helpers against a simulated machine whose version, processor,
 * registry, files, modules and windows are set up by the tests. The fixture clears the kept
 * version answers around each test and removes the windows and fake modules it knows of. Many
 * tests run a table of cases through one helper. Those about titles first write a small string
 * module to the Windows path the helper will look at, and those about sheets build a tree of shell
 * window, frame and page. A version change has to go through setVersion, except where a test wants
 * to see the old answers stay.
 */
#include "framework/model/os_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/model/os_helpers_seams.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"
#include "platform/modules/module_seams.h"
#include "platform/registry/registry.h"
#include "platform/user/window.h"
#include "testing/machine_fixture.h"
#include "testing/windows.h"

namespace Qzpf {
namespace {

using qztest::MakeWindow;

// What the fake "ieframe.dll" answers.
HRESULT g_ieResult = S_OK;
// The exported function takes no input, so tests choose its answer through these two globals
// before they ask.
BOOL g_ieProtected = FALSE;
// The flag is written even when the result is a failure, so a case can offer TRUE together with
// E_FAIL and show that the helper checks the result.
HRESULT WINAPI FakeIEIsProtectedModeProcess(BOOL* result) {
    *result = g_ieProtected;
    return g_ieResult;
}

class OsHelpersTest : public qztest::MachineTest {
  protected:
    // Version answers are kept for the whole process, so an earlier test may have left some
    // behind. They are dropped once the base class has prepared the machine.
    void SetUp() override {
        MachineTest::SetUp();
        ForgetKeptVersionAnswers();
    }
    // Windows are destroyed before the modules some of them were made with are unregistered, and
    // the base class is torn down last.
    void TearDown() override {
        qz::DestroyAllWindows();
        qz::ClearModuleTestSeams();
        qz::UnregisterBuiltinModule(u"ieframe.dll");
        qz::UnregisterBuiltinModule(u"SHELL32.dll");
        qz::UnregisterBuiltinModule(u"shell32x.dll");
        ForgetKeptVersionAnswers();
        MachineTest::TearDown();
    }

    // Sets the version and drops the kept flags with it. With setOsVersion alone, a flag asked
    // earlier in the same test would still describe the former version.
    void setVersion(DWORD major, DWORD minor) {
        setOsVersion(major, minor);
        ForgetKeptVersionAnswers();
    }

    // Stores the value where ReadMultiUILanguageId looks for it. The byte count includes the NUL,
    // so "0411" is written as 10 bytes and the helper has to trim it.
    void setMultiUILanguageId(std::u16string_view value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        std::u16string data(value);
        ASSERT_EQ(RegSetValueExW(key, u"MultiUILanguageID", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(WCHAR))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // A print UI string module with one string, at a Windows path.
    void writeStringModule(std::u16string_view path, int id, std::string_view text) {
        // The file is resource script text with a single table entry, for example 18026,
        // "Defaults". The text goes in unescaped, so it must not contain a quote.
        writeFile(path, "STRINGTABLE\nBEGIN\n " + std::to_string(id) + ", \"" + std::string(text) +
                            "\"\nEND\n");
    }

    static std::string TitleWord() {
        WCHAR word[MAX_PATH] = {};
        if (!GetPrintUITitleWord(word, MAX_PATH)) return "<none>";
        return qz::ToUtf8(word);
    }

    // The window tree of a sheet opened from a shell window: the shell's
    // window owns the sheet's frame, whose child is the page.
    HWND sheetPage(std::u16string_view frameTitle, const char16_t* shellModule = u"SHELL32.dll") {
        HMODULE module = nullptr;
        // With a null shellModule the shell window is made without naming a module, which gives
        // the tests a sheet that is not shell-owned.
        if (shellModule) {
            qz::RegisterBuiltinModule(shellModule, {});
            module = LoadLibraryW(std::u16string(shellModule).c_str());
        }
        HWND shell =
            MakeWindow(u"CabinetWClass", u"Devices and Printers", nullptr, 0, 0, nullptr, module);
        // The frame has the shell window as its owner and no parent, so the helpers must follow
        // owners as well as parents. From the page the chain runs page, frame, shell.
        HWND frame = MakeWindow(u"#32770", std::u16string(frameTitle), nullptr, 0, WS_POPUP, shell);
        return MakeWindow(u"#32770", u"", frame);
    }
};

TEST_F(OsHelpersTest, WindowsVersionClass) {
    struct Case {
        DWORD major, minor;
        int versionClass;
    };
    // The table covers both sides of the limits: 4.10 is still too old, 5.0 to 5.2 each have a
    // class, major 6 shares one, and 5.3 and 7.0 belong to none.
    const Case cases[] = {
        {4, 0, 0}, {4, 10, 0}, {5, 0, 1}, {5, 1, 2},  {5, 2, 3},  {5, 3, 0},
        {6, 0, 4}, {6, 2, 4},  {6, 3, 4}, {10, 0, 5}, {11, 0, 5}, {7, 0, 0},
    };
    for (const Case& c : cases) {
        // The reset inside setVersion matters here: 7.0 comes after 11.0, and a Windows 10 flag
        // kept from there would turn the expected 0 into 5.
        setVersion(c.major, c.minor);
        EXPECT_EQ(GetWindowsVersionClass(), c.versionClass) << c.major << "." << c.minor;
    }
}

TEST_F(OsHelpersTest, VersionFlagsAreKeptForTheProcess) {
    // Version 6.1 just meets the Windows 7 limit and stays below 10.0, so three flags are true and
    // one is false. Asking them now also fills them before the version changes.
    setVersion(6, 1);
    EXPECT_TRUE(IsWindowsXPOrLater());
    EXPECT_TRUE(IsWindowsVistaOrLater());
    EXPECT_TRUE(IsWindows7OrLater());
    EXPECT_FALSE(IsWindows10OrLater());
    EXPECT_TRUE(IsSystemVersionAtLeast(6, 1));
    EXPECT_FALSE(IsSystemVersionAtLeast(6, 2));
    // The system does not change under a running process: the answers stay.
    setOsVersion(5, 0);
    EXPECT_TRUE(IsWindows7OrLater());
    // The direct test keeps nothing and asks the system again, so it already sees 5.0.
    EXPECT_FALSE(IsSystemVersionAtLeast(5, 1));
    // Once reset, the XP flag is computed anew and 5.0 falls short of 5.1.
    ForgetKeptVersionAnswers();
    EXPECT_FALSE(IsWindowsXPOrLater());
}

TEST_F(OsHelpersTest, ProcessorClass) {
    struct Case {
        WORD architecture;
        int processorClass;
    };
    // ARM64 and IA64 are real processors without a class of their own, so they share 0 with the
    // failures tested below.
    const Case cases[] = {{PROCESSOR_ARCHITECTURE_INTEL, 1},
                          {PROCESSOR_ARCHITECTURE_AMD64, 2},
                          {PROCESSOR_ARCHITECTURE_ARM64, 0},
                          {PROCESSOR_ARCHITECTURE_IA64, 0}};
    for (const Case& c : cases) {
        setProcessorArchitecture(c.architecture);
        EXPECT_EQ(GetProcessorClass(), c.processorClass) << c.architecture;
    }
    setProcessorArchitecture(PROCESSOR_ARCHITECTURE_INTEL);
    // Without GetNativeSystemInfo, GetSystemInfo answers.
    qz::SetExportMissing(u"kernel32.dll", "GetNativeSystemInfo");
    EXPECT_EQ(GetProcessorClass(), 1);
    // The native export is still missing from the step before, so now neither function can be
    // found.
    qz::SetExportMissing(u"kernel32.dll", "GetSystemInfo");
    EXPECT_EQ(GetProcessorClass(), 0);
    // The missing exports are restored first, so the 0 below can only come from the library that
    // does not load.
    qz::ClearModuleTestSeams();
    qz::SetModuleMissing(u"kernel32.dll");
    EXPECT_EQ(GetProcessorClass(), 0);
}

TEST_F(OsHelpersTest, SpecialPaperStorageKinds) {
    // The values 0 and 4 lie directly beside the accepted range and pin both of its ends.
    for (int kind : {-1, 0, 4, 5, 9}) EXPECT_FALSE(IsSpecialPaperStorageKind(kind)) << kind;
    for (int kind : {1, 2, 3}) EXPECT_TRUE(IsSpecialPaperStorageKind(kind)) << kind;
}

TEST_F(OsHelpersTest, ProtectedModeBrowserProcess) {
    // Normally the browser frame is not installed.
    EXPECT_FALSE(IsIEProtectedModeProcess());

    qz::RegisterBuiltinModule(u"ieframe.dll",
                              {{"IEIsProtectedModeProcess", &FakeIEIsProtectedModeProcess}});
    struct Case {
        HRESULT result;
        BOOL isProtected;
        bool expected;
    };
    // In the last case the flag says TRUE but the call fails, so only a helper that checks the
    // result answers false.
    const Case cases[] = {{S_OK, TRUE, true}, {S_OK, FALSE, false}, {E_FAIL, TRUE, false}};
    for (const Case& c : cases) {
        g_ieResult = c.result;
        g_ieProtected = c.isProtected;
        EXPECT_EQ(IsIEProtectedModeProcess(), c.expected);
    }
    // The fake is set back to an answer that would give true, so the false below must come from
    // the missing export.
    g_ieResult = S_OK;
    g_ieProtected = TRUE;
    qz::SetExportMissing(u"ieframe.dll", "IEIsProtectedModeProcess");
    EXPECT_FALSE(IsIEProtectedModeProcess());
    // The library is freed again after each question.
    EXPECT_EQ(GetModuleHandleW(u"ieframe.dll"), nullptr);
}

TEST_F(OsHelpersTest, ShellOwnedWindow) {
    HWND page = sheetPage(u"Sheet");
    EXPECT_TRUE(IsShellOwnedWindow(page));
    // Starting from the frame gives a shorter chain with the same top window, hence the same
    // answer.
    EXPECT_TRUE(IsShellOwnedWindow(GetParent(page)));

    // Another module, or the name in other case (the comparison is exact).
    EXPECT_FALSE(IsShellOwnedWindow(sheetPage(u"Sheet", u"shell32x.dll")));
    EXPECT_FALSE(IsShellOwnedWindow(sheetPage(u"Sheet", nullptr)));
    // A null window gives an empty chain, so there is no topmost window whose module could be
    // compared.
    EXPECT_FALSE(IsShellOwnedWindow(nullptr));
}

TEST_F(OsHelpersTest, TitleWordFromTheUsersMuiFallbackFolder) {
    // No version is set for this part, because a valid language id is used before the version
    // class is looked at.
    setMultiUILanguageId(u"0411");
    writeStringModule(u"C:\\Windows\\MUI\\Fallback\\0411\\printui.dll.mui", 18026, "印刷設定");
    EXPECT_EQ(TitleWord(), "印刷設定");

    // Only a hexadecimal language id counts; anything else falls back to the
    // system's own print UI module.
    setVersion(5, 1);
    writeStringModule(u"C:\\Windows\\System32\\printui.dll", 18026, "Printing Defaults");
    // These values fail for different reasons: "zz" has no hexadecimal digit, "12345" is one digit
    // too long, and "04 1" has a blank in the middle.
    for (std::u16string_view bad : {u"zz", u"", u"12345", u"04 1"}) {
        setMultiUILanguageId(bad);
        EXPECT_EQ(TitleWord(), "Printing Defaults") << qz::ToUtf8(bad);
    }
}

// Parsing touches no machine state, so this test does without the fixture.
TEST(LanguageIdTest, OnlyShortHexadecimalTextsAreLanguageIds) {
    struct Case {
        std::u16string_view text;
        std::optional<unsigned> id;
    };
    // "0x41", " 411", "041g" and "-411" are four units long, so they pass the length check and
    // fail on a single character. "10411" has only valid digits and fails on its length.
    const Case cases[] = {
        {u"0411", 0x411u},       {u"409", 0x409u},        {u"FFFF", 0xFFFFu},
        {u"aBc", 0xABCu},        {u"", std::nullopt},     {u"10411", std::nullopt},
        {u"0x41", std::nullopt}, {u" 411", std::nullopt}, {u"041g", std::nullopt},
        {u"-411", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHexLanguageId(c.text), c.id) << qz::ToUtf8(c.text);
}

TEST_F(OsHelpersTest, TitleWordFromTheSystemsPrintUiModule) {
    struct Case {
        const char* name;
        DWORD major, minor;
        std::u16string_view file;
        int id;
        std::string text;
        std::string word;
    };
    // "%1" and "%1 " have 2 and 3 units, below the 4 needed for a pattern with a word. In the case
    // of the other id the file exists, but on 10.0 the helper asks for string 15382 and finds only
    // 18026. On 4.0 the version class is 0, so the file is never opened.
    const Case cases[] = {
        {"XP: whole string", 5, 1, u"C:\\Windows\\System32\\printui.dll", 18026, "Defaults",
         "Defaults"},
        {"Vista: pattern first", 6, 0, u"C:\\Windows\\System32\\en-US\\printui.dll.mui", 15382,
         "%1 Printing Defaults", "Printing Defaults"},
        {"10: pattern last", 10, 0, u"C:\\Windows\\System32\\en-US\\printui.dll.mui", 15382,
         "Standardwerte %1", "Standardwerte"},
        {"too short for the pattern", 10, 0, u"C:\\Windows\\System32\\en-US\\printui.dll.mui",
         15382, "%1", "<none>"},
        {"only the pattern", 10, 0, u"C:\\Windows\\System32\\en-US\\printui.dll.mui", 15382, "%1 ",
         "<none>"},
        {"other string id", 10, 0, u"C:\\Windows\\System32\\en-US\\printui.dll.mui", 18026,
         "%1 Printing Defaults", "<none>"},
        {"too old", 4, 0, u"C:\\Windows\\System32\\printui.dll", 18026, "Defaults", "<none>"},
    };
    writeStringModule(u"C:\\Windows\\System32\\en-US\\printui.dll.mui", 15382, "%1 Druckvorgaben");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVersion(c.major, c.minor);
        // Both places are emptied before each case writes its module, so a word from the previous
        // case cannot be found instead.
        std::filesystem::remove_all(native(u"C:\\Windows\\System32\\en-US"));
        std::filesystem::remove(native(u"C:\\Windows\\System32\\printui.dll"));
        writeStringModule(c.file, c.id, c.text);
        EXPECT_EQ(TitleWord(), c.word);
    }
}

TEST_F(OsHelpersTest, TitleWordNeedsTheModuleTheLanguageAndRoom) {
    setVersion(10, 0);
    EXPECT_EQ(TitleWord(), "<none>");  // no module
    // The language name is part of the module's path, so from here on the helper looks in the
    // de-DE folder.
    updateSettings([](qz::MachineSettings& s) { s.uiLanguage = u"de-DE"; });
    writeStringModule(u"C:\\Windows\\System32\\de-DE\\printui.dll.mui", 15382, "%1 Standard");
    EXPECT_EQ(TitleWord(), "Standard");
    WCHAR small[8] = {};
    EXPECT_FALSE(GetPrintUITitleWord(small, 8));  // "Standard" and its NUL need 9
    // Module and language are unchanged, but without this export the helper cannot learn which
    // folder to look in.
    qz::SetExportMissing(u"kernel32.dll", "GetUserPreferredUILanguages");
    EXPECT_EQ(TitleWord(), "<none>");
}

TEST_F(OsHelpersTest, TitleWordTest) {
    struct Case {
        std::u16string_view title, word, printer;
        bool present;
    };
    // In the title with the word twice, the first match covers units 0 to 16. The search resumes
    // at 17 and finds the second match at 26, which the printer name does not account for.
    const Case cases[] = {
        {u"Printing Defaults", u"Printing Defaults", u"QZ 5500", true},
        {u"QZ 5500 Printing Preferences", u"Printing Defaults", u"QZ 5500", false},
        // The printer's name holds the word: the title must hold it twice.
        {u"Printing Defaults Printer Printing Defaults", u"Printing Defaults",
         u"Printing Defaults Printer", true},
        {u"Printing Defaults Printer Printing Preferences", u"Printing Defaults",
         u"Printing Defaults Printer", false},
        // Overlapping occurrences do not count twice.
        {u"aaa", u"aa", u"aa", false},
        {u"aaaa", u"aa", u"aa", true},
        {u"anything", u"", u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTitleWordPresent(c.title, c.word, c.printer), c.present)
            << qz::ToUtf8(c.title) << " / " << qz::ToUtf8(c.printer);
}

TEST_F(OsHelpersTest, DefaultsSheetFromTheFrameTitle) {
    setVersion(10, 0);
    // The word left after cutting "%1 " is "Druckvorgaben". It differs from both fixed texts, so
    // kind 3 can only come from this module.
    writeStringModule(u"C:\\Windows\\System32\\en-US\\printui.dll.mui", 15382, "%1 Druckvorgaben");
    struct Case {
        const char* name;
        std::u16string_view title;
        const char16_t* printer;
        int kind;
    };
    const Case cases[] = {
        {"print UI word", u"QZ 5500 Druckvorgaben", u"QZ 5500", 3},
        {"english defaults", u"QZ 5500 Printing Defaults", u"QZ 5500", 2},
        {"japanese defaults", u"QZ 5500 標準の設定", u"QZ 5500", 2},
        {"preferences", u"QZ 5500 Printing Preferences", u"QZ 5500", 1},
        {"word only in the printer name", u"Printing Defaults Printer Printing Preferences",
         u"Printing Defaults Printer", 1},
        {"word in the title too", u"Printing Defaults Printer Printing Defaults",
         u"Printing Defaults Printer", 2},
        {"no printer name", u"Printing Defaults", nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Trees of earlier cases stay open until TearDown. They do not disturb the next case,
        // since the helper follows only the chain of the window it is given.
        HWND page = sheetPage(c.title);
        int kind = 0;
        // Kind 1 is the one kind that goes with true, so the expected return value follows from
        // the expected kind.
        EXPECT_EQ(DetectDefaultsSheet(page, &kind, c.printer), c.kind == 1);
        EXPECT_EQ(kind, c.kind);
        // The frame itself gives the same answer; the shell's title never counts.
        EXPECT_EQ(DetectDefaultsSheet(GetParent(page), &kind, c.printer), c.kind == 1);
    }
    // A window alone is its own frame.
    HWND lone = MakeWindow(u"#32770", u"Printing Defaults");
    int kind = 0;
    EXPECT_FALSE(DetectDefaultsSheet(lone, &kind, u"QZ"));
    EXPECT_EQ(kind, 2);
    // Without a window there is no title to match. The variable still holds 2 from the call
    // before, so the 1 below shows that it was written.
    EXPECT_TRUE(DetectDefaultsSheet(nullptr, &kind, u"QZ"));
    EXPECT_EQ(kind, 1);
}

TEST_F(OsHelpersTest, SheetKinds) {
    struct Case {
        const char* name;
        DWORD major, minor;
        bool shellOwned;
        std::u16string_view title;
        int requested;
        int kind;
    };
    // The XP case asks with 0 for a window that is not shell-owned and still gets 0, while the
    // same sheet on 5.0 gets 3. For the shell-owned request of 2 on 5.0, the request becomes 1,
    // the title holds "Printing Defaults", the detection answers false, and the kind is 1.
    const Case cases[] = {
        {"document sheet", 10, 0, true, u"QZ Printing Preferences", 0, 0},
        {"not a defaults sheet", 10, 0, true, u"QZ Printing Preferences", 1, 2},
        // A sheet recognised by either title answers 1, whichever kind the
        // detection reported (2 for the fixed table, 3 for the print UI word).
        {"defaults sheet", 10, 0, true, u"QZ Printing Defaults", 1, 1},
        {"defaults sheet by the print UI word", 10, 0, true, u"QZ Druckvorgaben", 1, 1},
        {"2", 10, 0, true, u"", 2, 3},
        {"3", 10, 0, true, u"", 3, 4},
        {"4", 10, 0, true, u"", 4, 5},
        {"5", 10, 0, true, u"", 5, 10},
        {"7", 10, 0, true, u"", 7, 10},
        {"negative", 10, 0, true, u"", -1, 10},
        {"XP: no adjustment", 5, 1, false, u"QZ Printing Preferences", 0, 0},
        {"2000, not shell-owned: as 2", 5, 0, false, u"QZ Printing Preferences", 0, 3},
        {"2000, shell-owned: 2 as 1", 5, 0, true, u"QZ Printing Defaults", 2, 1},
        {"2000, shell-owned: 0 stays", 5, 0, true, u"QZ Printing Defaults", 0, 0},
    };
    writeStringModule(u"C:\\Windows\\System32\\en-US\\printui.dll.mui", 15382, "%1 Druckvorgaben");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table moves from 10.0 down to 5.0, and a kept XP flag would suppress the adjustment
        // the last cases expect.
        setVersion(c.major, c.minor);
        HWND page = sheetPage(c.title, c.shellOwned ? u"SHELL32.dll" : nullptr);
        // GetSheetKind never yields -5, so a call that left the variable alone would fail the
        // comparison.
        int kind = -5;
        GetSheetKind(page, u"QZ", c.requested, &kind);
        EXPECT_EQ(kind, c.kind);
    }
}

}  // namespace
}  // namespace Qzpf
