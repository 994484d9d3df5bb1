// Helpers shared by the file calls: a host errno or stat as Windows reports it.
#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

namespace qz {

// The Windows error for a failed host call on `path`; ENOENT is ERROR_PATH_NOT_FOUND when
// the folder above is missing too, as Windows tells the two apart.
DWORD ErrorFromErrno(int err, const std::filesystem::path& path = {});

// Whether a file's permission bits let anyone write it (a read-only file otherwise).
inline bool Writable(const struct stat& st) {
    return (st.st_mode & 0222) != 0;
}

DWORD AttributesOf(const struct stat& st);

struct FileTimes {
    FILETIME creation, access, write;
};

// Creation time is the file system's birth time where it keeps one, else the write time.
FileTimes TimesOf(const std::filesystem::path& p, const struct stat& st);
// stat and TimesOf in one: the mode, size, access and write times in `st`
// (other fields zero) and the times; false when the file cannot be read.
bool StatWithTimes(const std::filesystem::path& p, struct stat& st, FileTimes& times);

// The host descriptor of an open file's handle and whether the handle may
// read, for calls that work on the file beside the file calls (a mapping);
// -1 with ERROR_INVALID_HANDLE for a handle that is not an open file.
int FileDescriptorOf(HANDLE file, bool* canRead);

template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

}  // namespace qz
