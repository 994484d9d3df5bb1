// Encoding and decoding of a GetResponse with 20 bindings of mixed types: the library's BER codec
// side by side with net-snmp's own PDU build and parse functions.
#include <benchmark/benchmark.h>
// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_transport_registry.h"
#include "devmgr/testing/net_snmp_content.h"

namespace {

// Times one fixed message through two SNMP codecs and checks that they agree on it. Two builders
// walk the same table, one producing a packet for the library's codec and the other a net-snmp
// PDU, so both sides start from the same names, kinds and texts. The benchmarks differ in what
// sits inside the timed loop: encoding, decoding, building first, or creating new objects per
// iteration. The decode-only runs of both sides read bytes made by the library's encoder. A failed
// call marks the run through SkipWithError, and the last benchmark compares the two encodings byte
// by byte.
struct Sample {
    const char* name;
    // Serves both sides: it selects the library's value type and, cast to a byte, is passed to
    // net-snmp as the variable type, so the two numberings have to coincide.
    int kind;
    const char* text;
};

// A typical status answer: device texts, counters, states, addresses and OIDs.
const Sample kBindings[20] = {
    {"1.3.6.1.2.1.1.1.0", PMS_OCTET_STRING, "Office printer QZ-4500 firmware 2.31.7"},
    {"1.3.6.1.2.1.1.2.0", PMS_OBJECT_ID, "1.3.6.1.4.1.32473.2.1.45"},
    {"1.3.6.1.2.1.1.3.0", PMS_TIME_TICKS, "123456789"},
    {"1.3.6.1.2.1.1.5.0", PMS_OCTET_STRING, "printer-3rd-floor"},
    {"1.3.6.1.2.1.1.6.0", PMS_OCTET_STRING, "Building B, room 314"},
    {"1.3.6.1.2.1.25.3.2.1.5.1", PMS_INTEGER, "2"},
    {"1.3.6.1.2.1.25.3.5.1.1.1", PMS_INTEGER, "3"},
    {"1.3.6.1.2.1.25.2.2.0", PMS_INTEGER, "1572864"},
    {"1.3.6.1.2.1.43.8.2.1.10.1.1", PMS_INTEGER, "250"},
    {"1.3.6.1.2.1.43.8.2.1.10.1.2", PMS_INTEGER, "-3"},
    {"1.3.6.1.2.1.43.11.1.1.9.1.1", PMS_INTEGER, "7800"},
    {"1.3.6.1.2.1.43.10.2.1.4.1.1", PMS_COUNTER32, "184467"},
    {"1.3.6.1.2.1.2.2.1.10.1", PMS_COUNTER32, "3000000000"},
    {"1.3.6.1.2.1.2.2.1.5.1", PMS_GAUGE32, "1000000000"},
    {"1.3.6.1.2.1.31.1.1.1.6.1", PMS_COUNTER64, "98765432109876"},
    {"1.3.6.1.2.1.4.20.1.1.192.168.1.50", PMS_IP_ADDRESS, "192.168.1.50"},
    {"1.3.6.1.2.1.2.2.1.6.1", PMS_OCTET_STRING, "\x00\x1b\x2c\x3d\x4e\x5f"},
    {"1.3.6.1.2.1.43.5.1.1.17.1", PMS_OCTET_STRING, "QZ4500-00012345"},
    {"1.3.6.1.2.1.25.3.2.1.3.1", PMS_OCTET_STRING, "Printer Controller v1.2.3"},
    {"1.3.6.1.2.1.43.18.1.1.8.1.1", PMS_OCTET_STRING, "Tray 2 is empty"},
};

// Callers release just the returned packet. The PDU, the target, the OIDs and the values are
// handed over through the setters and add_var_bind and are not released here.
IPmsSnmpPacket* make_response() {
    IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
    IPmsCommunityTarget* target = pms_create_community_target(nullptr);
    target->set_version(PMS_SNMP_V2C);
    target->set_community("public");
    target->set_max_message_size(1472);
    IPmsPdu* pdu = pms_create_pdu(nullptr);
    pdu->set_kind(PMS_PDU_RESPONSE);
    // Has to stay equal to reqid in make_net_snmp_response, as do the version and the community,
    // or BM_CheckSameBytes reports different messages.
    pdu->set_request_id(0x12345678);
    for (const Sample& s : kBindings) {
        IPmsValue* value = pms_create_value_from_string(s.text, s.kind, nullptr);
        pdu->add_var_bind(pms_create_oid_from_string(s.name, nullptr), value);
    }
    packet->set_pdu(pdu);
    packet->set_target(target);
    return packet;
}

// Yields a private copy of the encoded message, so the bytes outlive both the packet and the raw
// buffer. There is no benchmark state here to report an error to, hence the abort.
std::vector<uint8_t> encoded_response() {
    IPmsSnmpPacket* packet = make_response();
    PmsRawPacket raw;
    if (pmc_get_transport_registry()->encode(packet, &raw, nullptr) != PMS_OK) std::abort();
    packet->release();
    return {raw.mark(), raw.mark() + raw.message_length()};
}

// The packet is built before the loop and raw is kept across iterations, so the time covers
// encoding without the cost of parsing texts or creating the packet.
void BM_Qz_Encode(benchmark::State& state) {
    IPmsSnmpPacket* packet = make_response();
    IPmsTransportRegistry* registry = pmc_get_transport_registry();
    PmsRawPacket raw;
    for (auto _ : state) {
        if (registry->encode(packet, &raw, nullptr) != PMS_OK) state.SkipWithError("encode");
        // Makes the result count as used, so the optimizer cannot drop the work that produced it.
        benchmark::DoNotOptimize(raw.mark());
    }
    packet->release();
}
BENCHMARK(BM_Qz_Encode);

// Decoding into the packet of the request, as the request session does.
void BM_Qz_Decode(benchmark::State& state) {
    std::vector<uint8_t> bytes = encoded_response();
    IPmsTransportRegistry* registry = pmc_get_transport_registry();
    IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
    PmsRawPacket raw;
    // The block is attached under the CRT ownership kind although the vector owns it, which is why
    // detach has to follow after the loop.
    raw.attach(bytes.data(), static_cast<int>(bytes.size()), PMS_RAW_OWNER_CRT);
    for (auto _ : state) {
        if (registry->decode(&raw, packet, PMS_TARGET_COMMUNITY) != PMS_OK) {
            state.SkipWithError("decode");
        }
        benchmark::DoNotOptimize(packet->get_pdu());
    }
    // Takes the vector's memory back before raw is destroyed; otherwise raw and the vector would
    // both lay claim to the same block.
    raw.detach(nullptr);
    packet->release();
}
BENCHMARK(BM_Qz_Decode);

// Decoding into a new packet every time: every object is allocated.
void BM_Qz_DecodeFresh(benchmark::State& state) {
    std::vector<uint8_t> bytes = encoded_response();
    IPmsTransportRegistry* registry = pmc_get_transport_registry();
    PmsRawPacket raw;
    raw.attach(bytes.data(), static_cast<int>(bytes.size()), PMS_RAW_OWNER_CRT);
    for (auto _ : state) {
        // Creating and releasing the packet belong to the measured work here; the difference from
        // BM_Qz_Decode is the price of not reusing objects.
        IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
        if (registry->decode(&raw, packet, PMS_TARGET_COMMUNITY) != PMS_OK) {
            state.SkipWithError("decode");
        }
        benchmark::DoNotOptimize(packet->get_pdu());
        packet->release();
    }
    raw.detach(nullptr);
}
BENCHMARK(BM_Qz_DecodeFresh);

// The request session's round: the request is encoded (again on a retry) and the answer is
// decoded into the same PDU.
void BM_Qz_EncodeDecode(benchmark::State& state) {
    IPmsSnmpPacket* packet = make_response();
    IPmsTransportRegistry* registry = pmc_get_transport_registry();
    PmsRawPacket raw;
    for (auto _ : state) {
        if (registry->encode(packet, &raw, nullptr) != PMS_OK) state.SkipWithError("encode");
        // Decoding overwrites the packet that was just encoded, so the next iteration encodes what
        // this one decoded. The loop therefore depends on the content surviving the round trip.
        if (registry->decode(&raw, packet, PMS_TARGET_COMMUNITY) != PMS_OK) {
            state.SkipWithError("decode");
        }
        benchmark::DoNotOptimize(packet->get_pdu());
    }
    packet->release();
}
BENCHMARK(BM_Qz_EncodeDecode);

// A first encode: the packet is built from its texts, as the readers build requests, and
// encoded once.
void BM_Qz_BuildEncode(benchmark::State& state) {
    IPmsTransportRegistry* registry = pmc_get_transport_registry();
    PmsRawPacket raw;
    for (auto _ : state) {
        // Parsing the names and values of the table is part of the measured time, and so is the
        // release at the end of the iteration.
        IPmsSnmpPacket* packet = make_response();
        if (registry->encode(packet, &raw, nullptr) != PMS_OK) state.SkipWithError("encode");
        benchmark::DoNotOptimize(raw.mark());
        packet->release();
    }
}
BENCHMARK(BM_Qz_BuildEncode);

// Keeps the request untouched and decodes into a new packet per iteration. This is the counterpart
// of BM_NetSnmp_EncodeDecode, which also creates a new PDU for each parse.
void BM_Qz_EncodeDecodeFresh(benchmark::State& state) {
    IPmsSnmpPacket* request = make_response();
    IPmsTransportRegistry* registry = pmc_get_transport_registry();
    PmsRawPacket raw;
    for (auto _ : state) {
        if (registry->encode(request, &raw, nullptr) != PMS_OK) state.SkipWithError("encode");
        IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
        if (registry->decode(&raw, packet, PMS_TARGET_COMMUNITY) != PMS_OK) {
            state.SkipWithError("decode");
        }
        benchmark::DoNotOptimize(packet->get_pdu());
        packet->release();
    }
    request->release();
}
BENCHMARK(BM_Qz_EncodeDecodeFresh);

// net-snmp ---------------------------------------------------------------------------------

void init_net_snmp() {
    // A function-local static runs its initializer once, however many benchmarks call this, and
    // later calls cost just the check.
    static bool done = [] {
        // No configuration files, no persistent state, no MIB loading: only the codec is used.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        return true;
    }();
    (void)done;
}

// A v2c session for net-snmp's build and parse functions, the library set up first.
void start_v2c_session(netsnmp_session& session) {
    init_net_snmp();
    snmp_sess_init(&session);
    // Has to come after snmp_sess_init, which fills the whole session with defaults and would
    // overwrite the version.
    session.version = SNMP_VERSION_2c;
}

// Builds the net-snmp twin of make_response; the caller frees it with snmp_free_pdu. Values go
// through the library's text parser first and are then converted to the form net-snmp expects, so
// both messages carry the same content.
netsnmp_pdu* make_net_snmp_response() {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    pdu->version = SNMP_VERSION_2c;
    pdu->reqid = 0x12345678;
    pdu->errstat = 0;
    pdu->errindex = 0;
    // Allocated with malloc because snmp_free_pdu frees the community along with the PDU. Seven
    // bytes hold the six letters and the terminator, while community_len counts the six letters
    // alone.
    pdu->community = static_cast<u_char*>(malloc(7));
    std::memcpy(pdu->community, "public", 7);
    pdu->community_len = 6;
    for (const Sample& s : kBindings) {
        IPmsValue* value = pms_create_value_from_string(s.text, s.kind, nullptr);
        const net_snmp_content::OidParts name(s.name);
        const net_snmp_content::Content content(s.kind, *value);
        snmp_pdu_add_variable(pdu, name.parts, name.length, static_cast<u_char>(s.kind),
                              content.data, content.size);
        // Can go at this point because snmp_pdu_add_variable has copied the name and the data;
        // releasing it earlier would pull the content away from under that call.
        value->release();
    }
    return pdu;
}

void BM_NetSnmp_Encode(benchmark::State& state) {
    netsnmp_session session;
    start_v2c_session(session);
    netsnmp_pdu* pdu = make_net_snmp_response();
    size_t capacity = 1472;
    // Comes from malloc and is passed by address together with its capacity, since snmp_build may
    // reallocate it and update both. Use the two variables after the call, not the initial 1472.
    auto* buffer = static_cast<u_char*>(malloc(capacity));
    for (auto _ : state) {
        // Counts the bytes already written, measured from the end of the buffer. It must restart
        // at zero, or the next message would be placed in front of the previous one and the buffer
        // would keep growing.
        size_t offset = 0;
        if (snmp_build(&buffer, &capacity, &offset, &session, pdu) != 0) {
            state.SkipWithError("snmp_build");
        }
        benchmark::DoNotOptimize(buffer);
    }
    free(buffer);
    snmp_free_pdu(pdu);
}
BENCHMARK(BM_NetSnmp_Encode);

// The timed part includes the library's text parser and the conversion to net-snmp content,
// because make_net_snmp_response uses both; it is not a measure of net-snmp alone.
void BM_NetSnmp_BuildEncode(benchmark::State& state) {
    netsnmp_session session;
    start_v2c_session(session);
    size_t capacity = 1472;
    auto* buffer = static_cast<u_char*>(malloc(capacity));
    for (auto _ : state) {
        netsnmp_pdu* pdu = make_net_snmp_response();
        size_t offset = 0;
        if (snmp_build(&buffer, &capacity, &offset, &session, pdu) != 0) {
            state.SkipWithError("snmp_build");
        }
        benchmark::DoNotOptimize(buffer);
        snmp_free_pdu(pdu);
    }
    free(buffer);
}
BENCHMARK(BM_NetSnmp_BuildEncode);

// snmp_parse reads version and community and then the PDU with snmp_pdu_parse.
int net_snmp_parse(netsnmp_session* session, const std::vector<uint8_t>& bytes) {
    netsnmp_pdu* pdu = snmp_pdu_create(0);
    // The cast is needed because snmp_parse takes a non-const pointer. Its result is kept in rc so
    // that the PDU can be freed on success and failure alike.
    int rc = snmp_parse(nullptr, session, pdu, const_cast<u_char*>(bytes.data()), bytes.size());
    benchmark::DoNotOptimize(pdu->variables);
    snmp_free_pdu(pdu);
    return rc;
}

void BM_NetSnmp_Decode(benchmark::State& state) {
    std::vector<uint8_t> bytes = encoded_response();
    netsnmp_session session;
    start_v2c_session(session);
    for (auto _ : state) {
        if (net_snmp_parse(&session, bytes) != 0) state.SkipWithError("snmp_parse");
    }
}
BENCHMARK(BM_NetSnmp_Decode);

void BM_NetSnmp_EncodeDecode(benchmark::State& state) {
    netsnmp_session session;
    start_v2c_session(session);
    netsnmp_pdu* pdu = make_net_snmp_response();
    size_t capacity = 1472;
    auto* buffer = static_cast<u_char*>(malloc(capacity));
    for (auto _ : state) {
        size_t offset = 0;
        if (snmp_build(&buffer, &capacity, &offset, &session, pdu) != 0) {
            state.SkipWithError("snmp_build");
        }
        netsnmp_pdu* parsed = snmp_pdu_create(0);
        // The message is built backwards, so it occupies the last offset bytes of the buffer. With
        // a capacity of 1472 and an offset of 600, it would start at byte 872.
        if (snmp_parse(nullptr, &session, parsed, buffer + capacity - offset, offset) != 0) {
            state.SkipWithError("snmp_parse");
        }
        snmp_free_pdu(parsed);
    }
    free(buffer);
    snmp_free_pdu(pdu);
}
BENCHMARK(BM_NetSnmp_EncodeDecode);

// The two codecs must agree on the message, or the comparison means nothing.
void BM_CheckSameBytes(benchmark::State& state) {
    std::vector<uint8_t> ours = encoded_response();
    netsnmp_session session;
    start_v2c_session(session);
    netsnmp_pdu* pdu = make_net_snmp_response();
    size_t capacity = 1472;
    auto* buffer = static_cast<u_char*>(malloc(capacity));
    size_t offset = 0;
    // The order of the conditions matters: offset is meaningful after a successful build, and the
    // lengths have to match before memcmp may read that many bytes from both blocks.
    bool same = snmp_build(&buffer, &capacity, &offset, &session, pdu) == 0 &&
                offset == ours.size() &&
                std::memcmp(buffer + capacity - offset, ours.data(), offset) == 0;
    free(buffer);
    snmp_free_pdu(pdu);
    if (!same) state.SkipWithError("the codecs build different messages");
    // The comparison is already done; the loop merely gives the framework its iteration, which is
    // why a single one is registered.
    for (auto _ : state) benchmark::DoNotOptimize(same);
    state.counters["bytes"] = static_cast<double>(ours.size());
}
BENCHMARK(BM_CheckSameBytes)->Iterations(1);

}  // namespace
