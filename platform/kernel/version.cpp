/*
 * Answers the Windows version and processor queries from the machine settings, with fixed values
 * for the page size and the like and the processor count taken from sysconf. GetVersionExW fills
 * the caller's structure, and GetVersionExA calls it and converts the text. VerSetConditionMask
 * packs comparison conditions into a mask, which VerifyVersionInfoW unpacks through ConditionOf
 * and hands to Compare. The settings are fetched anew on each call, and nothing is kept here
 * between calls.
 */
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/base/version_ansi.h"
#include "platform/kernel/machine.h"

namespace {

template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

}  // namespace

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The caller's size field tells which of the two structures was passed, so it is checked
    // before anything is written; a wrong size leaves the structure untouched.
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW))
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    const qz::MachineSettings s = qz::GetMachineSettings();
    info->dwMajorVersion = s.osMajor;
    info->dwMinorVersion = s.osMinor;
    info->dwBuildNumber = s.osBuild;
    info->dwPlatformId = s.osPlatformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    // At most 127 of the 128 characters are copied, so the last one, cleared above, stays zero and
    // ends the text.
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

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    if (!info) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA))
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    // The extended wide form is asked for whichever form the caller passed, as the service pack,
    // suite and product fields come only with it.
    OSVERSIONINFOEXW wide{};
    wide.dwOSVersionInfoSize = sizeof wide;
    GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&wide));
    info->dwMajorVersion = wide.dwMajorVersion;
    info->dwMinorVersion = wide.dwMinorVersion;
    info->dwBuildNumber = wide.dwBuildNumber;
    info->dwPlatformId = wide.dwPlatformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    const std::string csd = qz::ToCodePage(qz::WView(wide.szCSDVersion), CP_ACP);
    std::memcpy(info->szCSDVersion, csd.data(), std::min<size_t>(csd.size(), 127));
    if (size == sizeof(OSVERSIONINFOEXA)) {
        auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
        ex->wServicePackMajor = wide.wServicePackMajor;
        ex->wServicePackMinor = wide.wServicePackMinor;
        ex->wSuiteMask = wide.wSuiteMask;
        ex->wProductType = wide.wProductType;
        ex->wReserved = 0;
    }
    return TRUE;
}

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG mask, DWORD typeMask, BYTE condition) {
    condition &= 7;
    // Each type bit owns three bits of the mask, cleared first so that a later call replaces an
    // earlier condition. VER_MAJORVERSION is bit 1, so VER_GREATER_EQUAL (3) lands as 3 << 3 =
    // 0x18.
    for (int bit = 0; bit < 8; ++bit)
        if (typeMask & (1u << bit)) {
            mask &= ~(ULONGLONG(7) << (bit * 3));
            mask |= ULONGLONG(condition) << (bit * 3);
        }
    return mask;
}

namespace {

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
        // A type whose condition was not set reads as 0 and ends here, so its comparison fails.
        default:
            return false;
    }
}

// typeBit must be a single one of the low eight bits; a combination matches none and gives 0,
// which Compare answers with false.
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
            // Both numbers shift for a part that was not asked for too, so it stays 0 on both
            // sides and decides nothing. A machine at 6.1 SP1 gives 0x0006000100010000 and a
            // wanted 6.0 SP5 gives 0x0006000000050000: the minor version outranks the service
            // pack.
            have <<= 16;
            wantV <<= 16;
            if (typeMask & p.bit) {
                have |= (p.have & 0xFFFF);
                wantV |= (p.want & 0xFFFF);
                // The first selected part with a condition sets it for the whole number; those of
                // later parts are ignored.
                if (!cond) cond = ConditionOf(mask, p.bit);
            }
        }
        if (!Compare(have, wantV, cond)) return Fail(ERROR_OLD_WIN_VERSION, FALSE);
    }
    // From here on each number is compared alone, under its own condition, and the first to fail
    // ends the check.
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
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which counts as one processor.
    info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
    // 4 processors give (1 << 4) - 1 = 0xF. From 32 on the mask is set outright, since a shift by
    // the full width of DWORD_PTR would be undefined.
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
