#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    if (::rmdir(path.c_str()) != 0)
        return Fail(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno, path), FALSE);
    return TRUE;
}

int WINAPI SHCreateDirectoryExW(HWND, LPCWSTR pszPath, const SECURITY_ATTRIBUTES*) {
    auto done = [](int e) {
        SetLastError(static_cast<DWORD>(e));
        return e;
    };
    if (!pszPath || !*pszPath) return done(static_cast<int>(ERROR_BAD_PATHNAME));
    const std::u16string_view p = qz::WView(pszPath);
    const bool absolute = (p.size() >= 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/')) ||
                          p[0] == u'\\' || p[0] == u'/';
    if (!absolute) return done(static_cast<int>(ERROR_BAD_PATHNAME));
    const fs::path path = qz::NativePath(p);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return done(
            static_cast<int>(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS));
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return done(static_cast<int>(ErrorFromErrno(ec.value(), path)));
    return done(static_cast<int>(ERROR_SUCCESS));
}

HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath) {
    if (!pszPath) return E_INVALIDARG;
    pszPath[0] = 0;
    const qz::MachineSettings s = qz::GetMachineSettings();
    auto env = [&](const char16_t* name, std::u16string fallback) {
        auto it = s.environment.find(name);
        return it != s.environment.end() && !it->second.empty() ? it->second : fallback;
    };
    const std::u16string profile = env(u"USERPROFILE", u"C:\\Users\\" + s.userName);
    std::u16string folder;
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
    if (folder.size() + 1 > MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    const fs::path native = qz::NativePath(folder);
    std::error_code ec;
    if (csidl & CSIDL_FLAG_CREATE) fs::create_directories(native, ec);
    std::copy(folder.begin(), folder.end(), pszPath);
    pszPath[folder.size()] = 0;
    return fs::is_directory(native, ec) ? S_OK : S_FALSE;
}
