/*
 * Answers Windows calls about the machine, process, version, locale and time, and provides UUID
 * and memory-block calls, on top of POSIX. Names, version, locale, command line and an optional
 * fixed clock are asked from qz::GetMachineSettings at each call. Times pass through 64-bit counts
 * of 100 ns since 1601, and FileTimeNowUtc is the common source of the current time. Argument
 * arrays and UUID strings are handed out in LocalAlloc blocks that the caller must free. Many
 * failures set the last error through Fail, while the UUID calls return a status.
 */
#include "platform/base/sysinfo.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "platform/base/filetime.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"

namespace {

// Sets the last error and passes the result through, so a failing function can do both in one
// return statement.
template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

// Two-call size protocol for names: the size needed includes the NUL.
BOOL ReturnName(const std::u16string& s, LPWSTR buffer, LPDWORD size, DWORD tooSmallError) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const DWORD needed = static_cast<DWORD>(s.size() + 1);
    // A null buffer counts as too small, so a call that just asks for the size also fails with
    // tooSmallError, after storing it. For "Bob" the size is 4.
    if (!buffer || *size < needed) {
        *size = needed;
        return Fail(tooSmallError, FALSE);
    }
    std::copy(s.begin(), s.end(), buffer);
    buffer[s.size()] = 0;
    return TRUE;
}

// Memory blocks carry their size in front so GlobalSize/LocalSize can answer.
struct alignas(16) BlockHeader {
    // The caller's byte count, without the header.
    size_t size;
    // Holds kBlockMagic while the block is allocated; HeaderOf compares it to recognise a block of
    // AllocBlock.
    uint32_t magic;
};
constexpr uint32_t kBlockMagic = 0x517A4D42u;

// Allocates header and data in one piece and returns the address just past the header, so a
// request for 0 bytes still gives a non-null pointer. Of the flags only GMEM_ZEROINIT is looked
// at.
void* AllocBlock(UINT flags, SIZE_T bytes) {
    // The limit of 2^40 bytes also keeps the sum of header and data from wrapping round to a small
    // allocation.
    if (bytes > (SIZE_T(1) << 40)) return Fail<void*>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                        : std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw) return Fail<void*>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = bytes;
    h->magic = kBlockMagic;
    // The header's size is a multiple of 16 through alignas, so the data is as well aligned, up to
    // 16 bytes, as the allocation itself.
    return h + 1;
}

// Steps back one header from the data address. The magic is read from memory in front of p, so p
// must be null or have readable memory there.
BlockHeader* HeaderOf(void* p) {
    if (!p) return nullptr;
    auto* h = static_cast<BlockHeader*>(p) - 1;
    return h->magic == kBlockMagic ? h : nullptr;
}

// Null means success, and a pointer that is not recognised comes back unchanged, as with LocalFree
// on Windows. Freeing null succeeds and does nothing.
void* FreeBlock(void* p) {
    if (!p) return nullptr;
    BlockHeader* h = HeaderOf(p);
    if (!h) return Fail(ERROR_INVALID_HANDLE, p);
    h->magic = 0;
    std::free(h);
    return nullptr;
}

// A fixed time in the settings wins over the clock. If it is not a valid date the conversion fails
// and the real clock is used.
int64_t FileTimeNowUtc() {
    qz::MachineSettings s = qz::GetMachineSettings();
    if (s.fixedUtcTime) {
        FILETIME ft{};
        if (SystemTimeToFileTime(&*s.fixedUtcTime, &ft))
            return static_cast<int64_t>(qz::FileTimeValue(ft));
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(qz::FileTimeValue(qz::FileTimeFromTimespec(ts)));
}

// Minutes east of UTC. Without a setting the system's present offset is used, daylight saving
// included: a tm_gmtoff of 7200 seconds gives 120.
int LocalOffsetMinutes() {
    qz::MachineSettings s = qz::GetMachineSettings();
    if (s.utcOffsetMinutes) return *s.utcOffsetMinutes;
    time_t now = time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    return static_cast<int>(lt.tm_gmtoff / 60);
}

// The mutex is never destroyed, so debug output from static destructors can still lock it.
std::mutex& DebugMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

}  // namespace

BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
    return ReturnName(qz::GetMachineSettings().userName, lpBuffer, pcbBuffer,
                      ERROR_INSUFFICIENT_BUFFER);
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
    return ReturnName(qz::GetMachineSettings().computerName, lpBuffer, nSize,
                      ERROR_BUFFER_OVERFLOW);
}

LPWSTR WINAPI GetCommandLineW() {
    // The pointer must stay valid for the process, as Windows' does; every
    // distinct command line ever set is kept.
    static std::mutex m;
    static std::set<std::u16string>* seen = new std::set<std::u16string>;
    std::lock_guard lock(m);
    // Nodes of a set do not move when others are added, so earlier pointers stay good. A command
    // line seen before finds its old node and gives the same pointer.
    auto it = seen->insert(qz::GetMachineSettings().commandLine).first;
    // The const is dropped for the signature alone. Callers must not write through the pointer, as
    // that would change a key of the ordered set.
    return const_cast<LPWSTR>(it->c_str());
}

// Splits the line by Windows' quoting rules, then copies the arguments into one block that begins
// with the pointer array, so a single LocalFree releases everything. The count is stored only on
// success.
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
    if (!pNumArgs) return Fail<LPWSTR*>(ERROR_INVALID_PARAMETER, nullptr);
    std::vector<std::u16string> args;
    const std::u16string_view cmd = qz::WView(lpCmdLine);
    if (!lpCmdLine || cmd.empty()) {
        // Windows answers with the program's path.
        args.push_back(qz::GetMachineSettings().imageName);
    } else {
        size_t i = 0;
        // The first argument (program name) has simpler rules: quotes delimit,
        // backslashes are literal.
        std::u16string first;
        // A line that starts with a blank gives an empty first argument, because neither branch
        // skips blanks.
        if (cmd[0] == u'"') {
            ++i;
            while (i < cmd.size() && cmd[i] != u'"') first += cmd[i++];
            // Steps over the closing quote; if it is missing, the name runs to the end of the
            // line.
            if (i < cmd.size()) ++i;
        } else {
            while (i < cmd.size() && cmd[i] != u' ' && cmd[i] != u'\t') first += cmd[i++];
        }
        args.push_back(first);
        while (i < cmd.size()) {
            while (i < cmd.size() && (cmd[i] == u' ' || cmd[i] == u'\t')) ++i;
            if (i >= cmd.size()) break;
            // Starts at a non-blank character and is added even if it stays empty, so a bare ""
            // counts as an argument.
            std::u16string arg;
            bool inQuotes = false;
            while (i < cmd.size()) {
                const char16_t c = cmd[i];
                if ((c == u' ' || c == u'\t') && !inQuotes) break;
                if (c == u'\\') {
                    size_t n = 0;
                    while (i < cmd.size() && cmd[i] == u'\\') {
                        ++n;
                        ++i;
                    }
                    // Backslashes are special only in front of a quote. Each pair gives one
                    // backslash, and an odd one left over makes the quote literal: three and a
                    // quote give one backslash and a quote. After an even number the quote is left
                    // unread, and the next turn of the loop treats it as a delimiter.
                    if (i < cmd.size() && cmd[i] == u'"') {
                        arg.append(n / 2, u'\\');
                        if (n % 2) {
                            arg += u'"';
                            ++i;
                        }
                    } else {
                        arg.append(n, u'\\');
                    }
                    continue;
                }
                if (c == u'"') {
                    // Inside quotes, "" is a literal quote (and stays in quotes).
                    if (inQuotes && i + 1 < cmd.size() && cmd[i + 1] == u'"') {
                        arg += u'"';
                        i += 2;
                        continue;
                    }
                    // Quotes may open and close inside an argument: a"b c"d becomes the single
                    // argument ab cd.
                    inQuotes = !inQuotes;
                    ++i;
                    continue;
                }
                arg += c;
                ++i;
            }
            args.push_back(std::move(arg));
        }
    }
    // Each argument needs room for its NUL, and the array one more pointer for the closing null.
    // "a" and "bc" take 3 pointers and 2 + 3 = 5 characters.
    size_t chars = 0;
    for (const auto& a : args) chars += a.size() + 1;
    const size_t ptrBytes = (args.size() + 1) * sizeof(LPWSTR);
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, ptrBytes + chars * sizeof(WCHAR)));
    if (!block) return nullptr;
    auto** argv = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + ptrBytes);
    for (size_t k = 0; k < args.size(); ++k) {
        argv[k] = text;
        std::copy(args[k].begin(), args[k].end(), text);
        text[args[k].size()] = 0;
        text += args[k].size() + 1;
    }
    argv[args.size()] = nullptr;
    *pNumArgs = static_cast<int>(args.size());
    return argv;
}

DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}
// The kernel's thread id, which on Linux equals the process id for the main thread.
DWORD WINAPI GetCurrentThreadId() {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

// Sends the text as UTF-8 to the target in the settings: nowhere if that is empty, stderr if it is
// so named, otherwise a file. The lock keeps messages of several threads from mixing.
void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString) return;
    const std::u16string target = qz::GetMachineSettings().debugOutput;
    if (target.empty()) return;
    const std::string text = qz::ToUtf8(qz::WView(lpOutputString));
    std::lock_guard lock(DebugMutex());
    if (target == u"stderr") {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        return;
    }
    // The file is opened for appending at each call. Since out is destroyed before lock, the text
    // is flushed while the mutex is still held.
    std::ofstream out(qz::NativePath(target), std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (!lpOutputString) return;
    // The converted string is a temporary that lives until the call returns, which is long enough
    // for its c_str pointer.
    OutputDebugStringW(qz::FromCodePage(lpOutputString, CP_ACP).c_str());
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The caller must set the size first: it tells which of the two structures was passed, and the
    // extra fields are written only for the larger one.
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW))
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    const qz::MachineSettings s = qz::GetMachineSettings();
    info->dwMajorVersion = s.osMajor;
    info->dwMinorVersion = s.osMinor;
    info->dwBuildNumber = s.osBuild;
    info->dwPlatformId = s.osPlatformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    // At most 127 characters are copied, so the last element of the 128 stays zero as terminator.
    const std::u16string csd = s.csdVersion.substr(0, 127);
    std::copy(csd.begin(), csd.end(), info->szCSDVersion);
    if (size == sizeof(OSVERSIONINFOEXW)) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
        ex->wServicePackMajor = s.servicePackMajor;
        ex->wServicePackMinor = s.servicePackMinor;
        ex->wSuiteMask = 0x0100;  // VER_SUITE_SINGLEUSERTS
        ex->wProductType = static_cast<BYTE>(s.productType);
        ex->wReserved = 0;
    }
    return TRUE;
}

// Each of the eight type bits owns a 3-bit field in the mask. The old field is cleared first, so a
// repeated call replaces the condition. VER_MAJORVERSION (bit 1) with VER_GREATER_EQUAL (3) stores
// 3 << 3 = 0x18.
ULONGLONG WINAPI VerSetConditionMask(ULONGLONG mask, DWORD typeMask, BYTE condition) {
    condition &= 7;
    for (int bit = 0; bit < 8; ++bit)
        if (typeMask & (1u << bit)) {
            mask &= ~(ULONGLONG(7) << (bit * 3));
            mask |= ULONGLONG(condition) << (bit * 3);
        }
    return mask;
}

namespace {

// A condition outside the five comparisons, such as 0 for a field that was not set, makes the test
// fail.
bool Compare(uint64_t have, uint64_t want, BYTE cond) {
    switch (cond) {
        case VER_EQUAL:
            return have == want;
        case VER_GREATER:
            return have > want;
        case VER_GREATER_EQUAL:
            return have >= want;
        case VER_LESS:
            return have < want;
        case VER_LESS_EQUAL:
            return have <= want;
        default:
            return false;
    }
}

// Reads back the 3-bit field that VerSetConditionMask stored. typeBit must be a single bit among
// the lowest eight, otherwise the answer is 0.
BYTE ConditionOf(ULONGLONG mask, DWORD typeBit) {
    for (int bit = 0; bit < 8; ++bit)
        if (typeBit == (1u << bit)) return static_cast<BYTE>((mask >> (bit * 3)) & 7);
    return 0;
}

}  // namespace

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW want, DWORD typeMask, DWORDLONG mask) {
    if (!want || typeMask == 0 || mask == 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const qz::MachineSettings s = qz::GetMachineSettings();
    // Major, minor, service-pack major and minor compare as one number, with
    // the condition of the most significant part given.
    const DWORD versionBits =
        VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
    // Packs the parts into 64 bits, 16 each with the major version on top, so that one comparison
    // ranks them in order. Version 10.0 passes "at least 6.1" because 10 beats 6 before the minor
    // numbers count; comparing part by part would fail on 0 against 1.
    if (typeMask & versionBits) {
        uint64_t have = 0, wantV = 0;
        BYTE cond = 0;
        const struct {
            DWORD bit;
            uint64_t have, want;
        } parts[] = {{VER_MAJORVERSION, s.osMajor, want->dwMajorVersion},
                     {VER_MINORVERSION, s.osMinor, want->dwMinorVersion},
                     {VER_SERVICEPACKMAJOR, s.servicePackMajor, want->wServicePackMajor},
                     {VER_SERVICEPACKMINOR, s.servicePackMinor, want->wServicePackMinor}};
        for (const auto& p : parts) {
            have <<= 16;
            wantV <<= 16;
            // A part that was not asked for stays 0 on both sides and cannot influence the result.
            if (typeMask & p.bit) {
                have |= (p.have & 0xFFFF);
                wantV |= (p.want & 0xFFFF);
                // Taken from the first requested part that has a condition; those of lower parts
                // are then ignored.
                if (!cond) cond = ConditionOf(mask, p.bit);
            }
        }
        if (!Compare(have, wantV, cond)) return Fail(ERROR_OLD_WIN_VERSION, FALSE);
    }
    if ((typeMask & VER_BUILDNUMBER) &&
        !Compare(s.osBuild, want->dwBuildNumber, ConditionOf(mask, VER_BUILDNUMBER)))
        return Fail(ERROR_OLD_WIN_VERSION, FALSE);
    if ((typeMask & VER_PLATFORMID) &&
        !Compare(s.osPlatformId, want->dwPlatformId, ConditionOf(mask, VER_PLATFORMID)))
        return Fail(ERROR_OLD_WIN_VERSION, FALSE);
    if ((typeMask & VER_PRODUCT_TYPE) &&
        !Compare(s.productType, want->wProductType, ConditionOf(mask, VER_PRODUCT_TYPE)))
        return Fail(ERROR_OLD_WIN_VERSION, FALSE);
    return TRUE;
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    const qz::MachineSettings s = qz::GetMachineSettings();
    info->wProcessorArchitecture = s.processorArchitecture;
    info->dwPageSize = 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x10000});
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x7FFEFFFF});
    // sysconf answers -1 when it cannot tell, and one processor is then reported.
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
    // One bit per processor, so 4 give 0xF. From 32 on all 32 bits are set, which avoids shifting
    // by the full width or more.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 32
                                      ? 0xFFFFFFFFu
                                      : ((DWORD_PTR(1) << info->dwNumberOfProcessors) - 1);
    info->dwProcessorType = s.processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 8664 : 586;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info) {
    GetSystemInfo(info);
}

namespace {

// Gives each supported locale item as text, even the numeric ones; GetLocaleInfoW turns them into
// numbers when asked. An unsupported type gives nullopt, which is different from an item whose
// text is empty.
std::optional<std::u16string> LocaleText(const qz::MachineSettings& s, LCTYPE type) {
    const std::u16string lang = s.uiLanguage;
    // "en-US" splits at index 2 into "en" and "US". Without a dash the whole name is the language
    // and the country is empty.
    const size_t dash = lang.find(u'-');
    char buf[16];
    switch (type) {
        case LOCALE_ICOUNTRY:
            return s.localeCountry;
        case LOCALE_IMEASURE:
            return s.localeMeasure;
        case LOCALE_IPAPERSIZE:
            return s.localePaperSize;
        case LOCALE_ILANGUAGE:
            // Four hexadecimal digits, so 1033 becomes "0409".
            std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(s.userLcid & 0xFFFF));
            return qz::ToUtf16(buf);
        case LOCALE_IDEFAULTANSICODEPAGE:
            return qz::ToUtf16(std::to_string(s.ansiCodePage));
        case LOCALE_SNAME:
            return lang;
        case LOCALE_SISO639LANGNAME:
            return lang.substr(0, dash);
        case LOCALE_SISO3166CTRYNAME:
            return dash == std::u16string::npos ? u"" : lang.substr(dash + 1);
        default:
            return std::nullopt;
    }
}

}  // namespace

// Looks the item up as text, then returns it as text or, with LOCALE_RETURN_NUMBER, as a DWORD. A
// cchData of 0 only asks for the size, in characters, and 0 is the answer on failure.
int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
    if (cchData < 0 || (cchData > 0 && !lpLCData)) return Fail(ERROR_INVALID_PARAMETER, 0);
    const qz::MachineSettings s = qz::GetMachineSettings();
    if (Locale != LOCALE_USER_DEFAULT && Locale != LOCALE_SYSTEM_DEFAULT && Locale != 0 &&
        Locale != s.userLcid && Locale != LOCALE_INVARIANT)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    const bool asNumber = LCType & LOCALE_RETURN_NUMBER;
    auto text = LocaleText(s, LCType & ~LOCALE_RETURN_NUMBER);
    if (!text) return Fail(ERROR_INVALID_FLAGS, 0);
    if (asNumber) {
        std::string t = qz::ToUtf8(*text);
        char* end = nullptr;
        // The language id is hexadecimal text and is read in base 16: "0409" gives 1033. The other
        // items are read as decimal.
        const int base = (LCType & ~LOCALE_RETURN_NUMBER) == LOCALE_ILANGUAGE ? 16 : 10;
        unsigned long v = std::strtoul(t.c_str(), &end, base);
        // Text that is empty or not wholly a number, such as a language name, cannot be returned
        // as one.
        if (t.empty() || *end) return Fail(ERROR_INVALID_FLAGS, 0);
        // The DWORD takes the room of two 16-bit characters, hence the size of 2.
        if (cchData == 0) return 2;
        if (cchData < 2) return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
        const DWORD d = static_cast<DWORD>(v);
        // Copied bytewise because a character buffer need not be aligned for a DWORD.
        std::memcpy(lpLCData, &d, sizeof d);
        return 2;
    }
    const int needed = static_cast<int>(text->size() + 1);
    if (cchData == 0) return needed;
    if (cchData < needed) return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::copy(text->begin(), text->end(), lpLCData);
    lpLCData[text->size()] = 0;
    return needed;
}

LCID WINAPI GetUserDefaultLCID() {
    return qz::GetMachineSettings().userLcid;
}
LCID WINAPI GetSystemDefaultLCID() {
    return qz::GetMachineSettings().userLcid;
}
LANGID WINAPI GetUserDefaultLangID() {
    return static_cast<LANGID>(qz::GetMachineSettings().userLcid & 0xFFFF);
}
LANGID WINAPI GetSystemDefaultLangID() {
    return GetUserDefaultLangID();
}
LANGID WINAPI GetUserDefaultUILanguage() {
    return GetUserDefaultLangID();
}

// Reports a single language, by name unless MUI_LANGUAGE_ID is given; asking for both forms is an
// error. Unlike the name functions above, a call with a null buffer succeeds and stores the size.
BOOL WINAPI GetUserPreferredUILanguages(DWORD dwFlags, PULONG pulNumLanguages, PZZWSTR buffer,
                                        PULONG pcch) {
    if (!pulNumLanguages || !pcch || (dwFlags & MUI_LANGUAGE_ID && dwFlags & MUI_LANGUAGE_NAME))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const qz::MachineSettings s = qz::GetMachineSettings();
    std::u16string lang;
    if (dwFlags & MUI_LANGUAGE_ID) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(s.userLcid & 0xFFFF));
        lang = qz::ToUtf16(hex);
    } else {
        lang = s.uiLanguage;
    }
    // The list ends with an empty string, so there are two NULs: "en-US" needs 7 characters.
    const ULONG needed = static_cast<ULONG>(lang.size() + 2);
    *pulNumLanguages = 1;
    if (!buffer) {
        *pcch = needed;
        return TRUE;
    }
    if (*pcch < needed) {
        *pcch = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::copy(lang.begin(), lang.end(), buffer);
    buffer[lang.size()] = 0;
    buffer[lang.size() + 1] = 0;
    *pcch = needed;
    return TRUE;
}

namespace {

// Days since 1601-01-01 from a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, which puts the leap day at its end; January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. The factor 153 / 5 spreads the 31- and 30-day months:
    // 1 January gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days. For 1601-01-01, era 4 and day 306 make 584694; less
    // 719468 that is -134774 days from 1970, and adding 134774 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 134774;  // 1970 -> 1601
}

// 2000 is a leap year, 1900 is not.
bool IsLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    if (!st || !ft) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    static const unsigned mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes mdays; the || order matters here. wDayOfWeek is
    // ignored.
    if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 ||
        st->wDay > mdays[st->wMonth - 1] + (st->wMonth == 2 && IsLeap(st->wYear) ? 1 : 0) ||
        st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
    // Whole seconds since 1601, then scaled to 100 ns: 1601-01-02 at 00:00:00.001 gives 86400 *
    // 10000000 + 10000 = 864000010000.
    const int64_t secs = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
    *ft = qz::MakeFileTime(static_cast<uint64_t>(secs * 10000000 + st->wMilliseconds * 10000));
    return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    if (!ft || !st) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const uint64_t v = qz::FileTimeValue(*ft);
    // Values with the top bit set would be negative as signed numbers and are refused.
    if (v >= 0x8000000000000000ull) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Anything below a millisecond is dropped, so a round trip can lose up to 9999 ticks.
    const int64_t totalMs = static_cast<int64_t>(v / 10000);
    int64_t days = totalMs / 86400000;
    const int64_t msOfDay = totalMs % 86400000;
    // Civil date from days since 1601 (shifted to 1970 for the algorithm).
    int64_t z = days - 134774 + 719468;
    // The reverse of DaysFromCivil. Day 0 gives z = 584694, so era 4 and day 306 within it.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that dividing by 365 gives the year. On the era's last day,
    // 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would wrongly
    // reach 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0: day 306 gives 10, which the lines below turn into 1
    // January and the next calendar year, 1601.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    // Checked before st is written, so a refused time leaves the caller's structure as it was.
    if (y > 30827) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st->wHour = static_cast<WORD>(msOfDay / 3600000);
    st->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
    if (!ft || !local) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The offset is the present one, whatever date ft holds. One hour east adds 36000000000 ticks;
    // a result before 1601 is set to 0.
    const int64_t v = static_cast<int64_t>(qz::FileTimeValue(*ft)) +
                      int64_t(LocalOffsetMinutes()) * 60 * 10000000;
    *local = qz::MakeFileTime(static_cast<uint64_t>(v < 0 ? 0 : v));
    return TRUE;
}

// A null argument compares as equal.
LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
    if (!a || !b) return 0;
    const uint64_t x = qz::FileTimeValue(*a), y = qz::FileTimeValue(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
    if (ft) *ft = qz::MakeFileTime(static_cast<uint64_t>(FileTimeNowUtc()));
}

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
    if (!st) return;
    FILETIME ft = qz::MakeFileTime(static_cast<uint64_t>(FileTimeNowUtc()));
    FileTimeToSystemTime(&ft, st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
    if (!st) return;
    // The clock is read once and the local time derived from that value.
    FILETIME utc = qz::MakeFileTime(static_cast<uint64_t>(FileTimeNowUtc())), local{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, st);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Ticks of 100 ns, which must agree with the 10000000 per second of QueryPerformanceFrequency:
    // 2 s and 500 ns give 20000005.
    counter->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    frequency->QuadPart = 10000000;  // 100 ns ticks, as Windows 10 reports
    return TRUE;
}

ULONGLONG WINAPI GetTickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000;
}

// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days.
DWORD WINAPI GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

void WINAPI Sleep(DWORD ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop waits just
    // for the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

RPC_STATUS WINAPI UuidCreate(UUID* uuid) {
    if (!uuid) return ERROR_INVALID_PARAMETER;
    // Each thread seeds its own generator once, at its first call, so no lock is needed.
    thread_local std::mt19937_64 rng{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    uint64_t a = rng(), b = rng();
    uuid->Data1 = static_cast<uint32_t>(a);
    uuid->Data2 = static_cast<uint16_t>(a >> 32);
    // The top four bits are the version, 4 for random: 0xABCD becomes 0x4BCD.
    uuid->Data3 = static_cast<uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) uuid->Data4[i] = static_cast<uint8_t>(b >> (8 * i));
    // The top two bits must be 10, the standard variant, so this byte lies between 0x80 and 0xBF.
    uuid->Data4[0] = static_cast<uint8_t>((uuid->Data4[0] & 0x3F) | 0x80);
    return RPC_S_OK;
}

namespace {

// Gives 36 lower-case characters, which fit in buf with the NUL.
std::string UuidText(const UUID& u) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.Data1,
                  u.Data2, u.Data3, u.Data4[0], u.Data4[1], u.Data4[2], u.Data4[3], u.Data4[4],
                  u.Data4[5], u.Data4[6], u.Data4[7]);
    return buf;
}

}  // namespace

RPC_STATUS WINAPI UuidToStringW(const UUID* uuid, RPC_WSTR* out) {
    if (!uuid || !out) return ERROR_INVALID_PARAMETER;
    const std::u16string text = qz::ToUtf16(UuidText(*uuid));
    // The caller releases this block with RpcStringFreeW.
    auto* p = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
    if (!p) return RPC_S_OUT_OF_MEMORY;
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    *out = p;
    return RPC_S_OK;
}

RPC_STATUS WINAPI UuidToStringA(const UUID* uuid, RPC_CSTR* out) {
    if (!uuid || !out) return ERROR_INVALID_PARAMETER;
    const std::string text = UuidText(*uuid);
    auto* p = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, text.size() + 1));
    if (!p) return RPC_S_OUT_OF_MEMORY;
    std::memcpy(p, text.c_str(), text.size() + 1);
    *out = p;
    return RPC_S_OK;
}

// Reads 36 characters with dashes in the usual places, hexadecimal digits in either case, and no
// braces. A null text gives the all-zero UUID. On a malformed string uuid is left unchanged, as
// the digits go to a local array first.
RPC_STATUS WINAPI UuidFromStringW(RPC_WSTR text, UUID* uuid) {
    if (!uuid) return ERROR_INVALID_PARAMETER;
    if (!text) {
        std::memset(uuid, 0, sizeof *uuid);
        return RPC_S_OK;
    }
    const std::u16string_view t = qz::WView(text);
    if (t.size() != 36) return RPC_S_INVALID_STRING_UUID;
    uint8_t bytes[16];
    size_t k = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != u'-') return RPC_S_INVALID_STRING_UUID;
            ++i;
            continue;
        }
        // The groups between dashes have even lengths, so a pair of digits never runs into a dash,
        // and the 32 digits fill exactly 16 bytes.
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            const char16_t c = t[i + j];
            int d = (c >= u'0' && c <= u'9')   ? c - u'0'
                    : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                    : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                               : -1;
            if (d < 0) return RPC_S_INVALID_STRING_UUID;
            v = v * 16 + d;
        }
        bytes[k++] = static_cast<uint8_t>(v);
        i += 2;
    }
    // The text has the most significant byte first, so the numbers are put together by shifts,
    // whatever the machine's byte order: "00112233" gives 0x00112233.
    uuid->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                  (uint32_t(bytes[2]) << 8) | bytes[3];
    uuid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    uuid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(uuid->Data4, bytes + 8, 8);
    return RPC_S_OK;
}

// Clears the caller's pointer after freeing, so a second call frees null, which does nothing.
RPC_STATUS WINAPI RpcStringFreeW(RPC_WSTR* s) {
    if (s) {
        LocalFree(*s);
        *s = nullptr;
    }
    return RPC_S_OK;
}

RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* s) {
    if (s) {
        LocalFree(*s);
        *s = nullptr;
    }
    return RPC_S_OK;
}

// The handle is the data address itself, whichever flags are given.
HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    return AllocBlock(uFlags, dwBytes);
}
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    return FreeBlock(hMem);
}
// There is nothing to pin, so a recognised handle is returned as the pointer and no lock is
// counted.
LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    return HeaderOf(hMem) ? hMem : Fail<LPVOID>(ERROR_INVALID_HANDLE, nullptr);
}
BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    if (!HeaderOf(hMem)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    SetLastError(ERROR_SUCCESS);
    return FALSE;  // "no longer locked", as for a block locked once
}
// Gives the size that was asked for, not a rounded one. A valid block can have size 0 too, so only
// the last error marks a failure.
SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    BlockHeader* h = HeaderOf(hMem);
    return h ? h->size : Fail<SIZE_T>(ERROR_INVALID_HANDLE, 0);
}
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return AllocBlock(uFlags, uBytes);
}
HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    return FreeBlock(hMem);
}
SIZE_T WINAPI LocalSize(HLOCAL hMem) {
    return GlobalSize(hMem);
}
