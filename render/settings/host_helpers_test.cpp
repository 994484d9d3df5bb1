// Render host helpers on a fresh machine: the plug-in folder and the
// resource-string DLL (loaded only from that folder, counted under a lock),
// its strings, the user name rules, the host process tests, the capability
// keywords of the sample description, the locale rules, number parsing,
// code-page blocks and the translation of old item numbers.
#include "render/settings/host_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/util/printer_data.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "render/devicedb/ddd_services.h"
#include "render/settings/host_helpers_seams.h"
#include "render/settings/setting_items.h"
#include "render/testing/render_settings_fixture.h"

namespace {

// The helpers keep their answers for the whole process, so each test starts and ends with a reset;
// otherwise a folder or locale from one test would show up in the next.
class HostHelpers : public rendertest::RenderSettingsTest {
  protected:
    void SetUp() override {
        RenderSettingsTest::SetUp();
        ResetHostHelperState();
        // The plug-in runs from the driver folder, as the core loads it.
        setProcess(std::u16string(qz::kDriverFolder) + u"qzrender.dll", u"qzrender.dll");
    }
    void TearDown() override {
        // Runs before the base class tears down, so the resource DLL is released while the
        // fixture's environment is still in place.
        ResetHostHelperState();
        RenderSettingsTest::TearDown();
    }
    // Gives "<0>" on failure, a text that cannot be mistaken for a real folder or an empty one.
    std::u16string Directory() {
        WCHAR buffer[260] = {};
        return GetModuleDirectory(buffer, sizeof(buffer)) ? std::u16string(qz::WView(buffer))
                                                          : u"<0>";
    }
    // Writes the value from which the loader takes the DLL name. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void SetStoredDllName(std::u16string_view name) {
        ASSERT_TRUE(Qzpf::SetPrinterDataString(printer_, u"", u"ResourseStringdll", name));
    }
};

TEST_F(HostHelpers, PluginFolderNeedsAWholePathBuffer) {
    WCHAR buffer[260] = {};
    // 518 bytes is one character short of 260 * 2 = 520, so it is refused although the folder
    // itself would fit.
    EXPECT_EQ(GetModuleDirectory(buffer, 518), 0);
    EXPECT_TRUE(qz::EqualsNoCase(Directory(), qz::kDriverFolder)) << qz::ToUtf8(Directory());
}

// Follows the use count through 1, 2, 1 and 0, and then one free too many that must leave it at 0.
TEST_F(HostHelpers, ResourceDllIsLoadedOnceAndCounted) {
    EXPECT_EQ(GetResourceModule(), nullptr);
    WCHAR name[64] = {};
    EXPECT_EQ(GetCustomPaperName(0, name, 64), 1);
    EXPECT_EQ(qz::WView(name), u"Custom1");  // no resource DLL yet
    LoadResourceStringDll(&pdev_);
    HMODULE module = GetResourceModule();
    ASSERT_NE(module, nullptr);
    // The second load only raises the count, so the handle has to stay the same.
    LoadResourceStringDll(&pdev_);
    EXPECT_EQ(GetResourceModule(), module);
    uint16_t lang = 0;
    EXPECT_EQ(GetResourceLangId(&lang), 1);
    EXPECT_EQ(lang, 1033);
    EXPECT_EQ(GetCustomPaperName(4, name, 64), 1);
    // The DLL's own base text replaces "Custom", and index 4 is shown as 5.
    EXPECT_EQ(qz::WView(name), u"User Size 5");
    // "User Size 5" has 11 characters and needs 12 with the terminator, so a buffer of 5 fails.
    EXPECT_EQ(GetCustomPaperName(4, name, 5), 0);
    FreeResourceStringDll();
    EXPECT_EQ(GetResourceModule(), module);  // one use left
    FreeResourceStringDll();
    EXPECT_EQ(GetResourceModule(), nullptr);
    FreeResourceStringDll();  // nothing to free
    EXPECT_EQ(GetResourceModule(), nullptr);
}

TEST_F(HostHelpers, AnswersTheDeviceDatabase) {
    DeviceDatabaseServices* services = GetRenderDatabaseServices();
    std::u16string folder;
    ASSERT_TRUE(services->GetModuleDirectory(folder));
    EXPECT_TRUE(qz::EqualsNoCase(folder, qz::kDriverFolder));
    // Country 1 is a Letter country, so the regional default is 1 when the flag is set.
    setLocale(u"1", u"1", u"1");
    EXPECT_EQ(services->GetRegionalPaperDefault(1), 1);
    // Flag 0 answers 2 directly, even though 1 has already been stored by the call above.
    EXPECT_EQ(services->GetRegionalPaperDefault(0), 2);
    uint16_t lang = 0;
    EXPECT_FALSE(services->GetResourceLangId(lang));  // no resource DLL loaded
    LoadResourceStringDll(&pdev_);
    EXPECT_TRUE(services->GetResourceLangId(lang));
    EXPECT_EQ(lang, 1033);
    FreeResourceStringDll();

    // A plug-in path too long to read gives no folder.
    ResetHostHelperState();
    // The reset above is needed first, because the folder read earlier would otherwise be returned
    // without looking at the new path. The 270 letters alone exceed the 260-character buffer.
    setProcess(u"C:\\" + std::u16string(270, u'p') + u"\\qzrender.dll", u"qzrender.dll");
    EXPECT_FALSE(services->GetModuleDirectory(folder));
}

TEST_F(HostHelpers, ResourceDllNamesWithFoldersAreNotLoaded) {
    // A DLL that exists beside the driver folder, named with a path.
    writeFile(u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\other.rc",
              "STRINGTABLE\r\nBEGIN\r\n    8308, \"1041\"\r\nEND\r\n");
    // Covers a backslash, a drive, a forward slash and the bare "..", which has no separator and
    // is caught by its own comparison.
    for (std::u16string_view name :
         {std::u16string_view(u"..\\other.dll"), std::u16string_view(u"C:\\Windows\\other.dll"),
          std::u16string_view(u"sub/other.dll"), std::u16string_view(u"..")}) {
        SetStoredDllName(name);
        LoadResourceStringDll(&pdev_);
        EXPECT_EQ(GetResourceModule(), nullptr) << qz::ToUtf8(name);
    }
    // A name that makes the path longer than 260 characters.
    SetStoredDllName(std::u16string(250, u'a') + u".dll");
    LoadResourceStringDll(&pdev_);
    EXPECT_EQ(GetResourceModule(), nullptr);
    // No load has succeeded so far, so the count is 0 and this call must do nothing.
    FreeResourceStringDll();
    // A bare name loads.
    SetStoredDllName(u"qzsample_res.dll");
    // Loading now succeeds after five refusals, which shows that a failed attempt is not
    // remembered.
    LoadResourceStringDll(&pdev_);
    EXPECT_NE(GetResourceModule(), nullptr);
    FreeResourceStringDll();
    EXPECT_EQ(GetResourceModule(), nullptr);
}

// The use taken here keeps the count at 1 or more, so no thread can unload the DLL. With four
// threads the count moves between 1 and 5.
TEST_F(HostHelpers, ResourceDllCountSurvivesConcurrentUse) {
    LoadResourceStringDll(&pdev_);
    ASSERT_NE(GetResourceModule(), nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Every load is paired with a free, so after 4 * 200 rounds the count must be back at
            // 1. A lost update would unload the DLL early or leave it loaded after the last free.
            for (int i = 0; i < 200; ++i) {
                LoadResourceStringDll(&pdev_);
                FreeResourceStringDll();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_NE(GetResourceModule(), nullptr);  // the first use is still counted
    FreeResourceStringDll();
    EXPECT_EQ(GetResourceModule(), nullptr);
}

TEST_F(HostHelpers, WindowsUserName) {
    WCHAR name[64] = {};
    setUserName(u"alice");
    EXPECT_EQ(GetWindowsUserName(name, 64), 5);
    EXPECT_EQ(qz::WView(name), u"alice");
    // The upper-case spelling checks that "System" is matched in any letter case. With no default
    // user stored yet, the result is the 11-character "UnknownUser".
    setUserName(u"SYSTEM");
    EXPECT_EQ(GetWindowsUserName(name, 64), 11);
    EXPECT_EQ(qz::WView(name), u"UnknownUser");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string bob = u"bob";
    // The size is in bytes: three letters and the terminator make 4 * 2 = 8.
    ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(bob.c_str()), 8),
              ERROR_SUCCESS);
    EXPECT_EQ(GetWindowsUserName(name, 64), 3);
    EXPECT_EQ(qz::WView(name), u"bob");
    setUserName(u"\u3000\u3000\u3000");
    EXPECT_EQ(GetWindowsUserName(name, 64), 3);  // blanks count as missing: the default user
    EXPECT_EQ(qz::WView(name), u"bob");
    // Mixes the ordinary and the ideographic space, so both blanks must be recognised in the
    // registry value too. It is again 8 bytes with its terminator.
    const std::u16string blanks = u" \u3000 ";
    ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(blanks.c_str()), 8),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(GetWindowsUserName(name, 64), 11);
    EXPECT_EQ(qz::WView(name), u"UnknownUser");
    // "UnknownUser" needs 12 characters with its terminator, so a buffer of 5 gives 0 and not a
    // shortened name.
    EXPECT_EQ(GetWindowsUserName(name, 5), 0);
}

TEST_F(HostHelpers, HostProcessTests) {
    struct Case {
        const char16_t* commandLine;
        const char16_t* file;
        int splwow64;
        int known;
    };
    for (const Case& c : {
             // The quotes and the argument after the name must not become part of it.
             Case{u"\"C:\\Windows\\splwow64.exe\" 8192", u"splwow64.exe", 1, 0},
             Case{u"C:\\Windows\\SPLWOW64", u"SPLWOW64", 1, 0},
             Case{u"C:\\Windows\\splwow64.exe.bak", u"splwow64.exe.bak", 0, 0},
             Case{u"\"C:\\Program Files\\QZ\\qzprthst.exe\" /p", u"qzprthst.exe", 0, 1},
             Case{u"C:\\QZ\\QzPrtHstBeta.exe", u"QzPrtHstBeta.exe", 0, 1},  // first 8 characters
             Case{u"C:\\QZ\\qzprths.exe", u"qzprths.exe", 0, 0},
         }) {
        // The image path is the same for every case and only the command line changes, so the
        // expected names can come only from the command line.
        setProcess(u"C:\\Windows\\host.exe", c.commandLine);
        WCHAR* file = GetHostFileName();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(qz::WView(file), c.file);
        GlobalFree(file);
        // The whole name is compared here, so "splwow64.exe.bak" fails, whereas the known-host
        // check looks at eight characters. That is why "qzprths.exe" fails there: its eighth
        // character is the dot.
        EXPECT_EQ(IsSplwow64Host(), c.splwow64) << qz::ToUtf8(c.file);
        EXPECT_EQ(IsKnownHostApplication(), c.known) << qz::ToUtf8(c.file);
    }
}

TEST_F(HostHelpers, DebugLogFolder) {
    WCHAR path[260] = {};
    ASSERT_EQ(CreateDebugLogFolder(path, 260), 1);
    EXPECT_EQ(qz::WView(path), u"C:\\DEBUG_LOG\\WIN2000");
    EXPECT_TRUE(std::filesystem::is_directory(native(u"C:\\DEBUG_LOG\\WIN2000")));
    EXPECT_EQ(CreateDebugLogFolder(path, 260), 1);  // already there
    // The folders exist, but their path has 20 characters and needs 21 with the terminator, so the
    // copy fails.
    EXPECT_EQ(CreateDebugLogFolder(path, 10), 0);
}

TEST_F(HostHelpers, CapabilitiesOfTheSampleDescription) {
    struct Case {
        uint32_t code;
        int supported;
    };
    // Codes 0x10, 0x40000 and 0x2000 have fixed answers and 0x3 has no keyword; the remaining ones
    // depend on the text in the description.
    for (const Case& c :
         {Case{0x10, 1}, Case{0x40000, 1}, Case{0x2000, 0}, Case{0x3, 0}, Case{0x400, 1},  // "True"
          Case{0x80000000, 1},                                                             // "True"
          Case{0x2000000, 0},   // "False"
          Case{0xFFFF0024, 0},  // "FALSE": only "True" counts
          Case{0x800, 0}}) {    // not in the description
        EXPECT_EQ(IsCapabilitySupported(&pdev_, c.code), c.supported) << std::hex << c.code;
    }
    // The null test comes before the fixed answers, so even 0x10 gives 0 without a device.
    EXPECT_EQ(IsCapabilitySupported(nullptr, 0x10), 0);
    EXPECT_EQ(IsCapabilitySupportedFor(nullptr, 0x10), 0);
    RecordDeviceBridge device(record_.get());
    // The stored mode is 0, reported as 0 + 1.
    EXPECT_EQ(GetRenderDeviceModeCode(&device), 1);  // "PRINTER"
    int32_t low = 0, high = 0;
    EXPECT_EQ(GetFeatureRange(&device, "AppZoomValue", &low, &high), 1);
    EXPECT_EQ(low, 25);
    EXPECT_EQ(high, 400);
    EXPECT_EQ(GetFeatureRange(&device, "Duplex", &low, &high), 0);
}

TEST_F(HostHelpers, LocaleRules) {
    struct Case {
        const char16_t* country;
        int metric;
        uint8_t group;      // without the flag
        uint8_t flagGroup;  // with it
        uint8_t flag;
    };
    // Country 593 is metric although 592 and 594 are not, and has a row in the country table; 594,
    // 500 and 999 have none and get group 0. For 86 the flag lowers group 2 to 1 but leaves the
    // country flag at 1.
    for (const Case& c :
         {Case{u"1", 0, 4, 4, 0}, Case{u"55", 1, 3, 0, 0}, Case{u"593", 1, 3, 0, 0},
          Case{u"594", 0, 0, 0, 0}, Case{u"500", 0, 0, 0, 0}, Case{u"86", 1, 2, 1, 1},
          Case{u"81", 1, 1, 1, 0}, Case{u"49", 1, 0, 0, 0}, Case{u"999", 1, 0, 0, 0}}) {
        setLocale(c.country, u"0", u"9");
        int metric = -1;
        EXPECT_EQ(IsMetricCountry(&metric), 1);
        EXPECT_EQ(metric, c.metric) << qz::ToUtf8(c.country);
        // The group is decided once, so without a reset the new country, and below the other flag
        // value, would have no effect.
        ResetHostHelperState();
        EXPECT_EQ(GetUserCountryGroup(0), c.group) << qz::ToUtf8(c.country);
        EXPECT_EQ(GetUserCountryFlag(), c.flag) << qz::ToUtf8(c.country);
        ResetHostHelperState();
        EXPECT_EQ(GetUserCountryGroup(1), c.flagGroup) << qz::ToUtf8(c.country);
        EXPECT_EQ(GetRegionalPaperDefault(0), 2);
        // The call with flag 0 just before stores nothing, so this is the call that decides the
        // default for the country.
        EXPECT_EQ(GetRegionalPaperDefault(1), c.metric ? 2 : 1);
        ResetHostHelperState();
    }
    // The edges of the Letter ranges 50-54, 56-59, 500-592 and 594-599.
    for (auto [code, metric] : {std::pair{49, 1},
                                {50, 0},
                                {54, 0},
                                {55, 1},
                                {56, 0},
                                {59, 0},
                                {60, 1},
                                {499, 1},
                                {500, 0},
                                {592, 0},
                                {593, 1},
                                {594, 0},
                                {599, 0},
                                {600, 1},
                                {3, 1}}) {
        // No reset is needed in this loop, since IsMetricCountry reads the locale on each call and
        // keeps nothing.
        setLocale(qz::ToUtf16(std::to_string(code)), u"0", u"9");
        int answer = -1;
        EXPECT_EQ(IsMetricCountry(&answer), 1);
        EXPECT_EQ(answer, metric) << code;
    }
    // Decided once for the process.
    setLocale(u"1", u"1", u"1");
    EXPECT_EQ(GetRegionalPaperDefault(1), 1);
    EXPECT_EQ(GetUserCountryGroup(1), 4);
    // Country 49 would give a default of 2 and group 0, so the unchanged 1 and 4 below prove that
    // the stored values are used.
    setLocale(u"49", u"0", u"9");
    EXPECT_EQ(GetRegionalPaperDefault(1), 1);
    EXPECT_EQ(GetUserCountryGroup(0), 4);
}

TEST(HostNumbers, ParseNumberText) {
    struct Case {
        const char* text;
        int ok;
        uint32_t value;
    };
    // "0x" fails for lack of digits, and "007" is read as decimal because a leading zero has no
    // special meaning. The sign and the blank are refused, though WideToInt accepts both.
    for (const Case& c :
         {Case{"0x", 0, 0}, Case{"12a", 0, 0}, Case{"0X1F", 1, 31},
          Case{"0xffffffff", 1, 0xFFFFFFFF}, Case{"123", 1, 123}, Case{"", 0, 0},
          Case{"0x1g", 0, 0}, Case{"-1", 0, 0}, Case{" 1", 0, 0}, Case{"007", 1, 7}}) {
        uint32_t value = 0;
        EXPECT_EQ(ParseNumberText(c.text, &value), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(value, c.value) << c.text;
    }
    uint32_t value = 0;
    EXPECT_EQ(ParseNumberText(nullptr, &value), 0);
    EXPECT_EQ(WideToInt(u" -12x"), -12);
    EXPECT_EQ(WideToInt(u"\t\r\n5"), 5);  // blanks are 9 to 13 and 32
    EXPECT_EQ(WideToInt(u"+7"), 7);
    // Out-of-range numbers stop at the nearest limit instead of wrapping, here and on the negative
    // side below.
    EXPECT_EQ(WideToInt(u"99999999999"), INT32_MAX);
    EXPECT_EQ(WideToInt(u"-99999999999"), INT32_MIN);
    EXPECT_EQ(WideToInt(u"x1"), 0);
    EXPECT_EQ(WideToInt(nullptr), 0);
    EXPECT_EQ(BoundedWideLength(u"abcdef", 4), 4u);
    EXPECT_EQ(BoundedWideLength(u"ab", 4), 2u);
    // Read as signed, 0x80000000 would be negative and the comparison would fail.
    EXPECT_EQ(IsVersionAtLeast(0x80000000, 1), 1);  // unsigned
    EXPECT_EQ(IsVersionAtLeast(1, 2), 0);
    uint32_t triple[3] = {1, 2, 3};
    EXPECT_EQ(ClearTriple(nullptr, triple), 1);
    // The OR of the three is 0 only if every element was cleared.
    EXPECT_EQ(triple[0] | triple[1] | triple[2], 0u);
}

TEST(HostNumbers, TranslatesOldItemNumbers) {
    struct Case {
        uint32_t item;
        uint32_t kind;
        int found;
        uint32_t value;
    };
    // Most rows sit on the edge of a segment or a short way into it: 290 gives 1832 + 1 = 1833,
    // 434 gives 1834 + 19 = 1853, and 1300 gives 8201 + 19 = 8220. 983 and 9000 fall in a range
    // but in no segment, while 700 is in no range.
    for (const Case& c :
         {Case{289, 0, 1, 1832},    Case{290, 0, 1, 1833},   Case{288, 0, 1, 288},
          Case{2400, 0, 1, 2400},   Case{700, 0, 0, 0},      Case{1300, 0x5002, 1, 1300},
          Case{1300, 0, 1, 8220},   Case{448, 0, 0, 0},      Case{448, 0x5002, 1, 448},
          Case{4097, 0, 1, 448},    Case{4105, 0, 1, 458},   Case{449, 0, 1, 1281},
          Case{463, 0, 1, 4129},    Case{337, 0, 1, 1829},   Case{378, 0, 1, 1830},
          Case{415, 0, 1, 1834},    Case{434, 0, 1, 1853},   Case{801, 0, 1, 4353},
          Case{1026, 0, 1, 1333},   Case{1311, 0, 1, 5889},  Case{36869, 0, 1, 29185},
          Case{36865, 0, 1, 29186}, Case{8193, 0, 1, 29195}, Case{983, 0, 0, 0},
          Case{9000, 0, 0, 0},      Case{0, 0, 0, 0}}) {
        uint32_t out = 0;
        EXPECT_EQ(TranslateItemId(c.item, &out, c.kind), c.found) << c.item;
        // The output is compared only on success, because a failed lookup does not write it.
        if (c.found) EXPECT_EQ(out, c.value) << c.item;
    }
}

TEST(HostNumbers, CodePageBlocks) {
    char* narrow = nullptr;
    int length = 0;
    ASSERT_EQ(WideToMultiByteAlloc(u"caf\u00e9", &narrow, &length, 1252), 1);
    // Page 1252 stores the accented letter in one byte, so four characters give four bytes; the
    // terminator is not counted.
    EXPECT_EQ(length, 4);
    // The cast is needed because char may be signed, and 0xE9 would then compare as a negative
    // number.
    EXPECT_EQ(static_cast<unsigned char>(narrow[3]), 0xE9);
    WCHAR* wide = nullptr;
    int count = 0;
    ASSERT_EQ(MultiByteToWideAlloc(narrow, &wide, &count, 1252), 1);
    EXPECT_EQ(count, 5);  // with the terminator
    EXPECT_EQ(qz::WView(wide), u"caf\u00e9");
    // Each block belongs to the caller and came from GlobalAlloc, so GlobalFree has to release it.
    GlobalFree(narrow);
    GlobalFree(wide);
    // An unknown page is the ANSI page.
    ASSERT_EQ(WideToMultiByteAlloc(u"abc", &narrow, &length, 47111), 1);
    EXPECT_EQ(std::string(narrow), "abc");
    GlobalFree(narrow);
    EXPECT_EQ(WideToMultiByteAlloc(nullptr, &narrow, &length, 1252), 0);
    // The byte 0xFF never occurs in valid UTF-8, so the conversion has to fail instead of
    // returning replacement characters.
    EXPECT_EQ(MultiByteToWideAlloc("\xff\xfe", &wide, &count, CP_UTF8), 0);
}

}  // namespace
