// The logging framework: manager, sessions, the root session "All" and the output streams.
#include "devmgr/snmp/log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>

#include "devmgr/snmp/log_seams.h"

namespace {

// Filters, formats and writes log lines for named sessions. A call through pmc_log or a
// PmcLogHandle gets its session from the one LogManager; the session checks the level mask, builds
// the line and passes it to its streams. The root session holds no lines of its own but copies its
// settings and streams to sessions as they attach and forwards later changes. A reset retires
// sessions and streams without freeing them and raises this counter, which tells handles to look
// their session up again. Locks are taken in the order manager, root, session, then stream or
// stamp.
std::atomic<uint64_t> g_reset_count{1};

constexpr size_t kLineCapacity = 1024;  // characters of a line, the terminator included
// Four times 1024 times 1024 bytes; a file stream uses it until set_size_limit is called.
constexpr uint32_t kDefaultFileLimit = 4194304;

// A null on either side counts as different, even from another null, so strcmp is not reached with
// one.
bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// Stores the pointer without its type. Callers therefore cast to the requested interface first,
// because an object with several bases has a different address for each, and the receiver must
// cast back to that same type.
int answer(void* object, void** out) {
    *out = object;
    return object ? 0 : PMC_LOG_E_NOINTERFACE;
}

// ---- stamp -----------------------------------------------------------------------------------

std::mutex g_stamp_lock;
// Empty means the real clock. Guarded by g_stamp_lock.
std::function<PmcLogStamp()> g_stamp_source;

PmcLogStamp real_stamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // The part of the current second: 1700000000123 ms since the epoch leaves 123.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // struct tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(ms),
            static_cast<uint32_t>(getpid()),
            static_cast<uint32_t>(syscall(SYS_gettid))};
}

// Calls the source with the stamp lock held, and usually with a session's lock held as well. A
// source must not log to that session or replace itself, as neither mutex is recursive. When set,
// it supplies the process and thread ids too.
PmcLogStamp current_stamp() {
    std::lock_guard lock(g_stamp_lock);
    return g_stamp_source ? g_stamp_source() : real_stamp();
}

// ---- streams ---------------------------------------------------------------------------------

class StreamBase : public IPmcFileLogStream {
  public:
    int query_interface(const char* iid, void** out) override {
        if (!iid || !out) return PMC_LOG_E_NULL;
        if (same(iid, PMC_IID_COMPONENT) || same(iid, PMC_IID_LOG_STREAM))
            return answer(static_cast<IPmcLogStream*>(this), out);
        // The class always derives from the file interface, so the check on is_file is what keeps
        // a console stream from presenting itself as a file.
        if (is_file() && same(iid, PMC_IID_FILE_LOG_STREAM))
            return answer(static_cast<IPmcFileLogStream*>(this), out);
        *out = nullptr;
        return PMC_LOG_E_NOINTERFACE;
    }
    virtual bool is_file() const = 0;
    int set_size_limit(uint32_t) override { return 0; }
    int set_path(const char*) override { return 0; }
    // Called by the manager's reset instead of destroy: callers may still hold the pointer, so
    // the object stays alive, closes what it holds and writes nothing from now on.
    virtual void retire() {}
};

// Shared objects that accept everything, write nothing and are never destroyed.
class NullStream final : public StreamBase {
  public:
    // Keeps the pointer and does not copy the text, so the name must outlive the object; the two
    // instances below use literals.
    NullStream(const char* name, bool file) : name_(name), file_(file) {}
    void destroy() override {}
    const char* kind_name() const override { return name_; }
    const char* name() const override { return name_; }
    int write(const char*) override { return 0; }
    bool is_file() const override { return file_; }

  private:
    const char* name_;
    bool file_;
};

IPmcLogStream* null_standard_stream() {
    static NullStream stream("null_standard", false);
    return &stream;
}
IPmcLogStream* null_file_stream() {
    static NullStream stream("null_file", true);
    return &stream;
}
// Lets create_stream recognize a factory's fallback object, which must not enter the registry
// under the requested name.
bool is_null_stream(IPmcLogStream* s) {
    return s == null_standard_stream() || s == null_file_stream();
}

class StdoutStream final : public StreamBase {
  public:
    explicit StdoutStream(const char* name) : name_(name) {}
    void destroy() override { delete this; }
    const char* kind_name() const override { return "stdout"; }
    const char* name() const override { return name_.c_str(); }
    int write(const char* line) override {
        // A reset may retire the stream while a session still holds it; the flag is atomic because
        // no lock is taken here.
        if (retired_.load()) return 0;
        std::fputs(line ? line : "", stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return 0;
    }
    bool is_file() const override { return false; }
    void retire() override { retired_.store(true); }

  private:
    std::string name_;
    std::atomic<bool> retired_{false};
};

// Appends lines to a file that is opened at the first write, and keeps one backup when the size
// limit is reached. Its lock covers the file, the path, the limit and the running size, so
// sessions may share the stream.
class FileStream final : public StreamBase {
  public:
    explicit FileStream(const char* name) : name_(name) {}
    ~FileStream() override {
        if (file_) std::fclose(file_);
    }
    void destroy() override { delete this; }
    const char* kind_name() const override { return "file"; }
    const char* name() const override { return name_.c_str(); }
    bool is_file() const override { return true; }
    int set_size_limit(uint32_t bytes) override {
        std::lock_guard lock(lock_);
        limit_ = bytes;
        return 0;
    }
    // Just stores the path. A file that is already open stays in use until the next rotation, so
    // set the path before the first line is written.
    int set_path(const char* path) override {
        if (!path) return PMC_LOG_E_NULL;
        std::lock_guard lock(lock_);
        path_ = path;
        return 0;
    }
    void retire() override {
        std::lock_guard lock(lock_);
        // Without the flag the next write would find no open file and open it again. Taking the
        // lock first lets a write in progress finish.
        retired_ = true;
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    int write(const char* line) override {
        if (!line) line = "";
        std::lock_guard lock(lock_);
        if (retired_) return 0;
        if (!file_) {
            file_ = std::fopen(path_.c_str(), "a");
            if (!file_) return PMC_LOG_E_OPEN;
            // Append mode does not guarantee where the position starts, so it is moved to the end
            // before ftell reads the existing size.
            std::fseek(file_, 0, SEEK_END);
            const long end = std::ftell(file_);
            size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        // Sizes count a line end of two bytes, as the text-mode files of the original
        // platform have, so that rotation happens after the same lines everywhere.
        const uint64_t n = std::strlen(line) + 2;
        // A line that could not fit even into an empty file is refused before the rotation, so it
        // does not push the current file into the backup for nothing.
        if (n > limit_) return PMC_LOG_E_TOOLONG;
        // A total equal to the limit still fits. With a limit of 100 and 95 bytes counted, a line
        // of 3 characters brings the total to 100 and stays; one of 4 makes 101 and rotates first.
        if (size_ + n > limit_) {
            std::fclose(file_);
            file_ = nullptr;
            // Selects the filesystem overloads that report errors through ec instead of throwing;
            // a failed step does not stop logging.
            std::error_code ec;
            if (std::filesystem::exists(path_, ec)) {
                const std::string backup = path_ + ".bak";
                // The previous backup is dropped first, so a single older generation remains
                // beside the current file.
                std::filesystem::remove(backup, ec);
                std::filesystem::rename(path_, backup, ec);
            }
            file_ = std::fopen(path_.c_str(), "w");
            // The line is lost in this case, but file_ is null now, so the next write tries to
            // open the file again.
            if (!file_) return PMC_LOG_E_OPEN;
            size_ = 0;
        }
        std::fputs(line, file_);
        std::fputc('\n', file_);
        std::fflush(file_);
        size_ += n;
        return 0;
    }

  private:
    std::string name_;
    std::string path_;
    std::mutex lock_;
    std::FILE* file_ = nullptr;
    uint64_t limit_ = kDefaultFileLimit;
    uint64_t size_ = 0;
    bool retired_ = false;
};

class StdoutStreamType final : public IPmcLogStreamType {
  public:
    // Falls back to the shared null stream for a missing name or a failed allocation, so the
    // caller gets a usable object either way. The parameters are not used.
    IPmcLogStream* create(const char* name, const PmcLogParams*) override {
        if (!name) return null_standard_stream();
        auto* s = new (std::nothrow) StdoutStream(name);
        return s ? static_cast<IPmcLogStream*>(s) : null_standard_stream();
    }
    const char* kind_name() const override { return "stdout"; }
};

class FileStreamType final : public IPmcLogStreamType {
  public:
    IPmcLogStream* create(const char* name, const PmcLogParams* params) override {
        if (!name) return null_file_stream();
        auto* s = new (std::nothrow) FileStream(name);
        if (!s) return null_file_stream();
        // Without parameters the stream is created with no path, and set_path has to follow before
        // the first write. With parameters a non-empty path is required; if the key occurs twice,
        // the later entry counts.
        if (params) {
            const std::string* path = nullptr;
            for (const auto& [key, value] : *params)
                if (key == "ExtentionName") path = &value;
            if (!path || path->empty()) {
                // Not registered anywhere yet, so it has to be destroyed here before the shared
                // object is returned in its place.
                s->destroy();
                return null_file_stream();
            }
            s->set_path(path->c_str());
        }
        return s;
    }
    const char* kind_name() const override { return "file"; }
};

// ---- sessions --------------------------------------------------------------------------------

struct SessionSettings {
    // Zero lets no level through: a session is silent until a mask is set on it or copied from the
    // root.
    uint32_t mask = 0;
    // In steps of four spaces, inserted between the level label and the message.
    int indent = 0;
    uint32_t flags = PMC_LOG_FLAG_TIME | PMC_LOG_FLAG_PROCESS | PMC_LOG_FLAG_THREAD;
    // Applies to the process and thread ids of the prefix, not to the message.
    int radix = 10;
};

// A named source of log lines. Its lock guards the settings and the stream list; the streams are
// borrowed pointers, which stay valid because the manager does not free registered streams.
class Session : public IPmcLogSession {
  public:
    explicit Session(const char* name) : name_(name) {}
    ~Session() override = default;

    int query_interface(const char* iid, void** out) override {
        if (!iid || !out) return PMC_LOG_E_NULL;
        if (same(iid, PMC_IID_COMPONENT) || same(iid, PMC_IID_LOG_SESSION))
            return answer(static_cast<IPmcLogSession*>(this), out);
        // Hands out the concrete object, so that the root and the manager can reach members
        // outside the interface. A receiver must cast the result to Session.
        if (same(iid, PMC_IID_LOG_SESSION_OBJECT)) return answer(this, out);
        *out = nullptr;
        return PMC_LOG_E_NOINTERFACE;
    }
    void destroy() override { delete this; }
    const char* name() const override { return name_.c_str(); }
    // Streams are told apart by name. Adding a second one with a known name succeeds without
    // effect, so the root can forward a stream repeatedly.
    int add_stream(IPmcLogStream* stream) override {
        if (!stream) return PMC_LOG_E_NULL;
        std::lock_guard lock(lock_);
        for (auto* s : streams_)
            if (same(s->name(), stream->name())) return 0;
        streams_.push_back(stream);
        return 0;
    }
    int set_level_mask(uint32_t mask) override {
        std::lock_guard lock(lock_);
        settings_.mask = mask;
        return 0;
    }
    uint32_t get_level_mask() const override {
        std::lock_guard lock(lock_);
        return settings_.mask;
    }
    int set_indent(int count) override {
        std::lock_guard lock(lock_);
        settings_.indent = count < 0 ? 0 : count;
        return 0;
    }
    int get_indent() const override {
        std::lock_guard lock(lock_);
        return settings_.indent;
    }
    int set_flags(uint32_t flags) override {
        std::lock_guard lock(lock_);
        settings_.flags = flags;
        return 0;
    }
    uint32_t get_flags() const override {
        std::lock_guard lock(lock_);
        return settings_.flags;
    }
    int set_radix(int radix) override {
        if (radix != 10 && radix != 16) return PMC_LOG_E_NULL;
        std::lock_guard lock(lock_);
        settings_.radix = radix;
        return 0;
    }
    int get_radix() const override {
        std::lock_guard lock(lock_);
        return settings_.radix;
    }
    int log(uint32_t level, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        const int r = vlog(level, format, args);
        va_end(args);
        return r;
    }
    // Holds the lock through formatting and writing, which keeps the lines of a session in order
    // and makes clear_streams wait for a line in progress. A failing stream does not stop the
    // others; the last error is returned.
    int vlog(uint32_t level, const char* format, va_list args) override {
        std::lock_guard lock(lock_);
        // Checked before formatting, so a suppressed level costs little; it reports success.
        if ((level & settings_.mask) == 0) return 0;
        const std::string line = format_line(level, format, args);
        int result = 0;
        for (auto* s : streams_) {
            const int r = s->write(line.c_str());
            if (r != 0) result = r;
        }
        return result;
    }

    // Copies the root's settings and streams (used when attaching).
    void take_settings(const SessionSettings& s, const std::vector<IPmcLogStream*>& streams) {
        {
            // The inner block ends the lock before the loop below, because add_stream takes the
            // same non-recursive mutex.
            std::lock_guard lock(lock_);
            settings_ = s;
        }
        for (auto* st : streams) add_stream(st);
    }
    void clear_streams() {
        std::lock_guard lock(lock_);
        streams_.clear();
    }

  protected:
    // Expects the caller to hold lock_. The prefix has fixed column widths, so messages line up
    // whichever fields are switched on. Text beyond 1023 characters is cut off.
    std::string format_line(uint32_t level, const char* format, va_list args) const {
        char buf[kLineCapacity];
        size_t len = 0;
        auto append = [&](const char* fmt, auto... v) {
            if (len >= kLineCapacity - 1) return;
            const int w = std::snprintf(buf + len, kLineCapacity - len, fmt, v...);
            // snprintf returns the length it would have needed, not what it wrote, so the sum is
            // capped. With len at 1000 and 50 characters to add, len becomes 1023 and later
            // appends do nothing.
            if (w > 0) len = std::min(len + static_cast<size_t>(w), kLineCapacity - 1);
        };
        const bool need_stamp =
            settings_.flags & (PMC_LOG_FLAG_TIME | PMC_LOG_FLAG_PROCESS | PMC_LOG_FLAG_THREAD);
        // Skips the clock and the stamp lock when none of the three fields is shown.
        const PmcLogStamp st = need_stamp ? current_stamp() : PmcLogStamp{};
        // The filler of the other branch is 23 wide, the length of a stamp such as 2024/01/02
        // 03:04:05:006.
        if (settings_.flags & PMC_LOG_FLAG_TIME)
            append("%04d/%02d/%02d %02d:%02d:%02d:%03d", st.year, st.month, st.day, st.hour,
                   st.minute, st.second, st.millisecond);
        else
            append("%23s", "");
        // Both forms are at least eight characters wide, matching the blank filler used when an id
        // is switched off.
        const char* id_format = settings_.radix == 16 ? ", %08X" : ", %8u";
        if (settings_.flags & PMC_LOG_FLAG_PROCESS)
            append(id_format, st.process_id);
        else
            append(", %8s", "");
        if (settings_.flags & PMC_LOG_FLAG_THREAD)
            append(id_format, st.thread_id);
        else
            append(", %8s", "");
        // Pads a short name and cuts a long one, so the column is 16 characters in both cases.
        append(", %-16.16s, ", name_.c_str());
        // Compares the whole value, so a combination of level bits that is not listed gets no
        // label, although the mask check may have let it through.
        switch (level) {
            case PMC_LOG_ERROR:
                append("%s", "Error, ");
                break;
            case PMC_LOG_WARN:
                append("%s", "Warn , ");
                break;
            case PMC_LOG_INFO:
                append("%s", "Info , ");
                break;
            case PMC_LOG_DEBUG:
                append("%s", "Debug, ");
                break;
            case PMC_LOG_TRACE:
                append("%s", "Trace, ");
                break;
            case PMC_LOG_ALL:
                append("%s", "All  , ");
                break;
            default:
                break;
        }
        // Also stops when the buffer is full, because the indent has no upper bound.
        for (int i = 0; i < settings_.indent && len < kLineCapacity - 1; ++i) append("%s", "    ");
        if (len < kLineCapacity - 1) {
            if (!format) {
                append("%s", "(client was about to output null message...)");
            } else {
                va_list copy;
                // Formats from a copy, which leaves the caller's argument list unconsumed.
                va_copy(copy, args);
                const int w = std::vsnprintf(buf + len, kLineCapacity - len, format, copy);
                va_end(copy);
                if (w > 0) len = std::min(len + static_cast<size_t>(w), kLineCapacity - 1);
            }
        }
        return std::string(buf, len);
    }

    std::string name_;
    mutable std::mutex lock_;
    SessionSettings settings_;
    std::vector<IPmcLogStream*> streams_;
};

// Stands in when a session or a group cannot be supplied: it accepts calls and does nothing, so
// callers may log without testing for null. The manager owns the one instance, hence the empty
// destroy.
class NullSession final : public IPmcLogSession, public IPmcLogGroup {
  public:
    int query_interface(const char* iid, void** out) override {
        if (!iid || !out) return PMC_LOG_E_NULL;
        if (same(iid, PMC_IID_COMPONENT) || same(iid, PMC_IID_LOG_SESSION))
            return answer(static_cast<IPmcLogSession*>(this), out);
        if (same(iid, PMC_IID_LOG_GROUP)) return answer(static_cast<IPmcLogGroup*>(this), out);
        *out = nullptr;
        return PMC_LOG_E_NOINTERFACE;
    }
    void destroy() override {}
    const char* name() const override { return "null_session"; }
    int add_stream(IPmcLogStream*) override { return 0; }
    int set_level_mask(uint32_t) override { return 0; }
    uint32_t get_level_mask() const override { return 0; }
    int set_indent(int) override { return 0; }
    int get_indent() const override { return 0; }
    int set_flags(uint32_t) override { return 0; }
    uint32_t get_flags() const override { return 0; }
    int set_radix(int) override { return 0; }
    int get_radix() const override { return 10; }
    int log(uint32_t, const char*, ...) override { return 0; }
    int vlog(uint32_t, const char*, va_list) override { return 0; }
    int attach(IPmcLogSession*) override { return 0; }
    IPmcLogSession* detach(IPmcLogSession*) override { return nullptr; }
};

// The root "All": its settings pass to every attached session; it writes nothing itself.
class RootSession final : public Session, public IPmcLogGroup {
  public:
    RootSession() : Session("All") {}

    int query_interface(const char* iid, void** out) override {
        if (!iid || !out) return PMC_LOG_E_NULL;
        if (same(iid, PMC_IID_COMPONENT) || same(iid, PMC_IID_LOG_SESSION))
            return answer(static_cast<IPmcLogSession*>(this), out);
        if (same(iid, PMC_IID_LOG_GROUP) || same(iid, PMC_IID_LOG_ROOT))
            return answer(static_cast<IPmcLogGroup*>(this), out);
        *out = nullptr;
        return PMC_LOG_E_NOINTERFACE;
    }
    void destroy() override {}  // a member of the manager
    // Forwards the stream even if the root already had it, since an attached session may still
    // lack it. Calls the sessions with the root's lock held, so a session must not call back into
    // the root under its own lock.
    int add_stream(IPmcLogStream* stream) override {
        if (!stream) return PMC_LOG_E_NULL;
        std::lock_guard lock(lock_);
        bool known = false;
        for (auto* s : streams_) known = known || same(s->name(), stream->name());
        if (!known) streams_.push_back(stream);
        int result = 0;
        for (auto* s : attached_) {
            const int r = s->add_stream(stream);
            if (r != 0) result = r;
        }
        return result;
    }
    int set_level_mask(uint32_t mask) override {
        return pass([&](Session* s) { s->set_level_mask(mask); }, [&] { settings_.mask = mask; });
    }
    int set_indent(int count) override {
        return pass([&](Session* s) { s->set_indent(count); },
                    [&] { settings_.indent = count < 0 ? 0 : count; });
    }
    int set_flags(uint32_t flags) override {
        return pass([&](Session* s) { s->set_flags(flags); }, [&] { settings_.flags = flags; });
    }
    int set_radix(int radix) override {
        return pass([&](Session* s) { s->set_radix(radix); }, [&] { settings_.radix = radix; });
    }
    // The root is reached by name like a session, but a line sent to it is refused with an error
    // rather than written.
    int log(uint32_t, const char*, ...) override { return PMC_LOG_E_NOTFOUND; }
    int vlog(uint32_t, const char*, va_list) override { return PMC_LOG_E_NOTFOUND; }

    // Attaching again is a success without effect and does not overwrite what the session has
    // changed since. A new session takes over the root's settings and streams before it is listed,
    // under one lock, so it misses no change in between.
    int attach(IPmcLogSession* session) override {
        if (!session) return PMC_LOG_E_NULL;
        std::lock_guard lock(lock_);
        for (auto* s : attached_)
            if (s == session) return 0;
        void* object = nullptr;
        session->query_interface(PMC_IID_LOG_SESSION_OBJECT, &object);
        auto* target = static_cast<Session*>(object);
        // Rejects sessions that are not built on Session, such as the null session. The root does
        // not answer for this id either, which prevents attaching it to itself and locking its own
        // mutex twice.
        if (!target) return PMC_LOG_E_NULL;
        target->take_settings(settings_, streams_);
        attached_.push_back(target);
        return 0;
    }
    // The session keeps the settings and streams it was given; it merely stops receiving changes.
    // Null means that it was not attached.
    IPmcLogSession* detach(IPmcLogSession* session) override {
        std::lock_guard lock(lock_);
        for (auto it = attached_.begin(); it != attached_.end(); ++it) {
            if (static_cast<IPmcLogSession*>(*it) == session) {
                attached_.erase(it);
                return session;
            }
        }
        return nullptr;
    }
    // Changes the root alone. Sessions that were attached keep their copies until the manager
    // clears their streams.
    void restore_defaults() {
        std::lock_guard lock(lock_);
        settings_ = SessionSettings{};
        streams_.clear();
        attached_.clear();
    }

  private:
    // Changes the root's own settings and those of the attached sessions under one lock, so a
    // session attaching at the same time gets either the old state and then the change, or the new
    // state.
    template <typename Each, typename Own>
    int pass(Each each, Own own) {
        std::lock_guard lock(lock_);
        own();
        for (auto* s : attached_) each(s);
        return 0;
    }

    std::vector<Session*> attached_;
};

// ---- manager ---------------------------------------------------------------------------------

class LogManager final : public IPmcLogManager {
  public:
    // Registers pointers to its own members, so a manager must stay at its address.
    LogManager() {
        types_.push_back(&stdout_type_);
        types_.push_back(&file_type_);
        sessions_.push_back(&root_);
    }

    // Finds or creates by name and does not return null: failures give the null session and an
    // error code. For a known name the stream argument is ignored, and "All" leads to the root.
    IPmcLogSession* create_session(const char* name, IPmcLogStream* stream, int* err) override {
        int dummy;
        if (!err) err = &dummy;
        *err = 0;
        if (!name) {
            *err = PMC_LOG_E_NULL;
            return &null_session_;
        }
        std::lock_guard lock(lock_);
        for (auto* s : sessions_)
            if (same(s->name(), name)) return s;
        auto* session = new (std::nothrow) Session(name);
        if (!session) {
            *err = PMC_LOG_E_MEMORY;
            return &null_session_;
        }
        int r = root_.attach(session);
        if (r == 0 && stream) r = session->add_stream(stream);
        if (r != 0) {
            // The root lists the session by now; destroying it without detaching would leave a
            // dangling pointer there.
            root_.detach(session);
            session->destroy();
            *err = r;
            return &null_session_;
        }
        sessions_.push_back(session);
        return session;
    }
    IPmcLogSession* create_session(const char* name, int* err) override {
        return create_session(name, nullptr, err);
    }
    // The root is the one group. An ordinary session's name gives null and -1, an unknown name
    // null and the not-found code, and a null name the null session.
    IPmcLogGroup* find_group(const char* name, int* err) override {
        int dummy;
        if (!err) err = &dummy;
        *err = 0;
        if (!name) {
            *err = PMC_LOG_E_NULL;
            return &null_session_;
        }
        std::lock_guard lock(lock_);
        for (auto* s : sessions_) {
            if (!same(s->name(), name)) continue;
            if (s == &root_) return &root_;
            *err = -1;
            return nullptr;
        }
        *err = PMC_LOG_E_NOTFOUND;
        return nullptr;
    }
    IPmcLogStream* create_stream(const char* kind, const char* stream_name,
                                 const PmcLogParams* params) override {
        std::lock_guard lock(lock_);
        if (!kind) return null_standard_stream();
        IPmcLogStreamType* type = nullptr;
        // Does not stop at the first match, so a type registered later replaces a built-in one of
        // the same kind.
        for (auto* t : types_)
            if (same(t->kind_name(), kind)) type = t;
        if (!type) return nullptr;
        if (!stream_name) return type->create(nullptr, nullptr);
        for (auto* s : streams_) {
            if (!same(s->name(), stream_name)) continue;
            // An existing stream is returned as it is and the new parameters are ignored. If the
            // name belongs to another kind, the type is asked for its nameless fallback instead.
            return same(s->kind_name(), kind) ? s : type->create(nullptr, nullptr);
        }
        IPmcLogStream* s = type->create(stream_name, params);
        // Fallback objects stay out of the registry, so a later call with the same name can try
        // again.
        if (!s || is_null_stream(s)) return s;
        streams_.push_back(s);
        return s;
    }
    IPmcLogStream* find_stream(const char* stream_name, int* err) override {
        int dummy;
        if (!err) err = &dummy;
        *err = 0;
        if (!stream_name) {
            *err = PMC_LOG_E_NULL;
            return null_standard_stream();
        }
        std::lock_guard lock(lock_);
        for (auto* s : streams_)
            if (same(s->name(), stream_name)) return s;
        // An unknown name leaves err at 0; the returned null stream is the sign that nothing was
        // found.
        return null_standard_stream();
    }
    // The pointer is kept without taking ownership, and the manager lives until the process ends,
    // so the type must live as long.
    int register_stream_type(IPmcLogStreamType* type) override {
        if (!type) return PMC_LOG_E_NULL;
        std::lock_guard lock(lock_);
        types_.push_back(type);
        return 0;
    }
    // Sessions and streams leave the registry but are not freed: pmc_log, the log handles and
    // any caller may hold their pointers while a line is being written on another thread. A
    // session loses its streams (waiting for a line in progress) and a stream closes and
    // stops writing; the objects are kept until the process ends.
    int reset() override {
        std::lock_guard lock(lock_);
        // Comes first so that the root no longer refers to the sessions retired below.
        root_.restore_defaults();
        for (auto* s : sessions_) {
            if (s == &root_) continue;
            void* object = nullptr;
            s->query_interface(PMC_IID_LOG_SESSION_OBJECT, &object);
            if (object) static_cast<Session*>(object)->clear_streams();
            retired_sessions_.push_back(s);
        }
        sessions_.clear();
        for (auto* s : streams_) {
            // Streams from registered types may not derive from StreamBase; they cannot be retired
            // and are just moved to the kept list.
            if (auto* own = dynamic_cast<StreamBase*>(s)) own->retire();
            retired_streams_.push_back(s);
        }
        streams_.clear();
        sessions_.push_back(&root_);
        // Raised once the registry is consistent again. A handle that notices the new value waits
        // on lock_ in create_session and then finds or creates a fresh session.
        ++g_reset_count;
        return 0;
    }

  private:
    std::mutex lock_;
    std::vector<IPmcLogSession*> sessions_;
    std::vector<IPmcLogStream*> streams_;
    std::vector<IPmcLogStreamType*> types_;
    std::vector<IPmcLogSession*> retired_sessions_;
    std::vector<IPmcLogStream*> retired_streams_;
    StdoutStreamType stdout_type_;
    FileStreamType file_type_;
    RootSession root_;
    NullSession null_session_;
};

}  // namespace

IPmcLogManager* pmc_get_log_manager(int* err) {
    // Never destroyed: log handles and other process-wide objects keep session pointers until
    // the very end of the process, so the manager must outlive them.
    static LogManager* manager = new LogManager();
    if (err) *err = 0;
    return manager;
}

// Looks the session up by name on each call, creating it if needed; PmcLogHandle avoids that
// search. A null module ends at the null session, so the line is dropped without an error.
int pmc_log(const char* module, uint32_t level, const char* format, ...) {
    int err = 0;
    IPmcLogManager* manager = pmc_get_log_manager(&err);
    if (!manager) return err;
    IPmcLogSession* session = manager->create_session(module, &err);
    va_list args;
    va_start(args, format);
    const int r = session->vlog(level, format, args);
    va_end(args);
    return r;
}

IPmcLogSession* PmcLogHandle::session() {
    std::lock_guard lock(lock_);
    // Read before the lookup on purpose. If a reset comes in between, the older number is stored
    // and the next call looks again; reading it afterwards could tie the handle to a retired
    // session.
    const uint64_t generation = g_reset_count.load();
    if (!session_ || generation_ != generation) {
        int err = 0;
        session_ = pmc_get_log_manager(&err)->create_session(name_, &err);
        generation_ = generation;
    }
    return session_;
}

int PmcLogHandle::log(uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The handle's lock is already released here. The session pointer remains usable even if a
    // reset happens now, because retired sessions are not freed; such a line simply reaches no
    // stream.
    const int r = session()->vlog(level, format, args);
    va_end(args);
    return r;
}

PmcLogHandle& pmc_socket_log() {
    static PmcLogHandle handle("socket");
    return handle;
}

PmcLogHandle& pmc_snmp_log() {
    static PmcLogHandle handle("snmp");
    return handle;
}

// Applies to lines stamped from now on in whichever session; an empty function brings back the
// real clock.
void pmc_log_set_stamp_source(std::function<PmcLogStamp()> source) {
    std::lock_guard lock(g_stamp_lock);
    g_stamp_source = std::move(source);
}
