/*
 * Provides the Windows folder calls on top of the native file system: creating and removing
 * folders, finding the well-known ones and tracking the current one. Windows paths go through
 * qz::NativePath before they reach a system call, and errno values come back as Windows error
 * codes. Joining paths works on text alone. Changing the current folder builds on it: the name is
 * joined to the current folder, the result is checked on disk, and then it is stored for later
 * calls to read.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/file_status.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;
using qz::ErrorFromErrno;
using qz::Fail;

}  // namespace

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (!lpPathName || !*lpPathName) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    const fs::path path = qz::NativePath(qz::WView(lpPathName));
    // mkdir makes just the last level, so ENOENT means a parent is missing and is reported as a
    // path error. The process umask narrows the 0777 mode.
    if (::mkdir(path.c_str(), 0777) != 0)
        return Fail(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                    : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                      : ErrorFromErrno(errno, path),
                    FALSE);
    return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
    if (!lpPathName || !*lpPathName) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    const fs::path path = qz::NativePath(qz::WView(lpPathName));
    // rmdir gives ENOTDIR for a plain file, which Windows callers expect as ERROR_DIRECTORY.
    if (::rmdir(path.c_str()) != 0)
        return Fail(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno, path), FALSE);
    return TRUE;
}

int WINAPI SHCreateDirectoryExW(HWND, LPCWSTR pszPath, const SECURITY_ATTRIBUTES*) {
    // The function returns the error code itself instead of a BOOL, and this helper keeps the last
    // error equal to it.
    auto done = [](int e) {
        SetLastError(static_cast<DWORD>(e));
        return e;
    };
    if (!pszPath || !*pszPath) return done(static_cast<int>(ERROR_BAD_PATHNAME));
    const std::u16string_view p = qz::WView(pszPath);
    // Accepts "C:\x" or a leading separator and refuses "x" and "C:x". p[0] can be read because
    // empty paths were turned away above.
    const bool absolute = (p.size() >= 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/')) ||
                          p[0] == u'\\' || p[0] == u'/';
    if (!absolute) return done(static_cast<int>(ERROR_BAD_PATHNAME));
    const fs::path path = qz::NativePath(p);
    // Looked up first because create_directories does not treat an existing folder as an error,
    // while this call must report it.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return done(
            static_cast<int>(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS));
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return done(static_cast<int>(ErrorFromErrno(ec.value(), path)));
    return done(static_cast<int>(ERROR_SUCCESS));
}

// Works out the folder as text, then looks at the disk. S_FALSE means the path was filled in but
// no such folder exists.
HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath) {
    if (!pszPath) return E_INVALIDARG;
    pszPath[0] = 0;
    const qz::MachineSettings s = qz::GetMachineSettings();
    // A variable that is set but empty counts as unset and gives the fallback.
    auto env = [&](const char16_t* name, std::u16string fallback) {
        auto it = s.environment.find(name);
        return it != s.environment.end() && !it->second.empty() ? it->second : fallback;
    };
    // Several fallbacks below build on the profile: with userName "ann" and neither variable set,
    // CSIDL_APPDATA gives "C:\Users\ann\AppData\Roaming".
    const std::u16string profile = env(u"USERPROFILE", u"C:\\Users\\" + s.userName);
    std::u16string folder;
    // The low byte selects the folder. The flag bits lie above it and must be masked off, or a
    // request with CSIDL_FLAG_CREATE would match no case.
    switch (csidl & 0xFF) {
        case CSIDL_PERSONAL:
            folder = profile + u"\\Documents";
            break;
        case CSIDL_APPDATA:
            folder = env(u"APPDATA", profile + u"\\AppData\\Roaming");
            break;
        case CSIDL_LOCAL_APPDATA:
            folder = env(u"LOCALAPPDATA", profile + u"\\AppData\\Local");
            break;
        case CSIDL_COMMON_APPDATA:
            folder = env(u"ProgramData", u"C:\\ProgramData");
            break;
        case CSIDL_WINDOWS:
            folder = s.windowsDirectory;
            break;
        case CSIDL_SYSTEM:
            folder = s.systemDirectory;
            break;
        case CSIDL_PROFILE:
            folder = profile;
            break;
        case CSIDL_COMMON_DOCUMENTS:
            folder = env(u"PUBLIC", u"C:\\Users\\Public") + u"\\Documents";
            break;
        default:
            return E_INVALIDARG;
    }
    while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    // The call takes no buffer size, so MAX_PATH units with the NUL is the limit. Trailing
    // backslashes are already gone, except the one in "C:\".
    if (folder.size() + 1 > MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    const fs::path native = qz::NativePath(folder);
    std::error_code ec;
    // A failed creation is not returned as an error. It shows in the folder check at the end,
    // which then gives S_FALSE.
    if (csidl & CSIDL_FLAG_CREATE) fs::create_directories(native, ec);
    std::copy(folder.begin(), folder.end(), pszPath);
    pszPath[folder.size()] = 0;
    return fs::is_directory(native, ec) ? S_OK : S_FALSE;
}

namespace {

// The folder a process starts in: the machine's "Folders" "Current" setting.
std::u16string StartFolder() {
    return qz::GetMachineSettings().currentDirectory;
}

// An empty stored folder means none has been set yet, so the machine's start folder applies.
std::u16string CurrentFolderPath() {
    std::u16string folder = qz::CurrentFolderIfSet();
    return folder.empty() ? StartFolder() : folder;
}

// Looks at the colon alone, so "C:" and "C:x" count as well as "C:\x".
bool HasDrive(std::u16string_view p) {
    return p.size() >= 2 && p[1] == u':';
}

bool IsNetworkPath(std::u16string_view p) {
    return p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\';
}

// Resolves "." and ".." between backslashes below the path's root; other
// components (empty ones too) stay as written.
std::u16string Canonical(std::u16string_view p) {
    // The root is copied as it stands and ".." cannot remove it: 3 units for "C:\a", 2 for "C:a"
    // and "\\server", 1 for "\a".
    size_t rootLength = 0;
    if (HasDrive(p))
        rootLength = p.size() >= 3 && p[2] == u'\\' ? 3 : 2;
    else if (IsNetworkPath(p))
        rootLength = 2;
    else if (!p.empty() && p[0] == u'\\')
        rootLength = 1;
    std::vector<std::u16string_view> kept;
    std::u16string_view rest = p.substr(rootLength);
    while (true) {
        const size_t slash = rest.find(u'\\');
        const std::u16string_view part = rest.substr(0, slash);
        if (part == u"..") {
            // With nothing left to remove, ".." is dropped, so "C:\..\x" becomes "C:\x".
            if (!kept.empty()) kept.pop_back();
        } else if (part != u".") {
            // Empty parts are kept, so a trailing backslash survives: "C:\Work\" gives "Work" and
            // "", which join to the same text again.
            kept.push_back(part);
        }
        // The last part has no backslash after it, so the test comes after that part has been
        // handled.
        if (slash == std::u16string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::u16string out(p.substr(0, rootLength));
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += u'\\';
        out += kept[i];
    }
    return out;
}

}  // namespace

DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    const std::u16string folder = CurrentFolderPath();
    // When the buffer is missing or too small it is left untouched and the result counts the NUL.
    // On success the result leaves the NUL out.
    if (!lpBuffer || nBufferLength < folder.size() + 1)
        return static_cast<DWORD>(folder.size() + 1);
    std::copy(folder.begin(), folder.end(), lpBuffer);
    lpBuffer[folder.size()] = 0;
    return static_cast<DWORD>(folder.size());
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
    if (!lpPathName || !*lpPathName) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    const std::u16string current = CurrentFolderPath();
    WCHAR joined[MAX_PATH] = {};
    // Both inputs are non-null here, so a null result can just mean that the joined path is too
    // long.
    if (!PathCombineW(joined, current.c_str(), lpPathName))
        return Fail(ERROR_FILENAME_EXCED_RANGE, FALSE);
    std::u16string folder(qz::WView(joined));
    if (!HasDrive(folder) && !IsNetworkPath(folder)) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    std::error_code ec;
    // Missing folders and plain files both fail here, before anything is stored, so the current
    // folder stays as it was.
    if (!fs::is_directory(qz::NativePath(folder), ec)) return Fail(ERROR_DIRECTORY, FALSE);
    while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    qz::SetCurrentFolder(std::move(folder));
    return TRUE;
}

LPWSTR WINAPI PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile) {
    if (!pszDest) return nullptr;
    pszDest[0] = 0;
    // One null argument is treated as empty text. Two leave nothing to join.
    if (!pszDir && !pszFile) return nullptr;
    const std::u16string_view dir = pszDir ? qz::WView(pszDir) : std::u16string_view();
    const std::u16string_view file = pszFile ? qz::WView(pszFile) : std::u16string_view();
    std::u16string joined;
    if (file.empty()) {
        joined = dir;
    } else if (dir.empty() || HasDrive(file) || IsNetworkPath(file)) {
        // A file with its own drive or network prefix replaces dir completely.
        joined = file;
    } else if (file[0] == u'\\') {
        // A file starting with one backslash keeps just dir's drive: "C:\Work\Deep" and "\Top"
        // give "C:\Top".
        joined = std::u16string(HasDrive(dir) ? dir.substr(0, 2) : std::u16string_view()) +
                 std::u16string(file);
    } else {
        joined = dir;
        if (joined.back() != u'\\') joined += u'\\';
        joined += file;
    }
    joined = Canonical(joined);
    // Measured after the dots are resolved, so a long input that shrinks enough still passes. On
    // failure pszDest holds the empty text set at the start.
    if (joined.size() + 1 > MAX_PATH) return nullptr;
    std::copy(joined.begin(), joined.end(), pszDest);
    pszDest[joined.size()] = 0;
    return pszDest;
}
