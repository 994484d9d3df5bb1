/*
 * Gives the render plug-in its answers about the process, the user and the printer description,
 * and keeps the costly or once-only ones in globals. The plug-in folder, the resource DLL with its
 * count and the country values each sit behind their own mutex, while the regional default is an
 * atomic. Resource strings depend on the folder: loading builds the DLL's path from it, and the
 * language ID and paper names then read from that DLL. Capability checks go through a
 * RenderDeviceBridge, with a small adapter for callers that hold only a COemPDEV. Number parsing,
 * code-page conversion and item translation keep no state between calls.
 */
#include "render/settings/host_helpers.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/storage/value_scrambling.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/modules/resource.h"
#include "platform/registry/registry.h"
#include "render/devicedb/ddd_services.h"
#include "render/devicedb/device_utils.h"
#include "render/host/render_module.h"
#include "render/settings/host_helpers_seams.h"
#include "render/settings/settings_bridge.h"

namespace {

// Counted in UTF-16 units with the terminator, so a full path buffer is 260 * 2 = 520 bytes.
constexpr size_t kMaxPathChars = 260;

// Computed once; the lock keeps two first calls from writing it together.
std::mutex g_directoryLock;
std::u16string g_directory;
// Set only after a successful read, so a failed attempt is repeated on the next call.
bool g_directoryRead = false;

// The resource-string DLL and its use count, changed under one lock.
std::mutex g_resourceLock;
HMODULE g_resourceDll = nullptr;
// Above zero exactly while g_resourceDll is non-null; both must change inside the same locked
// section.
uint32_t g_resourceCount = 0;

// Decided on first use; the values never change afterwards.
std::atomic<int16_t> g_regionalDefault{0};  // 0 = not decided yet
std::mutex g_countryLock;
uint8_t g_countryGroup = 255;  // 255 = not read, 254 = the locale cannot be read
uint8_t g_countryFlag = 255;

// The host application that gets the larger hook table: its name's first
// eight characters, upper-cased, scrambled and Base64-encoded.
constexpr std::string_view kKnownHost = "baUr0mylI9JopTnSb6Ul0jyl";  // "QZPRTHST"

// A file name without any folder or drive part.
bool IsBareFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

// Fails without writing *code, so callers must test the result before using the number.
bool ReadUserCountry(int* code) {
    WCHAR text[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) <= 0) return false;
    *code = WideToInt(text);
    return true;
}

struct CountryRow {
    int32_t code;
    uint8_t group;
    uint8_t flag;
};
// Searched from the top for an exact code, so the order of the rows carries no meaning. A code
// that is not listed gets group 0 and flag 0, the same as a {code, 0, 0} row.
constexpr CountryRow kCountries[] = {
    {1, 4, 0},   {2, 4, 0},   {7, 0, 0},   {20, 0, 0},  {27, 0, 0},  {30, 0, 0},  {31, 0, 0},
    {32, 0, 0},  {33, 0, 0},  {34, 0, 0},  {36, 0, 0},  {39, 0, 0},  {40, 0, 0},  {41, 0, 0},
    {43, 0, 0},  {44, 0, 0},  {45, 0, 0},  {46, 0, 0},  {47, 0, 0},  {48, 0, 0},  {49, 0, 0},
    {51, 3, 0},  {52, 3, 0},  {54, 3, 0},  {55, 3, 0},  {56, 3, 0},  {57, 3, 0},  {58, 3, 0},
    {60, 2, 0},  {62, 2, 0},  {63, 2, 0},  {65, 2, 0},  {66, 2, 0},  {61, 0, 0},  {64, 0, 0},
    {81, 1, 0},  {82, 2, 0},  {84, 2, 0},  {86, 2, 1},  {90, 0, 0},  {91, 0, 0},  {212, 0, 0},
    {351, 0, 0}, {353, 0, 0}, {358, 0, 0}, {359, 0, 0}, {420, 0, 0}, {593, 3, 0}, {852, 2, 1},
    {886, 2, 0},
};
static_assert(std::size(kCountries) == 50);

// The caller must hold g_countryLock. Group and flag are stored together by the first call, so the
// argument of that call fixes the group until a reset; GetUserCountryFlag passes 0 and can be that
// first call.
void DecideCountry(int flag) {
    if (g_countryGroup != 255) return;
    int code = 0;
    if (!ReadUserCountry(&code)) {
        // A failed read is stored as well, so the locale is not asked again and both getters
        // return 254.
        g_countryGroup = g_countryFlag = 254;
        return;
    }
    uint8_t group = 0, countryFlag = 0;
    for (const CountryRow& row : kCountries) {
        if (row.code == code) {
            group = row.group;
            countryFlag = row.flag;
            break;
        }
    }
    // A nonzero flag folds group 2 into 1 and group 3 into 0. Country 86 has group 2 and becomes
    // 1, while its country flag stays 1; country 55 goes from 3 to 0.
    if (flag) {
        if (group == 2)
            group = 1;
        else if (group == 3)
            group = 0;
    }
    g_countryGroup = group;
    g_countryFlag = countryFlag;
}

// Ranges of old item numbers, each with segments {old first, old last, new first}.
struct Segment {
    uint32_t first, last, newFirst;
};
// The initializer_list only refers to its elements. For the namespace-scope table they live as
// long as the table itself, but a copied ItemRange does not own them.
struct ItemRange {
    uint32_t first, last;
    std::initializer_list<Segment> segments;
};
// The ranges do not overlap, and segments may leave holes: 983 lies in 961-985 but in no segment,
// so it has no translation. A new range that overlaps an earlier one would be hidden by it for the
// shared numbers.
const ItemRange kItemRanges[] = {
    {1, 25, {{1, 25, 1}}},
    {257, 303, {{257, 288, 257}, {289, 290, 1832}, {291, 303, 291}}},
    {304,
     351,
     {{304, 336, 304}, {337, 337, 1829}, {338, 346, 338}, {347, 347, 1831}, {348, 351, 348}}},
    {352, 399, {{352, 377, 352}, {378, 378, 1830}, {379, 399, 379}}},
    {400, 447, {{400, 414, 400}, {415, 434, 1834}, {435, 447, 435}}},
    {4097, 4129, {{4097, 4102, 448}, {4103, 4129, 456}}},
    {449, 512, {{449, 462, 1281}, {463, 463, 4129}, {464, 512, 1296}}},
    {961, 985, {{961, 982, 1348}}},
    {513, 578, {{513, 577, 1793}}},
    {2305, 2560, {{2305, 2560, 2305}}},
    {769, 831, {{769, 800, 4097}, {801, 831, 4353}}},
    {897, 928, {{897, 928, 4609}}},
    {1025,
     1116,
     {{1025, 1025, 5121},
      {1026, 1026, 1333},
      {1027, 1027, 5123},
      {1028, 1028, 1332},
      {1029, 1116, 5125}}},
    {1281, 1678, {{1281, 1310, 8201}, {1311, 1557, 5889}}},
    {36865, 36874, {{36865, 36868, 29186}, {36869, 36869, 29185}, {36870, 36874, 29190}}},
    {8193, 9501, {{8193, 8305, 29195}}},
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that IsHexDigit accepted; anything else would fall through to the upper-case
// branch and give a meaningless value.
uint32_t HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    return static_cast<uint32_t>(c - 'A' + 10);
}

}  // namespace

// ---- module, folder and resource strings ------------------------------------------

int GetModuleDirectory(WCHAR* buffer, DWORD sizeInBytes) {
    // The full 520 bytes are required even when the folder is short, so success does not depend on
    // the length of the install path.
    if (!buffer || sizeInBytes < kMaxPathChars * 2) return 0;
    std::lock_guard<std::mutex> lock(g_directoryLock);
    if (!g_directoryRead) {
        WCHAR path[kMaxPathChars] = {};
        const DWORD n = GetModuleFileNameW(GetRenderModuleHandle(), path, kMaxPathChars);
        // GetModuleFileNameW returns the buffer size when it had to cut the path, so n equal to
        // 260 means an incomplete path and must not be stored.
        if (n == 0 || n >= kMaxPathChars) return 0;
        const std::u16string_view full(path, n);
        // The backslash is kept so that callers can append a file name directly. A path without
        // one stores an empty folder.
        const size_t slash = full.rfind(u'\\');
        g_directory = slash == std::u16string_view::npos
                          ? std::u16string()
                          : std::u16string(full.substr(0, slash + 1));
        g_directoryRead = true;
    }
    // The size comes in bytes but the copy counts characters, hence the division by two.
    return qz::CopyToBuffer(g_directory, buffer, sizeInBytes / 2) ? 1 : 0;
}

// Holds g_resourceLock for the whole load, so two first callers cannot both load.
// GetModuleDirectory takes g_directoryLock inside it; code that takes both must keep that order or
// it can deadlock.
int LoadResourceStringDll(COemPDEV* pdev) {
    std::lock_guard<std::mutex> lock(g_resourceLock);
    // The printer's DLL name is looked up only while nothing is loaded. Later callers share the
    // DLL already present, whatever their pdev.
    if (g_resourceCount == 0 && !g_resourceDll) {
        WCHAR name[kResourceDllNameChars] = {};
        WCHAR folder[kMaxPathChars] = {};
        if (GetResourceStringDllName(pdev, name) && IsBareFileName(qz::WView(name)) &&
            GetModuleDirectory(folder, sizeof(folder))) {
            const std::u16string path =
                std::u16string(qz::WView(folder)) + std::u16string(qz::WView(name));
            // Only the strings are wanted, so DONT_RESOLVE_DLL_REFERENCES maps the file without
            // running its DllMain or loading its imports.
            if (path.size() <= kMaxPathChars)
                g_resourceDll =
                    LoadLibraryExW(path.c_str(), nullptr,
                                   DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    // A failed load leaves the count at 0, so the caller holds no use and the next call tries
    // again.
    if (!g_resourceDll) return 0;
    ++g_resourceCount;
    return 1;
}

void FreeResourceStringDll() {
    std::lock_guard<std::mutex> lock(g_resourceLock);
    // Stops the unsigned count from wrapping below zero when there is no use to give back.
    if (g_resourceCount == 0) return;
    // Only the last use unloads: with two uses the first call just lowers the count to 1, and the
    // second frees the DLL.
    if (g_resourceCount == 1) {
        if (g_resourceDll) FreeLibrary(g_resourceDll);
        g_resourceDll = nullptr;
    }
    --g_resourceCount;
}

// Hands out the handle without adding a use. The caller needs a use of its own for as long as it
// works with the handle, because the last FreeResourceStringDll makes it invalid.
HMODULE GetResourceModule() {
    std::lock_guard<std::mutex> lock(g_resourceLock);
    return g_resourceDll;
}

int GetResourceLangId(uint16_t* langId) {
    if (!langId) return 0;
    // Room for four digits and the terminator, as in "1033"; LoadStringW cuts longer text to fit.
    WCHAR text[5] = {};
    if (LoadStringW(GetResourceModule(), 8308, text, 5) <= 0) {
        *langId = 0;
        return 0;
    }
    *langId = static_cast<uint16_t>(WideToInt(text));
    return 1;
}

int GetCustomPaperName(int index, WCHAR* buffer, DWORD sizeInChars) {
    if (!buffer || sizeInChars == 0) return 0;
    WCHAR base[32] = {};
    std::u16string name = LoadStringW(GetResourceModule(), 26102, base, 32) > 0
                              ? std::u16string(qz::WView(base))
                              : std::u16string(u"Custom");
    // The index is widened before adding 1, so INT_MAX does not overflow. With the base "Custom",
    // index 0 gives "Custom1". The digits are ASCII, so each char can be appended as a UTF-16
    // unit.
    for (char c : std::to_string(static_cast<long long>(index) + 1)) name.push_back(c);
    return qz::CopyToBuffer(name, buffer, sizeInChars) ? 1 : 0;
}

namespace {

// Adapts the free functions to the interface of the device database, turning their 0 or 1 results
// into bool.
class RenderDatabaseServices : public DeviceDatabaseServices {
  public:
    bool GetModuleDirectory(std::u16string& directory) override {
        WCHAR buffer[kMaxPathChars] = {};
        // The leading :: is needed because the method has the same name and would hide the free
        // function.
        if (!::GetModuleDirectory(buffer, sizeof(buffer))) return false;
        directory = qz::WView(buffer);
        return true;
    }
    int GetRegionalPaperDefault(int regionalFlag) override {
        return ::GetRegionalPaperDefault(regionalFlag);
    }
    bool GetResourceLangId(uint16_t& langId) override { return ::GetResourceLangId(&langId) == 1; }
};

}  // namespace

DeviceDatabaseServices* GetRenderDatabaseServices() {
    // One object serves the whole process and is built on the first call; callers get a pointer
    // they must not delete.
    static RenderDatabaseServices services;
    return &services;
}

// ---- identity and host ------------------------------------------------------------

int GetWindowsUserName(WCHAR* buffer, DWORD sizeInChars) {
    if (!buffer || sizeInChars == 0) return 0;
    // True for an empty name too, since there is no character left to find. U+3000 is the
    // ideographic space.
    auto blank = [](std::u16string_view name) {
        return name.find_first_not_of(u"\u0020\u3000") == std::u16string_view::npos;
    };
    std::u16string name;
    DWORD size = sizeInChars;
    if (GetUserNameW(buffer, &size) && !qz::EqualsNoCase(qz::WView(buffer), u"System"))
        name = qz::WView(buffer);
    if (blank(name)) {
        name.clear();
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", 0,
                          KEY_READ, &key) == ERROR_SUCCESS) {
            DWORD type = 0;
            // The registry counts in bytes while the caller's size is in characters.
            DWORD bytes = sizeInChars * 2;
            // A registry string need not end in a zero, but c_str() supplies one after the last
            // unit, so a value that fills the whole string still ends.
            std::u16string value(sizeInChars, u'\0');
            if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type,
                                 reinterpret_cast<BYTE*>(value.data()), &bytes) == ERROR_SUCCESS &&
                type == REG_SZ)
                name = qz::WView(value.c_str());
            RegCloseKey(key);
        }
    }
    if (blank(name)) name = u"UnknownUser";
    if (!qz::CopyToBuffer(name, buffer, sizeInChars)) return 0;
    return static_cast<int>(name.size());
}

// Takes the name from the first command-line argument, not from the module path. The caller frees
// the block with GlobalFree.
WCHAR* GetHostFileName() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return nullptr;
    std::u16string name;
    if (count > 0) {
        const std::u16string_view first = qz::WView(args[0]);
        const size_t slash = first.rfind(u'\\');
        name = slash == std::u16string_view::npos ? first : first.substr(slash + 1);
    }
    // The argument strings live in this one block, so the name has to be copied out before it is
    // released.
    LocalFree(args);
    if (count <= 0) return nullptr;
    // GPTR fills the block with zeros, which supplies the terminator that the copy below leaves
    // out.
    auto* block = static_cast<WCHAR*>(GlobalAlloc(GPTR, (name.size() + 1) * sizeof(WCHAR)));
    if (block) std::copy(name.begin(), name.end(), block);
    return block;
}

int IsSplwow64Host() {
    WCHAR* name = GetHostFileName();
    if (!name) return 0;
    const std::u16string_view view = qz::WView(name);
    const int answer =
        qz::EqualsNoCase(view, u"splwow64") || qz::EqualsNoCase(view, u"splwow64.exe");
    // The view points into this block, so both comparisons must be finished before it is freed.
    GlobalFree(name);
    return answer;
}

std::string_view KnownHostApplicationName() {
    return kKnownHost;
}

int IsKnownHostApplication() {
    WCHAR* name = GetHostFileName();
    if (!name) return 0;
    // Eight characters and one unit that stays zero. Shorter names leave more zeros, so equal
    // names always produce the same 18 bytes.
    char16_t units[9] = {};
    const std::u16string upper = qz::ToUpper(qz::WView(name).substr(0, 8));
    GlobalFree(name);
    std::copy(upper.begin(), upper.end(), units);
    BYTE bytes[18];
    for (int i = 0; i < 9; ++i) {
        // Low byte first, written out explicitly, so the byte layout does not depend on how the
        // machine stores a unit.
        bytes[2 * i] = static_cast<BYTE>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<BYTE>(units[i] >> 8);
    }
    int length = 0;
    if (Qzpf::ScrambleBytes(bytes, 18, bytes, &length, 18) != Qzpf::kScrambleOk) return 0;
    char text[25] = {};
    int textLength = 0;
    // 18 bytes are six groups of three, which encode to 6 * 4 = 24 characters without padding. Any
    // other length cannot match.
    if (Qzpf::Base64Encode(bytes, 18, text, &textLength, 24) != Qzpf::kScrambleOk ||
        textLength != 24)
        return 0;
    return std::string_view(text, 24) == kKnownHost ? 1 : 0;
}

int CreateDebugLogFolder(WCHAR* buffer, DWORD sizeInChars) {
    if (!buffer || sizeInChars == 0) return 0;
    WCHAR windows[kMaxPathChars] = {};
    const UINT n = GetWindowsDirectoryW(windows, kMaxPathChars);
    if (n == 0 || n >= kMaxPathChars) return 0;
    std::u16string_view dir(windows, n);
    // Everything before the first backslash is the drive, so "C:\Windows" gives "C:".
    const size_t slash = dir.find(u'\\');
    const std::u16string drive(slash == std::u16string_view::npos ? dir : dir.substr(0, slash));
    const std::u16string first = drive + u"\\DEBUG_LOG";
    const std::u16string second = first + u"\\WIN2000";
    // CreateDirectoryW makes one level at a time, so the parent has to come first. A folder that
    // already exists counts as success, which lets the call be repeated.
    for (const std::u16string& folder : {first, second}) {
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return 0;
    }
    return qz::CopyToBuffer(second, buffer, sizeInChars) ? 1 : 0;
}

// ---- capabilities and device mode -------------------------------------------------

namespace {

// Lets a caller with only a COemPDEV use code written for RenderDeviceBridge. It borrows the
// pointer, so it must not outlive the PDEV.
class PdevKeywordReader : public RenderDeviceBridge {
  public:
    explicit PdevKeywordReader(COemPDEV* pdev) : pdev_(pdev) {}
    int GetSettingValueA(const char* feature, DWORD size, char* buffer) override {
        return ::GetSettingValueA(pdev_, feature, size, buffer);
    }
    int GetDescriptionValueA(const char* keyword, DWORD size, char* buffer) override {
        return ::GetDescriptionValueA(pdev_, keyword, size, buffer);
    }
    int GetFeatureKeywordValueA(const char* feature, const char* keyword, DWORD size,
                                char* buffer) override {
        return ::GetFeatureKeywordValueA(pdev_, feature, keyword, size, buffer);
    }
    int IsValueInKeywordList(const char* keyword, const char* feature, const char* value) override {
        return ::IsValueInKeywordList(pdev_, keyword, feature, value);
    }
    int GetDriverRegistryKeyPath(DWORD, WCHAR*) override { return 0; }
    // Reports 1 without writing through its pointers. IsCapabilitySupportedFor needs only
    // GetDescriptionValueA, so it never gets here.
    int GetSettingItem(uint16_t, DWORD*, void*) override { return 1; }
    void SetSettingItemValue(uint16_t, uint32_t) override {}

  private:
    COemPDEV* pdev_;
};

// A null result means the code has no keyword, which the caller answers as not supported.
const char* CapabilityKeyword(uint32_t code) {
    switch (code) {
        case 0x400:
            return "*CapSupport_BOOKLET_ORDER_FACEUP:";
        case 0x800:
            return "*CapSupport_RYOBI_FONT:";
        case 0x1000:
            return "*CapSupport_HEISEI_FONT:";
        case 0x2000000:
            return "*CapSupport_RBQ:";
        case 0x4000000:
            return "*CapSupport_QJCL_BKTP:";
        case 0x20000000:
            return "*CapSupport_FONTHDR_WO_METRICS:";
        case 0x80000000:
            return "*CapSupport_SEF_LANDSCAPE:";
        case 0xFFFF0024:
            return "*CapSupport_ENABLE_VTG_INTERACTION:";
        case 0xFFFF0026:
            return "*CapSupport_INTERPOSER_BY_PDL:";
        case 0xFFFF002A:
            return "*CapSupport_CONST_BOXPRINT:";
        case 0xFFFF002D:
            return "*CapSupport_COMBO_BKLT_FINISHING:";
        case 0xFFFF0035:
            return "*CapSupport_SWITCH_BOOKLET_HEADERFOOTER:";
        case 0xFFFF003C:
            return "*CapSupport_PCL_NEWSECTION_COMMAND:";
        case 0xFFFF003D:
            return "*CapSupport_LAND_ROTATE180_ALWAYS:";
        default:
            return nullptr;
    }
}

}  // namespace

int IsCapabilitySupportedFor(RenderDeviceBridge* device, uint32_t code) {
    if (!device) return 0;
    // These codes have fixed answers that do not depend on the description, so they are settled
    // before any lookup.
    switch (code) {
        case 0x10:
        case 0x10000:
        case 0x20000:
        case 0x40000:
            return 1;
        case 0x2000:
            return 0;
        default:
            break;
    }
    const char* keyword = CapabilityKeyword(code);
    if (!keyword) return 0;
    char value[32] = {};
    if (!device->GetDescriptionValueA(keyword, sizeof(value), value)) return 0;
    // Comparing five bytes includes the terminator, so only the exact text "True" matches; "TRUE"
    // and "Truex" do not.
    return std::memcmp(value, "True", 5) == 0 ? 1 : 0;
}

int IsCapabilitySupported(COemPDEV* pdev, uint32_t code) {
    if (!pdev) return 0;
    PdevKeywordReader reader(pdev);
    return IsCapabilitySupportedFor(&reader, code);
}

int GetRenderDeviceModeCode(RenderDeviceBridge* device) {
    uint16_t mode = 0;
    // GetRenderDeviceMode reports success with 0. Modes 0 to 3 are shifted up by one so that 0
    // stays free to mean failure.
    if (!device || GetRenderDeviceMode(device, &mode) != 0 || mode > 3) return 0;
    return mode + 1;
}

int GetFeatureRange(RenderDeviceBridge* device, const char* feature, int32_t* minimum,
                    int32_t* maximum) {
    if (!device || !feature || !minimum || !maximum) return 0;
    char low[64] = {}, high[64] = {};
    // Both texts are read before either output is written, so a feature with only one of the two
    // keywords leaves the caller's values as they were.
    if (!device->GetFeatureKeywordValueA(feature, "*MinValue:", sizeof(low), low) ||
        !device->GetFeatureKeywordValueA(feature, "*MaxValue:", sizeof(high), high))
        return 0;
    // Parses in 64 bits and then clamps, so "3000000000" becomes 2147483647 instead of wrapping.
    // Text without a leading number gives 0.
    auto convert = [](const char* text) {
        const long long n = std::strtoll(text, nullptr, 10);
        return static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
    };
    *minimum = convert(low);
    *maximum = convert(high);
    return 1;
}

// ---- locale rules -----------------------------------------------------------------

int IsMetricCountry(int* metric) {
    int code = 0;
    if (!metric || !ReadUserCountry(&code)) return 0;
    // Codes 55 and 593 are left out of the ranges around them and stay metric. Any code not
    // matched here is metric as well.
    const bool letter = code == 1 || code == 2 || (code >= 50 && code <= 54) ||
                        (code >= 56 && code <= 59) || (code >= 500 && code <= 592) ||
                        (code >= 594 && code <= 599);
    *metric = letter ? 0 : 1;
    return 1;
}

int GetRegionalPaperDefault(int flag) {
    if (flag == 0) return 2;
    // Two threads may both find 0 and decide; each stores 1 or 2, so 0 never comes back as an
    // answer. A country that cannot be read counts as metric.
    if (g_regionalDefault.load() == 0) {
        int metric = 1;
        g_regionalDefault = IsMetricCountry(&metric) && metric == 0 ? 1 : 2;
    }
    return g_regionalDefault.load();
}

uint8_t GetUserCountryGroup(int flag) {
    std::lock_guard<std::mutex> lock(g_countryLock);
    DecideCountry(flag);
    return g_countryGroup;
}

uint8_t GetUserCountryFlag() {
    std::lock_guard<std::mutex> lock(g_countryLock);
    DecideCountry(0);
    return g_countryFlag;
}

// ---- numbers, texts and conversions -----------------------------------------------

int IsVersionAtLeast(uint32_t a, uint32_t b) {
    return a >= b ? 1 : 0;
}

int ClearTriple(const void*, uint32_t out[3]) {
    if (out) out[0] = out[1] = out[2] = 0;
    return 1;
}

// Skips leading blanks, takes at most one sign and stops at the first non-digit, so " -12x" gives
// -12 and text without digits gives 0.
int32_t WideToInt(const WCHAR* text) {
    if (!text) return 0;
    while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
    int64_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + (*text - u'0');
        // Capping at 2^31 in every round keeps the 64-bit product from overflowing on long input.
        // The cap is one above INT32_MAX so that -2147483648 still comes out exactly; the clamp
        // below handles the positive side.
        if (value > INT64_C(0x80000000)) value = INT64_C(0x80000000);
    }
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Unlike WideToInt, it rejects the whole text on any blank, sign or stray character, and writes
// *value only on success. Arithmetic is modulo 2^32, so "0x100000000" gives 0.
int ParseNumberText(const char* text, uint32_t* value) {
    if (!text || !value || !*text) return 0;
    uint32_t n = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* p = text + 2;
        if (!*p) return 0;
        for (; *p; ++p) {
            if (!IsHexDigit(*p)) return 0;
            n = n * 16 + HexValue(*p);
        }
    } else {
        for (const char* p = text; *p; ++p) {
            if (*p < '0' || *p > '9') return 0;
            n = n * 10 + static_cast<uint32_t>(*p - '0');
        }
    }
    *value = n;
    return 1;
}

// The limit is tested before each read, so text without a terminator is fine as long as it holds
// at least limit units.
size_t BoundedWideLength(const WCHAR* text, size_t limit) {
    if (!text) return 0;
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

namespace {

// Tests a page by converting one letter with it; if that fails, the ANSI page is used in its
// place.
UINT KnownCodePage(UINT codePage) {
    bool ok = false;
    if (codePage != CP_ACP) qz::FromCodePage("A", codePage, &ok);
    return ok ? codePage : CP_ACP;
}

}  // namespace

int WideToMultiByteAlloc(const WCHAR* text, char** block, int* length, UINT codePage) {
    if (!text || !block) return 0;
    const std::string bytes = qz::ToCodePage(qz::WView(text), KnownCodePage(codePage));
    // Empty output is a failure only for non-empty input. An empty text succeeds with a block that
    // holds just the terminator.
    if (bytes.empty() && text[0] != 0) return 0;
    auto* out = static_cast<char*>(GlobalAlloc(GPTR, bytes.size() + 1));
    if (!out) return 0;
    std::memcpy(out, bytes.data(), bytes.size());
    *block = out;
    if (length) *length = static_cast<int>(bytes.size());
    return 1;
}

int MultiByteToWideAlloc(const char* text, WCHAR** block, int* count, UINT codePage) {
    if (!text || !block) return 0;
    bool ok = false;
    const std::u16string wide = qz::FromCodePage(text, KnownCodePage(codePage), &ok);
    if (!ok) return 0;
    auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (wide.size() + 1) * sizeof(WCHAR)));
    if (!out) return 0;
    std::copy(wide.begin(), wide.end(), out);
    *block = out;
    if (count) *count = static_cast<int>(wide.size() + 1);
    return 1;
}

// ---- setting item numbers ---------------------------------------------------------

int TranslateItemId(uint32_t item, uint32_t* out, uint32_t kind) {
    if (!out) return 0;
    // For this kind the listed numbers are already current. Without this exit 449 would turn into
    // 1281, 1300 into 8220, and 448 would not be found.
    if (kind == kItemTableKindKeep &&
        (item == 448 || item == 449 || item == 450 || (item >= 1281 && item <= 1330))) {
        *out = item;
        return 1;
    }
    for (const ItemRange& range : kItemRanges) {
        if (item < range.first || item > range.last) continue;
        // The offset inside the segment is kept: 4105 lies in {4103, 4129, 456}, so it becomes 456
        // + 2 = 458.
        for (const Segment& s : range.segments) {
            if (item >= s.first && item <= s.last) {
                *out = s.newFirst + (item - s.first);
                return 1;
            }
        }
        return 0;  // only the first range that holds the number is tried
    }
    return 0;
}

// ---- seams ------------------------------------------------------------------------

void ResetHostHelperState() {
    {
        // Unloads the DLL whatever the count is, so handles and uses taken earlier are void after
        // this. Each lock is released before the next is taken, so no order between them arises
        // here.
        std::lock_guard<std::mutex> lock(g_resourceLock);
        if (g_resourceDll) FreeLibrary(g_resourceDll);
        g_resourceDll = nullptr;
        g_resourceCount = 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_directoryLock);
        g_directory.clear();
        g_directoryRead = false;
    }
    g_regionalDefault = 0;
    std::lock_guard<std::mutex> lock(g_countryLock);
    g_countryGroup = g_countryFlag = 255;
}
