/*
 * Finds empty temporary files by name pattern and deletes those that have neither a record nor an
 * open handle. Each candidate passes the cheap checks on the directory entry first, then the
 * registry lookup, and last an exclusive open that reads its size anew. The lookup depends on the
 * key layout that RegisterTempFileRecord writes.
 */
#include "render/host/temp_file_sweep.h"

#include <string>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/registry/registry.h"
#include "render/host/temp_file_records.h"

namespace {

bool HasRecord(const std::u16string& path) {
    std::u16string name = path;
    SlashPathSeparators(name.data());
    // Must match the key built in RegisterTempFileRecord to the letter, or recorded files would
    // pass for unrecorded ones.
    const std::u16string key = GetTempFileRegistryBase() + u"TempFile\\" + name;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

}  // namespace

int SweepUnrecordedTempFiles() {
    WCHAR buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // Zero means failure, and a value above MAX_PATH is the room needed, with no path in the
    // buffer.
    if (n == 0 || n > MAX_PATH) return 0;
    std::u16string folder(buffer, n);
    if (folder.back() != u'\\') folder += u'\\';
    const std::u16string pattern = folder + u"QZP*.tmp";
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE || !find) return 0;
    int deleted = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Both halves count: a file of exactly 4 GiB has a low half of 0.
        if (found.nFileSizeLow != 0 || found.nFileSizeHigh != 0) continue;
        const std::u16string path = folder + std::u16string(qz::WView(found.cFileName));
        if (HasRecord(path)) continue;
        // Opened sharing nothing but deletion: a file some job holds (in any
        // process) fails to open and stays, and a job that ends meanwhile
        // still deletes its own file.
        HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE || !probe) continue;
        // The directory entry may be out of date, so the size is read again from the open file.
        const DWORD size = GetFileSize(probe, nullptr);
        CloseHandle(probe);
        if (size == 0 && DeleteFileW(path.c_str())) ++deleted;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return deleted;
}
