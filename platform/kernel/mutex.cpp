#include "platform/kernel/mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A named mutex is a lock file of the machine root with two one-byte ranges under
// open-file-description locks (fcntl F_OFD_*). The kernel keeps such a lock with the open file,
// not with a thread, and drops it when the file's last descriptor closes, however the process
// ends; so a process that dies holding the mutex lets it go.
constexpr off_t kOpenByte = 0;   // read-locked by every process that has the mutex open
constexpr off_t kOwnerByte = 1;  // write-locked by the process whose thread owns the mutex
// The owner byte's content is '1' while a thread owns the mutex; a new owner that still finds
// '1' knows that the last one ended without releasing it.
constexpr char kOwned = '1';
constexpr char kFree = '0';

enum class Take { Taken, Busy, Failed };

Take LockByte(int fd, short type, off_t at, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return Take::Taken;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EACCES ? Take::Busy : Take::Failed;
    }
}

// Whether another open file holds a lock on the byte that keeps out a lock of `type`.
bool OthersHold(int fd, short type, off_t at) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

void MarkOwner(int fd, char mark) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, &mark, 1, kOwnerByte);
}

class MutexState;
void RememberOwned(const std::shared_ptr<MutexState>& state);
void ForgetOwned(const MutexState* state);

// One mutex as this process sees it: which of its threads owns it and how often, and for a
// named mutex the lock file.
class MutexState : public std::enable_shared_from_this<MutexState> {
  public:
    MutexState(fs::path file, int fd) : file_(std::move(file)), fd_(fd), pid_(::getpid()) {}
    ~MutexState() {
        if (fd_ >= 0) ::close(fd_);
    }
    MutexState(const MutexState&) = delete;
    MutexState& operator=(const MutexState&) = delete;

    DWORD Acquire(DWORD milliseconds) {
        const auto me = std::this_thread::get_id();
        const std::optional<Clock::time_point> deadline =
            milliseconds == INFINITE
                ? std::nullopt
                : std::optional(Clock::now() + std::chrono::milliseconds(milliseconds));
        std::unique_lock hold(lock_);
        if (!AfterFork()) return Fail(ERROR_INVALID_HANDLE);
        if (owner_ == me) {
            if (count_ == UINT_MAX) return Fail(ERROR_NOT_ENOUGH_MEMORY);
            ++count_;
            return WAIT_OBJECT_0;
        }
        // One thread of the process at a time goes for the machine-wide lock.
        const auto free = [&] { return owner_ == std::thread::id() && !acquiring_; };
        if (!deadline)
            changed_.wait(hold, free);
        else if (!changed_.wait_until(hold, *deadline, free))
            return WAIT_TIMEOUT;
        bool abandoned = false;
        if (fd_ >= 0) {
            acquiring_ = true;
            hold.unlock();
            const Take took = TakeOwnerByte(deadline);
            if (took == Take::Taken) {
                char mark = kFree;
                abandoned = ::pread(fd_, &mark, 1, kOwnerByte) == 1 && mark == kOwned;
                MarkOwner(fd_, kOwned);
            }
            hold.lock();
            acquiring_ = false;
            if (took != Take::Taken) {
                changed_.notify_all();
                if (took == Take::Busy) return WAIT_TIMEOUT;
                return Fail(ERROR_GEN_FAILURE);
            }
        } else {
            abandoned = abandoned_;
            abandoned_ = false;
        }
        owner_ = me;
        count_ = 1;
        hold.unlock();
        RememberOwned(shared_from_this());
        return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }

    bool Release() {
        std::unique_lock hold(lock_);
        if (!AfterFork() || owner_ != std::this_thread::get_id()) return false;
        if (--count_ > 0) return true;
        LetGo(false);
        hold.unlock();
        ForgetOwned(this);
        return true;
    }

    // The end of `thread` while it still owns the mutex: the next owner hears of it.
    void Abandon(std::thread::id thread) {
        std::lock_guard hold(lock_);
        if (AfterFork() && owner_ == thread) LetGo(true);
    }

  private:
    static DWORD Fail(DWORD error) {
        SetLastError(error);
        return WAIT_FAILED;
    }

    Take TakeOwnerByte(const std::optional<Clock::time_point>& deadline) {
        if (!deadline) return LockByte(fd_, F_WRLCK, kOwnerByte, true);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            const Take took = LockByte(fd_, F_WRLCK, kOwnerByte, false);
            if (took != Take::Busy) return took;
            const auto now = Clock::now();
            if (now >= *deadline) return Take::Busy;
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, *deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
    }

    void LetGo(bool abandoned) {
        if (fd_ >= 0) {
            if (!abandoned) MarkOwner(fd_, kFree);
            LockByte(fd_, F_UNLCK, kOwnerByte, false);
        } else {
            abandoned_ = abandoned;
        }
        owner_ = std::thread::id();
        count_ = 0;
        changed_.notify_all();
    }

    // A process forked from ours shares its open files, and with them the locks. The child
    // takes none of its parent's ownership and opens the lock file for itself; the inherited
    // descriptor is closed (the parent's keeps the parent's locks).
    bool AfterFork() {
        if (pid_ == ::getpid()) return true;
        pid_ = ::getpid();
        owner_ = std::thread::id();
        count_ = 0;
        acquiring_ = false;
        if (fd_ < 0) return true;
        ::close(fd_);
        fd_ = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);
        return fd_ >= 0 && LockByte(fd_, F_RDLCK, kOpenByte, true) == Take::Taken;
    }

    const fs::path file_;
    int fd_;  // -1 for a mutex without a name
    pid_t pid_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread::id owner_;
    unsigned count_ = 0;
    bool acquiring_ = false;
    bool abandoned_ = false;  // a mutex without a name whose owner ended
};

// The mutexes a thread owns; those it still owns when it ends are abandoned.
struct OwnedByThread {
    std::vector<std::weak_ptr<MutexState>> owned;
    ~OwnedByThread() {
        const auto me = std::this_thread::get_id();
        for (const auto& weak : owned)
            if (auto state = weak.lock()) state->Abandon(me);
    }
};
thread_local OwnedByThread t_owned;

void RememberOwned(const std::shared_ptr<MutexState>& state) {
    t_owned.owned.push_back(state);
}

void ForgetOwned(const MutexState* state) {
    auto& owned = t_owned.owned;
    for (auto it = owned.begin(); it != owned.end();) {
        auto held = it->lock();
        if (!held || held.get() == state)
            it = owned.erase(it);
        else
            ++it;
    }
}

struct MutexHandle : WaitableObject {
    explicit MutexHandle(std::shared_ptr<MutexState> s) : state(std::move(s)) {}
    DWORD wait(DWORD milliseconds) override { return state->Acquire(milliseconds); }
    std::shared_ptr<MutexState> state;
};

// The named mutexes this process has open, by lock file, so that every handle of one name
// shares one state.
struct Named {
    std::mutex lock;
    std::map<fs::path, std::weak_ptr<MutexState>> states;
};
Named& named() {
    static Named* n = new Named;  // outlives handles closed by static destructors
    return *n;
}

// The lock file of a name: "Local\" is the namespace of a name without prefix; names are
// compared with case, as Windows compares object names.
fs::path LockFileOf(std::u16string_view name) {
    constexpr std::u16string_view kLocal = u"Local\\";
    if (name.substr(0, kLocal.size()) == kLocal) name.remove_prefix(kLocal.size());
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the UTF-8 name
    for (unsigned char c : ToUtf8(name)) hash = (hash ^ c) * 1099511628211ull;
    char file[40];
    std::snprintf(file, sizeof file, "mutex-%016llx.lock", static_cast<unsigned long long>(hash));
    return MachineRoot() / "locks" / file;
}

HANDLE HandleFor(std::shared_ptr<MutexState> state) {
    return RegisterHandle(std::make_shared<MutexHandle>(std::move(state)));
}

// Checks the name; the lock file of a good one.
std::optional<fs::path> CheckedName(LPCWSTR name) {
    const std::u16string_view text = WView(name);
    if (text.size() > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return std::nullopt;
    }
    return LockFileOf(text);
}

// The state this process already has for the lock file, or null.
std::shared_ptr<MutexState> KnownState(Named& n, const fs::path& file) {
    auto it = n.states.find(file);
    if (it == n.states.end()) return nullptr;
    if (auto state = it->second.lock()) return state;
    n.states.erase(it);
    return nullptr;
}

}  // namespace
}  // namespace qz

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    std::shared_ptr<qz::MutexState> state;
    bool created = true;
    if (!lpName) {
        state = std::make_shared<qz::MutexState>(std::filesystem::path(), -1);
    } else {
        const auto file = qz::CheckedName(lpName);
        if (!file) return nullptr;
        qz::Named& n = qz::named();
        std::lock_guard hold(n.lock);
        state = qz::KnownState(n, *file);
        if (state) {
            created = false;
        } else {
            std::error_code ec;
            std::filesystem::create_directories(file->parent_path(), ec);
            const int fd = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) {
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            // Nobody else has it open when the open byte can be write-locked; the lock then
            // turns into a read lock at once (a conversion is atomic).
            created = qz::LockByte(fd, F_WRLCK, qz::kOpenByte, false) == qz::Take::Taken;
            if (created) qz::MarkOwner(fd, qz::kFree);  // a new mutex: no earlier owner counts
            if (qz::LockByte(fd, F_RDLCK, qz::kOpenByte, true) != qz::Take::Taken) {
                ::close(fd);
                SetLastError(ERROR_GEN_FAILURE);
                return nullptr;
            }
            state = std::make_shared<qz::MutexState>(*file, fd);
            n.states[*file] = state;
        }
    }
    if (created && bInitialOwner) state->Acquire(INFINITE);
    HANDLE handle = qz::HandleFor(state);
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
    if (!lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto file = qz::CheckedName(lpName);
    if (!file) return nullptr;
    qz::Named& n = qz::named();
    std::lock_guard hold(n.lock);
    if (auto state = qz::KnownState(n, *file)) return qz::HandleFor(std::move(state));
    const int fd = ::open(file->c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Open with another process only: the file outlives the mutex.
    if (qz::LockByte(fd, F_RDLCK, qz::kOpenByte, true) != qz::Take::Taken ||
        !qz::OthersHold(fd, F_WRLCK, qz::kOpenByte)) {
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto state = std::make_shared<qz::MutexState>(*file, fd);
    n.states[*file] = state;
    return qz::HandleFor(std::move(state));
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto handle = qz::LookupHandleAs<qz::MutexHandle>(hMutex);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!handle->state->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
