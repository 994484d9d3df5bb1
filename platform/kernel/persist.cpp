#include "platform/kernel/persist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

#include "platform/kernel/write_journal.h"

namespace qz {
namespace {

std::atomic<bool> durable{true};

// A temporary's name: random, and apart in every process. A forked process
// starts with its parent's generator, so the generator is seeded again in
// a new process, and the process id is part of the name.
std::string RandomSuffix() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    thread_local pid_t seededIn = ::getpid();
    if (seededIn != ::getpid()) {
        rng.seed(std::random_device{}());
        seededIn = ::getpid();
    }
    static const char digits[] = "0123456789abcdef";
    std::string s = std::to_string(::getpid()) + "-";
    uint64_t v = rng();
    for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(digits[v & 15]);
    return s;
}

bool Fail(std::error_code* ec, int err) {
    if (ec) *ec = std::error_code(err, std::generic_category());
    return false;
}

// The end of a replacement: with `sync` the folder's entry for the new file
// is flushed too; the caller's error is cleared.
bool Replaced(const std::filesystem::path& dir, bool sync, std::error_code* ec) {
    const int dfd = sync ? ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    if (ec) ec->clear();
    return true;
}

}  // namespace

namespace {

// WriteFileAtomically, once the write is recorded where a change under way needs it.
bool WriteRecordedAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes,
                             std::error_code* ec) {
    std::error_code local;
    const std::filesystem::path dir =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::create_directories(dir, local);
    if (local) {
        if (ec) *ec = local;
        return false;
    }
    // A name that is taken (a temporary a killed writer left) is passed over.
    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tmp = dir / (path.filename().string() + ".qztmp-" + RandomSuffix());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Fail(ec, errno);
    // Keep the permissions of the file being replaced (a read-only INI stays read-only).
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return Fail(ec, err);
        }
        done += static_cast<size_t>(w);
    }
    const bool sync = durable.load();
    if (sync && ::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(ec, err);
    }
    ::close(fd);
    if (!sync && ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        // Without the flushes the old file is swapped out and then deleted: renaming over it
        // would make ext4 write the new file to the disk at once (its guard for programs that
        // do not flush), a disk write for every change. A writer killed in between leaves the
        // old bytes under the temporary's name, which is never read back.
        ::unlink(tmp.c_str());
    } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return Fail(ec, err);
    }
    return Replaced(dir, sync, ec);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes,
                         std::error_code* ec) {
    // A change under way records first what undoes the write (write_journal.h).
    if (!detail::RecordWrite(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return Fail(ec, EIO);
    return WriteRecordedAtomically(path, bytes, ec);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code* ec) {
    return WriteFileAtomically(
        path,
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()),
        ec);
}

namespace {

bool Before(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct timespec NextNanosecond(struct timespec t) {
    if (++t.tv_nsec == 1000000000) {
        t.tv_nsec = 0;
        ++t.tv_sec;
    }
    return t;
}

}  // namespace

bool ReplaceFileUnderLock(const std::filesystem::path& path, std::string_view bytes,
                          std::error_code* ec, int* written, ReplaceKept* kept) {
    if (written) *written = -1;
    if (!detail::RecordWrite(path, bytes)) return Fail(ec, EIO);
    const std::filesystem::path spare(path.string() + ".qzspare");
    int fd = -1;
    struct stat before {};
    // The kept descriptor is the spare only while the spare's name still leads to its file (one
    // it holds open, so no other file can have its identity): a writer that failed since may
    // have deleted the spare, one killed may have made another.
    if (kept && kept->spare >= 0) {
        if (::lstat(spare.c_str(), &before) == 0 && S_ISREG(before.st_mode) &&
            before.st_dev == kept->device && before.st_ino == kept->inode)
            fd = kept->spare;
        else
            ::close(kept->spare);
        kept->spare = -1;
    }
    if (fd < 0) {
        fd = ::open(spare.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 && (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    }
    // No spare to be had (no folder yet, something else under its name): a new file.
    if (fd < 0)
        return WriteRecordedAtomically(
            path,
            std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()),
                                       bytes.size()),
            ec);
    // The new version keeps the permissions of the one it replaces.
    int mode = kept ? kept->mode : -1;
    struct stat old {};
    if (mode < 0 && ::stat(path.c_str(), &old) == 0) mode = static_cast<int>(old.st_mode & 07777);
    if (mode >= 0 && static_cast<mode_t>(mode & 07777) != (before.st_mode & 07777))
        ::fchmod(fd, static_cast<mode_t>(mode & 07777));
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(spare.c_str());
        return Fail(ec, err);
    };
    // Written over from the start and cut to its length afterwards: a file cut to nothing
    // first would be written to the disk at its close (ext4 takes it for one being rewritten).
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<size_t>(w);
    }
    // A longer version has made the file its length already.
    if (static_cast<uint64_t>(before.st_size) > bytes.size() &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        return fail(errno);
    // The file clock moves in ticks: a version written within the tick of the one before would
    // otherwise carry its time, and a reader that knows the file by its number, time and size
    // would take it for the version it has read.
    struct stat after {};
    if (::fstat(fd, &after) != 0) return fail(errno);
    if (!Before(before.st_mtim, after.st_mtim)) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, NextNanosecond(before.st_mtim)};
        if (::futimens(fd, times) != 0) return fail(errno);
    }
    const bool sync = durable.load();
    if (sync && ::fsync(fd) != 0) return fail(errno);
    if (::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0 &&
        ::rename(spare.c_str(), path.c_str()) != 0)
        return fail(errno);
    if (written)
        *written = fd;
    else
        ::close(fd);
    const std::filesystem::path dir =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return Replaced(dir, sync, ec);
}

void RemoveLeftoverTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path dir =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string prefix = path.filename().string() + ".qztmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        if (std::string_view(e->d_name).starts_with(prefix)) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

FileLock::FileLock(const std::filesystem::path& lockFile, Mode mode) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno == ENOENT && lockFile.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(lockFile.parent_path(), ec);
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd_ < 0) return;
    while (::flock(fd_, mode == kShared ? LOCK_SH : LOCK_EX) != 0 && errno == EINTR) {
    }
    file_ = lockFile;
    detail::PushHeldLock(file_);
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    detail::PopHeldLock(file_);
    ::close(fd_);  // releases the lock
}

void SetDurableWrites(bool on) {
    durable = on;
}
bool DurableWrites() {
    return durable.load();
}

int OpenRegularFile(const std::filesystem::path& path, struct stat* st) {
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer; it changes
    // nothing for a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat own {};
    struct stat& status = st ? *st : own;
    if (::fstat(fd, &status) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
        return -1;
    }
    return fd;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, size_t maxBytes) {
    struct stat st {};
    int fd = OpenRegularFile(path, &st);
    if (fd < 0) return std::nullopt;
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (r == 0) break;
        out.append(buf, static_cast<size_t>(r));
        if (out.size() > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

}  // namespace qz
