/*
 * Implements the Windows file, search, folder and temp-name calls on top of POSIX ones. Paths pass
 * through qz::NativePath, and open files and searches live in FileObject and FindObject instances
 * registered in the handle table. A call on a handle first turns it back into its object with File
 * or LookupHandleAs; those that move or change content then check the access recorded at opening.
 * Failures go through Fail, with errno translated by ErrorFromErrno. FileObject::close gives up
 * the descriptor, at the latest from the destructor.
 */
#include "platform/kernel/fileapi.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/base/filetime.h"
#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;

// Takes err by value, as the stat on the parent folder may overwrite errno. For a missing
// C:\a\b.txt the result is ERROR_PATH_NOT_FOUND if folder a is missing too and
// ERROR_FILE_NOT_FOUND if it is there. Without a path, ENOENT gives ERROR_FILE_NOT_FOUND.
DWORD ErrorFromErrno(int err, const fs::path& path = {}) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT: {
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

// The arguments are evaluated before SetLastError runs, so an errno read inside the call is still
// that of the failed host call.
template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

// The file position an OVERLAPPED names for ReadFile and WriteFile; -1 (the current position)
// without one.
off_t OffsetOf(const OVERLAPPED* overlapped) {
    if (!overlapped) return -1;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // OffsetHigh 1 with Offset 0x10 gives 0x100000010.
    return static_cast<off_t>((uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset);
}

bool Writable(const struct stat& st) {
    return (st.st_mode & 0222) != 0;
}

DWORD AttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (Writable(st) ? 0 : 0);
    DWORD a = FILE_ATTRIBUTE_ARCHIVE;
    if (!Writable(st)) a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

struct Times {
    FILETIME creation, access, write;
};

// struct stat has no birth time, so p is asked again through statx. The write time stands in when
// that call fails or its mask lacks STATX_BTIME. p and st must describe the same file.
Times TimesOf(const fs::path& p, const struct stat& st) {
    Times t{};
    t.access = qz::FileTimeFromTimespec(st.st_atim);
    t.write = qz::FileTimeFromTimespec(st.st_mtim);
    t.creation = t.write;
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        timespec ts{static_cast<time_t>(sx.stx_btime.tv_sec),
                    static_cast<long>(sx.stx_btime.tv_nsec)};
        t.creation = qz::FileTimeFromTimespec(ts);
    }
    return t;
}

// State behind a file handle: the descriptor plus the access asked for at opening. canRead and
// canWrite are kept apart from the descriptor's own mode because CreateFileW may open it
// read-write for truncation while the caller asked for less.
class FileObject : public qz::KernelObject {
  public:
    FileObject(int fd, bool read, bool write, fs::path path, bool deleteOnClose)
        : fd(fd),
          canRead(read),
          canWrite(write),
          path(std::move(path)),
          deleteOnClose(deleteOnClose) {}
    ~FileObject() override { close(); }
    // May run twice, by an explicit close and again from the destructor; fd becomes -1 the first
    // time, so the second run does nothing and cannot close a reused descriptor number. With
    // deleteOnClose the name is unlinked after the descriptor is closed, and the result reports
    // the close alone.
    bool close() override {
        if (fd < 0) return true;
        int r = ::close(fd);
        fd = -1;
        if (deleteOnClose) ::unlink(path.c_str());
        return r == 0;
    }
    int fd;
    bool canRead, canWrite;
    fs::path path;
    bool deleteOnClose;
};

// A search result taken in full by FindFirstFileW, so files created or deleted later do not change
// what FindNextFileW returns. next is the index of the entry to hand out.
class FindObject : public qz::KernelObject {
  public:
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// Returns null with ERROR_INVALID_HANDLE set when the handle does not lead to an open FileObject,
// so callers just return their failure value.
std::shared_ptr<FileObject> File(HANDLE h) {
    auto f = qz::LookupHandleAs<FileObject>(h);
    if (!f || f->fd < 0) SetLastError(ERROR_INVALID_HANDLE);
    return f && f->fd >= 0 ? f : nullptr;
}

// Uses stat, which follows links, so a link reports its target and a dangling one yields false. On
// false fd has not been written to, so callers must not read it.
bool FillFindData(const fs::path& p, std::u16string_view name, WIN32_FIND_DATAW& fd) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    if (name.size() >= MAX_PATH) return false;  // cannot be reported whole
    std::memset(&fd, 0, sizeof fd);
    fd.dwFileAttributes = AttributesOf(st);
    Times t = TimesOf(p, st);
    fd.ftCreationTime = t.creation;
    fd.ftLastAccessTime = t.access;
    fd.ftLastWriteTime = t.write;
    if (!S_ISDIR(st.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        fd.nFileSizeLow = static_cast<DWORD>(size);
    }
    // No NUL is written here: the memset left zeros and the name is shorter than MAX_PATH, so at
    // least one zero follows it.
    std::copy(name.begin(), name.end(), fd.cFileName);
    return true;
}

bool HasWildcards(std::u16string_view s) {
    return s.find_first_of(u"*?") != std::u16string_view::npos;
}

// Windows' matching without case; "*.*" and "*." match names without a dot too.
bool Match(std::u16string_view pat, std::u16string_view name) {
    if (pat == u"*.*") pat = u"*";
    // Walks both strings at once and remembers the last star with the name position its text ends
    // at. On a mismatch that star takes one more character and matching resumes behind it. With
    // a*b and acbb the star first takes c; as a b is then left over, it takes cb, and the final b
    // matches.
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pat.size() &&
                   (pat[p] == u'?' || qz::ToUpper(pat[p]) == qz::ToUpper(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && (pat[p] == u'*' || (pat[p] == u'.' && p + 1 == pat.size()))) ++p;
    // Leftover pattern is fine if it was stars or a final dot: with *. and readme the name ends
    // while the dot is still unread, and the loop above skips it.
    return p == pat.size();
}

size_t LastSep(std::u16string_view s) {
    return s.find_last_of(u"\\/");
}

}  // namespace

// Works in three stages: turn access and disposition into open flags, check an existing target for
// cases that must be refused, then open it and register a FileObject. Sharing mode, security
// attributes and template are ignored, so no open is refused for sharing.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                          LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                          HANDLE /*hTemplateFile*/) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    const fs::path path = qz::NativePath(qz::WView(lpFileName));
    const bool read = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | 0x0001u /*FILE_READ_DATA*/);
    const bool write =
        dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | 0x0002u | 0x0004u /*WRITE/APPEND_DATA*/);
    int flags = O_CLOEXEC;
    flags |= (read && write) ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    switch (dwCreationDisposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            if (!write) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
            flags |= O_TRUNC;
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    // O_TRUNC has no defined effect with O_RDONLY, so CREATE_ALWAYS without write access opens the
    // file read-write. The FileObject still records write as false, and WriteFile refuses the
    // handle.
    if ((flags & O_TRUNC) && !write) flags = (flags & ~(O_RDONLY | O_WRONLY | O_RDWR)) | O_RDWR;

    struct stat st {};
    // Taken before open, since afterwards a file just created could not be told from one that was
    // there.
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed) {
        if (S_ISDIR(st.st_mode)) {
            // A folder needs FILE_FLAG_BACKUP_SEMANTICS, no write access and OPEN_EXISTING. The
            // flags are then rebuilt from scratch, with O_DIRECTORY making open fail if the path
            // is no longer a folder.
            if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || write ||
                dwCreationDisposition != OPEN_EXISTING)
                return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
            flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        } else if (dwCreationDisposition == CREATE_NEW) {
            return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        } else if ((write || (flags & O_TRUNC)) && !Writable(st)) {
            // Read-only files refuse writers on Windows, whoever asks.
            return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
    }
    // Takes effect when this open creates the file. A new 0444 file can still be written through
    // this descriptor, as the host checks the mode at later opens.
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) return Fail(ErrorFromErrno(errno, path), INVALID_HANDLE_VALUE);
    auto obj = std::make_shared<FileObject>(
        fd, read, write, path, (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0);
    HANDLE h = qz::RegisterHandle(obj);
    // Set after RegisterHandle so that nothing in between can change it. ERROR_ALREADY_EXISTS
    // comes with a valid handle: it tells the caller that an older file was opened or emptied.
    SetLastError(
        existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
            ? ERROR_ALREADY_EXISTS
            : ERROR_SUCCESS);
    return h;
}

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    if (!lpFileName) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    std::u16string w = qz::FromCodePage(lpFileName, CP_ACP);
    return CreateFileW(w.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                       dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}

// Reads until the buffer is full or the file ends, repeating short reads. End of file is success
// with a smaller count, 0 when nothing was left, so callers detect it by the count and not by
// FALSE.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto f = File(hFile);
    if (!f) return FALSE;
    if (!f->canRead) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!lpBuffer && nNumberOfBytesToRead) return Fail(998 /*ERROR_NOACCESS*/, FALSE);
    const off_t offset = OffsetOf(lpOverlapped);
    size_t done = 0;
    auto* out = static_cast<char*>(lpBuffer);
    while (done < nNumberOfBytesToRead) {
        // pread takes an absolute position and leaves the descriptor's own alone; read moves it.
        // After 100 bytes from offset 4096 the next pread starts at 4196.
        ssize_t r = offset >= 0 ? ::pread(f->fd, out + done, nNumberOfBytesToRead - done,
                                          offset + static_cast<off_t>(done))
                                : ::read(f->fd, out + done, nNumberOfBytesToRead - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            // Bytes already delivered are still counted when a later chunk fails.
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(done);
            return Fail(errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno), FALSE);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(done);
    return TRUE;
}

// Continues a short write from done, so TRUE means the host accepted the whole buffer. It does not
// mean the data is on disk; FlushFileBuffers asks for that.
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto f = File(hFile);
    if (!f) return FALSE;
    if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!lpBuffer && nNumberOfBytesToWrite) return Fail(998 /*ERROR_NOACCESS*/, FALSE);
    const off_t offset = OffsetOf(lpOverlapped);
    size_t done = 0;
    const auto* in = static_cast<const char*>(lpBuffer);
    while (done < nNumberOfBytesToWrite) {
        ssize_t w = offset >= 0 ? ::pwrite(f->fd, in + done, nNumberOfBytesToWrite - done,
                                           offset + static_cast<off_t>(done))
                                : ::write(f->fd, in + done, nNumberOfBytesToWrite - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
            return Fail(ErrorFromErrno(errno), FALSE);
        }
        done += static_cast<size_t>(w);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (!qz::LookupHandle(hObject)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!qz::ReleaseHandle(hObject)) return Fail(ERROR_GEN_FAILURE, FALSE);
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(uint64_t(size.QuadPart) >> 32);
    SetLastError(ERROR_SUCCESS);  // INVALID_FILE_SIZE can be a real low part
    return static_cast<DWORD>(size.QuadPart);
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto f = File(hFile);
    if (!f) return FALSE;
    if (!lpFileSize) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    lpFileSize->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    return TRUE;
}

// Works out the absolute target first and then seeks with SEEK_SET. That lets a position before
// the start be reported as ERROR_NEGATIVE_SEEK: in a 100-byte file, FILE_END with -120 gives -20.
// A target past the end is accepted and does not grow the file by itself.
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                             PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) {
    auto f = File(hFile);
    if (!f) return FALSE;
    int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
                 : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                 : dwMoveMethod == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = ::lseek(f->fd, 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        struct stat st {};
        if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
        base = st.st_size;
    }
    if (base < 0) return Fail(ErrorFromErrno(errno), FALSE);
    const LONGLONG target = static_cast<LONGLONG>(base) + liDistanceToMove.QuadPart;
    if (target < 0) return Fail(ERROR_NEGATIVE_SEEK, FALSE);
    if (::lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0)
        return Fail(ErrorFromErrno(errno), FALSE);
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = target;
    return TRUE;
}

// Without a high part the distance is a signed 32-bit number. With one, the halves form a 64-bit
// value and the low half must go in unsigned: high -1 and low -16 make -16, while a sign-extended
// low half would fill the high part with ones.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod) {
    LARGE_INTEGER dist{};
    if (lpDistanceToMoveHigh)
        dist.QuadPart = static_cast<LONGLONG>((uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32) |
                                              uint32_t(lDistanceToMove));
    else
        dist.QuadPart = lDistanceToMove;
    LARGE_INTEGER now{};
    if (!SetFilePointerEx(hFile, dist, &now, dwMoveMethod)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(now.QuadPart >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(now.QuadPart);
}

// Cuts or extends the file to the current position, so callers set that first with
// SetFilePointerEx. Transfers at an OVERLAPPED offset do not move it. Extending fills the gap with
// zeros.
BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    auto f = File(hFile);
    if (!f) return FALSE;
    if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    auto f = File(hFile);
    if (!f) return FALSE;
    // fsync gives EINVAL for descriptors that cannot be synced, such as pipes; that counts as
    // success.
    if (::fsync(f->fd) != 0 && errno != EINVAL) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
    auto f = File(hFile);
    if (!f) return FALSE;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    // Access and write times come from the descriptor, the birth time from the path stored at
    // opening.
    Times t = TimesOf(f->path, st);
    if (lpCreationTime) *lpCreationTime = t.creation;
    if (lpLastAccessTime) *lpLastAccessTime = t.access;
    if (lpLastWriteTime) *lpLastWriteTime = t.write;
    return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* /*lpCreationTime*/,
                        const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime) {
    auto f = File(hFile);
    if (!f) return FALSE;
    if (!f->canWrite) {
        // Windows needs FILE_WRITE_ATTRIBUTES; a read-only handle may not change times.
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    auto toSpec = [](const FILETIME* ft) {
        // UTIME_OMIT leaves a time as it is. It stays in place for a null pointer, an all-zero
        // FILETIME and an all-ones one, so either time can be set alone.
        timespec ts{0, UTIME_OMIT};
        if (ft && !(ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) &&
            !(ft->dwLowDateTime == 0xFFFFFFFFu && ft->dwHighDateTime == 0xFFFFFFFFu))
            ts = qz::TimespecFromFileTime(*ft);
        return ts;
    };
    timespec times[2] = {toSpec(lpLastAccessTime), toSpec(lpLastWriteTime)};
    if (::futimens(f->fd, times) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

// lstat looks at the name itself, so a link is removed and not its target. The read-only test is
// needed because unlink depends on the folder's permissions and would remove a 0444 file.
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    const fs::path path = qz::NativePath(qz::WView(lpFileName));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, path), FALSE);
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !Writable(st)))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (::unlink(path.c_str()) != 0) return Fail(ErrorFromErrno(errno, path), FALSE);
    return TRUE;
}

// The refusals are settled before the target is opened, because O_TRUNC empties it at once. The
// content then goes over in 64 KB blocks, followed by times and mode.
BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    if (!lpExistingFileName || !lpNewFileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const fs::path from = qz::NativePath(qz::WView(lpExistingFileName));
    const fs::path to = qz::NativePath(qz::WView(lpNewFileName));
    struct stat st {
    }, dst{};
    if (::stat(from.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, from), FALSE);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (::stat(to.c_str(), &dst) == 0) {
        if (bFailIfExists) return Fail(ERROR_FILE_EXISTS, FALSE);
        if (S_ISDIR(dst.st_mode) || !Writable(dst)) return Fail(ERROR_ACCESS_DENIED, FALSE);
        // Same device and inode means both names lead to one file, through a link for example;
        // truncating the target would destroy the source before it was read.
        if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino)
            return Fail(ERROR_SHARING_VIOLATION, FALSE);
    }
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(ErrorFromErrno(errno, from), FALSE);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        // Translated before close, which may overwrite errno.
        DWORD e = ErrorFromErrno(errno, to);
        ::close(in);
        return Fail(e, FALSE);
    }
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r < 0) {
                DWORD e = ErrorFromErrno(errno);
                ::close(in);
                ::close(out);
                return Fail(e, FALSE);
            }
            break;
        }
        for (ssize_t done = 0; done < r;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(r - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                DWORD e = ErrorFromErrno(errno);
                ::close(in);
                ::close(out);
                return Fail(e, FALSE);
            }
            done += w;
        }
    }
    // Windows keeps the last-write time and the attributes of the source.
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, st.st_mode & 07777);
    ::close(in);
    ::close(out);
    return TRUE;
}

// Tries rename, which replaces an existing target in one step, and copies if the paths turn out to
// be on different file systems. Because rename would replace silently, the target is checked first
// for the replace flag, for being a folder and for being read-only.
BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    if (!lpExistingFileName || !lpNewFileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const fs::path from = qz::NativePath(qz::WView(lpExistingFileName));
    const fs::path to = qz::NativePath(qz::WView(lpNewFileName));
    struct stat st {
    }, dst{};
    if (::lstat(from.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, from), FALSE);
    // Two names of the same file are no conflict, so a rename onto itself goes on.
    if (::lstat(to.c_str(), &dst) == 0 && !(dst.st_dev == st.st_dev && dst.st_ino == st.st_ino)) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
        if (S_ISDIR(dst.st_mode) || !Writable(dst)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return TRUE;
    // errno is still that of rename. Folders are not copied and end in error 17, as does a move
    // without MOVEFILE_COPY_ALLOWED.
    if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
        if (!CopyFileW(lpExistingFileName, lpNewFileName, FALSE)) return FALSE;
        ::unlink(from.c_str());
        return TRUE;
    }
    return Fail(errno == EXDEV ? 17 : ErrorFromErrno(errno, to), FALSE);
}

BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    const fs::path path = qz::NativePath(qz::WView(lpFileName));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Fail(ErrorFromErrno(errno, path), INVALID_FILE_ATTRIBUTES);
    return AttributesOf(st);
}

// READONLY is the one attribute with an effect. Setting it clears the write bits, 0644 becoming
// 0444; leaving it out adds back the owner's bit alone, 0444 becoming 0644 and 0555 becoming 0755.
BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    const fs::path path = qz::NativePath(qz::WView(lpFileName));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, path), FALSE);
    if (S_ISDIR(st.st_mode)) return TRUE;  // read-only folders have no meaning here
    mode_t mode = st.st_mode & 07777;
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(0222);
    else
        mode |= 0200;
    if (::chmod(path.c_str(), mode) != 0) return Fail(ErrorFromErrno(errno, path), FALSE);
    return TRUE;
}

// Collects the whole result at once: a plain name gives one entry from stat, a wildcard gives the
// matching names of one folder. The first entry is returned and the rest wait in the FindObject
// for FindNextFileW. Wildcards are looked for in the last path part alone.
HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (!lpFileName || !*lpFileName || !lpFindFileData)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    const std::u16string_view spec = qz::WView(lpFileName);
    if (spec.back() == u'\\' || spec.back() == u'/')
        return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    const size_t sep = LastSep(spec);
    std::u16string dirPart =
        sep == std::u16string_view::npos ? u"" : std::u16string(spec.substr(0, sep + 1));
    std::u16string_view pattern = sep == std::u16string_view::npos ? spec : spec.substr(sep + 1);
    if (dirPart.size() == 2 && dirPart[1] == u':') dirPart += u'\\';
    auto obj = std::make_shared<FindObject>();
    if (!HasWildcards(pattern)) {
        const fs::path p = qz::NativePath(spec);
        WIN32_FIND_DATAW fd;
        // The reported name comes from the host path, not from the spelling the caller used.
        const std::u16string onDisk = qz::ToUtf16(p.filename().string());
        if (!FillFindData(p, onDisk, fd)) {
            struct stat st {};
            return Fail(
                ::stat(p.c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(ENOENT, p),
                INVALID_HANDLE_VALUE);
        }
        obj->entries.push_back(fd);
    } else {
        const fs::path dir = qz::NativePath(dirPart.empty() ? u"." : std::u16string_view(dirPart));
        DIR* d = ::opendir(dir.c_str());
        if (!d) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
        std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
        // A drive root is a one-character name directly under MachineRoot(). Windows roots list no
        // . and .. entries, while other folders do.
        const bool isDriveRoot = dir.lexically_normal().parent_path() == qz::MachineRoot() &&
                                 dir.lexically_normal().filename().string().size() == 1;
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if ((name == "." || name == "..") && isDriveRoot) continue;
            std::u16string wname = qz::ToUtf16(name);
            if (!Match(pattern, wname)) continue;
            WIN32_FIND_DATAW fd;
            // A file gone since readdir, or one whose name is too long, is left out without
            // failing the search.
            if (FillFindData(dir / name, wname, fd)) found.emplace_back(qz::ToUpper(wname), fd);
        }
        ::closedir(d);
        if (found.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        // readdir promises no order; sorting by upper-cased name puts names in order without
        // regard to case.
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& f : found) obj->entries.push_back(f.second);
    }
    *lpFindFileData = obj->entries[0];
    // Entry 0 has just been handed out, so FindNextFileW goes on with entry 1.
    obj->next = 1;
    SetLastError(ERROR_SUCCESS);
    return qz::RegisterHandle(obj);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto f = qz::LookupHandleAs<FindObject>(hFindFile);
    if (!f) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!lpFindFileData) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (f->next >= f->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
    *lpFindFileData = f->entries[f->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    // The type is checked so that a file handle passed here is refused and stays open.
    if (!qz::LookupHandleAs<FindObject>(hFindFile)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    qz::ReleaseHandle(hFindFile);
    return TRUE;
}

// Makes one level. EEXIST and ENOENT are mapped here because ErrorFromErrno would give
// ERROR_FILE_EXISTS for the first, and for a folder being created a missing path means a missing
// parent.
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

// The code is both returned and set as the last error, 0 for success. Unlike CreateDirectoryW it
// needs an absolute path and creates the missing levels above as well: C:\a passes, C:a and a\b do
// not.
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

namespace {

// Copies a result for calls that return the length without the NUL, or the
// size needed with the NUL when the buffer is too small.
DWORD ReturnPath(const std::u16string& s, LPWSTR buffer, DWORD size) {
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
    // TEMP is consulted when TMP is unset or empty, and the Windows folder when all three
    // variables are.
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

// With uUnique 0 the file is created and left empty, which reserves the name for the caller.
// Another value just formats the name from its low 16 bits: 0x1234 with prefix x gives x1234.tmp,
// and that file may exist already.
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
        struct stat st {};
        const fs::path dir = qz::NativePath(qz::WView(lpPathName));
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, 0u);
    }
    thread_local std::mt19937 rng{std::random_device{}()};
    UINT start = (rng() & 0xFFFFu) | 1u;
    for (UINT k = 0; k < 0x10000u; ++k) {
        // start lies between 1 and 0xFFFF, so a full search tries each number in that range once;
        // the wrap value 0x10000 is skipped, and 0 does not come up, as it means failure.
        UINT n = ((start + k - 1) & 0xFFFFu) + 1;
        if (n > 0xFFFFu) continue;
        const std::u16string name = make(n);
        if (name.size() + 1 > MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE, 0u);
        const fs::path p = qz::NativePath(name);
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            store(name);
            SetLastError(ERROR_SUCCESS);
            return n;
        }
        // A taken name moves on to the next number; another error ends the search at once.
        if (errno != EEXIST) return Fail(ErrorFromErrno(errno, p), 0u);
    }
    return Fail(ERROR_FILE_EXISTS, 0u);
}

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

// A variable with an empty value returns 0 as a missing one does, but ERROR_ENVVAR_NOT_FOUND is
// set here for the missing one alone.
DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
    if (!lpName) return Fail(ERROR_INVALID_PARAMETER, 0u);
    auto v = qz::GetMachineEnvironment(qz::WView(lpName));
    if (!v) return Fail(ERROR_ENVVAR_NOT_FOUND, 0u);
    return ReturnPath(*v, lpBuffer, nSize);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
    // An equals sign separates name and value in an environment block, so it cannot be part of a
    // name.
    if (!lpName || !*lpName || qz::WView(lpName).find(u'=') != std::u16string_view::npos)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::u16string name(qz::WView(lpName));
    // No value means delete; an empty string is still a value to store.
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

// Finds the folder from the machine's variables and settings, with a default path for a variable
// that is unset or empty. The low byte of csidl picks the folder; the flags above it are masked
// off for the choice, and CSIDL_FLAG_CREATE makes the folder. The user handle and path type are
// ignored.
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
    // The path is delivered either way; S_FALSE tells the caller that no such folder is on disk.
    return fs::is_directory(native, ec) ? S_OK : S_FALSE;
}
