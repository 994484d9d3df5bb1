// SNMPv3 over net-snmp's single-session interface. net-snmp keeps the state of its user-based
// security in process-wide variables that it guards with no lock of its own (the users with
// their localised keys, the engines' times, the log handlers), shared with a host program that
// uses net-snmp too. Every call into net-snmp runs under one process-wide lock; a thread lets it
// go while it waits for its agent's answer, so that exchanges of different threads overlap.
// Each exchange discovers its engine with a session of its own, holds net-snmp's user for its
// engine and name only while it runs (see UserClaim), and changes as little of the host's state
// as it can (see LibraryBracket).
#include "devmgr/transport/v3_request_session.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/library/snmpusm.h>
// clang-format on

#include <arpa/inet.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "devmgr/snmp/log.h"
#include "devmgr/snmp/pms_address.h"
#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_value.h"
#include "devmgr/snmp/pms_wipe.h"
#include "devmgr/transport/datagram_socket.h"
#include "devmgr/transport/local_tables.h"
#include "devmgr/transport/network_address.h"
#include "devmgr/transport/v3_request_session_seams.h"

namespace {

PmcLogHandle& slog() {
    return pmc_snmp_log();
}

enum : int {
    E_OTHER = -200,
    E_RECEIVE = -204,
    E_SEND = -205,
    E_USM = -214,
    E_DECODE = -250,
};

std::mutex g_lock;  // held for every call into net-snmp
bool g_started = false;
int g_calls = 0;  // calls of this library under way (each holds a LibraryBracket)
netsnmp_log_handler* g_quiet = nullptr;

// While net-snmp has no log handler it turns on logging to standard error for good at its
// first message. A handler that drops the messages stands in while calls of this library are
// under way and the host has none of its own; the host's handlers, when it has some, hear them.
void quiet_log_enter() {
    if (g_calls++ == 0 && !snmp_get_do_logging())
        g_quiet = netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
}

void quiet_log_leave() {
    if (--g_calls == 0 && g_quiet) {
        netsnmp_remove_loghandler(g_quiet);
        g_quiet = nullptr;
    }
}

// A library setting changed for the start of net-snmp and put back afterwards.
class ScopedBoolean {
  public:
    ScopedBoolean(int which, int value)
        : which_(which), before_(netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, which)) {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, which_, value);
    }
    ~ScopedBoolean() { netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, which_, before_); }
    ScopedBoolean(const ScopedBoolean&) = delete;
    ScopedBoolean& operator=(const ScopedBoolean&) = delete;

  private:
    int which_;
    int before_;
};

class ScopedString {
  public:
    ScopedString(int which, const char* value) : which_(which) {
        if (const char* before = netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, which))
            before_ = before;
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, which_, value);
    }
    ~ScopedString() {
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, which_, before_ ? before_->c_str() : nullptr);
    }
    ScopedString(const ScopedString&) = delete;
    ScopedString& operator=(const ScopedString&) = delete;

  private:
    int which_;
    std::optional<std::string> before_;
};

// Starts net-snmp unless the host program did (its init_snmp set the application type): then
// its configuration stands. Started here, net-snmp reads no snmp.conf (whose lines, such as
// clientaddr or defaultPort, would steer this library's requests), loads no persistent state
// and no MIB files (numeric identifiers need none); each of these settings is put back as it
// was once net-snmp has started.
void start_library() {
    if (g_started) return;
    g_started = true;
    if (netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE) != nullptr) return;
    const ScopedBoolean configs(NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    const ScopedBoolean state(NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    const ScopedBoolean load(NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    const ScopedBoolean save(NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    const ScopedString mibs(NETSNMP_DS_LIB_MIBDIRS, "");
    init_snmp("");
}

// Held for a whole call: the lock (let go only while the thread waits for answers), the
// started library and the quiet log.
class LibraryBracket {
  public:
    LibraryBracket() : lock_(g_lock) {
        quiet_log_enter();  // before net-snmp starts: its start writes to the log
        start_library();
    }
    ~LibraryBracket() {
        if (!lock_.owns_lock()) lock_.lock();
        quiet_log_leave();
    }
    LibraryBracket(const LibraryBracket&) = delete;
    LibraryBracket& operator=(const LibraryBracket&) = delete;
    std::unique_lock<std::mutex>& lock() { return lock_; }

  private:
    std::unique_lock<std::mutex> lock_;
};

// What an exchange authenticates and encrypts with: the security level, the protocols and the
// keys made from the pass phrases (cleared when the record goes).
struct Credentials {
    int level = 0;
    int auth_protocol = 0;
    int priv_protocol = 0;
    std::vector<u_char> auth_key;
    std::vector<u_char> priv_key;

    Credentials() = default;
    Credentials(Credentials&&) = default;
    Credentials& operator=(Credentials&&) = default;
    ~Credentials() {
        pms_wipe(auth_key.data(), auth_key.size());
        pms_wipe(priv_key.data(), priv_key.size());
    }
    bool operator==(const Credentials& o) const {
        return level == o.level && auth_protocol == o.auth_protocol &&
               priv_protocol == o.priv_protocol && auth_key == o.auth_key && priv_key == o.priv_key;
    }
};

// A user net-snmp made for exchanges of this library, with the exchanges that use it.
struct OwnUser {
    std::vector<u_char> engine;
    std::string name;
    Credentials credentials;
    struct usmUser* user;
    int holders;
};
std::list<OwnUser> g_own_users;  // guarded by g_lock
std::condition_variable g_user_gone;

void forget_user(struct usmUser* u) {
    usm_remove_user(u);
    pms_wipe(u->authKey, u->authKeyLen);
    pms_wipe(u->privKey, u->privKeyLen);
    pms_wipe(u->authKeyKu, u->authKeyKuLen);
    pms_wipe(u->privKeyKu, u->privKeyKuLen);
    usm_free_user(u);
}

// One exchange's hold on net-snmp's user of its engine and user name. net-snmp keeps one user
// per engine and name, made with the keys of the first session that needs it, and signs and
// encrypts every session of that engine and name with its keys. Exchanges with the same
// credentials share the user; an exchange with other credentials waits until the user's
// exchanges are over and net-snmp has forgotten it, so that each exchange stands on its own
// pass phrases. A user the host program made stays the host's (net-snmp uses it as it is).
class UserClaim {
  public:
    UserClaim() = default;
    UserClaim(const UserClaim&) = delete;
    UserClaim& operator=(const UserClaim&) = delete;
    // Under the lock, like every step.
    ~UserClaim() {
        if (!held_) return;
        if (--held_->holders > 0) return;
        forget_user(held_->user);
        for (auto it = g_own_users.begin(); it != g_own_users.end(); ++it)
            if (&*it == held_) {
                g_own_users.erase(it);
                break;
            }
        g_user_gone.notify_all();
    }

    // Before the session opens (net-snmp makes the user while it opens the session).
    void claim(std::unique_lock<std::mutex>& lock, std::vector<u_char> engine, std::string name,
               Credentials credentials) {
        for (;;) {
            OwnUser* own = find(engine, name);
            if (!own) break;
            if (own->credentials == credentials) {
                ++own->holders;
                held_ = own;
                return;
            }
            g_user_gone.wait(lock);
        }
        before_ = usm_get_user(engine.data(), engine.size(), name.c_str());
        engine_ = std::move(engine);
        name_ = std::move(name);
        credentials_ = std::move(credentials);
        waiting_for_open_ = true;
    }

    // Once the session is open (or failed to open): the user net-snmp made for it is this
    // exchange's.
    void opened() {
        if (!waiting_for_open_) return;
        waiting_for_open_ = false;
        struct usmUser* u = usm_get_user(engine_.data(), engine_.size(), name_.c_str());
        if (!u || u == before_) return;
        g_own_users.push_back(
            {std::move(engine_), std::move(name_), std::move(credentials_), u, 1});
        held_ = &g_own_users.back();
    }

  private:
    static OwnUser* find(const std::vector<u_char>& engine, const std::string& name) {
        for (OwnUser& own : g_own_users)
            if (own.engine == engine && own.name == name) return &own;
        return nullptr;
    }

    OwnUser* held_ = nullptr;
    bool waiting_for_open_ = false;
    const struct usmUser* before_ = nullptr;
    std::vector<u_char> engine_;
    std::string name_;
    Credentials credentials_;
};

// Lets the lock go for a step that touches nothing net-snmp shares, and takes it again.
class Unlocked {
  public:
    explicit Unlocked(std::unique_lock<std::mutex>& lock) : lock_(lock) { lock_.unlock(); }
    ~Unlocked() { lock_.lock(); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

  private:
    std::unique_lock<std::mutex>& lock_;
};

// Lets net-snmp read and time out the requests of the session `sp` until `*waiting` is
// cleared. The lock is let go while the thread sleeps in select, so that exchanges of other
// threads go on meanwhile; everything net-snmp does runs under it. `call` names the wait in
// the log.
int wait_for_answers(void* sp, const int* waiting, std::unique_lock<std::mutex>& lock,
                     const char* call) {
    netsnmp_large_fd_set fds;
    netsnmp_large_fd_set_init(&fds, FD_SETSIZE);
    int result = 0;
    while (*waiting) {
        int count = 0, block = 1;
        NETSNMP_LARGE_FD_ZERO(&fds);
        timeval timeout{};
        snmp_sess_select_info2_flags(sp, &count, &fds, &timeout, &block, NETSNMP_SELECT_NOALARMS);
        if (block) {
            // No request left to time out: nothing will end the wait.
            result = PMC_E_TIMEOUT;
            break;
        }
        lock.unlock();
        const int n = netsnmp_large_fd_set_select(count, &fds, nullptr, nullptr, &timeout);
        const int error = errno;
        lock.lock();
        if (n > 0) {
            snmp_sess_read2(sp, &fds);
        } else if (n == 0) {
            snmp_sess_timeout(sp);
        } else if (error != EINTR) {
            slog().log(PMC_LOG_ERROR, "%s(): select: %s", call, std::strerror(error));
            result = E_OTHER;
            break;
        }
    }
    netsnmp_large_fd_set_cleanup(&fds);
    return result;
}

void log_library_error(const char* call, int sys_errno, int snmp_errno, const char* text) {
    if (sys_errno != 0 && snmp_errno != 0 && text && *text)
        slog().log(PMC_LOG_ERROR, "%s(): ErrNo = %d, SnmpErrNo = %d, %s", call, sys_errno,
                   snmp_errno, text);
    else
        slog().log(PMC_LOG_ERROR, "%s(): unknown", call);
}

int session_error(void* sp, const char* call) {
    int sys_errno = 0, snmp_errno = 0;
    char* text = nullptr;
    snmp_sess_error(sp, &sys_errno, &snmp_errno, &text);
    log_library_error(call, sys_errno, snmp_errno, text);
    std::free(text);
    return pms_map_netsnmp_error(snmp_errno);
}

int plain_error(netsnmp_session* s, const char* call) {
    int sys_errno = 0, snmp_errno = 0;
    char* text = nullptr;
    snmp_error(s, &sys_errno, &snmp_errno, &text);
    log_library_error(call, sys_errno, snmp_errno, text);
    std::free(text);
    return pms_map_netsnmp_error(snmp_errno);
}

int request_type(int kind) {
    switch (kind) {
        case PMS_PDU_GET:
            return SNMP_MSG_GET;
        case PMS_PDU_GETNEXT:
            return SNMP_MSG_GETNEXT;
        case PMS_PDU_SET:
            return SNMP_MSG_SET;
        case PMS_PDU_TRAP:
            return SNMP_MSG_TRAP2;
        default:
            return -1;
    }
}

int answer_kind(int command) {
    switch (command) {
        case SNMP_MSG_GET:
            return PMS_PDU_GET;
        case SNMP_MSG_GETNEXT:
            return PMS_PDU_GETNEXT;
        case SNMP_MSG_RESPONSE:
            return PMS_PDU_RESPONSE;
        case SNMP_MSG_SET:
            return PMS_PDU_SET;
        case SNMP_MSG_TRAP2:
            return PMS_PDU_TRAP;
        case SNMP_MSG_GETBULK:
            return PMS_PDU_GETBULK;
        case SNMP_MSG_INFORM:
            return PMS_PDU_INFORM;
        case SNMP_MSG_REPORT:
            return PMS_PDU_REPORT;
        default:
            return -1;
    }
}

int security_level(int level) {
    switch (level) {
        case 0:
            return SNMP_SEC_LEVEL_NOAUTH;
        case 1:
            return SNMP_SEC_LEVEL_AUTHNOPRIV;
        case 2:
            return SNMP_SEC_LEVEL_AUTHPRIV;
        default:
            return -1;
    }
}

// Frees a net-snmp PDU on every path.
struct NetsnmpPdu {
    netsnmp_pdu* p = nullptr;
    ~NetsnmpPdu() {
        if (p) snmp_free_pdu(p);
    }
};

struct PduRelease {
    void operator()(IPmsPdu* p) const {
        if (p) p->release();
    }
};
struct TargetRelease {
    void operator()(IPmsSnmpTarget* t) const {
        if (t) t->release();
    }
};
using PduPtr = std::unique_ptr<IPmsPdu, PduRelease>;
using TargetPtr = std::unique_ptr<IPmsSnmpTarget, TargetRelease>;

// The sender of a received PDU as address text: net-snmp's UDP transports keep the remote
// socket address first in the PDU's transport data.
std::string sender_text(const netsnmp_pdu* pdu) {
    if (!pdu || !pdu->transport_data) return {};
    const auto* sa = static_cast<const sockaddr*>(pdu->transport_data);
    const size_t size = pdu->transport_data_length;
    char text[INET6_ADDRSTRLEN] = "";
    if (size >= sizeof(sockaddr_in) && sa->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    } else if (size >= sizeof(sockaddr_in6) && sa->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}

// One net-snmp session for one exchange, or for the engine discovery before it.
class LibSession {
  public:
    LibSession() { snmp_sess_init(&s_); }
    // net-snmp's own copy of the session keeps the keys made from the pass phrases until it is
    // freed, uncleared: they are cleared first, like this object's own record. Under the lock.
    ~LibSession() {
        pms_wipe(&s_, sizeof s_);
        pms_wipe(engine_.data(), engine_.size());
        if (!sp_) return;
        if (netsnmp_session* own = snmp_sess_session(sp_)) {
            pms_wipe(own->securityAuthKey, sizeof own->securityAuthKey);
            pms_wipe(own->securityPrivKey, sizeof own->securityPrivKey);
            own->securityAuthKeyLen = 0;
            own->securityPrivKeyLen = 0;
        }
        snmp_sess_close(sp_);
    }
    LibSession(const LibSession&) = delete;
    LibSession& operator=(const LibSession&) = delete;

    // Sets the session up for the user-based target `t` (keys made from its pass phrases);
    // `probe` sets it up for engine discovery instead (no user, no keys, net-snmp's own probing
    // off).
    int prepare(IPmsUsmTarget* t, bool probe) {
        if (t->get_version() != PMS_SNMP_V3) return PMS_E_ARG;
        s_.version = SNMP_VERSION_3;
        s_.retries = t->get_retries();
        s_.timeout = static_cast<long>(t->get_timeout()) * 1000L;
        if (probe) {
            s_.flags |= SNMP_FLAGS_DONT_PROBE;
            s_.securityLevel = SNMP_SEC_LEVEL_NOAUTH;
        } else {
            if (const int r = credentials(t, &s_)) return r;
        }
        if (const int r = peer_name(t)) return r;
        s_.peername = peer_.data();
        return 0;
    }

    // The user name and the credentials the session was set up with.
    std::string user_name() const { return user_; }
    Credentials credentials() const {
        Credentials c;
        c.level = s_.securityLevel;
        c.auth_protocol = auth_protocol_;
        c.priv_protocol = priv_protocol_;
        c.auth_key.assign(s_.securityAuthKey, s_.securityAuthKey + s_.securityAuthKeyLen);
        c.priv_key.assign(s_.securityPrivKey, s_.securityPrivKey + s_.securityPrivKeyLen);
        return c;
    }

    // Opens the session for the engine `engine` (empty for a discovery).
    int open(const std::vector<u_char>& engine) {
        if (!engine.empty()) {
            engine_ = engine;
            s_.securityEngineID = engine_.data();
            s_.securityEngineIDLen = engine_.size();
        }
        sp_ = snmp_sess_open(&s_);
        if (!sp_) {
            const int r = plain_error(&s_, "snmp_open");
            return r == E_OTHER ? PMS_E_ARG : r;
        }
        // net-snmp clears the flag in its copy once the session is open, and would then probe
        // again, waiting under the lock, at the discovery's first send.
        if (netsnmp_session* own = snmp_sess_session(sp_);
            own && (s_.flags & SNMP_FLAGS_DONT_PROBE))
            own->flags |= SNMP_FLAGS_DONT_PROBE;
        return 0;
    }

    void* handle() const { return sp_; }

  private:
    int credentials(IPmsUsmTarget* t, netsnmp_session* s) {
        if (const char* user = t->get_user_name()) {
            std::snprintf(user_, sizeof user_, "%s", user);  // at most 32 characters
            s->securityName = user_;
            s->securityNameLen = std::strlen(user_);
        }
        const int level = security_level(t->get_security_level());
        if (level < 0) return PMS_E_ARG;
        s->securityLevel = level;
        if (level != SNMP_SEC_LEVEL_NOAUTH) {
            auth_protocol_ = t->get_auth_protocol();
            switch (auth_protocol_) {
                case 1:
                    s->securityAuthProto = usmHMACMD5AuthProtocol;
                    s->securityAuthProtoLen = OID_LENGTH(usmHMACMD5AuthProtocol);
                    break;
                case 2:
                    s->securityAuthProto = usmHMACSHA1AuthProtocol;
                    s->securityAuthProtoLen = OID_LENGTH(usmHMACSHA1AuthProtocol);
                    break;
                default:
                    return PMS_E_ARG;
            }
            s->securityAuthKeyLen = 0;
            if (const int r = derive(s, t->get_auth_pass_phrase(), s->securityAuthKey,
                                     &s->securityAuthKeyLen, USM_AUTH_KU_LEN))
                return r;
        }
        if (level == SNMP_SEC_LEVEL_AUTHPRIV) {
            priv_protocol_ = t->get_priv_protocol();
            switch (priv_protocol_) {
                case 1:
                    s->securityPrivProto = usmDESPrivProtocol;
                    s->securityPrivProtoLen = OID_LENGTH(usmDESPrivProtocol);
                    break;
                case 2:
                    s->securityPrivProto = usmAESPrivProtocol;
                    s->securityPrivProtoLen = OID_LENGTH(usmAESPrivProtocol);
                    break;
                default:
                    return PMS_E_ARG;
            }
            s->securityPrivKeyLen = 0;
            if (const int r = derive(s, t->get_priv_pass_phrase(), s->securityPrivKey,
                                     &s->securityPrivKeyLen, USM_PRIV_KU_LEN))
                return r;
        }
        if (const char* context = t->get_context_name(); context && *context) {
            context_ = context;
            s->contextName = context_.data();
            s->contextNameLen = context_.size();
        }
        return 0;
    }

    // Ku of the pass phrase with the authentication hash; an empty pass phrase leaves no key.
    // Runs without the lock: a pass phrase shorter than the user-based security model allows
    // is refused here, as generate_Ku refuses it, before generate_Ku would write to net-snmp's
    // log.
    static int derive(netsnmp_session* s, const char* phrase, u_char* key, size_t* length,
                      size_t capacity) {
        if (!phrase || !*phrase) return 0;
        *length = capacity;
        if (std::strlen(phrase) < USM_LENGTH_P_MIN ||
            generate_Ku(s->securityAuthProto, static_cast<u_int>(s->securityAuthProtoLen),
                        reinterpret_cast<const u_char*>(phrase), std::strlen(phrase), key,
                        length) != SNMPERR_SUCCESS) {
            *length = 0;
            // The pass phrase itself never reaches the log.
            slog().log(PMC_LOG_ERROR, "generate_Ku(): unknown");
            return pms_map_netsnmp_error(SNMPERR_GENERR);
        }
        return 0;
    }

    int peer_name(IPmsUsmTarget* t) {
        const IPmcNetworkAddress* a = t->get_address();
        if (!a || !a->text()) return PMS_E_ARG;
        unsigned port = a->get_port() ? a->get_port() : 0;
        char buf[128];
        switch (a->get_protocol()) {
            case IPmcNetworkAddress::PROTOCOL_IPV4:
                std::snprintf(buf, sizeof buf, port ? "%s:%u" : "%s", a->text(), port);
                break;
            case IPmcNetworkAddress::PROTOCOL_IPV6:
                std::snprintf(buf, sizeof buf, port ? "udp6:[%s]:%u" : "udp6:[%s]", a->text(),
                              port);
                break;
            case IPmcNetworkAddress::PROTOCOL_IPX:
                std::snprintf(buf, sizeof buf, port ? "ipx:%s/%u" : "ipx:%s", a->text(), port);
                break;
            default:
                return PMS_E_ARG;
        }
        peer_ = buf;
        return 0;
    }

    netsnmp_session s_;
    void* sp_ = nullptr;
    char user_[PMS_USM_USER_NAME_MAX + 1] = "";
    int auth_protocol_ = 0;
    int priv_protocol_ = 0;
    std::string peer_;
    std::string context_;
    std::vector<u_char> engine_;
};

// Adds the library PDU's bindings to the net-snmp PDU.
int add_bindings(IPmsPdu* pdu, netsnmp_pdu* out) {
    IPmsVarBindList* list = pdu->get_var_bind_list();
    const int n = list ? list->count() : 0;
    for (int i = 0; i < n; ++i) {
        IPmsVarBind* b = list->get(i);
        if (!b || !b->get_oid()) return PMS_E_ARG;
        int err = 0;
        IPmsOctets* oid_text = b->get_oid()->to_string(&err);
        if (!oid_text) return err ? err : PMS_E_MEMORY;
        const std::string oid_string(pms_view(oid_text));
        oid_text->destroy();
        oid name[MAX_OID_LEN];
        size_t length = MAX_OID_LEN;
        if (!snmp_parse_oid(oid_string.c_str(), name, &length)) {
            slog().log(PMC_LOG_ERROR, "snmp_parse_oid(): unknown");
            return PMS_E_ARG;
        }
        IPmsValue* v = b->get_value();
        const int kind = v ? v->get_kind() : PMS_NULL;
        char type = 0;
        switch (kind) {
            case PMS_NULL:
                break;
            case PMS_OBJECT_ID:
                type = 'o';
                break;
            case PMS_OCTET_STRING:
                type = 's';
                break;
            case PMS_INTEGER:
                type = 'i';
                break;
            case PMS_COUNTER32:
                type = 'c';
                break;
            case PMS_GAUGE32:
                type = 'u';
                break;
            case PMS_TIME_TICKS:
                type = 't';
                break;
            case PMS_COUNTER64:
                type = 'C';
                break;
            case PMS_IP_ADDRESS:
                type = 'a';
                break;
            default:
                return PMS_E_NOT_AVAILABLE;
        }
        if (!type) {
            if (!snmp_add_null_var(out, name, length)) {
                slog().log(PMC_LOG_ERROR, "snmp_add_null_var(): unknown");
                return PMS_E_MEMORY;
            }
            continue;
        }
        IPmsOctets* text = v->to_string(&err);
        if (!text) return err ? err : PMS_E_MEMORY;
        const std::string value(pms_view(text));
        text->destroy();
        if (const int r = snmp_add_var(out, name, length, type, value.c_str())) {
            slog().log(PMC_LOG_ERROR, "snmp_add_var(): SnmpErrNo = %d", r);
            return pms_map_netsnmp_error(r);
        }
    }
    return 0;
}

// Makes one library value from a net-snmp variable.
int convert_value(const netsnmp_variable_list* v, IPmsValue** out) {
    int kind = 0;
    switch (v->type) {
        case ASN_INTEGER:
            kind = PMS_INTEGER;
            break;
        case ASN_OCTET_STR:
        case 0xC4:
            kind = PMS_OCTET_STRING;
            break;
        case ASN_NULL:
            kind = PMS_NULL;
            break;
        case ASN_OBJECT_ID:
            kind = PMS_OBJECT_ID;
            break;
        case ASN_IPADDRESS:
            kind = PMS_IP_ADDRESS;
            break;
        case ASN_COUNTER:
            kind = PMS_COUNTER32;
            break;
        case ASN_GAUGE:
        case ASN_UINTEGER:
            kind = PMS_GAUGE32;
            break;
        case ASN_TIMETICKS:
            kind = PMS_TIME_TICKS;
            break;
        case ASN_OPAQUE:
            kind = PMS_OPAQUE;
            break;
        case ASN_COUNTER64:
            kind = PMS_COUNTER64;
            break;
        case SNMP_NOSUCHOBJECT:
            kind = PMS_NO_SUCH_OBJECT;
            break;
        case SNMP_NOSUCHINSTANCE:
            kind = PMS_NO_SUCH_INSTANCE;
            break;
        case SNMP_ENDOFMIBVIEW:
            kind = PMS_END_OF_MIB_VIEW;
            break;
        default:
            return -10;  // an answer type the library does not know
    }
    int err = 0;
    IPmsValue* value = nullptr;
    if (kind == PMS_OBJECT_ID) {
        IPmsOid* object_id = pms_create_oid(&err);
        if (!object_id) return err ? err : PMS_E_MEMORY;
        // val_len counts bytes; each sub-identifier is one of net-snmp's `oid`.
        const size_t n = v->val.objid ? v->val_len / sizeof(v->val.objid[0]) : 0;
        for (size_t i = 0; i < n && err == 0; ++i)
            err = object_id->append_sub_id(static_cast<uint32_t>(v->val.objid[i]));
        value = object_id;
    } else {
        value = pms_create_value(kind, &err);
        if (!value) return err ? err : PMS_E_MEMORY;
        switch (kind) {
            case PMS_INTEGER:
                err = value->set_int32(static_cast<int32_t>(*v->val.integer));
                break;
            case PMS_COUNTER32:
            case PMS_GAUGE32:
            case PMS_TIME_TICKS:
                err = value->set_uint32(static_cast<uint32_t>(*v->val.integer));
                break;
            case PMS_COUNTER64:
                err = value->set_high(static_cast<uint32_t>(v->val.counter64->high));
                if (err == 0) err = value->set_low(static_cast<uint32_t>(v->val.counter64->low));
                break;
            case PMS_OCTET_STRING:
            case PMS_OPAQUE:
            case PMS_IP_ADDRESS:
                err = value->set_data(v->val.string, static_cast<int>(v->val_len));
                break;
            default:
                break;
        }
    }
    if (err) {
        value->release();
        return err;
    }
    *out = value;
    return 0;
}

// Fills the library's PDU and target from net-snmp's answer.
int convert_answer(const netsnmp_pdu* answer, IPmsPdu* pdu, IPmsSnmpTarget* target) {
    if (answer->version != SNMP_VERSION_3) return PMS_E_ARG;
    IPmsUsmTarget* usm = target->as_usm();
    if (!usm) return PMS_E_ARG;
    int level = -1;
    switch (answer->securityLevel) {
        case SNMP_SEC_LEVEL_NOAUTH:
            level = 0;
            break;
        case SNMP_SEC_LEVEL_AUTHNOPRIV:
            level = 1;
            break;
        case SNMP_SEC_LEVEL_AUTHPRIV:
            level = 2;
            break;
        default:
            return PMS_E_ARG;
    }
    usm->set_version(PMS_SNMP_V3);
    usm->set_security_level(level);
    if (answer->securityName) {
        const std::string name(answer->securityName, answer->securityNameLen);
        if (const int r = usm->set_user_name(name.c_str())) return r;
    }
    if (answer->contextName) {
        const std::string context(answer->contextName, answer->contextNameLen);
        if (const int r = usm->set_context_name(context.c_str())) return r;
    }
    if (answer->securityEngineID && answer->securityEngineIDLen > 0)
        if (const int r = usm->set_engine_id(answer->securityEngineID,
                                             static_cast<int>(answer->securityEngineIDLen)))
            return r;
    int err = 0;
    IPmsVarBindList* fresh = pms_create_var_bind_list(&err);
    if (!fresh) return err ? err : PMS_E_MEMORY;
    for (const netsnmp_variable_list* v = answer->variables; v; v = v->next_variable) {
        IPmsOid* name = pms_create_oid(&err);
        if (!name) break;
        for (size_t i = 0; i < v->name_length && err == 0; ++i)
            err = name->append_sub_id(static_cast<uint32_t>(v->name[i]));
        IPmsValue* value = nullptr;
        if (err == 0) err = convert_value(v, &value);
        if (err == 0) err = fresh->add(name, value);
        if (err) {
            name->release();
            if (value) value->release();
            break;
        }
    }
    if (err) {
        fresh->release();
        return err;
    }
    pdu->set_var_bind_list(fresh);
    pdu->set_kind(answer_kind(answer->command));
    pdu->set_request_id(static_cast<int>(answer->reqid));
    const long status = answer->errstat;
    pdu->set_error_status(status >= 0 && status <= 18 ? static_cast<int>(status) : 100);
    pdu->set_error_index(static_cast<int>(answer->errindex));
    return 0;
}

// ---- engine discovery ----

struct Engine {
    std::string address;
    std::vector<u_char> engine_id;
};

struct DiscoveryState {
    int waiting = 1;  // first, as net-snmp's own wait state has it
    int status = STAT_SUCCESS;
    long request_id = 0;
    std::string probed;  // the address the probe went to, without an IPv6 zone
    bool broadcast = false;
    int family = 0;
    uint32_t subnet = 0, subnet_mask = 0;  // a directed broadcast's own subnet
    std::vector<Engine> engines;
};

// Whether `sender` may stand for an engine of the probe: the probed address itself for a
// unicast probe; for a broadcast, an address of the same family (of the probed subnet for a
// directed broadcast). Others did not answer this probe and get no authenticated request.
bool sender_fits(const DiscoveryState& st, const std::string& sender) {
    if (sender.empty()) return false;
    if (!st.broadcast) return sender == st.probed;
    if (st.family == AF_INET) {
        in_addr in{};
        if (inet_pton(AF_INET, sender.c_str(), &in) != 1) return false;
        return (ntohl(in.s_addr) & st.subnet_mask) == st.subnet;
    }
    in6_addr in6{};
    return inet_pton(AF_INET6, sender.c_str(), &in6) == 1;
}

int discovery_callback(int operation, netsnmp_session*, int request_id, netsnmp_pdu* answer,
                       void* magic) {
    PmcLogTrace trace(slog(), "broadcast_callback");
    auto* st = static_cast<DiscoveryState*>(magic);
    if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE) {
        if (!answer || request_id != st->request_id) return 2;
        if (answer->command != SNMP_MSG_REPORT || !answer->securityEngineID ||
            answer->securityEngineIDLen == 0)
            return 2;
        const std::string sender = sender_text(answer);
        if (!sender_fits(*st, sender)) {
            slog().log(PMC_LOG_WARN, "broadcast_callback: answer from %s ignored",
                       sender.empty() ? "?" : sender.c_str());
            return 2;
        }
        for (const Engine& e : st->engines)
            if (e.address == sender) return 2;
        if (st->engines.size() >= static_cast<size_t>(PMS_BROADCAST_MAX_ANSWERS)) return 2;
        st->engines.push_back(
            {sender, std::vector<u_char>(answer->securityEngineID,
                                         answer->securityEngineID + answer->securityEngineIDLen)});
        // One address has one engine: a unicast probe is done at its first answer.
        if (!st->broadcast) st->waiting = 0;
    } else if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        st->waiting = 0;
        st->status = STAT_TIMEOUT;
    } else if (operation == NETSNMP_CALLBACK_OP_DISCONNECT) {
        st->waiting = 0;
        st->status = STAT_ERROR;
    }
    return 2;  // keep the request open: more engines may answer
}

// Describes the probed address: broadcast or not, and a directed broadcast's subnet.
void describe_probe(const char* text, bool ipv6, DiscoveryState* st) {
    st->probed = text;
    if (ipv6) {
        st->family = AF_INET6;
        // Answers name their sender without the zone the probe went out through.
        st->probed = st->probed.substr(0, st->probed.find('%'));
        in6_addr in6{};
        st->broadcast =
            inet_pton(AF_INET6, st->probed.c_str(), &in6) == 1 && in6.s6_addr[0] == 0xFF;
        return;
    }
    st->family = AF_INET;
    in_addr in{};
    if (inet_pton(AF_INET, st->probed.c_str(), &in) != 1) return;
    const uint32_t p = ntohl(in.s_addr);
    if (p == 0xFFFFFFFFu) {
        st->broadcast = true;  // every sender is on a directly attached network
        return;
    }
    auto provider = pmc_create_kernel_interface_provider();
    std::vector<PmcAddressRow> rows;
    if (!provider || provider->address_table(&rows) != 0) return;
    for (const PmcAddressRow& r : rows)
        if (r.broadcast == p && r.mask != 0xFFFFFFFFu) {
            st->broadcast = true;
            st->subnet_mask = r.mask;
            st->subnet = r.address & r.mask;
            return;
        }
}

// Probes for engines at the target's address; the engines in order of their first answer (at
// most one when the address is no broadcast address). The lock is let go while it waits.
int discover_engines(IPmsUsmTarget* target, std::vector<Engine>* engines,
                     std::unique_lock<std::mutex>& lock) {
    PmcLogTrace trace(slog(), "v3RequestSession::get_engine_id_broad_cast");
    const IPmcNetworkAddress* address = target->get_address();
    if (!address || !address->text()) return PMS_E_ARG;
    // Before the session: net-snmp calls back for a request still open when it closes.
    DiscoveryState st;
    LibSession session;
    if (const int r = session.prepare(target, true)) return r;
    if (const int r = session.open({})) return r;
    NetsnmpPdu probe{snmp_pdu_create(SNMP_MSG_GET)};
    if (!probe.p) return PMS_E_MEMORY;
    probe.p->version = SNMP_VERSION_3;
    probe.p->securityModel = SNMP_SEC_MODEL_USM;
    probe.p->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
    // An empty (not a missing) user and context, as an engine discovery carries them.
    probe.p->securityName = strdup("");
    probe.p->contextName = strdup("");
    if (!probe.p->securityName || !probe.p->contextName) return PMS_E_MEMORY;
    describe_probe(address->text(), address->get_protocol() == IPmcNetworkAddress::PROTOCOL_IPV6,
                   &st);
    netsnmp_transport* t = snmp_sess_transport(session.handle());
    if (st.broadcast && t) {
        const int on = 1;
        setsockopt(t->sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    const int id = snmp_sess_async_send(session.handle(), probe.p, discovery_callback, &st);
    if (id == 0) return session_error(session.handle(), "snmp_sess_synch_response_cb");
    probe.p = nullptr;
    st.request_id = id;
    const int waited =
        wait_for_answers(session.handle(), &st.waiting, lock, "snmp_sess_synch_response_cb");
    if (waited != 0 && waited != PMC_E_TIMEOUT) return waited;
    *engines = std::move(st.engines);
    if (st.status == STAT_ERROR) return E_OTHER;
    return 0;  // a final time-out ends the listening, with the engines heard until then
}

// ---- one exchange ----

// net-snmp's answer to the request, taken as net-snmp's own synchronous exchange takes it: a
// response is kept; a report that the request missed the agent's time window leaves net-snmp
// to send it again with the agent's time (within the retries); any other report ends the
// exchange with the report's error.
int answer_callback(int operation, netsnmp_session* session, int request_id, netsnmp_pdu* pdu,
                    void* magic) {
    auto* st = static_cast<synch_state*>(magic);
    if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE) {
        if (!pdu) return 1;
        if (request_id != st->reqid && pdu->command != SNMP_MSG_REPORT) return 0;
        st->waiting = 0;
        if (pdu->command == SNMP_MSG_REPORT) {
            const int type = snmpv3_get_report_type(pdu);
            if (type == SNMPERR_NOT_IN_TIME_WINDOW) st->waiting = 1;
            st->status = STAT_ERROR;
            session->s_snmp_errno = type;
        } else if (pdu->command == SNMP_MSG_RESPONSE) {
            st->pdu = snmp_clone_pdu(pdu);
            st->status = st->pdu ? STAT_SUCCESS : STAT_ERROR;
            session->s_snmp_errno = st->pdu ? SNMPERR_SUCCESS : SNMPERR_MALLOC;
        } else {
            st->status = STAT_ERROR;
            session->s_snmp_errno = SNMPERR_PROTOCOL;
        }
    } else if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        st->waiting = 0;
        st->status = STAT_TIMEOUT;
        session->s_snmp_errno = SNMPERR_TIMEOUT;
    } else if (operation == NETSNMP_CALLBACK_OP_DISCONNECT) {
        st->waiting = 0;
        st->status = STAT_ERROR;
        session->s_snmp_errno = SNMPERR_ABORT;
    }
    return 1;
}

// The engine identifier the target already knows (from an earlier answer), or none.
std::vector<u_char> known_engine(IPmsUsmTarget* t) {
    const IPmsOctets* engine = t->get_engine_id();
    if (!engine || engine->length() <= 0) return {};
    return std::vector<u_char>(engine->data(), engine->data() + engine->length());
}

// One request and its answer. Called with the lock held; it is let go while the thread waits
// for the agent, and held again when this returns.
int exchange(IPmsPdu* pdu, IPmsSnmpTarget* target, std::unique_lock<std::mutex>& lock) {
    PmcLogTrace trace(slog(), "v3RequestSession::send_sync_internal(IPmsPdu*, IPmsSnmpTarget*)");
    if (!pdu || !target) return PMS_E_ARG;
    IPmsUsmTarget* usm = target->as_usm();
    if (!usm) return PMS_E_ARG;
    pdu->set_request_id(pms_next_request_id());
    const int type = request_type(pdu->get_kind());
    if (type < 0) return PMS_E_ARG;
    // Before the session: net-snmp calls back for a request still open when it closes.
    synch_state st{};
    LibSession session;
    int prepared = 0;
    {
        // Making the keys hashes a megabyte per pass phrase and needs nothing of net-snmp's
        // shared state: other threads go on meanwhile.
        const Unlocked unlocked(lock);
        prepared = session.prepare(usm, false);
    }
    if (prepared != 0) return prepared;
    std::vector<u_char> engine = known_engine(usm);
    if (engine.empty()) {
        std::vector<Engine> engines;
        if (const int r = discover_engines(usm, &engines, lock)) return r;
        if (engines.empty()) return PMC_E_TIMEOUT;  // no engine answered the probe
        engine = std::move(engines.front().engine_id);
    }
    UserClaim user;
    user.claim(lock, engine, session.user_name(), session.credentials());
    const int opened = session.open(engine);
    user.opened();
    if (opened != 0) return opened;
    NetsnmpPdu request{snmp_pdu_create(type)};
    if (!request.p) {
        slog().log(PMC_LOG_ERROR, "snmp_pdu_create(): unknown");
        return PMS_E_MEMORY;
    }
    if (const int r = add_bindings(pdu, request.p)) return r;
    st.waiting = 1;
    st.status = STAT_SUCCESS;
    st.reqid = snmp_sess_async_send(session.handle(), request.p, answer_callback, &st);
    if (st.reqid == 0) {
        const int r = session_error(session.handle(), "snmp_synch_response");
        return r ? r : E_SEND;
    }
    request.p = nullptr;  // net-snmp took it
    const int waited = wait_for_answers(session.handle(), &st.waiting, lock, "snmp_synch_response");
    NetsnmpPdu answer{st.pdu};
    if (waited != 0) return waited;
    int result = 0;
    if (st.status != STAT_SUCCESS) {
        const int mapped = session_error(session.handle(), "snmp_synch_response");
        result = st.status == STAT_TIMEOUT ? PMC_E_TIMEOUT : mapped;
        if (result == 0) result = E_OTHER;
    }
    if (!answer.p) return result ? result : E_RECEIVE;
    const int converted = convert_answer(answer.p, pdu, target);
    return result ? result : converted;
}

bool per_device(int status) {
    return status == E_DECODE || status == E_USM || status == E_RECEIVE || status == PMC_E_TIMEOUT;
}

int broadcast(IPmsPdu* pdu, IPmsSnmpTarget* target, IPmsSnmpPacketList** list,
              std::unique_lock<std::mutex>& lock) {
    if (!pdu || !target || !list) return PMS_E_ARG;
    IPmsUsmTarget* usm = target->as_usm();
    if (!usm) return PMS_E_ARG;
    std::vector<Engine> engines;
    if (const int r = discover_engines(usm, &engines, lock)) return r;
    int err = 0;
    IPmsSnmpPacketList* answers = pms_create_snmp_packet_list(&err);
    if (!answers) return err ? err : PMS_E_MEMORY;
    int status = 0;
    const uint16_t port = target->get_address() ? target->get_address()->get_port() : 0;
    for (const Engine& e : engines) {
        TargetPtr copy(target->clone(&err));
        PduPtr request(copy ? pdu->clone(&err) : nullptr);
        PmcAddressPtr address(
            pmc_create_network_address_from_string(e.address.c_str(), port, &err));
        if (!copy || !request || !address) {
            status = err ? err : PMS_E_MEMORY;
            continue;
        }
        IPmsUsmTarget* engine_target = copy->as_usm();
        if (!engine_target) {
            status = PMS_E_ARG;
            break;
        }
        engine_target->set_address(address.get());
        engine_target->set_engine_id(e.engine_id.data(), static_cast<int>(e.engine_id.size()));
        status = exchange(request.get(), copy.get(), lock);
        if (per_device(status)) continue;
        if (status != 0) break;
        IPmsSnmpPacket* packet = pms_create_snmp_packet(&err);
        if (!packet) {
            status = err ? err : PMS_E_MEMORY;
            break;
        }
        packet->set_pdu(request.release());
        packet->set_target(copy.release());
        answers->push_back(packet);
    }
    if (status == 0 || per_device(status)) {
        *list = answers;
        return 0;
    }
    answers->release();
    return status;
}

class V3RequestSession final : public IPmsSession {
  public:
    void destroy() override { delete this; }

    int send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) override {
        LibraryBracket bracket;
        return exchange(pdu, target, bracket.lock());
    }

    int send_sync(IPmsSnmpPacket* packet) override {
        PmcLogTrace trace(slog(), "v3RequestSession::send_sync(IPmsSnmpPacket*)");
        if (!packet) return PMS_E_ARG;
        PduPtr pdu(packet->take_pdu());
        TargetPtr target(packet->take_target());
        const int r = send_sync(pdu.get(), target.get());
        packet->set_pdu(pdu.release());
        packet->set_target(target.release());
        return r;
    }

    int send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** list) override {
        PmcLogTrace trace(slog(),
                          "v3RequestSession::send_broad_cast_sync(IPmsSnmpPacket*, "
                          "IPmsSnmpPacketList**)");
        if (!packet) return PMS_E_ARG;
        return send_broad_cast_sync(packet->get_pdu(), packet->get_target(), list);
    }

    int send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target,
                             IPmsSnmpPacketList** list) override {
        PmcLogTrace trace(slog(),
                          "v3RequestSession::send_broad_cast_sync(IPmsPdu*, IPmsSnmpTarget*, "
                          "IPmsSnmpPacketList**)");
        LibraryBracket bracket;
        return broadcast(pdu, target, list, bracket.lock());
    }
};

// The dispatcher makes SNMPv3 sessions through this factory from the library's load on.
[[maybe_unused]] const bool g_registered = [] {
    pms_register_v3_session_factory(pms_create_v3_request_session);
    return true;
}();

}  // namespace

int pms_v3_convert_value(const netsnmp_variable_list* v, IPmsValue** out) {
    if (!v || !out) return PMS_E_ARG;
    return convert_value(v, out);
}

int pms_v3_convert_answer(const netsnmp_pdu* answer, IPmsPdu* pdu, IPmsSnmpTarget* target) {
    if (!answer || !pdu || !target) return PMS_E_ARG;
    return convert_answer(answer, pdu, target);
}

size_t pms_v3_engines_heard(const char* probed, bool ipv6, int request_id,
                            const std::vector<PmsV3DiscoveryEvent>& events) {
    if (!probed) return 0;
    DiscoveryState st;
    describe_probe(probed, ipv6, &st);
    st.request_id = request_id;
    for (const PmsV3DiscoveryEvent& e : events)
        discovery_callback(e.operation, nullptr, e.request_id, e.answer, &st);
    return st.engines.size();
}

bool pms_v3_probe_accepts(const char* probed, bool ipv6, const char* sender) {
    if (!probed || !sender) return false;
    DiscoveryState st;
    describe_probe(probed, ipv6, &st);
    return sender_fits(st, sender);
}

IPmsSession* pms_create_v3_request_session(int* err) {
    IPmsSession* s = new (std::nothrow) V3RequestSession();
    if (err) *err = s ? 0 : PMS_E_MEMORY;
    return s;
}

int pms_map_netsnmp_error(int e) {
    switch (e) {
        case 0:
            return 0;
        case -3:
        case -4:
        case -5:
        case -14:
        case -17:
        case -19:
        case -23:
        case -27:
        case -28:
        case -45:
        case -56:
        case -57:
        case -58:
        case -59:
        case -60:
        case -61:
            return PMS_E_ARG;
        case -62:
            return PMS_E_MEMORY;
        case -24:
            return PMC_E_TIMEOUT;
        case -25:
        case -32:
            return E_RECEIVE;
        case -12:
            return E_SEND;
        case -30:
        case -33:
        case -34:
        case -35:
        case -36:
        case -37:
        case -42:
        case -43:
        case -44:
        case -46:
            return E_USM;
        case -11:
        case -13:
        case -29:
        case -31:
        case -38:
        case -41:
        case -47:
        case -48:
        case -49:
        case -50:
        case -64:
            return E_DECODE;
        default:
            return E_OTHER;  // -66 included: a context probe in this net-snmp
    }
}
