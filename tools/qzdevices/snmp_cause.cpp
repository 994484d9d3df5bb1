// The device's refusal in net-snmp's words.
#include "tools/qzdevices/snmp_cause.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <cstdlib>
#include <cstring>

namespace qzdevices {
namespace {

// net-snmp set up as the tool needs it: no snmp.conf (whose defaults would change the
// request), no persistent state, no MIB files; its log messages dropped.
void start_net_snmp() {
    // The initialiser of a function-local static runs once per process, on the first call, so
    // later calls cost only a check. The options are set before init_snmp because that call is
    // what reads configuration and loads MIBs; set after it, they would come too late.
    static const bool started = [] {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS, "");
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
        init_snmp("qzdevices");
        return true;
    }();
    (void)started;
}

// The session's Ku from a pass phrase, with the session's authentication hash.
bool make_key(netsnmp_session& s, const char* phrase, u_char* key, size_t* length) {
    *length = USM_AUTH_KU_LEN;
    // On entry *length is the room in the key buffer, on success the length of the key made. The
    // hash is taken from the session, so securityAuthProto must be set before this is called.
    // generate_Ku refuses a phrase shorter than eight characters.
    return generate_Ku(s.securityAuthProto, static_cast<u_int>(s.securityAuthProtoLen),
                       reinterpret_cast<const u_char*>(phrase), std::strlen(phrase), key,
                       length) == SNMPERR_SUCCESS;
}

// snmp_error allocates the text and leaves freeing it to the caller, so it is copied out first. A
// null text becomes an empty string.
std::string error_text(netsnmp_session* s) {
    int sys_errno = 0, snmp_errno = 0;
    char* text = nullptr;
    snmp_error(s, &sys_errno, &snmp_errno, &text);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

}  // namespace

// Each stage runs only while cause is still empty, so the first failure is the one returned. The
// call blocks until the device answers or the retries run out.
std::string net_snmp_cause(const V3Request& r) {
    start_net_snmp();
    netsnmp_session s;
    snmp_sess_init(&s);
    // The brackets keep the colons of an IPv6 address apart from the one before the port. The
    // session only points into peer, user and context, so these strings must live until
    // snmp_sess_open has copied them.
    const std::string peer =
        (r.ipv6 ? "udp6:[" + r.address + "]" : "udp:" + r.address) + ":" + std::to_string(r.port);
    s.peername = const_cast<char*>(peer.c_str());
    s.version = SNMP_VERSION_3;
    // net-snmp counts in microseconds: 1000 ms becomes 1000000. The time-out holds for each try,
    // so one retry can double the wait.
    s.timeout = static_cast<long>(r.timeout_ms) * 1000L;
    s.retries = static_cast<int>(r.retries);
    std::string user = r.usm.user_name;
    s.securityName = user.data();
    s.securityNameLen = user.size();
    std::string context = r.usm.context_name;
    if (!context.empty()) {
        s.contextName = context.data();
        s.contextNameLen = context.size();
    }
    // 2 asks for authentication and privacy, 1 for authentication alone; every other value means
    // neither.
    s.securityLevel = r.usm.security_level == 2   ? SNMP_SEC_LEVEL_AUTHPRIV
                      : r.usm.security_level == 1 ? SNMP_SEC_LEVEL_AUTHNOPRIV
                                                  : SNMP_SEC_LEVEL_NOAUTH;
    // MD5 and SHA authentication, then DES and AES privacy. Each identifier has ten parts, which
    // is the length given below. Protocol value 2 picks SHA or AES, any other value MD5 or DES.
    static oid md5[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 2};
    static oid sha[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 3};
    static oid des[] = {1, 3, 6, 1, 6, 3, 10, 1, 2, 2};
    static oid aes[] = {1, 3, 6, 1, 6, 3, 10, 1, 2, 4};
    s.securityAuthProto = r.usm.auth_protocol == 2 ? sha : md5;
    s.securityAuthProtoLen = 10;
    s.securityPrivProto = r.usm.priv_protocol == 2 ? aes : des;
    s.securityPrivProtoLen = 10;
    std::string cause;
    if (s.securityLevel != SNMP_SEC_LEVEL_NOAUTH &&
        !make_key(s, r.usm.auth_pass_phrase, s.securityAuthKey, &s.securityAuthKeyLen))
        cause = "the authentication pass phrase makes no key";
    // The privacy key is also made with the authentication hash, as the user-based security model
    // requires.
    if (cause.empty() && s.securityLevel == SNMP_SEC_LEVEL_AUTHPRIV &&
        !make_key(s, r.usm.priv_pass_phrase, s.securityPrivKey, &s.securityPrivKeyLen))
        cause = "the privacy pass phrase makes no key";
    void* session = cause.empty() ? snmp_sess_open(&s) : nullptr;
    // When opening fails there is no session to ask, so the error is read from s.
    if (cause.empty() && !session) cause = error_text(&s);
    if (session) {
        netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
        const oid sys_object_id[] = {1, 3, 6, 1, 2, 1, 1, 2, 0};
        snmp_add_null_var(request, sys_object_id, OID_LENGTH(sys_object_id));
        netsnmp_pdu* answer = nullptr;
        // The call takes over request, sent or not, so it must not be freed here; answer belongs
        // to this function.
        const int status = snmp_sess_synch_response(session, request, &answer);
        if (status == STAT_SUCCESS && answer) {
            // The exchange itself worked, but the device may still refuse the object: error status
            // 16, for example, gives the authorizationError text.
            if (answer->errstat != SNMP_ERR_NOERROR) cause = snmp_errstring(answer->errstat);
        } else if (status == STAT_TIMEOUT) {
            cause = "Timeout: No Response";
        } else {
            // After opening, errors are recorded in the library's own session behind the handle,
            // not in s. A success without an answer also ends up here.
            cause = error_text(snmp_sess_session(session));
        }
        if (answer) snmp_free_pdu(answer);
        snmp_sess_close(session);
    }
    // Clears the derived keys from the stack, also when no session was opened. explicit_bzero is
    // used because the compiler may drop a plain memset of memory that is not read again.
    explicit_bzero(s.securityAuthKey, sizeof s.securityAuthKey);
    explicit_bzero(s.securityPrivKey, sizeof s.securityPrivKey);
    return cause;
}

}  // namespace qzdevices
