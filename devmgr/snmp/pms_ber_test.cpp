/*
 * Checks the SNMP message codec through the transport registry, in both directions. Packets are
 * built from ber_vectors rows, encoded to hex and compared, or bytes are decoded into a packet
 * whose fields, return code and second encoding are compared. Tables of broken packets and broken
 * messages pin the error code for each. The later tests deal with state that objects carry from
 * one call to the next: packets decoded into twice, OIDs that keep a BER form beside their text,
 * clones that outlive their source, and bindings released before another answer is decoded.
 */
#include "devmgr/snmp/pms_ber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "devmgr/snmp/ber_test_vectors.h"
#include "devmgr/snmp/pms_transport_registry.h"
#include "devmgr/snmp/testing/owned.h"

using ber_vectors::from_hex;
using ber_vectors::to_hex;

namespace {

using qztest::Owned;

// The tests use this pointer without releasing it, unlike the packets and OIDs they create, which
// they hold in Owned.
IPmsTransportRegistry* registry() {
    return pmc_get_transport_registry();
}

// A raw packet holding a received datagram (malloc'ed, as the socket layer attaches them).
std::unique_ptr<PmsRawPacket> received(const std::vector<uint8_t>& bytes) {
    auto raw = std::make_unique<PmsRawPacket>();
    // malloc(0) may return null, and memcpy must not be given a null pointer even for zero bytes.
    // An empty datagram therefore gets a one-byte block and skips the copy, while the attached
    // length stays 0. Other datagrams get a block of exactly their size.
    auto* block = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    raw->attach(block, static_cast<int>(bytes.size()), PMS_RAW_OWNER_CRT);
    return raw;
}

// Encodes into a raw packet that lives only for this call and returns the message as hex, read
// from mark() for message_length() bytes. On failure the text is empty and the code is in *rc, so
// tests of refusals ignore the text and look at rc alone.
std::string encode_hex(IPmsSnmpPacket* packet, int* rc, int* fitted = nullptr) {
    PmsRawPacket raw;
    *rc = registry()->encode(packet, &raw, fitted);
    return *rc == PMS_OK ? to_hex(raw.mark(), static_cast<size_t>(raw.message_length())) : "";
}

int decode_into(const std::vector<uint8_t>& bytes, IPmsSnmpPacket* packet) {
    // The datagram is gone when this function returns, so whatever a test reads from the packet
    // afterwards must not depend on these bytes.
    auto raw = received(bytes);
    return registry()->decode(raw.get(), packet, PMS_TARGET_COMMUNITY);
}

// The error get_element gives for component `index`.
int got_err_past_end(const IPmsOid* oid, int index) {
    // Components count from 0, so callers pass count() itself to ask for the first index past the
    // end: a name of 9 components has the indexes 0 to 8, and 9 must be refused.
    int err = 0;
    oid->get_element(static_cast<uint32_t>(index), &err);
    return err;
}

// Runs each TEST_P below once for every row that the instantiation takes from golden_rows().
class GoldenMessages : public testing::TestWithParam<ber_vectors::Row> {};

TEST_P(GoldenMessages, EncodeGivesTheGoldenBytes) {
    const ber_vectors::Row& row = GetParam();
    Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row));
    int rc = 0;
    std::string hex = encode_hex(packet.get(), &rc);
    ASSERT_EQ(rc, PMS_OK);
    // The expected text goes through from_hex and to_hex so that both sides are written the same
    // way. The temporary vectors live until the end of the full expression, which keeps the data()
    // pointer valid during the call.
    EXPECT_EQ(hex, to_hex(from_hex(row.hex).data(), from_hex(row.hex).size()));
}

TEST_P(GoldenMessages, DecodeGivesThePacketAndEncodesBackToTheSameBytes) {
    const ber_vectors::Row& row = GetParam();
    std::vector<uint8_t> bytes = from_hex(row.hex);
    Owned<IPmsSnmpPacket> decoded(pms_create_snmp_packet(nullptr));
    ASSERT_EQ(decode_into(bytes, decoded.get()), PMS_OK);

    Owned<IPmsSnmpPacket> expected(ber_vectors::make_packet(row));
    // Decoding an error answer also marks the bindings with a status, which the packet built from
    // the row does not have yet. The same marking is applied here, or equals would see a
    // difference. A v1 trap has no error fields, so it is left out.
    if (row.pdu_kind != PMS_PDU_TRAP && row.error_status != 0) {
        expected->get_pdu()->get_var_bind_list()->mark_error(row.error_status, row.error_index);
    }
    EXPECT_TRUE(decoded->equals(expected.get()));
    EXPECT_EQ(decoded->get_target()->get_version(), row.version);
    EXPECT_EQ(decoded->get_pdu()->get_kind(), row.pdu_kind);

    // The maximum message size is not carried in the message, so it is set for the second
    // encoding. This comes after the comparison with the expected packet, which has to see the
    // target as the decoder left it.
    decoded->get_target()->set_max_message_size(2048);
    int rc = 0;
    EXPECT_EQ(encode_hex(decoded.get(), &rc), to_hex(bytes.data(), bytes.size()));
}

// The row names become test names. gtest wants these to be unique and made of letters, digits and
// underscores, so a new golden row needs a name such as v1_trap_generic.
INSTANTIATE_TEST_SUITE_P(Ber, GoldenMessages, testing::ValuesIn(ber_vectors::golden_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The encoding of one value: the last element of a message whose only binding holds it.
struct ValueCase {
    int kind;
    std::string text;
    // The expected element in hex. For PMS_OCTET_STRING it holds only the tag and the length, and
    // the test appends the bytes of the text.
    std::string tail_hex;
};

TEST(BerValueEncoding, EachValueEndsTheMessageWithItsElement) {
    // Integers take the fewest bytes that keep the sign: 127 is 7F, but 128 needs 0080 because 80
    // alone would read as -128. Unsigned kinds follow the same rule, so 4294967295 takes five
    // bytes and 2 to the power 63 takes nine. A length up to 127 is one byte; 128 becomes 81 80
    // and 300 becomes 82 01 2C, as 1 * 256 + 44 is 300.
    const ValueCase cases[] = {
        {PMS_INTEGER, "0", "020100"},
        {PMS_INTEGER, "127", "02017F"},
        {PMS_INTEGER, "128", "02020080"},
        {PMS_INTEGER, "-1", "0201FF"},
        {PMS_INTEGER, "-129", "0202FF7F"},
        {PMS_INTEGER, "2147483647", "02047FFFFFFF"},
        {PMS_GAUGE32, "4294967295", "420500FFFFFFFF"},
        {PMS_GAUGE32, "256", "42020100"},
        {PMS_COUNTER32, "32768", "4103008000"},
        {PMS_TIME_TICKS, "0", "430100"},
        {PMS_COUNTER64, "0", "460100"},
        {PMS_COUNTER64, "9223372036854775808", "4609008000000000000000"},
        {PMS_OCTET_STRING, std::string(200, 'x'), "0481C8"},  // then the 200 bytes
        {PMS_OCTET_STRING, std::string(300, 'y'), "0482012C"},
        {PMS_OCTET_STRING, std::string(127, 'z'), "047F"},
        {PMS_OCTET_STRING, std::string(128, 'z'), "048180"},
        {PMS_OBJECT_ID, "1.3.6.1.2.1.1.2.0", "06082B06010201010200"},
        {PMS_OBJECT_ID, "", "0600"},
        {PMS_IPV6_ADDRESS, "fe80:0:0:0:0:0:0:1", "4810FE800000000000000000000000000001"},
        {PMS_END_OF_MIB_VIEW, "", "8200"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        ber_vectors::Row row{"value", 1, "public", PMS_PDU_SET, 1, 0, 0, nullptr, 0, {}, ""};
        // The value is the last element of the only binding, and the binding list is the last part
        // of the PDU, so the end of the message is the encoded value.
        row.bindings.push_back({"1.3.6.1.2.1.1.5.0", c.kind, c.text});
        Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row));
        int rc = 0;
        std::string hex = encode_hex(packet.get(), &rc);
        ASSERT_EQ(rc, PMS_OK);
        std::string tail = c.tail_hex;
        if (c.kind == PMS_OCTET_STRING) {
            tail += to_hex(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
        }
        // Checked first because the subtraction below is unsigned: with a message shorter than the
        // tail it would wrap round and substr would throw instead of reporting a failure.
        ASSERT_GE(hex.size(), tail.size());
        EXPECT_EQ(hex.substr(hex.size() - tail.size()), tail);
    }
}

// One way to spoil a good packet and the code the encoder must answer with. The lambdas capture
// nothing, so they convert to the plain function pointer.
struct RefusedCase {
    const char* what;
    int rc;
    void (*change)(IPmsSnmpPacket* packet);
};

// Overwrites the name of the first binding in place. The result of from_string is not looked at,
// because the cases are about what the encoder does with the name afterwards, even when the text
// is no OID, as with "1..3".
void set_name(IPmsSnmpPacket* packet, const char* oid) {
    packet->get_pdu()->get_var_bind_list()->get(0)->get_oid()->from_string(oid);
}

TEST(BerEncoder, RefusesWhatItCannotWriteCorrectly) {
    // PMS_E_ARG stands for a packet that is incomplete or holds a value out of range,
    // PMS_E_NOT_AVAILABLE for a kind of target, value or trap that this codec does not write. The
    // OID limits come from packing the first two components as 40 * first + second: 1.40 would
    // give 80, which is already 2.0, so the second component must stay below 40 when the first is
    // 0 or 1.
    const RefusedCase cases[] = {
        {"no target", PMS_E_ARG, [](IPmsSnmpPacket* p) { p->set_target(nullptr); }},
        {"no pdu", PMS_E_ARG, [](IPmsSnmpPacket* p) { p->set_pdu(nullptr); }},
        {"usm target", PMS_E_NOT_AVAILABLE,
         [](IPmsSnmpPacket* p) {
             IPmsUsmTarget* usm = pms_create_usm_target(nullptr);
             // The target gets a size and a version of its own, so that its kind is what the
             // encoder refuses and not a field left unset.
             usm->set_max_message_size(484);
             usm->set_version(PMS_SNMP_V3);
             p->set_target(usm);
         }},
        {"unset version", PMS_E_ARG,
         [](IPmsSnmpPacket* p) { p->get_target()->set_version(PMS_VERSION_UNSET); }},
        {"negative size", PMS_E_ARG,
         [](IPmsSnmpPacket* p) { p->get_target()->set_max_message_size(-1); }},
        {"size over 65535", PMS_E_ARG,
         [](IPmsSnmpPacket* p) { p->get_target()->set_max_message_size(70000); }},
        {"unset pdu kind", PMS_E_ARG, [](IPmsSnmpPacket* p) { p->get_pdu()->set_kind(-1); }},
        {"pdu kind 7", PMS_E_ARG, [](IPmsSnmpPacket* p) { p->get_pdu()->set_kind(7); }},
        {"one-component name", PMS_E_ARG, [](IPmsSnmpPacket* p) { set_name(p, "1"); }},
        {"first component 3", PMS_E_ARG, [](IPmsSnmpPacket* p) { set_name(p, "3.1"); }},
        {"second component 40", PMS_E_ARG, [](IPmsSnmpPacket* p) { set_name(p, "1.40"); }},
        {"component over 32 bits", PMS_E_ARG,
         [](IPmsSnmpPacket* p) { set_name(p, "1.3.4294967296"); }},
        {"invalid name text", PMS_E_ARG, [](IPmsSnmpPacket* p) { set_name(p, "1..3"); }},
        {"udp address value", PMS_E_NOT_AVAILABLE,
         [](IPmsSnmpPacket* p) {
             p->get_pdu()->get_var_bind_list()->get(0)->set_value(
                 pms_create_value(PMS_UDP_ADDRESS, nullptr));
         }},
        {"ipx address value", PMS_E_NOT_AVAILABLE,
         [](IPmsSnmpPacket* p) {
             p->get_pdu()->get_var_bind_list()->get(0)->set_value(
                 pms_create_value(PMS_IPX_ADDRESS, nullptr));
         }},
        {"v2c trap", PMS_E_NOT_AVAILABLE,
         [](IPmsSnmpPacket* p) {
             p->get_target()->set_version(PMS_SNMP_V2C);
             p->get_pdu()->set_kind(PMS_PDU_TRAP);
             // The trap gets an OID and a time stamp, so that it is refused for its version and
             // not for a missing part.
             p->get_pdu()->set_trap_oid(pms_create_oid_from_string("1.3.6.1.4.1.1.0.1", nullptr));
             p->get_pdu()->set_time_stamp(pms_create_value(PMS_TIME_TICKS, nullptr));
         }},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a new packet, so one change cannot hide behind another.
        Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(ber_vectors::golden_rows()[0]));
        c.change(packet.get());
        int rc = 0;
        encode_hex(packet.get(), &rc);
        EXPECT_EQ(rc, c.rc);
    }
}

// A v1 trap carries enterprise, generic and specific numbers, which the encoder has to work out
// from the trap OID. Under 1.3.6.1.6.3.1.1.5 the generic number is the last component minus 1, so
// a final 6 gives 5. A final 7 would give 6, the number that marks an enterprise-specific trap.
// Other OIDs must read enterprise, 0, specific, with the specific number at most 2147483647.
TEST(BerEncoder, V1TrapNeedsACompleteDescription) {
    struct Case {
        const char* trap_oid;
        bool with_stamp;
        int rc;
    } cases[] = {
        {"1.3.6.1.6.3.1.1.5.0.6", true, PMS_OK},              // generic 5
        {"1.3.6.1.6.3.1.1.5.0.7", true, PMS_E_ARG},           // generic 6 is not a generic trap
        {"1.3.6.1.6.3.1.1.5.0.0", true, PMS_E_ARG},           // generic -1
        {"1.3.6.1.4.1.32473.1.3", true, PMS_E_ARG},           // second-to-last is not 0
        {"1.3.6.1.4.1.32473.0.2147483648", true, PMS_E_ARG},  // specific beyond INTEGER
        {"1.3.6.1.4.1.32473.0.3", false, PMS_E_ARG},          // no time stamp
        {nullptr, true, PMS_E_ARG},                           // no trap OID
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trap_oid == nullptr ? "null" : c.trap_oid);
        ber_vectors::Row row = ber_vectors::golden_rows()[10];  // v1_trap_generic
        row.trap_oid = c.trap_oid;
        Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row));
        // The row always brings a time stamp, so the case without one takes it away from the
        // finished packet.
        if (!c.with_stamp) packet->get_pdu()->set_time_stamp(nullptr);
        int rc = 0;
        encode_hex(packet.get(), &rc);
        EXPECT_EQ(rc, c.rc);
    }
    // An edit can leave a component with a leading zero: such a text is no OID, and the
    // components before it must not go out as a trap of their own.
    ber_vectors::Row row = ber_vectors::golden_rows()[10];
    row.trap_oid = "1.3.6.1.4.1.32473.0.3";
    Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row));
    // The edit itself succeeds and gives 1.3.6.1.4.1.32473.0.3.07. An encoder that stopped at the
    // bad component would still have 1.3.6.1.4.1.32473.0.3 in hand, a complete trap with specific
    // number 3, so the whole text has to be valid before anything is written.
    ASSERT_EQ(packet->get_pdu()->get_trap_oid()->append_text("07"), PMS_OK);
    int rc = 0;
    encode_hex(packet.get(), &rc);
    EXPECT_EQ(rc, PMS_E_ARG);
}

TEST(BerEncoder, MessageTooBigReportsTheBindingsThatFitted) {
    ber_vectors::Row row{"big", 1, "public", PMS_PDU_GET, 1, 0, 0, nullptr, 0, {}, ""};
    for (int i = 0; i < 100; ++i) {
        // The name has 11 content bytes, as its first two components share one. With its header
        // that is 13, the NULL adds 2 and the binding's own header 2, which makes 17. A hundred of
        // them need 1700 bytes, and no more than 28 (476 bytes) could go into 484 even without the
        // message headers.
        row.bindings.push_back({"1.3.6.1.2.1.25.3.2.1.5.1", PMS_NULL, ""});
    }
    Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row, 484));
    PmsRawPacket raw;
    // Starts at -1, so a call that left it untouched would fail the lower bound below.
    int fitted = -1;
    EXPECT_EQ(registry()->encode(packet.get(), &raw, &fitted), PMS_E_TOO_BIG);
    // Each binding takes 17 bytes; the header and the community leave room for some of them.
    EXPECT_GT(fitted, 20);
    EXPECT_LT(fitted, 100);

    // The headers need room too: half of that many bindings fit.
    Owned<IPmsVarBindList> rest(
        packet->get_pdu()->get_var_bind_list()->split_front(100 - fitted / 2, nullptr));
    // The front part has moved to rest and fitted / 2 bindings remain in the packet. If 26 had
    // fitted, 87 would be split off and 13 would stay, 221 bytes of bindings. The same raw packet
    // is encoded into again after the failure.
    EXPECT_EQ(registry()->encode(packet.get(), &raw, &fitted), PMS_OK);
    EXPECT_LE(raw.message_length(), 484);
}

// A size of 0 is in range, unlike -1 in the table of refused packets, so the answer is
// PMS_E_TOO_BIG and not PMS_E_ARG. The count of fitting bindings is set to 0 although the packet
// has one.
TEST(BerEncoder, SizeZeroNeverFits) {
    Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(ber_vectors::golden_rows()[0], 0));
    PmsRawPacket raw;
    int fitted = -1;
    EXPECT_EQ(registry()->encode(packet.get(), &raw, &fitted), PMS_E_TOO_BIG);
    EXPECT_EQ(fitted, 0);
}

// A complete message with the return code it must give. In oid_subid_over_32_bits the bytes 90 80
// 80 80 00 carry 16 * 2^28, which is 4294967296 and one more than a sub-identifier may be. The
// cases ending in not_zero_led have five content bytes without a leading 00, so the number does
// not fit its 32-bit kind.
struct BadInput {
    const char* name;
    const char* hex;
    // Written as plain numbers. -250 is PMS_E_DECODE, the code the truncation test below expects
    // for the same empty input.
    int rc;
};

// clang-format off
const BadInput kBadInputs[] = {
    {"empty", "", -250},
    {"tag_only", "30", -250},
    {"wrong_outer_tag", "312602010004067075626C6963A019020101020100020100300E300C06082B060102010102000500", -250},
    {"indefinite_length", "308002010004067075626C6963A019020101020100020100300E300C06082B0601020101020005000000", -250},
    {"five_length_bytes", "3085000000002602010004067075626C6963A019020101020100020100300E300C06082B060102010102000500", -250},
    {"length_ffffffff", "3084FFFFFFFF02010004067075626C6963A019020101020100020100300E300C06082B060102010102000500", -250},
    {"declared_longer", "302602010004067075626C6963A019020101020100020100300E300C06082B0601020101020005", -250},
    {"version_2", "302602010204067075626C6963A019020101020100020100300E300C06082B060102010102000500", -250},
    {"version_wide", "302A0205010000000004067075626C6963A019020101020100020100300E300C06082B060102010102000500", -250},
    {"community_not_string", "3021020100020105A019020101020100020100300E300C06082B060102010102000500", -250},
    {"community_past_end", "300B020100047F7075626C6963", -250},
    {"unknown_pdu_tag", "302602010104067075626C6963A919020101020100020100300E300C06082B060102010102000500", -250},
    {"pdu_length_short", "302602010104067075626C6963A218020101020100020100300E300C06082B060102010102000500", -250},
    {"error_status_19", "302602010104067075626C6963A219020101020113020101300E300C06082B060102010102000500", -250},
    {"error_status_negative", "302602010104067075626C6963A2190201010201FF020101300E300C06082B060102010102000500", -250},
    {"request_id_wide", "302B02010104067075626C6963A21E0206010000000000020100020100300E300C06082B060102010102000500", -250},
    {"missing_error_index", "301302010104067075626C6963A206020101020100", -250},
    {"list_not_sequence", "302102010104067075626C6963A2140201010201000201003109300706032B06010500", -250},
    {"list_length_short", "302602010104067075626C6963A219020101020100020100300D300C06082B060102010102000500", -250},
    {"binding_length_long", "302602010104067075626C6963A219020101020100020100300E300D06082B060102010102000500", -250},
    {"binding_extra_element", "302802010104067075626C6963A21B0201010201000201003010300E06082B0601020101020005000500", -250},
    {"binding_name_not_oid", "301F02010104067075626C6963A212020101020100020100300730050401780500", -250},
    {"value_missing", "301F02010104067075626C6963A2120201010201000201003007300506032B0601", -250},
    {"value_tag_unknown", "302702010104067075626C6963A21A020101020100020100300F300D06082B06010201010200470101", -250},
    {"value_tag_ipv6", "303602010104067075626C6963A229020101020100020100301E301C06082B06010201010200481000000000000000000000000000000000", -250},
    {"null_with_content", "302702010104067075626C6963A21A020101020100020100300F300D06082B06010201010200050100", -250},
    {"exception_with_content", "302702010104067075626C6963A21A020101020100020100300F300D06082B06010201010200810100", -250},
    {"integer_wide", "302B02010104067075626C6963A21E0201010201000201003013301106082B0601020101020002050100000000", -250},
    {"integer_wide_positive", "302C02010104067075626C6963A21F0201010201000201003014301206082B060102010102000206008000000000", -250},
    {"counter32_wide", "302B02010104067075626C6963A21E0201010201000201003013301106082B0601020101020041050100000000", -250},
    {"counter32_six_bytes", "302C02010104067075626C6963A21F0201010201000201003014301206082B060102010102004106000100000000", -250},
    {"counter32_five_bytes_not_zero_led", "302B02010104067075626C6963A21E0201010201000201003013301106082B060102010102004105FFFFFFFFFF", -250},
    {"gauge32_five_bytes_not_zero_led", "302B02010104067075626C6963A21E0201010201000201003013301106082B06010201010200420580FFFFFFFF", -250},
    {"time_ticks_five_bytes_not_zero_led", "302B02010104067075626C6963A21E0201010201000201003013301106082B06010201010200430501FFFFFFFF", -250},
    {"integer_five_bytes_not_zero_led", "302B02010104067075626C6963A21E0201010201000201003013301106082B060102010102000205FFFFFFFFFF", -250},
    {"community_null", "30200201000500A019020101020100020100300E300C06082B060102010102000500", -250},
    {"counter64_nine_bytes_ff", "302F02010104067075626C6963A2220201010201000201003017301506082B060102010102004609FFFFFFFFFFFFFFFFFF", -250},
    {"counter64_past_binding", "302802010104067075626C6963A21B0201010201000201003010300E06082B0601020101020046050000", -250},
    {"counter64_wide", "302F02010104067075626C6963A2220201010201000201003017301506082B060102010102004609010000000000000000", -250},
    {"octets_past_binding", "302802010104067075626C6963A21B0201010201000201003010300E06082B0601020101020004056162", -250},
    {"ip_address_five_bytes", "302B02010104067075626C6963A21E0201010201000201003013301106082B0601020101020040050A00000102", -2},
    {"oid_subid_over_32_bits", "302C02010104067075626C6963A21F0201010201000201003014301206082B0601020101020006062B9080808000", -250},
    {"oid_subid_unterminated", "302902010104067075626C6963A21C0201010201000201003011300F06082B0601020101020006032B0681", -250},
    {"name_subid_over_32_bits", "302402010104067075626C6963A217020101020100020100300C300A06062B9FFFFFFF7F0500", -250},
    {"length_of_value_long_form_5", "302C02010104067075626C6963A21F0201010201000201003014301206082B060102010102000485000000000161", -250},
    {"value_indefinite", "302A02010104067075626C6963A21D0201010201000201003012301006082B06010201010200048061620000", -250},
    {"trap_generic_7", "302802010004067075626C6963A41B06082B0601040181FD594004000000000201070201004301053000", -250},
    {"trap_generic_negative", "302802010004067075626C6963A41B06082B0601040181FD594004000000000201FF0201004301053000", -250},
    {"trap_specific_negative", "302802010004067075626C6963A41B06082B0601040181FD594004000000000201060201FD4301053000", -250},
    {"trap_agent_addr_short", "302702010004067075626C6963A41A06082B0601040181FD5940030000000201060201014301053000", -250},
    {"trap_v1_pdu_in_v2c", "302802010104067075626C6963A41B06082B0601040181FD594004000000000201060201014301053000", -5},
    {"trap_v2_pdu", "302602010104067075626C6963A719020101020100020100300E300C06082B060102010102000500", -5},
};
// clang-format on

TEST(BerDecoder, RefusesMalformedMessages) {
    for (const BadInput& c : kBadInputs) {
        SCOPED_TRACE(c.name);
        Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
        // The exact code matters, not just a failure: a trap PDU that does not go with the version
        // gives -5, so a caller can tell it from malformed bytes, which give -250.
        EXPECT_EQ(decode_into(from_hex(c.hex), packet.get()), c.rc);
    }
}

TEST(BerDecoder, EveryTruncationOfEveryGoldenMessageIsRefused) {
    for (const ber_vectors::Row& row : ber_vectors::golden_rows()) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bytes = from_hex(row.hex);
        // Runs from the empty message up to one byte short of the whole. The outer length always
        // promises more bytes than are there, so no prefix may pass, not even one that ends
        // exactly between two elements.
        for (size_t n = 0; n < bytes.size(); ++n) {
            // A fresh, exactly sized block: ASan catches any read past it.
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
            Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
            ASSERT_EQ(decode_into(cut, packet.get()), PMS_E_DECODE) << n;
        }
    }
}

TEST(BerDecoder, TrailingBytesAreCutOff) {
    std::vector<uint8_t> bytes = from_hex(ber_vectors::golden_rows()[0].hex);
    // These bytes lie behind the end that the outer length gives. They must neither fail the
    // message nor turn up as another binding.
    bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE});
    Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
    ASSERT_EQ(decode_into(bytes, packet.get()), PMS_OK);
    EXPECT_EQ(packet->get_pdu()->get_request_id(), 1);
    EXPECT_EQ(packet->get_pdu()->get_var_bind_list()->count(), 1);
}

TEST(BerDecoder, AcceptsRedundantSignBytesAndUnsignedPatterns) {
    // Value elements that the encoder would not write this way but the decoder must read. A 32-bit
    // FF is extended as a signed byte, so the Gauge32 4201FF reads as 4294967295, while Counter64
    // 4601FF is 255. In 46058000000001 the high half is 80 and the low half 1, so the value is 128
    // * 2^32 + 1 = 549755813889. In 06028837 the sub-identifier is 8 * 128 + 55 = 1079, and 1079 -
    // 80 gives 2.999.
    struct Case {
        const char* value_hex;
        int kind;
        const char* text;
    } cases[] = {
        {"020400000001", PMS_INTEGER, "1"},
        {"02050080000000", PMS_INTEGER, "-2147483648"},  // the low 32 bits are kept
        {"0200", PMS_INTEGER, "0"},
        {"4104FFFFFFFF", PMS_COUNTER32, "4294967295"},  // sign byte missing, as some agents send
        {"4201FF", PMS_GAUGE32, "4294967295"},
        {"43050080000000", PMS_TIME_TICKS, "2147483648"},
        {"4608FFFFFFFFFFFFFFFF", PMS_COUNTER64, "18446744073709551615"},
        {"4609008000000000000001", PMS_COUNTER64, "9223372036854775809"},
        {"4603010000", PMS_COUNTER64, "65536"},
        // Counter64 is unsigned: a set top bit is no sign, and the bytes before the last four
        // are the high half.
        {"4601FF", PMS_COUNTER64, "255"},
        {"460480000000", PMS_COUNTER64, "2147483648"},
        {"46058000000001", PMS_COUNTER64, "549755813889"},
        {"4606FFFF00000000", PMS_COUNTER64, "281470681743360"},
        {"460A0000FFFFFFFFFFFFFFFF", PMS_COUNTER64, "18446744073709551615"},
        // The first sub-identifier 120 is 2.40: a first arc of 2 takes every second arc.
        {"060178", PMS_OBJECT_ID, "2.40"},
        {"06028837", PMS_OBJECT_ID, "2.999"},
        {"060128", PMS_OBJECT_ID, "1.0"},
        // A long-form length whose bytes end the binding (its content is empty).
        {"048100", PMS_OCTET_STRING, ""},
        {"04820003616263", PMS_OCTET_STRING, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value_hex);
        std::vector<uint8_t> value = from_hex(c.value_hex);
        // The message is put together from the inside out, because each header needs the size of
        // what it wraps. For the value 020400000001 the binding holds 16 bytes, the list 18, the
        // PDU 9 + 20 = 29 and the message 11 + 31 = 42. One-byte lengths are enough as long as
        // each of these stays below 128.
        std::vector<uint8_t> binding = from_hex("06082B06010201010200");
        binding.insert(binding.end(), value.begin(), value.end());
        std::vector<uint8_t> message = from_hex("02010104067075626C6963");
        std::vector<uint8_t> pdu = from_hex("020101020100020100");
        std::vector<uint8_t> vb = {0x30, static_cast<uint8_t>(binding.size())};
        vb.insert(vb.end(), binding.begin(), binding.end());
        std::vector<uint8_t> list = {0x30, static_cast<uint8_t>(vb.size())};
        list.insert(list.end(), vb.begin(), vb.end());
        pdu.insert(pdu.end(), list.begin(), list.end());
        message.push_back(0xA2);
        message.push_back(static_cast<uint8_t>(pdu.size()));
        message.insert(message.end(), pdu.begin(), pdu.end());
        // The size in the braces is taken before the insertion, so it counts the content without
        // the two header bytes, as BER wants.
        message.insert(message.begin(), {0x30, static_cast<uint8_t>(message.size())});

        Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
        ASSERT_EQ(decode_into(message, packet.get()), PMS_OK);
        IPmsValue* decoded = packet->get_pdu()->get_var_bind_list()->get(0)->get_value();
        ASSERT_EQ(decoded->get_kind(), c.kind);
        int err = 0;
        // The text comes back as an IPmsOctets, which is freed with destroy(), so it gets a
        // deleter of its own here.
        std::unique_ptr<IPmsOctets, void (*)(IPmsOctets*)> text(
            decoded->to_string(&err), [](IPmsOctets* o) { o->destroy(); });
        EXPECT_EQ(pms_view(text.get()), c.text);
    }
}

// The opposite direction of V1TrapNeedsACompleteDescription: generic number 0 becomes the final
// component 1 under the standard trap prefix, and an enterprise-specific trap becomes its
// enterprise followed by 0 and the specific number.
TEST(BerDecoder, V1TrapsMapToTrapOids) {
    struct Case {
        const char* name;
        const char* trap_oid;
        uint32_t stamp;
    } cases[] = {{"v1_trap_generic", "1.3.6.1.6.3.1.1.5.0.1", 100},
                 {"v1_trap_specific", "1.3.6.1.4.1.32473.0.3", 12345}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are looked up by name and not by position, so the names in the cases must stay
        // in step with the table.
        for (const ber_vectors::Row& row : ber_vectors::golden_rows()) {
            if (std::string(row.name) != c.name) continue;
            Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
            ASSERT_EQ(decode_into(from_hex(row.hex), packet.get()), PMS_OK);
            EXPECT_STREQ(packet->get_pdu()->get_trap_oid()->text(), c.trap_oid);
            EXPECT_EQ(packet->get_pdu()->get_time_stamp()->get_uint32(nullptr), c.stamp);
        }
    }
}

TEST(BerDecoder, ReusesTheObjectsOfThePacket) {
    ber_vectors::Row three{"three",
                           1,
                           "public",
                           PMS_PDU_GET,
                           5,
                           0,
                           0,
                           nullptr,
                           0,
                           {{"1.3.6.1.2.1.1.1.0", PMS_INTEGER, "1"},
                            {"1.3.6.1.2.1.1.2.0", PMS_OCTET_STRING, "x"},
                            {"1.3.6.1.2.1.1.3.0", PMS_NULL, ""}},
                           ""};
    Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(three));
    // Plain pointers into the packet, kept to compare them after the second decoding. They belong
    // to the packet and are not released here.
    IPmsSnmpTarget* target = packet->get_target();
    IPmsVarBindList* list = packet->get_pdu()->get_var_bind_list();
    IPmsVarBind* first = list->get(0);
    IPmsValue* first_value = first->get_value();
    // This value is expected to be replaced, because its kind changes from octet string to
    // Counter32. Only its address is compared later, and it must not be read through after the
    // decoding.
    IPmsValue* second_value = list->get(1)->get_value();

    // A Response with two bindings: an INTEGER and a Counter32.
    ber_vectors::Row two{
        "two",
        1,
        "community",
        PMS_PDU_RESPONSE,
        6,
        0,
        0,
        nullptr,
        0,
        {{"1.3.6.1.2.1.1.4.0", PMS_INTEGER, "9"}, {"1.3.6.1.2.1.1.5.0", PMS_COUNTER32, "7"}},
        ""};
    Owned<IPmsSnmpPacket> answer(ber_vectors::make_packet(two));
    PmsRawPacket raw;
    ASSERT_EQ(registry()->encode(answer.get(), &raw, nullptr), PMS_OK);
    ASSERT_EQ(registry()->decode(&raw, packet.get(), PMS_TARGET_COMMUNITY), PMS_OK);

    EXPECT_EQ(packet->get_target(), target);
    EXPECT_STREQ(target->as_community()->get_community(), "community");
    ASSERT_EQ(packet->get_pdu()->get_var_bind_list(), list);
    // The packet held three bindings before, so the third one has to go when the answer brings
    // two.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->get(0), first);
    EXPECT_EQ(first->get_value(), first_value);  // same kind: overwritten in place
    EXPECT_EQ(first_value->get_int32(nullptr), 9);
    EXPECT_STREQ(first->get_oid()->text(), "1.3.6.1.2.1.1.4.0");
    EXPECT_NE(list->get(1)->get_value(), second_value);  // another kind: replaced
    EXPECT_EQ(list->get(1)->get_value()->get_kind(), PMS_COUNTER32);
    EXPECT_EQ(packet->get_pdu()->get_kind(), PMS_PDU_RESPONSE);
}

// Any error answer of an agent reaches the caller as an error on every binding.
TEST(BerDecoder, ErrorAnswersMarkEveryBinding) {
    struct Case {
        int error_status;
        // Counts from 1, as in the SNMP message. 0, a number past the list and a negative number
        // name no binding.
        int error_index;
        // The expected status of each binding in order. With error status 5 and index 2 the second
        // binding gets 5 and the others 100; when the index names no binding, all get 100, so none
        // looks successful. With error status 0 the index is ignored and all stay 0.
        std::vector<int> statuses;
    } cases[] = {
        {5, 2, {100, 5, 100}},    {2, 1, {2, 100, 100}},
        {1, 0, {100, 100, 100}},  // tooBig names no binding
        {5, 9, {100, 100, 100}},  // index past the list
        {5, -3, {100, 100, 100}}, {0, 2, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error_index);
        ber_vectors::Row row{"answer",
                             1,
                             "public",
                             PMS_PDU_RESPONSE,
                             1,
                             c.error_status,
                             c.error_index,
                             nullptr,
                             0,
                             {{"1.3.6.1.2.1.1.1.0", PMS_NULL, ""},
                              {"1.3.6.1.2.1.1.2.0", PMS_NULL, ""},
                              {"1.3.6.1.2.1.1.3.0", PMS_NULL, ""}},
                             ""};
        Owned<IPmsSnmpPacket> answer(ber_vectors::make_packet(row));
        PmsRawPacket raw;
        ASSERT_EQ(registry()->encode(answer.get(), &raw, nullptr), PMS_OK);
        Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
        ASSERT_EQ(registry()->decode(&raw, packet.get(), PMS_TARGET_COMMUNITY), PMS_OK);
        IPmsVarBindList* list = packet->get_pdu()->get_var_bind_list();
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list->get(i)->get_status(), c.statuses[static_cast<size_t>(i)]);
        // Marking the bindings must not change the status of the PDU itself, which still shows
        // what the agent sent.
        EXPECT_EQ(packet->get_pdu()->get_error_status(), c.error_status);
    }
}

TEST(BerDecoder, ErrorAnswerWithoutBindingsKeepsItsStatus) {
    ber_vectors::Row row{"answer", 1, "public", PMS_PDU_RESPONSE, 1, 1, 0, nullptr, 0, {}, ""};
    Owned<IPmsSnmpPacket> answer(ber_vectors::make_packet(row));
    PmsRawPacket raw;
    ASSERT_EQ(registry()->encode(answer.get(), &raw, nullptr), PMS_OK);
    Owned<IPmsPdu> pdu(pms_create_pdu(nullptr));
    // The PDU starts with a binding that the answer does not have. Decoding must drop it, and as
    // no binding is left to carry a status, the error can then be seen only on the PDU. This
    // overload is also given no target.
    pdu->add_var_bind(pms_create_oid_from_string("1.3.6.1", nullptr), nullptr);
    ASSERT_EQ(registry()->decode(&raw, pdu.get(), nullptr, PMS_TARGET_COMMUNITY), PMS_OK);
    EXPECT_EQ(pdu->get_error_status(), 1);
    EXPECT_EQ(pdu->get_var_bind_list()->count(), 0);
}

TEST(TransportRegistry, TransStreamIsCurrentAndNamesAreExact) {
    EXPECT_STREQ(registry()->current_stream_name(), "TransStream");
    // Names are compared with regard to case. A refused name, or none at all, must leave the
    // current stream as it was, which the check after the two calls confirms.
    EXPECT_EQ(registry()->select_stream("transstream"), PMS_E_ARG);
    EXPECT_EQ(registry()->select_stream(nullptr), PMS_E_ARG);
    EXPECT_STREQ(registry()->current_stream_name(), "TransStream");
    EXPECT_EQ(registry()->select_stream("TransStream"), PMS_OK);
    EXPECT_EQ(registry()->register_stream(nullptr), PMS_E_ARG);
}

TEST(TransportRegistry, NullArgumentsAreRefused) {
    PmsRawPacket raw;
    int status = 0;
    int id = 0;
    // encode and decode are overloaded for a packet and for a PDU, so a bare nullptr would not say
    // which is meant; the casts pick the overload.
    EXPECT_EQ(registry()->encode(static_cast<IPmsSnmpPacket*>(nullptr), &raw, nullptr), PMS_E_ARG);
    EXPECT_EQ(registry()->decode(&raw, static_cast<IPmsSnmpPacket*>(nullptr), 0), PMS_E_ARG);
    EXPECT_EQ(registry()->decode(nullptr, static_cast<IPmsPdu*>(nullptr), nullptr, 0), PMS_E_ARG);
    EXPECT_EQ(registry()->peek_header(&raw, nullptr, &id, 0), PMS_E_ARG);
    EXPECT_EQ(registry()->peek_header(nullptr, &status, &id, 0), PMS_E_ARG);
}

TEST(TransportRegistry, EncodesPduAndTargetGivenApart) {
    Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(ber_vectors::golden_rows()[0]));
    PmsRawPacket raw;
    int fitted = -1;
    ASSERT_EQ(registry()->encode(packet->get_pdu(), packet->get_target(), &raw, &fitted), PMS_OK);
    // The count is also set when the whole message fits, and is then the number of bindings in the
    // PDU, here 1.
    EXPECT_EQ(fitted, 1);
    EXPECT_EQ(to_hex(raw.mark(), static_cast<size_t>(raw.message_length())),
              ber_vectors::golden_rows()[0].hex);
}

// The list header says 0D while its binding takes 0E bytes, so a full decoding must fail. The
// request id 04D2 is 4 * 256 + 210 = 1234, and like the error status it stands before the list, so
// peek_header can answer without reaching the broken part.
TEST(TransportRegistry, PeekHeaderReadsIdAndStatusOnly) {
    // A Response with error status 5 and request id 1234 whose binding list is malformed.
    std::vector<uint8_t> bytes = from_hex(
        "302702010104067075626C6963A21A020204D2020105020101300D300C06082B060102010102000500");
    auto raw = received(bytes);
    int status = -1;
    int id = -1;
    EXPECT_EQ(registry()->peek_header(raw.get(), &status, &id, PMS_TARGET_COMMUNITY), PMS_OK);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(id, 1234);
    Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
    // The same raw packet is used again, so peeking must leave the message in place for a later
    // decoding.
    EXPECT_EQ(registry()->decode(raw.get(), packet.get(), PMS_TARGET_COMMUNITY), PMS_E_DECODE);
    EXPECT_EQ(registry()->peek_header(raw.get(), &status, &id, -1), PMS_E_ARG);
}

}  // namespace

namespace {

// The codec keeps the BER form of an OID while its text does not change: every change must be
// seen by the next encoding.
TEST(BerOidCache, EveryChangeOfTheTextIsEncoded) {
    struct Case {
        const char* what;
        // Applied to a name that has been encoded once, so it already holds a BER form when its
        // text changes.
        void (*change)(IPmsOid* oid);
        const char* text;
    } cases[] = {
        {"append_sub_id", [](IPmsOid* o) { o->append_sub_id(300); }, "1.3.6.1.2.1.1.2.0.300"},
        {"append_text", [](IPmsOid* o) { o->append_text("7.8"); }, "1.3.6.1.2.1.1.2.0.7.8"},
        {"erase", [](IPmsOid* o) { o->erase(8, 1); }, "1.3.6.1.2.1.1.2"},
        {"strip_prefix", [](IPmsOid* o) { o->strip_prefix("1.3.6.1.2"); }, "1.1.2.0"},
        {"from_string", [](IPmsOid* o) { o->from_string("1.3.6.1.4.1.32473"); },
         "1.3.6.1.4.1.32473"},
        {"set_data", [](IPmsOid* o) { o->set_data("2.5", 3); }, "2.5"},
        {"assign",
         [](IPmsOid* o) {
             // The other OID is released right after the assignment, so the name must not depend
             // on it when it is encoded later.
             IPmsOid* other = pms_create_oid_from_string("1.3.9.9", nullptr);
             o->assign(other);
             other->release();
         },
         "1.3.9.9"},
        {"take_prefix_data",
         [](IPmsOid* o) {
             // The count is in components and not in characters: taking 4 from 1.3.6.1.2.1.1.2.0
             // leaves 2.1.1.2.0. The part taken off comes back as octets, hence destroy(), while
             // take_prefix below gives an OID that is released.
             IPmsOctets* front = o->take_prefix_data(4, nullptr);
             front->destroy();
         },
         "2.1.1.2.0"},
        {"take_prefix",
         [](IPmsOid* o) {
             IPmsOid* front = o->take_prefix(5, nullptr);
             front->release();
         },
         "1.1.2.0"},
        {"set_uint32 then append",
         [](IPmsOid* o) {
             // One component alone cannot be encoded, so a second is added before the name goes
             // back to the encoder.
             o->set_uint32(1);
             o->append_sub_id(3);
         },
         "1.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(ber_vectors::golden_rows()[0]));
        PmsRawPacket raw;
        // The first encoding is what gives the name its kept BER form. Without it the change would
        // meet an empty cache and the test would show nothing.
        ASSERT_EQ(registry()->encode(packet.get(), &raw, nullptr), PMS_OK);
        IPmsOid* name = packet->get_pdu()->get_var_bind_list()->get(0)->get_oid();
        c.change(name);
        ASSERT_STREQ(name->text(), c.text);
        ASSERT_EQ(registry()->encode(packet.get(), &raw, nullptr), PMS_OK);
        // Decoding into a new packet makes sure the text comes from the encoded bytes and not from
        // the name that was edited.
        Owned<IPmsSnmpPacket> decoded(pms_create_snmp_packet(nullptr));
        ASSERT_EQ(registry()->decode(&raw, decoded.get(), PMS_TARGET_COMMUNITY), PMS_OK);
        EXPECT_STREQ(decoded->get_pdu()->get_var_bind_list()->get(0)->get_oid()->text(), c.text);
        // Decoding the other message into the same objects brings the old text back.
        Owned<IPmsSnmpPacket> original(ber_vectors::make_packet(ber_vectors::golden_rows()[0]));
        ASSERT_EQ(registry()->encode(original.get(), &raw, nullptr), PMS_OK);
        // The decoder writes into the objects the packet already has, so name still points to the
        // same OID. Its edited text has to give way to the decoded one.
        ASSERT_EQ(registry()->decode(&raw, packet.get(), PMS_TARGET_COMMUNITY), PMS_OK);
        EXPECT_STREQ(name->text(), "1.3.6.1.2.1.1.2.0");
    }
}

}  // namespace

TEST(BerDecoder, DecodedOidsAnswerLikeOidsMadeFromText) {
    // A decoded OID holds numbers until its text is asked for: every operation must answer as
    // for the same OID made from its text, also at its ends and after an edit.
    for (const ber_vectors::Row& row : ber_vectors::golden_rows()) {
        Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
        if (decode_into(from_hex(row.hex), packet.get()) != PMS_OK) continue;
        const IPmsVarBindList* list = packet->get_pdu()->get_var_bind_list();
        for (int i = 0; list != nullptr && i < list->count(); ++i) {
            IPmsOid* decoded = list->get(i)->get_oid();
            // The copy is made before text() is asked of the decoded OID on the next line, so it
            // still has only what the decoder stored. Swapping the two lines would test an OID
            // that already has its text.
            Owned<IPmsOid> copy(decoded->clone_oid(nullptr));
            Owned<IPmsOid> texted(pms_create_oid_from_string(decoded->text(), nullptr));
            SCOPED_TRACE(std::string(row.name) + " " + texted->text());
            ASSERT_NE(texted, nullptr);
            const int n = texted->count();
            EXPECT_EQ(copy->count(), n);
            EXPECT_TRUE(copy->equals(texted.get()));
            EXPECT_TRUE(texted->equals(copy.get()));
            EXPECT_TRUE(copy->is_valid());
            // Goes one step past the last component on purpose: there, too, both OIDs must give
            // the same number and the same error.
            for (int k = 0; k <= n; ++k) {
                int want = 0;
                int got = 0;
                EXPECT_EQ(copy->get_element(static_cast<uint32_t>(k), &got),
                          texted->get_element(static_cast<uint32_t>(k), &want));
                EXPECT_EQ(got, want) << k;
            }
            EXPECT_EQ(got_err_past_end(copy.get(), n), PMS_E_PAST_END);
            // The edit has to work on a decoded OID as on one from text: 7 goes behind the
            // existing components, and the text and the count must both follow.
            ASSERT_EQ(copy->append_sub_id(7), PMS_OK);
            ASSERT_EQ(texted->append_sub_id(7), PMS_OK);
            EXPECT_STREQ(copy->text(), texted->text());
            EXPECT_EQ(copy->count(), n + 1);
        }
    }
    // Decoded OIDs of which one is a prefix of the other are not equal, either way round.
    ber_vectors::Row two = ber_vectors::golden_rows()[0];
    two.bindings.push_back(two.bindings[0]);
    // The first name has 7 components and the second the same 7 plus one more. A comparison that
    // went only as far as the shorter one would call them equal, so both orders are tried.
    two.bindings[0].oid = "1.3.6.1.2.1.1";
    two.bindings[1].oid = "1.3.6.1.2.1.1.2";
    Owned<IPmsSnmpPacket> pair(ber_vectors::make_packet(two));
    int pair_rc = 0;
    const std::string pair_hex = encode_hex(pair.get(), &pair_rc);
    ASSERT_EQ(pair_rc, PMS_OK);
    Owned<IPmsSnmpPacket> pair_back(pms_create_snmp_packet(nullptr));
    ASSERT_EQ(decode_into(from_hex(pair_hex), pair_back.get()), PMS_OK);
    const IPmsVarBindList* pair_list = pair_back->get_pdu()->get_var_bind_list();
    EXPECT_FALSE(pair_list->get(0)->get_oid()->equals(pair_list->get(1)->get_oid()));
    EXPECT_FALSE(pair_list->get(1)->get_oid()->equals(pair_list->get(0)->get_oid()));
    EXPECT_TRUE(pair_list->get(0)->get_oid()->equals(pair_list->get(0)->get_oid()));
    // One longer than the numbers the object holds inside.
    std::string long_oid = "1.3";
    // Forty components after 1.3 make 42, with the values 0, 1000 and so on up to 39000.
    for (int k = 0; k < 40; ++k) long_oid += "." + std::to_string(k * 1000);
    ber_vectors::Row row = ber_vectors::golden_rows()[0];
    // The row keeps only the pointer, so long_oid must stay alive and unchanged until the packet
    // has been made.
    row.bindings[0].oid = long_oid.c_str();
    Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row));
    int rc = 0;
    const std::string hex = encode_hex(packet.get(), &rc);
    ASSERT_EQ(rc, PMS_OK);
    Owned<IPmsSnmpPacket> back(pms_create_snmp_packet(nullptr));
    ASSERT_EQ(decode_into(from_hex(hex), back.get()), PMS_OK);
    IPmsOid* decoded = back->get_pdu()->get_var_bind_list()->get(0)->get_oid();
    EXPECT_STREQ(decoded->text(), long_oid.c_str());
    EXPECT_EQ(decoded->count(), 42);
    EXPECT_EQ(got_err_past_end(decoded, 42), PMS_E_PAST_END);
}

// Names whose every sub-identifier is one byte keep only their BER content until a number is
// asked for: each first use straight after decoding must read the numbers of this name.
TEST(BerDecoder, DecodedOneByteNamesAnswerBeforeAnythingElseIsAsked) {
    ber_vectors::Row row = ber_vectors::golden_rows()[0];
    row.bindings.push_back(row.bindings[0]);
    row.bindings.push_back(row.bindings[0]);
    row.bindings[0].oid = "1.3.6.1.2.1.1.5.0";
    row.bindings[1].oid = "1.3.6.1.2.1.1.6.0";  // same length, one byte differs
    row.bindings[2].oid = "1.3.6.1.2.1.1.5.0";
    Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row));
    int rc = 0;
    const std::string hex = encode_hex(packet.get(), &rc);
    ASSERT_EQ(rc, PMS_OK);
    // Decodes the message into a new packet each time, so that the next question is the first one
    // its names are asked. The reset releases the packet before, which makes the name pointers
    // from an earlier call invalid.
    const auto decoded_names = [&](Owned<IPmsSnmpPacket>& into) {
        into.reset(pms_create_snmp_packet(nullptr));
        EXPECT_EQ(decode_into(from_hex(hex), into.get()), PMS_OK);
        const IPmsVarBindList* list = into->get_pdu()->get_var_bind_list();
        return std::vector<IPmsOid*>{list->get(0)->get_oid(), list->get(1)->get_oid(),
                                     list->get(2)->get_oid()};
    };
    Owned<IPmsSnmpPacket> a;
    std::vector<IPmsOid*> names = decoded_names(a);
    // Comparing comes first here, before a text or a number has been read. The names differ only
    // in the component 5 or 6, so equal lengths are not enough for a match.
    EXPECT_FALSE(names[0]->equals(names[1]));
    EXPECT_TRUE(names[0]->equals(names[2]));
    Owned<IPmsOid> texted(pms_create_oid_from_string("1.3.6.1.2.1.1.6.0", nullptr));
    EXPECT_TRUE(texted->equals(names[1]));
    EXPECT_FALSE(names[0]->equals(texted.get()));

    names = decoded_names(a);
    int err = -1;
    // The first two components share the byte 2B, so component 7 comes from content byte 6. 2B is
    // 43, that is 40 * 1 + 3, which gives 1 for component 0, and the 8 content bytes make 9
    // components.
    EXPECT_EQ(names[1]->get_element(7, &err), 6u);
    EXPECT_EQ(err, PMS_OK);
    EXPECT_EQ(names[1]->get_element(0, &err), 1u);
    EXPECT_EQ(names[1]->count(), 9);

    names = decoded_names(a);
    EXPECT_TRUE(names[0]->is_valid());
    EXPECT_STREQ(names[1]->text(), "1.3.6.1.2.1.1.6.0");

    // A new encoding handed to the name before its numbers were read: the name stays itself.
    names = decoded_names(a);
    const uint8_t other[] = {0x2B, 0x06, 0x01, 0x04};
    // These bytes spell 1.3.6.1.4, so a name that read its numbers from them would show that text
    // instead of its own.
    names[0]->set_encoded(other, sizeof other);
    EXPECT_STREQ(names[0]->text(), "1.3.6.1.2.1.1.5.0");
    names = decoded_names(a);
    ASSERT_EQ(names[2]->append_sub_id(9), PMS_OK);
    EXPECT_STREQ(names[2]->text(), "1.3.6.1.2.1.1.5.0.9");
    // The clone is taken from a name that has not been asked anything, and its text is read only
    // after the packet is gone, so it must have content of its own.
    Owned<IPmsOid> copy(names[1]->clone_oid(nullptr));
    a.reset();
    EXPECT_STREQ(copy->text(), "1.3.6.1.2.1.1.6.0");
}

// Bindings released with their packet lend their objects to the next answer decoded into new
// bindings: that answer must read exactly as its own bytes say, whatever the objects held (the
// same names with other values, an OID value under the same name, an error status).
TEST(BerDecoder, NewBindingsReadOnlyTheirOwnAnswer) {
    // Builds a Response with three bindings and returns it as hex. When there is an error status
    // the index is 1, so decoding also leaves statuses on the bindings for the next answer to
    // clear.
    const auto answer = [](const char* value_oid, const char* text, int error_status) {
        ber_vectors::Row row = ber_vectors::golden_rows()[0];
        row.pdu_kind = PMS_PDU_RESPONSE;
        row.error_status = error_status;
        row.error_index = error_status != 0 ? 1 : 0;
        row.bindings = {{"1.3.6.1.2.1.1.2.0", PMS_OBJECT_ID, value_oid},
                        {"1.3.6.1.2.1.1.5.0", PMS_OCTET_STRING, text},
                        {"1.3.6.1.2.1.1.3.0", PMS_TIME_TICKS, "42"}};
        Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row));
        int rc = 0;
        std::string hex = encode_hex(packet.get(), &rc);
        EXPECT_EQ(rc, PMS_OK);
        return hex;
    };
    const std::string first = answer("1.3.6.1.4.1.9.1", "first printer name", 5);
    // Both the OID and the text are shorter than in the first answer, so anything left over from
    // it would show up behind the new content.
    const std::string second = answer("1.3.6.1.4.1.8", "second", 0);
    // From the second round on, the objects released by b in the round before can be lent out as
    // well, not only those of a.
    for (int round = 0; round < 3; ++round) {
        Owned<IPmsSnmpPacket> a(pms_create_snmp_packet(nullptr));
        ASSERT_EQ(decode_into(from_hex(first), a.get()), PMS_OK);
        // Released before b is decoded; otherwise its bindings would still be in use and could not
        // be lent to the second answer.
        a.reset();
        Owned<IPmsSnmpPacket> b(pms_create_snmp_packet(nullptr));
        ASSERT_EQ(decode_into(from_hex(second), b.get()), PMS_OK);
        const IPmsVarBindList* list = b->get_pdu()->get_var_bind_list();
        ASSERT_EQ(list->count(), 3);
        EXPECT_STREQ(list->get(0)->get_oid()->text(), "1.3.6.1.2.1.1.2.0");
        EXPECT_STREQ(list->get(0)->get_value()->as_oid()->text(), "1.3.6.1.4.1.8");
        EXPECT_EQ(list->get(0)->get_value()->as_oid()->count(), 7);
        int length = 0;
        const uint8_t* bytes = list->get(1)->get_value()->get_data(&length, nullptr);
        // The data comes with a length, so the text is built from both and does not count on a
        // terminating zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
                  "second");
        EXPECT_EQ(list->get(2)->get_value()->get_uint32(nullptr), 42u);
        // The first answer left 5 on one binding and 100 on the others; none of that may be seen
        // here.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(list->get(i)->get_status(), 0) << i;
        int rc = 0;
        b->get_target()->set_max_message_size(1472);  // not part of a message
        EXPECT_EQ(encode_hex(b.get(), &rc), second);
        // A binding made by the caller is empty, whatever was released before.
        Owned<IPmsVarBind> made(pms_create_var_bind(nullptr));
        EXPECT_EQ(made->get_oid(), nullptr);
        EXPECT_EQ(made->get_value(), nullptr);
    }
}

namespace {

// "1.3" followed by `count` components of the given value.
std::string oid_of(int count, uint32_t component) {
    // 1.3 takes one content byte together, a component below 128 adds one and 300 adds two (82
    // 2C). So oid_of(30, 7) has 31 content bytes and oid_of(31, 7) has 32, one on each side of a
    // size step.
    std::string text = "1.3";
    for (int k = 0; k < count; ++k) text += "." + std::to_string(component);
    return text;
}

// A decoded OID keeps its numbers and its BER content in storage of its own, inside the object
// or beside it by size: a clone made from it must keep answering and encoding the same after
// the decoded packet is gone, and a decoded OID must not keep content of an earlier decoding.
TEST(BerDecoder, DecodedOidsOfEverySizeSurviveTheirPacketInClones) {
    struct Case {
        const char* what;
        // Held as a string because the row below keeps only a pointer to the text; the cases live
        // longer than the rows.
        std::string oid;
    } cases[] = {
        {"short", "1.3.6.1.2.1.1.5.0"},
        {"31 content bytes", oid_of(30, 7)},
        {"32 content bytes", oid_of(31, 7)},
        {"16 two-byte components", oid_of(16, 300)},
        {"41 content bytes", oid_of(20, 300) + ".1"},
        {"more components than held as numbers", oid_of(40, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ber_vectors::Row row = ber_vectors::golden_rows()[0];
        row.bindings[0].oid = c.oid.c_str();
        Owned<IPmsSnmpPacket> packet(ber_vectors::make_packet(row));
        int rc = 0;
        const std::string hex = encode_hex(packet.get(), &rc);
        ASSERT_EQ(rc, PMS_OK);
        Owned<IPmsSnmpPacket> decoded(pms_create_snmp_packet(nullptr));
        ASSERT_EQ(decode_into(from_hex(hex), decoded.get()), PMS_OK);
        // Cloned before a text or a number of the decoded name is asked for, so the clone has to
        // take over the numbers and the BER content as they were stored. The source is then
        // released before the clone is read.
        Owned<IPmsSnmpPacket> copy(decoded->clone(nullptr));
        ASSERT_NE(copy, nullptr);
        decoded.reset();
        copy->get_target()->set_max_message_size(2048);  // not part of a message
        IPmsOid* name = copy->get_pdu()->get_var_bind_list()->get(0)->get_oid();
        EXPECT_STREQ(name->text(), c.oid.c_str());
        EXPECT_EQ(encode_hex(copy.get(), &rc), hex);
        // Another name decoded into the same objects replaces the numbers and the content.
        Owned<IPmsSnmpPacket> other(ber_vectors::make_packet(ber_vectors::golden_rows()[0]));
        const std::string other_hex = encode_hex(other.get(), &rc);
        ASSERT_EQ(decode_into(from_hex(other_hex), copy.get()), PMS_OK);
        // The name pointer is still good because the decoder reuses the binding's OID. The text
        // must now be that of the golden row, whether the earlier name was held inside the object
        // or beside it.
        EXPECT_STREQ(name->text(), ber_vectors::golden_rows()[0].bindings[0].oid);
        // The size set on the target above is still in force, as decoding writes into the same
        // target. Matching bytes show that no content of the longer name was encoded.
        EXPECT_EQ(encode_hex(copy.get(), &rc), other_hex);
    }
}

}  // namespace
