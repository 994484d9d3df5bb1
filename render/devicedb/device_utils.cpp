/*
 * Turns the texts, setting items and system facts the device database needs into plain values. The
 * keyword readers fetch a text through RenderDeviceBridge into a fixed buffer, then match it
 * against known words or parse it as a number, and they write the caller's output only on success.
 * The return conventions differ by group: keyword readers give status 0 for success, the version
 * functions give 1 or -1, and the code-page functions give lengths. The code-page functions
 * resolve the page first, and the allocating ones measure with one call and fill with a second.
 * The only state kept between calls is the cached Windows XP answer.
 */
#include "render/devicedb/device_utils.h"

#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

namespace {

constexpr DWORD kKeywordBytes = 256;

// Fails on a null device, so the readers built on it need to check only their own output pointer.
// A keyword present with an empty text still succeeds, and the reader decides whether empty is
// acceptable.
bool ReadKeyword(RenderDeviceBridge* device, const char* keyword, std::string* text) {
    std::array<char, kKeywordBytes> buffer{};
    if (!device || !device->GetDescriptionValueA(keyword, kKeywordBytes, buffer.data()))
        return false;
    // Ends the text inside the array even if the bridge used all 256 bytes, since the assignment
    // below reads up to the first zero.
    buffer.back() = '\0';
    *text = buffer.data();
    return true;
}

// The whole text as a decimal number.
template <typename T>
bool Decimal(const std::string& text, T* out) {
    T value{};
    // from_chars skips no blanks and reports a number too large for T as an error. With a 16-bit T
    // "254" gives 254, while "70000" is refused. The end check refuses trailing text such as
    // "12abc".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    *out = value;
    return true;
}

}  // namespace

// The status tells whether a paper type is set at all; the answer itself goes to capable. A type
// not in the list is therefore status 0 with capable 0, not a failure.
uint16_t IsBypassPaperTypeDuplexCapable(RenderDeviceBridge* device, uint8_t* capable) {
    std::array<char, kKeywordBytes> type{};
    if (!device || !capable ||
        !device->GetSettingValueA("BypassPaperType", kKeywordBytes, type.data()))
        return 1;
    type.back() = '\0';
    *capable = device->IsValueInKeywordList("@CM_PaperType_CanSelectWhen_Duplex", "BypassPaperType",
                                            type.data())
                   ? 1
                   : 0;
    return 0;
}

uint16_t GetModuleDllKeyword(RenderDeviceBridge* device, uint16_t key, std::u16string* name) {
    const char* keyword = nullptr;
    // Only these five keys have a keyword; another key returns 1 before the device is touched.
    switch (key) {
        case 1:
            keyword = "*RMKriDLL:";
            break;
        case 4:
            keyword = "*RMKriIFDLL:";
            break;
        case 5:
            keyword = "*RMMMRDLL:";
            break;
        case 12:
            keyword = "*RXOUTDLL:";
            break;
        case 13:
            keyword = "*RXDECDLL:";
            break;
        default:
            return 1;
    }
    std::string text;
    if (!name || !ReadKeyword(device, keyword, &text)) return 1;
    *name = qz::FromCodePage(text, CP_ACP);
    return 0;
}

uint16_t GetColorDeviceType(RenderDeviceBridge* device, uint16_t* type) {
    std::string text;
    if (!type || !ReadKeyword(device, "*RMColorDevice:", &text)) return 1;
    // The match is exact, with case and blanks counted: "color" and "COLOR " both end in status 1
    // with type unchanged.
    if (text == "BW")
        *type = 1;
    else if (text == "COLOR")
        *type = 2;
    else if (text == "COLORONLY")
        *type = 18;
    else
        return 1;
    return 0;
}

uint16_t GetRenderDeviceMode(RenderDeviceBridge* device, uint16_t* mode) {
    std::string text;
    if (!mode || !ReadKeyword(device, "*RMDeviceMode:", &text)) return 1;
    // PRINTER gives mode 0, so a caller must look at the status to tell it from a failed read.
    if (text == "PRINTER")
        *mode = 0;
    else if (text == "DIRECTFAX")
        *mode = 1;
    else if (text == "PRINTER_MN")
        *mode = 2;
    else if (text == "MF_MN")
        *mode = 3;
    else
        return 1;
    return 0;
}

uint16_t GetUserPaperUnit(RenderDeviceBridge* device, uint16_t* unit) {
    std::string text;
    if (!unit || !ReadKeyword(device, "*RMUserPaperUnit:", &text)) return 1;
    return Decimal(text, unit) ? 0 : 1;
}

// The limit belongs to the Copies feature, so it comes through the feature call of the bridge and
// not through ReadKeyword; the buffer is ended here for the same reason as there.
uint16_t GetMaxCopies(RenderDeviceBridge* device, uint16_t* copies) {
    std::array<char, kKeywordBytes> buffer{};
    if (!device || !copies ||
        !device->GetFeatureKeywordValueA("Copies", "*MaxValue:", kKeywordBytes, buffer.data()))
        return 1;
    buffer.back() = '\0';
    return Decimal(std::string(buffer.data()), copies) ? 0 : 1;
}

uint16_t GetFontStreamSetting(RenderDeviceBridge* device, uint32_t* value) {
    std::string text;
    if (!value || !ReadKeyword(device, "*RMFontStream:", &text)) return 1;
    // The 32-bit target accepts values such as 70000, which the 16-bit readers above refuse.
    return Decimal(text, value) ? 0 : 1;
}

uint16_t GetDriverRegistryKeyPathAlloc(RenderDeviceBridge* device, std::u16string* path) {
    std::array<WCHAR, 512> buffer{};
    if (!device || !path || !device->GetDriverRegistryKeyPath(512, buffer.data())) return 1;
    // The size passed to the bridge is in characters, not bytes; the last one is kept as the
    // terminator.
    buffer.back() = 0;
    *path = std::u16string(qz::WView(buffer.data()));
    return 0;
}

uint16_t GetFixedItemType(uint16_t itemId, uint16_t* type, uint16_t* size, uint32_t* flags) {
    // One item id is answered here, as type 1 with size 4, the same width GetItemAsInt uses for
    // type 1. Another id or a null output gives status 16 and writes nothing.
    if (itemId != 0x9029 || !type || !size || !flags) return 16;
    *type = 1, *size = 4, *flags = 0;
    return 0;
}

// A result of 0 is ambiguous: it can be the stored value, a failed read or an unsupported type.
intptr_t GetItemAsInt(RenderDeviceBridge* device, uint16_t itemId, uint16_t itemType) {
    if (!device) return 0;
    DWORD width = 0;
    switch (itemType) {
        case 1:
        case 4:
        case 5:
            width = 4;
            break;
        case 2:
        case 3:
            width = 2;
            break;
        case 8:
            width = 1;
            break;
        case 6:
            width = sizeof(const WCHAR*);
            break;
        default:
            return 0;
    }
    // Sized for the widest case, a string pointer, and zeroed.
    std::array<uint8_t, sizeof(intptr_t)> value{};
    if (device->GetSettingItem(itemId, &width, value.data()) != 0) return 0;
    if (itemType == 6) {
        const WCHAR* text = nullptr;
        std::memcpy(&text, value.data(), sizeof text);
        // The address is handed on as it is; the text is not copied, so it is usable only as long
        // as its owner keeps it.
        return reinterpret_cast<intptr_t>(text);
    }
    // Decoding follows the width the bridge reports back. One byte is unsigned (0xFF gives 255),
    // while two and four bytes are signed (0xFFFF gives -1).
    if (width == 1) return value[0];
    if (width == 2) return static_cast<int16_t>(value[0] | value[1] << 8);
    int32_t v = 0;
    std::memcpy(&v, value.data(), 4);
    return v;
}

int SetItemValueChecked(RenderDeviceBridge* device, uint16_t itemId, uint32_t value) {
    if (!device) return -1;
    // The bridge reports no result, so 0 means only that there was a device to pass the value to.
    device->SetSettingItemValue(itemId, value);
    return 0;
}

int GetOsVersionCode(uint16_t* code) {
    if (!code) return -1;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return -1;
    const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
    // On the 9x platform 4.0 gives 257 and 4.10 gives 258. On NT 3.51 gives 512, 4.0 gives 513,
    // and 5.1 or 10.0 gives 514.
    if (info.dwPlatformId == 1) {  // the 9x platform
        *code = major < 4 ? 256 : (major == 4 && minor == 0) ? 257 : 258;
    } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        *code = major < 4 ? 512 : major == 4 ? 513 : 514;
    } else {
        *code = 0;
    }
    return 1;
}

int GetOsFeatureLevel(uint16_t* level) {
    uint16_t code = 0;
    if (GetOsVersionCode(&code) != 1) return -1;
    // These codes stand for systems up to 4.0 on either platform; they return 0 and leave level
    // unwritten.
    if (code == 256 || code == 257 || code == 512 || code == 513) return 0;
    if (level) *level = 512;
    return 1;
}

bool IsOsVersionAtLeastMajorMinor(DWORD major, DWORD minor) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    // VerifyVersionInfoW compares major before minor, so 10.0 satisfies a request for 5.1 although
    // its minor number is lower.
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

bool IsWindowsXpOrLater() {
    // Asked once per process; later calls return the first answer.
    static const bool xp = IsOsVersionAtLeastMajorMinor(5, 1);
    return xp;
}

UINT ResolveCodePage(UINT codePage) {
    if (codePage != 0 && IsValidCodePage(codePage)) return codePage;
    return GetACP();
}

int WideToNarrowCp(UINT codePage, const WCHAR* wide, char* buffer, int size) {
    if (size < 0 || !wide) return 0;
    const UINT cp = ResolveCodePage(codePage);
    const std::string narrow = qz::ToCodePage(qz::WView(wide), cp);
    const int length = static_cast<int>(narrow.size());
    // The measuring call counts the terminator, but the filling call below returns the length
    // without it: "abc" gives 4 and then 3.
    if (size == 0) return length + 1;
    if (!buffer) return 0;
    // Never past the caller's buffer: the text is cut to fit.
    const int n = std::min(length, size - 1);
    std::memcpy(buffer, narrow.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

char* WideToNarrowAlloc(UINT codePage, const WCHAR* wide) {
    const int size = WideToNarrowCp(codePage, wide, nullptr, 0);
    // Null text measures 0 and gives null; empty text measures 1 and gives an allocated empty
    // string.
    if (size <= 0) return nullptr;
    char* buffer = new (std::nothrow) char[static_cast<size_t>(size)]();
    if (buffer) WideToNarrowCp(codePage, wide, buffer, size);
    return buffer;
}

// The length is the buffer's capacity in characters, terminator included. The result is the full
// converted count even when the copy was cut, so a result of length or more means truncation.
int NarrowToWideCp(UINT codePage, WCHAR* buffer, const char* narrow, int length) {
    if (!narrow) return 0;
    const std::u16string wide = qz::FromCodePage(narrow, ResolveCodePage(codePage));
    const int count = static_cast<int>(wide.size());
    if (length > 0 && buffer) {
        const int n = std::min(count, length - 1);
        std::memcpy(buffer, wide.data(), static_cast<size_t>(n) * 2);
        buffer[n] = 0;
    }
    return count;
}

WCHAR* NarrowToWideAlloc(UINT codePage, const char* narrow, int* count) {
    const int n = NarrowToWideCp(codePage, nullptr, narrow, 0);
    // Zero-initialised because a null narrow text makes the second call return without writing;
    // the caller then gets an empty string and not null.
    WCHAR* buffer = new (std::nothrow) WCHAR[static_cast<size_t>(n) + 1]();
    if (!buffer) return nullptr;
    NarrowToWideCp(codePage, buffer, narrow, n + 1);
    if (count) *count = n;
    return buffer;
}

int NarrowToWideAnsi(WCHAR* buffer, int byteSize, const char* narrow, int narrowLength) {
    // Fewer than two bytes would become a capacity of 0, which MultiByteToWideChar takes as a
    // request for the needed length.
    if (!buffer || byteSize < 2 || !narrow) return 0;
    const int chars = MultiByteToWideChar(CP_ACP, 0, narrow, narrowLength, buffer, byteSize / 2);
    // The result is in bytes. With narrowLength -1 the terminator is converted and counted, so
    // "xyz" gives 8; with an explicit length no terminator is added.
    return chars * 2;
}

void NarrowToWideFixed(WCHAR* buffer, const char* narrow, int length) {
    if (!buffer || !narrow) return;
    // Without a length the buffer must hold one character per narrow byte plus the terminator.
    if (length <= 0) length = static_cast<int>(std::strlen(narrow)) + 1;
    NarrowToWideCp(CP_ACP, buffer, narrow, length);
}

void WideStrCopyN(WCHAR* destination, const WCHAR* source, int length) {
    if (!destination || length <= 0) return;
    int i = 0;
    for (; source && i < length - 1 && source[i]; ++i) destination[i] = source[i];
    // Zeroes the whole rest of the length, not just one terminator; a null source therefore clears
    // the buffer.
    for (; i < length; ++i) destination[i] = 0;
}
