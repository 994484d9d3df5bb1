/*
 * Serves the Windows environment, temp-path and system-folder calls from the machine settings.
 * Reads go through GetMachineEnvironment or GetMachineSettings, and SetEnvironmentVariableW writes
 * back through UpdateMachineSettings. ReturnPath copies out folders and variables, while the two
 * expansion calls do their own copying because they report sizes differently. GetTempFileNameW and
 * GetShortPathNameW also look at the host file system, through NativePath.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>

#include "platform/base/text.h"
#include "platform/kernel/file_status.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;
using qz::ErrorFromErrno;
using qz::Fail;

// Copies a result for calls that return the length without the NUL, or the
// size needed with the NUL when the buffer is too small.
DWORD ReturnPath(const std::u16string& s, LPWSTR buffer, DWORD size) {
    // For C:\Windows, 10 characters, a size of 10 is too small and gives 11; a size of 11 fits and
    // gives 10.
    if (!buffer || size < s.size() + 1) {
        if (buffer && size) buffer[0] = 0;
        return static_cast<DWORD>(s.size() + 1);
    }
    std::copy(s.begin(), s.end(), buffer);
    buffer[s.size()] = 0;
    return static_cast<DWORD>(s.size());
}

}  // namespace

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    std::u16string dir;
    // The first non-empty variable wins; one set to an empty value is passed over like an unset
    // one.
    for (const char16_t* var : {u"TMP", u"TEMP", u"USERPROFILE"}) {
        auto v = qz::GetMachineEnvironment(var);
        if (v && !v->empty()) {
            dir = *v;
            break;
        }
    }
    if (dir.empty()) dir = qz::GetMachineSettings().windowsDirectory;
    if (dir.back() != u'\\') dir += u'\\';
    return ReturnPath(dir, lpBuffer, nBufferLength);
}

// A non-zero uUnique just builds the name, without looking at the disk; zero searches for a free
// number and leaves an empty file behind to hold the name. Failure is reported as 0, which is why
// the search skips that number.
UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                             LPWSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) return Fail(ERROR_INVALID_PARAMETER, 0u);
    std::u16string base(qz::WView(lpPathName));
    if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
    base += qz::WView(lpPrefixString).substr(0, 3);
    auto make = [&](UINT n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFFu);
        return base + qz::ToUtf16(hex) + u".tmp";
    };
    auto store = [&](const std::u16string& name) {
        if (name.size() + 1 > MAX_PATH) return false;
        std::copy(name.begin(), name.end(), lpTempFileName);
        lpTempFileName[name.size()] = 0;
        return true;
    };
    if (uUnique != 0) {
        if (!store(make(uUnique))) return Fail(ERROR_FILENAME_EXCED_RANGE, 0u);
        return uUnique & 0xFFFFu;
    }
    {
        // Checked up front so that a missing folder gives ERROR_DIRECTORY, not the path error a
        // failed open would lead to.
        struct stat st {};
        const fs::path dir = qz::NativePath(qz::WView(lpPathName));
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, 0u);
    }
    thread_local std::mt19937 rng{std::random_device{}()};
    UINT start = (rng() & 0xFFFFu) | 1u;
    for (UINT k = 0; k < 0x10000u; ++k) {
        // Walks 1 to 0xFFFF once from a random start, wrapping: after 0xFFFF comes 0x10000, which
        // is skipped, and then 1.
        UINT n = ((start + k - 1) & 0xFFFFu) + 1;
        if (n > 0xFFFFu) continue;
        const std::u16string name = make(n);
        if (name.size() + 1 > MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE, 0u);
        const fs::path p = qz::NativePath(name);
        // O_EXCL makes the existence test and the creation one step, so two callers cannot both
        // get the same name.
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            store(name);
            SetLastError(ERROR_SUCCESS);
            return n;
        }
        if (errno != EEXIST) return Fail(ErrorFromErrno(errno, p), 0u);
    }
    return Fail(ERROR_FILE_EXISTS, 0u);
}

// Returns the size with the NUL whether or not the text fitted, so a caller compares the result
// with nSize to learn if it was copied.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
    if (!lpSrc) return Fail(ERROR_INVALID_PARAMETER, 0u);
    const std::u16string out = qz::ExpandEnvironment(qz::WView(lpSrc));
    const DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (lpDst && nSize >= needed) {
        std::copy(out.begin(), out.end(), lpDst);
        lpDst[out.size()] = 0;
    } else if (lpDst && nSize) {
        lpDst[0] = 0;
    }
    return needed;
}

// Text that does not fit is an error here, and the needed size is not reported. The user handle is
// ignored.
BOOL WINAPI ExpandEnvironmentStringsForUserW(HANDLE, LPCWSTR lpSrc, LPWSTR lpDest, DWORD dwSize) {
    if (!lpSrc || !lpDest) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const std::u16string out = qz::ExpandEnvironment(qz::WView(lpSrc));
    if (out.size() + 1 > dwSize) {
        if (dwSize) lpDest[0] = 0;
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::copy(out.begin(), out.end(), lpDest);
    lpDest[out.size()] = 0;
    return TRUE;
}

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
    if (!lpName) return Fail(ERROR_INVALID_PARAMETER, 0u);
    auto v = qz::GetMachineEnvironment(qz::WView(lpName));
    if (!v) return Fail(ERROR_ENVVAR_NOT_FOUND, 0u);
    return ReturnPath(*v, lpBuffer, nSize);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
    if (!lpName || !*lpName || qz::WView(lpName).find(u'=') != std::u16string_view::npos)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::u16string name(qz::WView(lpName));
    // The optional keeps a null lpValue, which deletes the variable, apart from an empty string,
    // which is stored as an empty value.
    std::optional<std::u16string> value;
    if (lpValue) value = std::u16string(qz::WView(lpValue));
    // A process's own environment: changed for this process, not saved.
    qz::UpdateMachineSettings(
        [&](qz::MachineSettings& s) {
            if (value)
                s.environment[name] = *value;
            else
                s.environment.erase(name);
        },
        false);
    return TRUE;
}

UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return ReturnPath(qz::GetMachineSettings().windowsDirectory, lpBuffer, uSize);
}

UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return GetWindowsDirectoryW(lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return ReturnPath(qz::GetMachineSettings().systemDirectory, lpBuffer, uSize);
}

DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
    if (!lpszLongPath || !*lpszLongPath) return Fail(ERROR_INVALID_PARAMETER, DWORD{0});
    const std::u16string path(qz::WView(lpszLongPath));
    struct stat st {};
    // stat only proves that the path exists; the path then goes back as it was given.
    if (::stat(qz::NativePath(path).c_str(), &st) != 0)
        return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND, DWORD{0});
    return ReturnPath(path, lpszShortPath, cchBuffer);
}
