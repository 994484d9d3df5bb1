// Diagnostic logging of the device management library: one process-wide manager of named
// sessions ("All", "DMQ", "socket", "snmp") that write prefixed lines to standard output or to
// size-limited files. By default nothing is written (level mask 0, no stream).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Levels: bit values of a session's level mask. PMC_LOG_ALL is also a level of its own.
enum : uint32_t {
    PMC_LOG_ERROR = 1,
    PMC_LOG_WARN = 2,
    PMC_LOG_INFO = 4,
    PMC_LOG_DEBUG = 8,
    PMC_LOG_TRACE = 16,
    PMC_LOG_ALL = 31,
};

// Session flags: which prefix fields are written.
enum : uint32_t {
    PMC_LOG_FLAG_TIME = 1,
    PMC_LOG_FLAG_PROCESS = 2,
    PMC_LOG_FLAG_THREAD = 4,
};

// Result codes of the framework.
enum : int {
    PMC_LOG_E_NULL = -2,         // null argument, or a radix other than 10 and 16
    PMC_LOG_E_MEMORY = -3,       // allocation failed
    PMC_LOG_E_NOINTERFACE = -4,  // unknown interface id
    PMC_LOG_E_REFUSED = -5,      // an operation the object never performs
    PMC_LOG_E_NOTFOUND = -6,     // unknown session, or logging on the root session
    PMC_LOG_E_TOOLONG = -7,      // line longer than the file's size limit
    PMC_LOG_E_OPEN = -10,        // log file cannot be opened
};

// Interface ids answered by query_interface.
inline constexpr const char* PMC_IID_COMPONENT = "da74598a-9178-43c9-86c6-cee9988f1b7f";
inline constexpr const char* PMC_IID_LOG_SESSION = "5fe5b960-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr const char* PMC_IID_LOG_SESSION_OBJECT = "d638c730-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr const char* PMC_IID_LOG_GROUP = "a1fc9560-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr const char* PMC_IID_LOG_ROOT = "34430190-6b77-11d5-82ea-00e02941dfe1";
inline constexpr const char* PMC_IID_LOG_STREAM = "13102460-7602-11d5-82f1-00e02941dfe1";
inline constexpr const char* PMC_IID_FILE_LOG_STREAM = "2fb9f6c0-7602-11d5-82f1-00e02941dfe1";

// Parameters handed to a stream type's create: key/value texts. The "file" type reads
// "ExtentionName" (the file's path).
using PmcLogParams = std::vector<std::pair<std::string, std::string>>;

class IPmcLogStream {
  public:
    // 0, -2 for a null argument, -4 (and *out null) for an id the stream does not implement.
    virtual int query_interface(const char* iid, void** out) = 0;
    // Destroys the stream (the shared null streams ignore it).
    virtual void destroy() = 0;
    virtual const char* kind_name() const = 0;
    virtual const char* name() const = 0;
    virtual int write(const char* line) = 0;

  protected:
    virtual ~IPmcLogStream() = default;
};

class IPmcFileLogStream : public IPmcLogStream {
  public:
    virtual int set_size_limit(uint32_t bytes) = 0;
    virtual int set_path(const char* path) = 0;
};

class IPmcLogStreamType {
  public:
    // A new stream of this type, or the type's null stream (see the manager's create_stream).
    virtual IPmcLogStream* create(const char* stream_name, const PmcLogParams* params) = 0;
    virtual const char* kind_name() const = 0;

  protected:
    virtual ~IPmcLogStreamType() = default;
};

class IPmcLogSession {
  public:
    virtual int query_interface(const char* iid, void** out) = 0;
    virtual void destroy() = 0;
    virtual const char* name() const = 0;
    // Adds the stream unless one with the same name is attached; -2 for null.
    virtual int add_stream(IPmcLogStream* stream) = 0;
    virtual int set_level_mask(uint32_t mask) = 0;
    virtual uint32_t get_level_mask() const = 0;
    // The indent text becomes count times four spaces.
    virtual int set_indent(int count) = 0;
    virtual int get_indent() const = 0;
    virtual int set_flags(uint32_t flags) = 0;
    virtual uint32_t get_flags() const = 0;
    // 10 or 16; anything else gives -2 (the root accepts any radix).
    virtual int set_radix(int radix) = 0;
    virtual int get_radix() const = 0;
    // Writes one line when `level` shares a bit with the level mask; the result is the last
    // non-zero result of the session's streams. The root session refuses with -6.
    virtual int log(uint32_t level, const char* format, ...)
        __attribute__((format(printf, 3, 4))) = 0;
    virtual int vlog(uint32_t level, const char* format, va_list args)
        __attribute__((format(printf, 3, 0))) = 0;

  protected:
    virtual ~IPmcLogSession() = default;
};

// Attaches sessions to the root so that they follow its settings. Answered by the root session.
class IPmcLogGroup {
  public:
    // The session takes the root's level mask, flags, radix, indent and streams.
    virtual int attach(IPmcLogSession* session) = 0;
    // Removes the session and returns it (null when it was not attached).
    virtual IPmcLogSession* detach(IPmcLogSession* session) = 0;

  protected:
    virtual ~IPmcLogGroup() = default;
};

class IPmcLogManager {
  public:
    // The registered session of that name, or a new one attached to the root (with `stream`
    // added when given). Failures give the null session and set *err (-2 null name, -3 memory).
    virtual IPmcLogSession* create_session(const char* name, IPmcLogStream* stream, int* err) = 0;
    virtual IPmcLogSession* create_session(const char* name, int* err) = 0;
    // The group of the named session: only the root has one (-1 for other sessions, -6 for an
    // unknown name, -2 and the null session's group for a null name).
    virtual IPmcLogGroup* find_group(const char* name, int* err) = 0;
    // A registered stream of that name and kind, or a new one of the kind ("stdout", "file").
    virtual IPmcLogStream* create_stream(const char* kind, const char* stream_name,
                                         const PmcLogParams* params = nullptr) = 0;
    // The registered stream of that name; the null standard stream for an unknown name.
    virtual IPmcLogStream* find_stream(const char* stream_name, int* err) = 0;
    virtual int register_stream_type(IPmcLogStreamType* type) = 0;
    // Unregisters every stream and session except the root, and gives the root its defaults.
    // The objects stay alive (a stream closes and writes nothing, a session has no streams),
    // since other threads may hold their pointers; they are freed with the process.
    virtual int reset() = 0;

  protected:
    virtual ~IPmcLogManager() = default;
};

// The manager of the process, made on first use. *err (may be null) receives 0.
IPmcLogManager* pmc_get_log_manager(int* err);

// Writes one line through the session named `module` (made on first use).
int pmc_log(const char* module, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A named handle that looks its session up once and keeps it for the life of the process
// (looked up again only after the manager's reset, which destroys sessions).
class PmcLogHandle {
  public:
    explicit PmcLogHandle(const char* name) : name_(name) {}
    PmcLogHandle(const PmcLogHandle&) = delete;
    PmcLogHandle& operator=(const PmcLogHandle&) = delete;

    IPmcLogSession* session();
    const char* name() const { return name_; }
    int log(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  private:
    const char* name_;
    std::mutex lock_;
    IPmcLogSession* session_ = nullptr;
    uint64_t generation_ = 0;  // the manager's reset count when session_ was looked up
};

// The two handles of the transport layers.
PmcLogHandle& pmc_socket_log();  // "socket": system library bindings, addresses, sockets
PmcLogHandle& pmc_snmp_log();    // "snmp": codec, request sessions, SNMPv3

// Writes "[name] enter." at construction and "[name] exit." at destruction, at trace level.
class PmcLogTrace {
  public:
    PmcLogTrace(PmcLogHandle& handle, const char* name) : handle_(handle), name_(name) {
        handle_.log(PMC_LOG_TRACE, "[%s] enter.", name_);
    }
    ~PmcLogTrace() { handle_.log(PMC_LOG_TRACE, "[%s] exit.", name_); }
    PmcLogTrace(const PmcLogTrace&) = delete;
    PmcLogTrace& operator=(const PmcLogTrace&) = delete;

  private:
    PmcLogHandle& handle_;
    const char* name_;
};
