// Golden SNMPv1/v2c messages shared by the codec tests and the cross-check against net-snmp:
// each row describes a packet and the exact bytes it encodes to.
#pragma once

#include <cctype>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "devmgr/snmp/pms_packet.h"
#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_value.h"

namespace ber_vectors {

// Describes SNMP messages as plain data and turns the descriptions into packets and bytes. A row
// from golden_rows goes through make_packet, which calls make_value for its bindings, while
// from_hex expands the row's hex text into the expected encoding. A test can then compare the two
// in either direction, and to_hex makes actual bytes readable. Bad value texts and bad hex end in
// an exception instead of a wrong expectation.
struct Binding {
    const char* oid;
    int kind;
    std::string value;  // text form; "#hex" gives raw data; empty for NULL and exceptions
};

struct Row {
    const char* name;
    // The number as it appears in the message: rows with 0 encode it as 020100 (v1), rows with 1
    // as 020101 (v2c).
    int version;
    const char* community;
    // Shows up in the bytes as tag A0 plus this number: a GetBulk with 5 starts with A5, a v1 trap
    // with 4 starts with A4.
    int pdu_kind;
    // Signed, and encoded in as few bytes as possible: -5 becomes 0201FB. The v1 trap rows leave
    // it at 0, since that PDU has no request id.
    int request_id;
    int error_status;  // GetBulk: non-repeaters
    int error_index;   // GetBulk: max-repetitions
    // Null outside the trap rows. A v1 trap splits it into enterprise, generic and specific
    // numbers: 1.3.6.1.6.3.1.1.5.0.1 gives generic 0 and specific 0, while 1.3.6.1.4.1.32473.0.3
    // gives enterprise 1.3.6.1.4.1.32473, generic 6 and specific 3.
    const char* trap_oid;
    // Read just when trap_oid is set; make_packet ignores it otherwise.
    uint32_t time_stamp;
    std::vector<Binding> bindings;
    const char* hex;  // whitespace ignored; "HH*N" repeats a byte N times
};

// Test names and messages show a row by its name.
inline void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Reads two digits per byte and skips whitespace between the pairs. Text that is not hex makes
// std::stoul throw.
inline std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < hex.size()) {
        if (std::isspace(static_cast<unsigned char>(hex[i]))) {
            ++i;
            continue;
        }
        uint8_t b = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
        i += 2;
        size_t repeat = 1;
        if (i < hex.size() && hex[i] == '*') {
            size_t used = 0;
            // The count is decimal and runs to the first non-digit, so whitespace must separate it
            // from further bytes. For "61*200 3082", used is 3 and i moves four places, past the
            // star and the count, giving 200 bytes of 0x61.
            repeat = std::stoul(hex.substr(i + 1), &used);
            i += 1 + used;
        }
        out.insert(out.end(), repeat, b);
    }
    return out;
}

// Upper-case digits without separators, high half of the byte first, so 0x7F becomes "7F".
// from_hex reads the result back.
inline std::string to_hex(const uint8_t* data, size_t size) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Picks one of three routes by the text. An empty text leaves the new value at its default, which
// for an octet string encodes as 0400. The raw route can carry zero bytes, as in "#517A00FF",
// which a C string could not. The caller owns the result.
inline IPmsValue* make_value(const Binding& b) {
    int err = 0;
    IPmsValue* value = nullptr;
    if (b.value.empty()) {
        value = pms_create_value(b.kind, &err);
    } else if (b.value[0] == '#') {
        value = pms_create_value(b.kind, &err);
        std::vector<uint8_t> bytes = from_hex(b.value.substr(1));
        if (value != nullptr) err = value->set_data(bytes.data(), static_cast<int>(bytes.size()));
    } else {
        value = pms_create_value_from_string(b.value.c_str(), b.kind, &err);
    }
    // Covers the three routes at once: a value that could not be created and one that rejected its
    // text or data.
    if (value == nullptr || err != PMS_OK) throw std::runtime_error("bad test value " + b.value);
    return value;
}

// The packet a row describes (the caller releases it).
inline IPmsSnmpPacket* make_packet(const Row& row, int max_message_size = 2048) {
    IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
    IPmsCommunityTarget* target = pms_create_community_target(nullptr);
    target->set_version(row.version);
    target->set_community(row.community);
    target->set_max_message_size(max_message_size);
    IPmsPdu* pdu = pms_create_pdu(nullptr);
    // Set explicitly so that a row without bindings still has a list: v1_trap_specific ends in
    // 3000, an empty sequence.
    pdu->set_var_bind_list(pms_create_var_bind_list(nullptr));
    pdu->set_kind(row.pdu_kind);
    pdu->set_request_id(row.request_id);
    pdu->set_error_status(row.error_status);
    pdu->set_error_index(row.error_index);
    if (row.trap_oid != nullptr) {
        pdu->set_trap_oid(pms_create_oid_from_string(row.trap_oid, nullptr));
        // The time stamp is a value object of its own, handed to the PDU; 12345 ticks are encoded
        // as 43023039.
        IPmsValue* stamp = pms_create_value(PMS_TIME_TICKS, nullptr);
        stamp->set_uint32(row.time_stamp);
        pdu->set_time_stamp(stamp);
    }
    for (const Binding& b : row.bindings) {
        pdu->add_var_bind(pms_create_oid_from_string(b.oid, nullptr), make_value(b));
    }
    packet->set_pdu(pdu);
    packet->set_target(target);
    return packet;
}

// With kLongB it exercises both long length forms: 200 needs one length byte after the marker
// (81C8), 300 needs two (82012C).
inline const std::string kLongA(200, 'a');
inline const std::string kLongB(300, 'b');

// clang-format off
inline const std::vector<Row>& golden_rows() {
    // Built on the first call and shared by reference afterwards. When adding a row, work the
    // bytes out from the encoding rules: OID 2.999 starts with 2*40+999 = 1079, which in base 128
    // is 8837, and the integer -129 needs two bytes, FF7F. Enclosing lengths change along with the
    // content.
    static const std::vector<Row> rows = {
    {"v1_get_spec", 0, "public", 0, 1, 0, 0, nullptr, 0,
     {{"1.3.6.1.2.1.1.2.0", PMS_NULL, ""}},
     "302602010004067075626C6963A019020101020100020100300E300C06082B060102010102000500"},
    {"v2c_getnext", 1, "public", 1, 2, 0, 0, nullptr, 0,
     {{"1.3.6.1.2.1.1", PMS_NULL, ""}, {"1.3.6.1.2.1.25.3.2.1.5", PMS_NULL, ""}},
     "303402010104067075626C6963A127020102020100020100301C300A06062B06010201010500300E060A2B06"
     "01020119030201050500"},
    {"v2c_getbulk", 1, "public", 5, 3, 0, 10, nullptr, 0,
     {{"1.3.6.1.2.1.2.2.1.2", PMS_NULL, ""}},
     "302702010104067075626C6963A51A02010302010002010A300F300D06092B06010201020201020500"},
    {"v1_set_string", 0, "private", 3, 2147483647, 0, 0, nullptr, 0,
     {{"1.3.6.1.2.1.1.6.0", PMS_OCTET_STRING, "lab"}},
     "302D020100040770726976617465A31F02047FFFFFFF0201000201003011300F06082B060102010106000403"
     "6C6162"},
    {"v2c_set_negative", 1, "private", 3, -5, 0, 0, nullptr, 0,
     {{"1.3.6.1.4.1.32473.8.76.3.2.1.1.101.8.49.50", PMS_INTEGER, "-129"}},
     "3033020101040770726976617465A3250201FB020100020100301A301806122B0601040181FD59084C030201"
     "01650831320202FF7F"},
    {"v2c_response_all_types", 1, "public", 2, 77, 0, 0, nullptr, 0,
     {{"1.3.6.1.2.1.1.1.0", PMS_INTEGER, "0"},
      {"1.3.6.1.2.1.1.1.1", PMS_INTEGER, "127"},
      {"1.3.6.1.2.1.1.1.2", PMS_INTEGER, "128"},
      {"1.3.6.1.2.1.1.1.3", PMS_INTEGER, "-1"},
      {"1.3.6.1.2.1.1.1.4", PMS_INTEGER, "-2147483648"},
      {"1.3.6.1.2.1.1.5.0", PMS_OCTET_STRING, ""},
      {"1.3.6.1.2.1.1.5.1", PMS_OPAQUE, "#517A00FF"},
      {"1.3.6.1.2.1.1.2.0", PMS_OBJECT_ID, "2.999"},
      {"1.3.6.1.2.1.4.20.1.1", PMS_IP_ADDRESS, "192.168.1.10"},
      {"1.3.6.1.2.1.2.2.1.10.1", PMS_COUNTER32, "4294967295"},
      {"1.3.6.1.2.1.2.2.1.5.1", PMS_GAUGE32, "255"},
      {"1.3.6.1.2.1.1.3.0", PMS_TIME_TICKS, "32768"},
      {"1.3.6.1.2.1.31.1.1.1.6.1", PMS_COUNTER64, "4294967296"},
      {"1.3.6.1.2.1.31.1.1.1.6.2", PMS_COUNTER64, "18446744073709551615"},
      {"1.3.6.1.2.1.1.9.0", PMS_NO_SUCH_OBJECT, ""},
      {"1.3.6.1.2.1.1.9.1", PMS_NO_SUCH_INSTANCE, ""},
      {"1.3.6.1.2.1.1.9.2", PMS_END_OF_MIB_VIEW, ""},
      {"1.3.6.1.2.1.1.9.3", PMS_NULL, ""}},
     "3082014E02010104067075626C6963A282013F02014D02010002010030820132300D06082B06010201010100"
     "020100300D06082B0601020101010102017F300E06082B0601020101010202020080300D06082B0601020101"
     "01030201FF301006082B06010201010104020480000000300C06082B060102010105000400301006082B0601"
     "02010105014404517A00FF300E06082B0601020101020006028837301106092B06010201041401014004C0A8"
     "010A3013060A2B060102010202010A01410500FFFFFFFF3010060A2B060102010202010501420200FF300F06"
     "082B0601020101030043030080003014060B2B060102011F0101010601460501000000003018060B2B060102"
     "011F0101010602460900FFFFFFFFFFFFFFFF300C06082B060102010109008000300C06082B06010201010901"
     "8100300C06082B060102010109028200300C06082B060102010109030500"},
    {"v1_response_error", 0, "public", 2, 9, 2, 1, nullptr, 0,
     {{"1.3.6.1.2.1.1.99.0", PMS_NULL, ""}},
     "302602010004067075626C6963A219020109020102020101300E300C06082B060102010163000500"},
    {"v2c_inform", 1, "public", 6, 11, 0, 0, nullptr, 0,
     {{"1.3.6.1.2.1.1.3.0", PMS_TIME_TICKS, "100"}},
     "302702010104067075626C6963A61A02010B020100020100300F300D06082B06010201010300430164"},
    {"v2c_report", 1, "public", 8, 12, 0, 0, nullptr, 0,
     {{"1.3.6.1.6.3.15.1.1.4.0", PMS_COUNTER32, "1"}},
     "302902010104067075626C6963A81C02010C0201000201003011300F060A2B060106030F01010400410101"},
    {"v1_trap_generic", 0, "public", 4, 0, 0, 0, "1.3.6.1.6.3.1.1.5.0.1", 100,
     {{"1.3.6.1.2.1.1.5.0", PMS_OCTET_STRING, "qz"}},
     "303802010004067075626C6963A42B06082B060106030101054004000000000201000201004301643010300E"
     "06082B060102010105000402717A"},
    {"v1_trap_specific", 0, "public", 4, 0, 0, 0, "1.3.6.1.4.1.32473.0.3", 12345, {},
     "302902010004067075626C6963A41C06082B0601040181FD59400400000000020106020103430230393000"},
    {"v2c_long_lengths", 1, "public", 2, 300, 0, 0, nullptr, 0,
     {{"1.3.6.1.2.1.1.1.0", PMS_OCTET_STRING, kLongA},
      {"1.3.6.1.2.1.1.4.0", PMS_OCTET_STRING, kLongB}},
     "3082023302010104067075626C6963A28202240202012C020100020100308202163081D506082B0601020101"
     "01000481C8 61*200 3082013A06082B060102010104000482012C 62*300"},
    {"v2c_big_subids", 1, "public", 0, 1, 0, 0, nullptr, 0,
     {{"1.3.6.1.4.1.4294967295.128.16383.16384.2097151.268435455", PMS_NULL, ""},
      {"2.999.1", PMS_NULL, ""},
      {"0.0", PMS_NULL, ""}},
     "304602010104067075626C6963A039020101020100020100302E301C06182B060104018FFFFFFF7F8100FF7F"
     "818000FFFF7FFFFFFF7F050030070603883701050030050601000500"},
    };
    return rows;
}
// clang-format on

}  // namespace ber_vectors
