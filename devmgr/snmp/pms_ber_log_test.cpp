// The codec's diagnostic lines reach the "snmp" log session with their levels.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "devmgr/snmp/ber_test_vectors.h"
#include "devmgr/snmp/log.h"
#include "devmgr/snmp/pms_transport_registry.h"
#include "testing/temp_dir.h"

namespace {

// Switches every level on and writes to a file for the time of a test.
class BerLogTest : public testing::Test {
  protected:
    void SetUp() override {
        // The manager is reached through a global getter and outlives the fixture, so it is reset
        // before the session is made as well as in TearDown.
        IPmcLogManager* manager = pmc_get_log_manager(nullptr);
        manager->reset();
        IPmcLogSession* root = manager->create_session("All", nullptr);
        root->set_level_mask(PMC_LOG_ALL);
        PmcLogParams params = {{"ExtentionName", (dir_.path() / "snmp.log").string()}};
        root->add_stream(manager->create_stream("file", "codec-test", &params));
    }
    void TearDown() override { pmc_get_log_manager(nullptr)->reset(); }

    // Reads the whole file again from its start on every call, while the session is still open. A
    // line must therefore be in the file by the time the logging call returns, and text from
    // earlier steps of the same test stays in the result.
    std::string log_text() const {
        std::ifstream in(dir_.path() / "snmp.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int decode(const std::string& hex) {
        std::vector<uint8_t> bytes = ber_vectors::from_hex(hex);
        PmsRawPacket raw;
        raw.attach(bytes.data(), static_cast<int>(bytes.size()), PMS_RAW_OWNER_CRT);
        IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
        int rc = pmc_get_transport_registry()->decode(&raw, packet, PMS_TARGET_COMMUNITY);
        packet->release();
        // The bytes belong to the vector although they were attached with PMS_RAW_OWNER_CRT, so
        // they are detached before the raw packet is destroyed.
        raw.detach(nullptr);
        return rc;
    }

    qztest::TempDir dir_;
};

TEST_F(BerLogTest, DecoderWritesWhyAMessageFailedOrWasCut) {
    // Only the first message decodes: its outer length 0x26 covers 38 bytes after the two header
    // bytes, so AABBCC lies past the end. In the second, error status 0x13 is 19, one above the
    // highest SNMPv2 status. The last one declares five Counter64 bytes where two are left.
    const struct {
        const char* hex;
        int rc;
        const char* line;
    } cases[] = {
        {"302602010004067075626C6963A019020101020100020100300E300C06082B060102010102000500AABBCC",
         PMS_OK, "snmp            , Info , received packet is redundancy. be cut down."},
        {"302602010104067075626C6963A219020101020113020101300E300C06082B060102010102000500",
         PMS_E_DECODE, "snmp            , Error, decode error: error_status's value is wrong."},
        {"302602010004067075626C6963A0190201010201000201", PMS_E_DECODE,
         "Error, decode error: lack of received packet. can't go on decoding any more."},
        {"302602010104067075626C6963A919020101020100020100300E300C06082B060102010102000500",
         PMS_E_DECODE, "Error, decode error: unknown pdu type."},
        {"302602010304067075626C6963A019020101020100020100300E300C06082B060102010102000500",
         PMS_E_DECODE, "Error, decode error: unsupported snmp version."},
        {"302802010104067075626C6963A21B0201010201000201003010300E06082B0601020101020046050000",
         PMS_E_DECODE, "Error, decode error: counter64 format is wrong."},
    };
    // The log is not cleared between cases, so each case has to look for a line of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(decode(c.hex), c.rc);
        EXPECT_NE(log_text().find(c.line), std::string::npos) << log_text();
    }
}

TEST_F(BerLogTest, EncoderWritesWhyAnOidWasRefused) {
    ber_vectors::Row row = ber_vectors::golden_rows()[0];
    // BER packs the first two components of an OID into one sub-identifier, so a name of one
    // component has no encoding.
    row.bindings[0].oid = "1";
    IPmsSnmpPacket* packet = ber_vectors::make_packet(row);
    PmsRawPacket raw;
    EXPECT_EQ(pmc_get_transport_registry()->encode(packet, &raw, nullptr), PMS_E_ARG);
    packet->release();
    EXPECT_NE(log_text().find("Error, encode error:oid size is 1."), std::string::npos);
}

TEST_F(BerLogTest, DecodingWithoutATargetKindIsLogged) {
    std::vector<uint8_t> bytes = ber_vectors::from_hex(ber_vectors::golden_rows()[0].hex);
    PmsRawPacket raw;
    raw.attach(bytes.data(), static_cast<int>(bytes.size()), PMS_RAW_OWNER_CRT);
    IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
    // The bytes are a golden message, which leaves the target kind -1 as the reason for the
    // refusal.
    EXPECT_EQ(pmc_get_transport_registry()->decode(&raw, packet, -1), PMS_E_ARG);
    packet->release();
    raw.detach(nullptr);
    EXPECT_NE(log_text().find("decode error: unknown translate type."), std::string::npos);
}

}  // namespace
