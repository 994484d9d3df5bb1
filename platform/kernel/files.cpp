#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/filetime.h"
#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "platform/kernel/file_status.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"

namespace {

namespace fs = std::filesystem;
using qz::AttributesOf;
using qz::ErrorFromErrno;
using qz::Fail;
using qz::Writable;

// The file position an OVERLAPPED names for ReadFile and WriteFile; -1 (the current position)
// without one.
off_t OffsetOf(const OVERLAPPED* overlapped) {
    if (!overlapped) return -1;
    return static_cast<off_t>((uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset);
}

constexpr DWORD kDeleteAccess = 0x00010000;  // DELETE

// What an open does with a file, for sharing: read, write, delete (FILE_SHARE_* bits).
DWORD SharingUse(DWORD desiredAccess, DWORD flags) {
    DWORD use = 0;
    if (desiredAccess & (GENERIC_READ | GENERIC_ALL | 0x0001u /*FILE_READ_DATA*/))
        use |= FILE_SHARE_READ;
    if (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | 0x0002u | 0x0004u /*WRITE/APPEND_DATA*/))
        use |= FILE_SHARE_WRITE;
    if ((desiredAccess & (kDeleteAccess | GENERIC_ALL)) || (flags & FILE_FLAG_DELETE_ON_CLOSE))
        use |= FILE_SHARE_DELETE;
    return use;
}

// The opens of each file in this process, with what they do and what they let others do, so
// that opens and deletes conflicting with them fail as on Windows.
struct Opening {
    DWORD use, share;
};
using FileId = std::pair<dev_t, ino_t>;

std::mutex& SharingMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::multimap<FileId, const Opening*>& Openings() {
    static auto* openings = new std::multimap<FileId, const Opening*>;
    return *openings;
}

// Whether a new open (use, share) agrees with every open of the file. Call with SharingMutex().
bool SharingAllows(const FileId& id, DWORD use, DWORD share) {
    if (use == 0) return true;  // an open for attributes only takes part in no sharing
    auto [first, last] = Openings().equal_range(id);
    for (auto it = first; it != last; ++it) {
        const Opening& other = *it->second;
        if ((use & ~other.share) || (other.use & ~share)) return false;
    }
    return true;
}

class FileObject : public qz::KernelObject {
  public:
    FileObject(int fd, bool read, bool write, std::string path, bool deleteOnClose)
        : fd(fd),
          canRead(read),
          canWrite(write),
          path(std::move(path)),
          deleteOnClose(deleteOnClose) {}
    ~FileObject() override { close(); }
    // Enters the open in the sharing table. Call with SharingMutex().
    void share(const FileId& fileId, DWORD use, DWORD shareMode) {
        id = fileId;
        opening = {use, shareMode};
        Openings().emplace(id, &opening);
        registered = true;
    }
    bool close() override {
        if (fd < 0) return true;
        {
            std::lock_guard lock(SharingMutex());
            if (registered) {
                auto [first, last] = Openings().equal_range(id);
                for (auto it = first; it != last; ++it)
                    if (it->second == &opening) {
                        Openings().erase(it);
                        break;
                    }
                registered = false;
            }
        }
        int r = ::close(fd);
        fd = -1;
        if (deleteOnClose) ::unlink(path.c_str());
        return r == 0;
    }
    int fd;
    bool canRead, canWrite;
    std::string path;
    bool deleteOnClose;
    FileId id{};
    Opening opening{};
    bool registered = false;
};

// Makes the file `path` (which is not there) already holding the lock `lockOperation`: made
// nameless in its folder, locked, then given its name, which fails when a file of that name
// appeared meanwhile (errno EEXIST). The descriptor, or -1 with errno set; -1 with errno
// EOPNOTSUPP when the folder's file system cannot make such files (the caller opens the
// ordinary way).
int CreateLocked(const std::string& path, int flags, mode_t mode, int lockOperation) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int access = flags & O_ACCMODE;
    const int fd = ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EISDIR || errno == EINVAL || errno == EOPNOTSUPP) errno = EOPNOTSUPP;
        return -1;
    }
    ::flock(fd, lockOperation | LOCK_NB);  // a file no one else can see yet
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int err = errno;
        ::close(fd);
        // The folder is there: without /proc the name cannot be given this way.
        errno = err == ENOENT ? EOPNOTSUPP : err;
        return -1;
    }
    return fd;
}

std::shared_ptr<FileObject> File(HANDLE h) {
    auto f = qz::LookupHandleAs<FileObject>(h);
    if (!f || f->fd < 0) SetLastError(ERROR_INVALID_HANDLE);
    return f && f->fd >= 0 ? f : nullptr;
}

}  // namespace

int qz::FileDescriptorOf(HANDLE file, bool* canRead) {
    auto f = File(file);
    if (!f) return -1;
    if (canRead) *canRead = f->canRead;
    return f->fd;
}

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                          HANDLE /*hTemplateFile*/) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    // The mapping's own look-up of the path is the file's status when it found a file that is
    // not a link (a link is followed here).
    struct stat found {};
    std::string path = qz::NativePathText(qz::WView(lpFileName), &found);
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
    if ((flags & O_TRUNC) && !write) flags = (flags & ~(O_RDONLY | O_WRONLY | O_RDWR)) | O_RDWR;

    const DWORD use = SharingUse(dwDesiredAccess, dwFlagsAndAttributes);
    const DWORD share = dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    std::lock_guard sharingLock(SharingMutex());
    struct stat st {};
    const bool existed = found.st_nlink != 0 && !S_ISLNK(found.st_mode)
                             ? (st = found, true)
                             : ::stat(path.c_str(), &st) == 0;
    if (existed && !SharingAllows({st.st_dev, st.st_ino}, use, share))
        return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    // Only files and folders are the machine's: a pipe, socket or device under the root is none
    // of them (opening one could wait for a writer, or read without end).
    if (existed && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    if (existed) {
        if (S_ISDIR(st.st_mode)) {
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
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // Other processes' opens: an open that shares nothing holds an exclusive
    // lock on the file, every other open a shared one, so an open that shares
    // nothing and any open while one is held fail across processes too. An
    // existing file is emptied only once the lock is got.
    const bool locks = use != 0 && !(existed && S_ISDIR(st.st_mode));
    bool truncateLater = locks && existed && (flags & O_TRUNC);
    if (truncateLater) flags &= ~O_TRUNC;
    // A new file is made already locked: no other process can open it (and take an empty file
    // nobody holds for a leftover) between its making and the lock.
    int fd = -1;
    bool madeLocked = false;
    if (!existed && (flags & O_CREAT) && locks && write) {
        fd = CreateLocked(path, flags, mode, share == 0 ? LOCK_EX : LOCK_SH);
        if (fd == -1 && errno == EEXIST && dwCreationDisposition == CREATE_NEW)
            return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        madeLocked = fd >= 0;
    }
    // Without waiting: a pipe put in the file's place since the look-up is refused below, not
    // waited on (the flag changes nothing for a file or a folder).
    if (fd < 0) fd = ::open(path.c_str(), flags | O_NONBLOCK, mode);
    if (fd < 0) {
        const int err = errno;  // before the path object is made
        return Fail(err == ENXIO ? ERROR_ACCESS_DENIED : ErrorFromErrno(err, path),
                    INVALID_HANDLE_VALUE);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || (!S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode))) {
        ::close(fd);
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    if (locks && !madeLocked && ::flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 &&
        errno == EWOULDBLOCK) {
        ::close(fd);
        return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    // An empty file is left as it is: emptying it again changes nothing a caller sees, but ext4
    // then writes the file's later data out at its close (as for any file cut to nothing),
    // which makes a short-lived temporary file cost a disk write and a discard at its delete.
    if (truncateLater && opened.st_size == 0) truncateLater = false;
    if (truncateLater && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        const DWORD error = ErrorFromErrno(err, path);
        ::close(fd);
        return Fail(error, INVALID_HANDLE_VALUE);
    }
    auto obj = std::make_shared<FileObject>(
        fd, read, write, std::move(path), (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0);
    if (use) obj->share({opened.st_dev, opened.st_ino}, use, share);
    HANDLE h = qz::RegisterHandle(obj);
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
        ssize_t r = offset >= 0 ? ::pread(f->fd, out + done, nNumberOfBytesToRead - done,
                                          offset + static_cast<off_t>(done))
                                : ::read(f->fd, out + done, nNumberOfBytesToRead - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(done);
            return Fail(errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno), FALSE);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(done);
    return TRUE;
}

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
    if (::fsync(f->fd) != 0 && errno != EINVAL) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
    auto f = File(hFile);
    if (!f) return FALSE;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    qz::FileTimes t = qz::TimesOf(f->path, st);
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

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    // The mapping's own look-up of the path is the file's status when it found the file.
    struct stat st {};
    const std::string path = qz::NativePathText(qz::WView(lpFileName), &st);
    if (st.st_nlink == 0 && ::lstat(path.c_str(), &st) != 0) {
        const int err = errno;  // before the path object is made
        return Fail(ErrorFromErrno(err, path), FALSE);
    }
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !Writable(st)))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    std::lock_guard sharingLock(SharingMutex());
    if (!SharingAllows({st.st_dev, st.st_ino}, FILE_SHARE_DELETE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION, FALSE);
    // A file another process holds open sharing nothing is not deleted either.
    if (S_ISREG(st.st_mode)) {
        const int probe = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const bool held =
            probe >= 0 && ::flock(probe, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (probe >= 0) ::close(probe);
        if (held) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    }
    if (::unlink(path.c_str()) != 0) {
        const int err = errno;
        return Fail(ErrorFromErrno(err, path), FALSE);
    }
    return TRUE;
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    if (!lpExistingFileName || !lpNewFileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const fs::path from = qz::NativePath(qz::WView(lpExistingFileName));
    const fs::path to = qz::NativePath(qz::WView(lpNewFileName));
    struct stat st {
    }, dst{};
    if (::stat(from.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, from), FALSE);
    if (!S_ISREG(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (::stat(to.c_str(), &dst) == 0) {
        if (bFailIfExists) return Fail(ERROR_FILE_EXISTS, FALSE);
        if (!S_ISREG(dst.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
        if (S_ISDIR(dst.st_mode) || !Writable(dst)) return Fail(ERROR_ACCESS_DENIED, FALSE);
        if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino)
            return Fail(ERROR_SHARING_VIOLATION, FALSE);
    }
    int in = qz::OpenRegularFile(from);
    if (in < 0)
        return Fail(
            errno == ENODEV || errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno, from),
            FALSE);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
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

BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    if (!lpExistingFileName || !lpNewFileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const fs::path from = qz::NativePath(qz::WView(lpExistingFileName));
    const fs::path to = qz::NativePath(qz::WView(lpNewFileName));
    struct stat st {
    }, dst{};
    if (::lstat(from.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, from), FALSE);
    if (::lstat(to.c_str(), &dst) == 0 && !(dst.st_dev == st.st_dev && dst.st_ino == st.st_ino)) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
        if (S_ISDIR(dst.st_mode) || !Writable(dst)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    std::lock_guard sharingLock(SharingMutex());
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (!SharingAllows({st.st_dev, st.st_ino}, FILE_SHARE_DELETE, all))
        return Fail(ERROR_SHARING_VIOLATION, FALSE);
    if (::rename(from.c_str(), to.c_str()) == 0) return TRUE;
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
    if (::lstat(path.c_str(), &st) != 0)
        return Fail(ErrorFromErrno(errno, path), INVALID_FILE_ATTRIBUTES);
    if (!S_ISLNK(st.st_mode)) return AttributesOf(st);
    // A link answers for itself, marked as one, with the kind of what it
    // leads to (nothing more when that is gone).
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return FILE_ATTRIBUTE_REPARSE_POINT;
    return AttributesOf(target) | FILE_ATTRIBUTE_REPARSE_POINT;
}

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
