// Fuzz target: SNMPv3 answers as net-snmp hands them to the library. The bytes are a PDU that
// net-snmp's own parser reads (bindings of every type and length), with the fields of the
// answer's security header and its sender taken from the input; the library turns it into its
// PDU and target, and engine discovery takes (or leaves) its sender as an engine.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devmgr/transport/v3_request_session_seams.h"

namespace {

// A heap copy of bytes in net-snmp's way (freed by snmp_free_pdu); null for none.
template <class T>
T* Copy(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    auto* out = static_cast<T*>(std::malloc(bytes.size()));
    if (out) std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    static const bool started = [] {
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
        return true;
    }();
    (void)started;
    FuzzedDataProvider in(data, size);
    netsnmp_pdu* answer = snmp_pdu_create(SNMP_MSG_RESPONSE);
    if (!answer) return 0;
    answer->version = in.ConsumeBool() ? SNMP_VERSION_3 : in.ConsumeIntegral<uint8_t>();
    answer->securityLevel = in.ConsumeIntegralInRange<int>(0, 4);
    const std::string name = in.ConsumeRandomLengthString(40);
    answer->securityName = Copy<char>(name);
    answer->securityNameLen = answer->securityName ? name.size() : 0;
    const std::string context = in.ConsumeRandomLengthString(40);
    answer->contextName = Copy<char>(context);
    answer->contextNameLen = answer->contextName ? context.size() : 0;
    const std::string engine = in.ConsumeRandomLengthString(40);
    answer->securityEngineID = Copy<u_char>(engine);
    answer->securityEngineIDLen = answer->securityEngineID ? engine.size() : 0;
    // The sender, as net-snmp's UDP transports keep it.
    const bool six = in.ConsumeBool();
    if (six) {
        auto* sender = static_cast<sockaddr_in6*>(std::calloc(1, sizeof(sockaddr_in6)));
        sender->sin6_family = AF_INET6;
        const std::string bytes = in.ConsumeBytesAsString(16);
        std::memcpy(&sender->sin6_addr, bytes.data(), bytes.size());
        answer->transport_data = sender;
        answer->transport_data_length = sizeof *sender;
    } else {
        auto* sender = static_cast<sockaddr_in*>(std::calloc(1, sizeof(sockaddr_in)));
        sender->sin_family = in.ConsumeBool() ? AF_INET : AF_UNIX;
        sender->sin_addr.s_addr = in.ConsumeIntegral<uint32_t>();
        answer->transport_data = sender;
        answer->transport_data_length =
            in.ConsumeBool() ? sizeof *sender : in.ConsumeIntegralInRange<size_t>(0, 15);
    }
    const int request_id = in.ConsumeIntegral<int>();
    std::string pdu_bytes = in.ConsumeRemainingBytesAsString();
    size_t length = pdu_bytes.size();
    // net-snmp reads the PDU (command, ids, error fields, bindings); what it cannot read stays
    // as far as it got.
    snmp_pdu_parse(answer, reinterpret_cast<u_char*>(pdu_bytes.data()), &length);

    int err = 0;
    IPmsPdu* pdu = pms_create_pdu(&err);
    IPmsUsmTarget* target = pms_create_usm_target(&err);
    if (pdu && target) pms_v3_convert_answer(answer, pdu, target);
    if (pdu) pdu->release();
    if (target) target->release();
    for (const netsnmp_variable_list* v = answer->variables; v; v = v->next_variable) {
        IPmsValue* value = nullptr;
        if (pms_v3_convert_value(v, &value) == 0 && value) value->release();
    }
    const int answer_id = answer->reqid;
    for (const char* probed : {"255.255.255.255", "::1", "ff02::1%lo", "10.0.0.7"}) {
        const bool ipv6 = std::strchr(probed, ':') != nullptr;
        const size_t engines =
            pms_v3_engines_heard(probed, ipv6, request_id,
                                 {{NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, request_id, answer},
                                  {NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, answer_id, answer},
                                  {NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, request_id, nullptr},
                                  {NETSNMP_CALLBACK_OP_TIMED_OUT, request_id, nullptr}});
        if (engines > 1) std::abort();  // one sender is at most one engine
    }
    snmp_free_pdu(answer);
    return 0;
}
