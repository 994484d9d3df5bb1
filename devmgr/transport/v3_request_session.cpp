// SNMPv3 over net-snmp. net-snmp keeps its state in process-wide variables, which it shares
// with a host program that uses net-snmp too; every exchange of this library runs under one
// process-wide lock, and changes as little of that state as it can (see LibraryBracket).
#include "devmgr/transport/v3_request_session.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmpusm.h>
// clang-format on

#include <arpa/inet.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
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

std::mutex g_lock;  // net-snmp's state is process-wide
bool g_started = false;

// While net-snmp has no log handler it turns on logging to standard error for good at its
// first message. A handler that drops the messages stands in for the time of an exchange
// when the host has none of its own; the host's handlers, when it has some, hear them.
class QuietLog {
  public:
    QuietLog() {
        if (!snmp_get_do_logging())
            handler_ = netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
    }
    ~QuietLog() {
        if (handler_) netsnmp_remove_loghandler(handler_);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

  private:
    netsnmp_log_handler* handler_ = nullptr;
};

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

// The users net-snmp keeps (with keys localised from pass phrases) when an exchange begins.
std::set<const struct usmUser*> current_users() {
    std::set<const struct usmUser*> users;
    for (const struct usmUser* u = usm_get_userList(); u; u = u->next) users.insert(u);
    return users;
}

// Forgets the users net-snmp cached during this library's exchanges, with their keys; those
// that were there before (the host program's) stay.
void purge_users(const std::set<const struct usmUser*>& kept) {
    struct usmUser* u = usm_get_userList();
    while (u) {
        struct usmUser* next = u->next;
        if (!kept.count(u)) {
            usm_remove_user(u);
            usm_free_user(u);
        }
        u = next;
    }
}

// Held for a whole exchange: the lock, the started library, a quiet log, and the purge of the
// exchange's users at the end (so each call stands on its own pass phrases).
class LibraryBracket {
  public:
    LibraryBracket() : lock_(g_lock) {
        start_library();
        users_ = current_users();
    }
    ~LibraryBracket() { purge(); }
    void purge() const { purge_users(users_); }

  private:
    std::lock_guard<std::mutex> lock_;
    QuietLog log_;
    std::set<const struct usmUser*> users_;
};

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

// One net-snmp session for one exchange.
class LibSession {
  public:
    // net-snmp's own copy of the session keeps the keys made from the pass phrases until it is
    // freed, uncleared: they are cleared first.
    ~LibSession() {
        if (!sp_) return;
        if (netsnmp_session* own = snmp_sess_session(sp_)) {
            pms_wipe(own->securityAuthKey, sizeof own->securityAuthKey);
            pms_wipe(own->securityPrivKey, sizeof own->securityPrivKey);
            own->securityAuthKeyLen = 0;
            own->securityPrivKeyLen = 0;
        }
        snmp_sess_close(sp_);
    }

    // Opens the session for the user-based target `t`; `probe` opens it for engine discovery
    // (no user, no keys, net-snmp's own probing off).
    int open(IPmsUsmTarget* t, bool probe) {
        netsnmp_session s;
        // The keys made from the pass phrases go with the frame, on every path.
        const PmsWipeOnExit<netsnmp_session> wipe(s);
        snmp_sess_init(&s);
        if (t->get_version() != PMS_SNMP_V3) return PMS_E_ARG;
        s.version = SNMP_VERSION_3;
        s.retries = t->get_retries();
        s.timeout = static_cast<long>(t->get_timeout()) * 1000L;
        if (probe) {
            s.flags |= SNMP_FLAGS_DONT_PROBE;
            s.securityLevel = SNMP_SEC_LEVEL_NOAUTH;
        } else {
            if (const int r = credentials(t, &s)) return r;
        }
        if (const int r = peer_name(t)) return r;
        s.peername = peer_.data();
        const IPmsOctets* engine = probe ? nullptr : t->get_engine_id();
        std::vector<u_char> engine_bytes;
        if (engine && engine->length() > 0) {
            engine_bytes.assign(engine->data(), engine->data() + engine->length());
            s.securityEngineID = engine_bytes.data();
            s.securityEngineIDLen = engine_bytes.size();
        }
        sp_ = snmp_sess_open(&s);
        if (!sp_) {
            const int r = plain_error(&s, "snmp_open");
            return r == E_OTHER ? PMS_E_ARG : r;
        }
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
            switch (t->get_auth_protocol()) {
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
            switch (t->get_priv_protocol()) {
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
    static int derive(netsnmp_session* s, const char* phrase, u_char* key, size_t* length,
                      size_t capacity) {
        if (!phrase || !*phrase) return 0;
        *length = capacity;
        if (generate_Ku(s->securityAuthProto, static_cast<u_int>(s->securityAuthProtoLen),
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

    void* sp_ = nullptr;
    char user_[PMS_USM_USER_NAME_MAX + 1] = "";
    std::string peer_;
    std::string context_;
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

// One request and its answer; the lock is held by the caller.
int exchange(IPmsPdu* pdu, IPmsSnmpTarget* target) {
    PmcLogTrace trace(slog(), "v3RequestSession::send_sync_internal(IPmsPdu*, IPmsSnmpTarget*)");
    if (!pdu || !target) return PMS_E_ARG;
    IPmsUsmTarget* usm = target->as_usm();
    if (!usm) return PMS_E_ARG;
    pdu->set_request_id(pms_next_request_id());
    const int type = request_type(pdu->get_kind());
    if (type < 0) return PMS_E_ARG;
    LibSession session;
    if (const int r = session.open(usm, false)) return r;
    NetsnmpPdu request{snmp_pdu_create(type)};
    if (!request.p) {
        slog().log(PMC_LOG_ERROR, "snmp_pdu_create(): unknown");
        return PMS_E_MEMORY;
    }
    if (const int r = add_bindings(pdu, request.p)) return r;
    NetsnmpPdu answer;
    const int status = snmp_sess_synch_response(session.handle(), request.p, &answer.p);
    request.p = nullptr;  // net-snmp took it
    int result = 0;
    if (status != STAT_SUCCESS) {
        const int mapped = session_error(session.handle(), "snmp_synch_response");
        result = status == STAT_TIMEOUT ? PMC_E_TIMEOUT : mapped;
        if (result == 0) result = E_OTHER;
    }
    if (!answer.p) return result ? result : E_RECEIVE;
    const int converted = convert_answer(answer.p, pdu, target);
    return result ? result : converted;
}

// ---- engine discovery ----

struct Engine {
    std::string address;
    std::vector<u_char> engine_id;
};

struct DiscoveryState {
    bool waiting = true;
    int status = STAT_SUCCESS;
    long request_id = 0;
    std::string probed;  // the address the probe went to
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
    } else if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        st->waiting = false;
        st->status = STAT_TIMEOUT;
    } else if (operation == NETSNMP_CALLBACK_OP_DISCONNECT) {
        st->waiting = false;
        st->status = STAT_ERROR;
    }
    return 2;  // keep the request open: more engines may answer
}

// Describes the probed address: broadcast or not, and a directed broadcast's subnet.
void describe_probe(const char* text, bool ipv6, DiscoveryState* st) {
    st->probed = text;
    if (ipv6) {
        st->family = AF_INET6;
        std::string bare = st->probed.substr(0, st->probed.find('%'));
        in6_addr in6{};
        st->broadcast = inet_pton(AF_INET6, bare.c_str(), &in6) == 1 && in6.s6_addr[0] == 0xFF;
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

// Probes for engines at the target's address; the engines in order of their first answer.
int discover_engines(IPmsUsmTarget* target, std::vector<Engine>* engines) {
    PmcLogTrace trace(slog(), "v3RequestSession::get_engine_id_broad_cast");
    const IPmcNetworkAddress* address = target->get_address();
    if (!address || !address->text()) return PMS_E_ARG;
    LibSession session;
    if (const int r = session.open(target, true)) return r;
    NetsnmpPdu probe{snmp_pdu_create(SNMP_MSG_GET)};
    if (!probe.p) return PMS_E_MEMORY;
    probe.p->version = SNMP_VERSION_3;
    probe.p->securityModel = SNMP_SEC_MODEL_USM;
    probe.p->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
    // An empty (not a missing) user and context, as an engine discovery carries them.
    probe.p->securityName = strdup("");
    probe.p->contextName = strdup("");
    if (!probe.p->securityName || !probe.p->contextName) return PMS_E_MEMORY;
    DiscoveryState st;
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
    while (st.waiting) {
        int fds = 0, block = 1;
        fd_set read_set;
        FD_ZERO(&read_set);
        timeval timeout{};
        snmp_sess_select_info(session.handle(), &fds, &read_set, &timeout, &block);
        const int n = select(fds, &read_set, nullptr, nullptr, block ? nullptr : &timeout);
        if (n > 0) {
            snmp_sess_read(session.handle(), &read_set);
        } else if (n == 0) {
            snmp_sess_timeout(session.handle());
        } else if (errno != EINTR) {
            slog().log(PMC_LOG_ERROR, "snmp_sess_synch_response_cb(): select: %s",
                       std::strerror(errno));
            return E_OTHER;
        }
    }
    *engines = std::move(st.engines);
    if (st.status == STAT_ERROR) return E_OTHER;
    return 0;  // a final time-out ends the listening, with the engines heard until then
}

bool per_device(int status) {
    return status == E_DECODE || status == E_USM || status == E_RECEIVE || status == PMC_E_TIMEOUT;
}

int broadcast(IPmsPdu* pdu, IPmsSnmpTarget* target, IPmsSnmpPacketList** list,
              const LibraryBracket& bracket) {
    if (!pdu || !target || !list) return PMS_E_ARG;
    IPmsUsmTarget* usm = target->as_usm();
    if (!usm) return PMS_E_ARG;
    std::vector<Engine> engines;
    if (const int r = discover_engines(usm, &engines)) return r;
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
        status = exchange(request.get(), copy.get());
        bracket.purge();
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
        return exchange(pdu, target);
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
        return broadcast(pdu, target, list, bracket);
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
