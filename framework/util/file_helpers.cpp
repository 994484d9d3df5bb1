/*
 * Answers existence and size questions about Windows paths, deletes files and finds the user's
 * temporary folder. PathExists and GetFileSizeByFind both go through FileExists, which asks the
 * directory search, while GetFileSizeByName opens the file itself. A failed Windows call comes
 * back as false or 0.
 */
#include "framework/util/file_helpers.h"

namespace Qzpf {

bool FileExists(LPCWSTR path, WIN32_FIND_DATAW* findData) {
    if (path == nullptr) return false;
    WIN32_FIND_DATAW local{};
    // FindFirstFileW needs a record to write to, so a caller that passes null gets the local one.
    HANDLE find = FindFirstFileW(path, findData != nullptr ? findData : &local);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

bool PathExists(LPCWSTR path) {
    return FileExists(path, nullptr);
}

DWORD GetFileSizeByFind(LPCWSTR path) {
    WIN32_FIND_DATAW data{};
    return FileExists(path, &data) ? data.nFileSizeLow : 0;
}

DWORD GetFileSizeByName(LPCWSTR path) {
    if (path == nullptr) return 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

bool DeleteFileByName(LPCWSTR path) {
    if (path == nullptr) return false;
    if (DeleteFileW(path)) return true;
    // Callers delete files that may never have been made; a missing file is
    // what they want. Anything else (access denied, a folder) is a failure.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool GetUserTempFolder(std::u16string& out) {
    static constexpr const char16_t* kCandidates[] = {u"%TMP%\\", u"%TEMP%\\", u"%windir%\\"};
    for (const char16_t* candidate : kCandidates) {
        WCHAR buffer[MAX_PATH] = {};
        if (!ExpandEnvironmentStringsForUserW(nullptr, candidate, buffer, MAX_PATH)) continue;
        buffer[MAX_PATH - 1] = 0;
        const std::u16string expanded(buffer);
        // An unset variable stays in the text as written: with TMP unset, "%TMP%\" comes back
        // unchanged and the loop goes on to "%TEMP%\".
        if (expanded != candidate) {
            out = expanded;
            return true;
        }
    }
    return false;
}

}  // namespace Qzpf
