/*
 * Checks the device utilities against a table-driven bridge and a simulated machine. TableDevice
 * answers from maps that each test fills, so a missing keyword or item is simply an absent entry.
 * The keyword and setting tests need only that device, while the OsVersion tests set the system
 * version and ANSI code page through their fixture before calling. Outputs are often preloaded
 * with an odd value, so that an untouched output can be told from a written one.
 */
#include "render/devicedb/device_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace {

// A device record whose settings bridge answers from tables.
class TableDevice : public RenderDeviceBridge {
  public:
    int GetSettingValueA(const char* feature, DWORD size, char* buffer) override {
        return Copy(settings, feature, size, buffer);
    }
    int GetDescriptionValueA(const char* keyword, DWORD size, char* buffer) override {
        return Copy(keywords, keyword, size, buffer);
    }
    int GetFeatureKeywordValueA(const char* feature, const char* keyword, DWORD size,
                                char* buffer) override {
        return Copy(keywords, std::string(feature) + "/" + keyword, size, buffer);
    }
    int IsValueInKeywordList(const char* keyword, const char* feature, const char* value) override {
        const auto it = keywords.find(std::string(feature) + "/" + keyword);
        if (it == keywords.end()) return 0;
        // Commas around both the list and the value make only whole entries match: "Plain" is
        // found in "Plain,Recycled", but "Plai" is not.
        const std::string list = "," + it->second + ",";
        return list.find("," + std::string(value) + ",") != std::string::npos;
    }
    int GetDriverRegistryKeyPath(DWORD size, WCHAR* buffer) override {
        // The size counts characters and must leave room for the terminator; a path that does not
        // fit fails instead of being cut.
        if (registryPath.size() + 1 > size) return 0;
        std::memcpy(buffer, registryPath.c_str(), (registryPath.size() + 1) * 2);
        return 1;
    }
    int GetSettingItem(uint16_t item, DWORD* width, void* value) override {
        const auto it = items.find(item);
        if (it == items.end()) return 1;
        // Copies the low bytes of the 64-bit entry, which relies on little-endian order. The
        // caller's width decides how many, so one stored value can be read as 1, 2, 4 or 8 bytes;
        // width itself stays unchanged.
        std::memcpy(value, &it->second, *width);
        return 0;
    }
    void SetSettingItemValue(uint16_t item, uint32_t value) override { items[item] = value; }

    std::map<std::string, std::string> settings, keywords;
    std::map<uint16_t, uint64_t> items;
    std::u16string registryPath;

  private:
    static int Copy(const std::map<std::string, std::string>& m, const std::string& key, DWORD size,
                    char* buffer) {
        const auto it = m.find(key);
        // A text that does not fit with its terminator counts as missing, as the bridge reports
        // just success or failure.
        if (it == m.end() || it->second.size() + 1 > size) return 0;
        std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
        return 1;
    }
};

TEST(DeviceUtils, KeywordReaders) {
    TableDevice d;
    uint16_t v = 0;
    // One text is tried on both readers. The status and type belong to the colour reader; mode 99
    // means that the mode reader must refuse the text.
    struct Case {
        const char* text;
        uint16_t status, type, mode;
    } cases[] = {
        {"BW", 0, 1, 99},       {"COLOR", 0, 2, 99},     {"COLORONLY", 0, 18, 99},
        {"COLOR ", 1, 0, 99},   {"color", 1, 0, 99},     {"PRINTER", 1, 0, 0},
        {"DIRECTFAX", 1, 0, 1}, {"PRINTER_MN", 1, 0, 2}, {"MF_MN", 1, 0, 3},
    };
    for (const Case& c : cases) {
        d.keywords["*RMColorDevice:"] = c.text;
        d.keywords["*RMDeviceMode:"] = c.text;
        v = 0;
        EXPECT_EQ(GetColorDeviceType(&d, &v), c.status) << c.text;
        if (c.status == 0) EXPECT_EQ(v, c.type) << c.text;
        // Preloading 99 lets the same table column check two things: the mode of an accepted text,
        // and that a refused text leaves the output alone.
        v = 99;
        EXPECT_EQ(GetRenderDeviceMode(&d, &v), c.mode == 99 ? 1 : 0) << c.text;
        EXPECT_EQ(v, c.mode) << c.text;
    }
    // The keyword is not in the table yet, so this is the missing case; the malformed number
    // follows below.
    EXPECT_EQ(GetUserPaperUnit(&d, &v), 1);
    d.keywords["*RMUserPaperUnit:"] = "254";
    EXPECT_EQ(GetUserPaperUnit(&d, &v), 0);
    EXPECT_EQ(v, 254);
    d.keywords["*RMUserPaperUnit:"] = "12abc";
    EXPECT_EQ(GetUserPaperUnit(&d, &v), 1);
    d.keywords["Copies/*MaxValue:"] = "999";
    EXPECT_EQ(GetMaxCopies(&d, &v), 0);
    EXPECT_EQ(v, 999);
    uint32_t stream = 0;
    // Above 65535 on purpose, to show that this reader keeps 32 bits.
    d.keywords["*RMFontStream:"] = "70000";
    EXPECT_EQ(GetFontStreamSetting(&d, &stream), 0);
    EXPECT_EQ(stream, 70000u);
    EXPECT_EQ(GetColorDeviceType(nullptr, &v), 1);
}

TEST(DeviceUtils, ModuleDllKeywordsAndRegistryPath) {
    TableDevice d;
    d.keywords = {{"*RMKriDLL:", "qzkri.dll"},
                  {"*RMKriIFDLL:", "qzkrif.dll"},
                  {"*RMMMRDLL:", "qzmmr.dll"},
                  {"*RXOUTDLL:", "qzr?S.dll"},
                  {"*RXDECDLL:", "qzrdec.dll"}};
    const std::pair<uint16_t, std::u16string> cases[] = {{1, u"qzkri.dll"},
                                                         {4, u"qzkrif.dll"},
                                                         {5, u"qzmmr.dll"},
                                                         {12, u"qzr?S.dll"},
                                                         {13, u"qzrdec.dll"}};
    // Each key must pick its own keyword; since all five are present with different names, a
    // mix-up would show as a wrong name.
    for (const auto& [key, name] : cases) {
        std::u16string out;
        EXPECT_EQ(GetModuleDllKeyword(&d, key, &out), 0) << key;
        EXPECT_EQ(out, name);
    }
    std::u16string out;
    // Key 2 has no keyword, whereas key 12 below has one whose entry has just been removed; both
    // give status 1.
    EXPECT_EQ(GetModuleDllKeyword(&d, 2, &out), 1);
    d.keywords.erase("*RXOUTDLL:");
    EXPECT_EQ(GetModuleDllKeyword(&d, 12, &out), 1);
    EXPECT_EQ(GetDriverRegistryKeyPathAlloc(&d, &out), 0);
    // An empty path is a successful answer, not a failure.
    EXPECT_EQ(out, u"");
    d.registryPath = u"Software\\QZ\\Sample";
    EXPECT_EQ(GetDriverRegistryKeyPathAlloc(&d, &out), 0);
    EXPECT_EQ(out, u"Software\\QZ\\Sample");
}

TEST(DeviceUtils, BypassPaperTypeDuplexRule) {
    TableDevice d;
    uint8_t capable = 9;
    // No paper type is set yet, so there is nothing to look up and the status is 1.
    EXPECT_EQ(IsBypassPaperTypeDuplexCapable(&d, &capable), 1);
    d.settings["BypassPaperType"] = "Plain";
    d.keywords["BypassPaperType/@CM_PaperType_CanSelectWhen_Duplex"] = "Plain,Recycled";
    EXPECT_EQ(IsBypassPaperTypeDuplexCapable(&d, &capable), 0);
    EXPECT_EQ(capable, 1);
    // Label is a set type outside the list, so the status stays 0 and only the answer changes.
    d.settings["BypassPaperType"] = "Label";
    EXPECT_EQ(IsBypassPaperTypeDuplexCapable(&d, &capable), 0);
    EXPECT_EQ(capable, 0);
}

TEST(DeviceUtils, SettingItems) {
    TableDevice d;
    uint16_t type = 0, size = 0;
    uint32_t flags = 9;
    EXPECT_EQ(GetFixedItemType(0x9029, &type, &size, &flags), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(flags, 0u);
    // The neighbouring id shows that exactly one item is fixed.
    EXPECT_EQ(GetFixedItemType(0x9028, &type, &size, &flags), 16);
    // All 32 low bits are set, so the results below differ only by the width and sign each type
    // applies.
    d.items[10] = 0xFFFFFFFFu;
    EXPECT_EQ(GetItemAsInt(&d, 10, 1), -1);
    EXPECT_EQ(GetItemAsInt(&d, 10, 3), -1);  // 16 bits, signed
    EXPECT_EQ(GetItemAsInt(&d, 10, 8), 255);
    // Type 7 has no width and is refused although item 10 exists; the next line is a known type
    // with a missing item.
    EXPECT_EQ(GetItemAsInt(&d, 10, 7), 0);
    EXPECT_EQ(GetItemAsInt(&d, 11, 1), 0);
    static const WCHAR text[] = u"profile.icc";
    // The entry holds the address of the text, and the read must return that same pointer without
    // shortening it. The text is static, so the address stays valid.
    d.items[1832] = reinterpret_cast<uintptr_t>(text);
    EXPECT_EQ(GetItemAsInt(&d, 1832, 6), reinterpret_cast<intptr_t>(text));
    // Without a device there is nothing to store to; with one, the value must arrive in the table.
    EXPECT_EQ(SetItemValueChecked(nullptr, 5, 1), -1);
    EXPECT_EQ(SetItemValueChecked(&d, 5, 7), 0);
    EXPECT_EQ(d.items[5], 7u);
}

class OsVersion : public qztest::MachineTest {};

TEST_F(OsVersion, CodesAndFeatureLevel) {
    struct Case {
        DWORD major, minor;
        uint16_t code;
        int level;
    } cases[] = {{3, 51, 512, 0}, {4, 0, 513, 0}, {5, 1, 514, 1}, {10, 0, 514, 1}};
    for (const Case& c : cases) {
        setOsVersion(c.major, c.minor);
        uint16_t code = 0, level = 0;
        EXPECT_EQ(GetOsVersionCode(&code), 1);
        EXPECT_EQ(code, c.code) << c.major;
        EXPECT_EQ(GetOsFeatureLevel(&level), c.level) << c.major;
        // The level is written only when the call returns 1, so it is checked only then.
        if (c.level == 1) EXPECT_EQ(level, 512);
    }
    EXPECT_EQ(GetOsVersionCode(nullptr), -1);
    setOsVersion(5, 0);
    EXPECT_FALSE(IsOsVersionAtLeastMajorMinor(5, 1));
    setOsVersion(6, 1);
    EXPECT_TRUE(IsOsVersionAtLeastMajorMinor(5, 1));
    EXPECT_TRUE(IsOsVersionAtLeastMajorMinor(6, 1));
    // The major number is equal here, so the minor number decides: 1 is less than 2.
    EXPECT_FALSE(IsOsVersionAtLeastMajorMinor(6, 2));
}

TEST_F(OsVersion, CodePageConversions) {
    // Fixes the fallback page, so page 0 and the unknown page 54321 below both have a known
    // result.
    setAnsiCodePage(1252);
    EXPECT_EQ(ResolveCodePage(0), 1252u);
    EXPECT_EQ(ResolveCodePage(932), 932u);
    EXPECT_EQ(ResolveCodePage(54321), 1252u);
    const WCHAR* wide = u"K\u00f6ln \u65e5";
    EXPECT_EQ(WideToNarrowCp(932, wide, nullptr, 0), 8);  // "K?ln " plus two bytes, + 1
    char small[4];
    EXPECT_EQ(WideToNarrowCp(1252, u"abcdef", small, 4), 3);  // cut to the buffer
    EXPECT_STREQ(small, "abc");
    // A negative size returns 0 before the buffer is touched.
    EXPECT_EQ(WideToNarrowCp(1252, u"abc", small, -1), 0);
    char* narrow = WideToNarrowAlloc(1252, u"K\u00f6ln");
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "K\xf6ln");
    delete[] narrow;
    WCHAR buffer[8];
    EXPECT_EQ(NarrowToWideCp(932, buffer,
                             "a\x93\xfa"
                             "b",
                             8),
              3);  // a DBCS pair is one character
    EXPECT_EQ(std::u16string(buffer), u"a\u65e5b");
    int count = 0;
    WCHAR* w = NarrowToWideAlloc(1252, "K\xf6ln", &count);
    ASSERT_NE(w, nullptr);
    // The count leaves out the terminator, although the allocation has room for it.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::u16string(w), u"K\u00f6ln");
    delete[] w;
    WCHAR fixed[4];
    // The length is the capacity of the array: three characters are kept and the fourth place
    // holds the terminator.
    NarrowToWideFixed(fixed, "abcdef", 4);
    EXPECT_EQ(std::u16string(fixed), u"abc");
    WCHAR dest[6];
    // Fills the array with a visible pattern, so that the checks below can tell zeroed places from
    // untouched ones.
    std::memset(dest, 0x55, sizeof dest);
    WideStrCopyN(dest, u"abcdefgh", 4);
    EXPECT_EQ(std::u16string(dest), u"abc");
    WideStrCopyN(dest, u"a", 4);
    EXPECT_EQ(dest[2], 0);  // the rest of the length is zero-filled
    EXPECT_EQ(dest[3], 0);
    EXPECT_EQ(dest[4], 0x5555);  // and nothing beyond it
    // With -1 the terminator is converted too: four characters of two bytes each, within the 16
    // bytes of the buffer.
    EXPECT_EQ(NarrowToWideAnsi(buffer, 16, "xyz", -1), 8);
}

}  // namespace
