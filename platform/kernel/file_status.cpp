/*
 * Turns host errno values and stat results into Windows error codes, attribute bits and FILETIMEs.
 * StatWithTimes asks statx for everything in one call and, when that fails or leaves out a needed
 * field, falls back to stat plus TimesOf. On both routes the creation time starts as the write
 * time and is replaced when the file system reports a birth time.
 */
#include "platform/kernel/file_status.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/base/filetime.h"
#include "platform/kernel/fileapi.h"

namespace qz {

namespace fs = std::filesystem;

// err is a copy of errno, so the stat of the parent folder, which can overwrite errno, does not
// disturb the result. Codes without a case of their own end as ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int err, const fs::path& path) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT: {
            // A bare name has no parent to look at and gives ERROR_FILE_NOT_FOUND.
            if (!path.empty() && path.has_parent_path()) {
                struct stat st {};
                if (::stat(path.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    return ERROR_PATH_NOT_FOUND;
            }
            return ERROR_FILE_NOT_FOUND;
        }
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE:
            return 4;  // ERROR_TOO_MANY_OPEN_FILES
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EXDEV:
            return 17;  // ERROR_NOT_SAME_DEVICE
        case EIO:
            return ERROR_GEN_FAILURE;
        default:
            return ERROR_GEN_FAILURE;
    }
}

DWORD AttributesOf(const struct stat& st) {
    // A folder carries no read-only bit, whatever its mode; a regular file of mode 0444 gives
    // ARCHIVE and READONLY.
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    DWORD a = FILE_ATTRIBUTE_ARCHIVE;
    if (!Writable(st)) a |= FILE_ATTRIBUTE_READONLY;
    if (!S_ISREG(st.st_mode)) a |= FILE_ATTRIBUTE_DEVICE;
    return a;
}

FileTimes TimesOf(const fs::path& p, const struct stat& st) {
    FileTimes t{};
    t.access = FileTimeFromTimespec(st.st_atim);
    t.write = FileTimeFromTimespec(st.st_mtim);
    t.creation = t.write;
    struct statx sx {};
    // statx can succeed without a birth time, so the returned mask has to be checked as well as
    // the result.
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        timespec ts{static_cast<time_t>(sx.stx_btime.tv_sec),
                    static_cast<long>(sx.stx_btime.tv_nsec)};
        t.creation = FileTimeFromTimespec(ts);
    }
    return t;
}

bool StatWithTimes(const fs::path& p, struct stat& st, FileTimes& times) {
    // One statx for what stat and the birth time would take two calls for.
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & (STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME)) ==
            (STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME)) {
        // st_dev and st_ino stay zero on this route, so callers cannot use st to tell whether two
        // paths are one file.
        st = {};
        st.st_mode = sx.stx_mode;
        st.st_size = static_cast<off_t>(sx.stx_size);
        st.st_atim = {static_cast<time_t>(sx.stx_atime.tv_sec),
                      static_cast<long>(sx.stx_atime.tv_nsec)};
        st.st_mtim = {static_cast<time_t>(sx.stx_mtime.tv_sec),
                      static_cast<long>(sx.stx_mtime.tv_nsec)};
        times.access = FileTimeFromTimespec(st.st_atim);
        times.write = FileTimeFromTimespec(st.st_mtim);
        times.creation = times.write;
        if (sx.stx_mask & STATX_BTIME) {
            const timespec ts{static_cast<time_t>(sx.stx_btime.tv_sec),
                              static_cast<long>(sx.stx_btime.tv_nsec)};
            times.creation = FileTimeFromTimespec(ts);
        }
        return true;
    }
    // On failure this leaves the errno of stat for the caller.
    if (::stat(p.c_str(), &st) != 0) return false;
    times = TimesOf(p, st);
    return true;
}

}  // namespace qz
