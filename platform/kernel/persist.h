// Crash-safe writing of the layer's persistent files: a temporary file in the
// same folder is written, flushed and renamed over the target, then the
// folder is flushed, so a reader sees either the old or the new file whole.
// Without the flushes the new file is swapped in and the old one deleted.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qz {

// Creates missing parent folders. Temporary files are named
// "<name>.qztmp-<random>"; a leftover one from a crash is never read back.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes,
                         std::error_code* ec = nullptr);
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code* ec = nullptr);

// Replaces `path` by `bytes` as WriteFileAtomically does, for a writer that holds the lock
// every writer of `path` takes (FileLock): the bytes are written into the spare file kept
// beside it ("<name>.qzspare", the file the write before swapped out) and swapped in, so no
// file is made or deleted for each write. A kill at any moment leaves the old file or the new
// one whole; the spare is never read back. Readers of `path` take the same lock shared while
// they read it, as the spare they might still be reading is rewritten by the write after next.
// Each version of a file gets a later change time than the version before in that file.
// With `written`, a descriptor of the new file (closed by the caller) is
// left there when the write succeeds (-1 when the new file was made another way).
// With `kept`, a writer that replaces the same file again and again saves the opening of the
// spare and the look-up of the file's permissions (see ReplaceKept).
struct ReplaceKept;
bool ReplaceFileUnderLock(const std::filesystem::path& path, std::string_view bytes,
                          std::error_code* ec = nullptr, int* written = nullptr,
                          ReplaceKept* kept = nullptr);

// What a writer of `path` knows from its last replacement. `spare` is a descriptor, open for
// writing, of the file it believes is at "<name>.qzspare" (the one that last replacement
// swapped out), with that file's identity; ReplaceFileUnderLock takes it over (writes into it
// when the spare path still names that file, else closes it) and leaves -1. `mode` is the
// permissions of the file at `path` when the writer knows them (-1: looked up).
struct ReplaceKept {
    int spare = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int mode = -1;
};

// Whether atomic writes also flush to the disk (fsync of the file and of its
// folder). On by default. Tests turn it off for speed: a write stays
// all-or-nothing for readers and for a crashing process; only a power cut
// could then lose it.
void SetDurableWrites(bool on);
bool DurableWrites();

// Removes the temporaries "<name>.qztmp-*" that writers of `path` left when they died. Call it
// only while holding the lock every writer of `path` takes, so no living writer's temporary
// goes.
void RemoveLeftoverTemporaries(const std::filesystem::path& path);

// An exclusive lock across processes (flock on a lock file, created with its folder as
// needed) around a read-change-write of a shared file, so that two processes changing it never
// lose each other's changes. When the lock file cannot be made nothing is locked (the change
// then fails anyway, as the folder cannot be written).
class FileLock {
  public:
    enum Mode { kExclusive, kShared };
    // Shared: many holders at once, none while an exclusive one holds it (readers).
    explicit FileLock(const std::filesystem::path& lockFile, Mode mode = kExclusive);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
    std::filesystem::path file_;
};

// Opens `path` for reading when it is a regular file, without an open that can wait (a pipe
// with no writer, a device): the descriptor, or -1 with errno set (ENOENT and the like from the
// open, EISDIR for a folder, ENODEV for a pipe, socket or device). With `st`, the file's status.
int OpenRegularFile(const std::filesystem::path& path, struct stat* st = nullptr);

// Reads a whole regular file (never a folder, pipe or device); nullopt when it cannot be read or
// is larger than maxBytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         size_t maxBytes = size_t{1} << 30);

}  // namespace qz
