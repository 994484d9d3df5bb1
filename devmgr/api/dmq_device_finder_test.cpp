// Device finder: only clean answers of the family are listed, in reverse order of arrival.
#include "devmgr/api/dmq_device_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devmgr/api/dmq_api.h"
#include "devmgr/testing/fake_agent.h"
#include "devmgr/testing/test_devices.h"

namespace {

using qztest::AgentReply;
using qztest::AgentRequest;
using qztest::FakeAgent;
namespace wire = qztest::wire;

// Runs the finder against an agent that is scripted to send raw SNMP messages from its own
// address, another port or another address. The helpers at the top build the encoded OIDs,
// bindings and replies. The fixture's find goes through create, find and get_next and collects the
// addresses and OIDs in the order they are handed out. One further test goes through the exported
// DMQ functions to look at the SNMP version on the wire, and the last one needs no agent.
wire::Bytes oid_content(const std::string& text) {
    std::vector<uint32_t> ids;
    size_t i = 0;
    while (i < text.size()) {
        const size_t dot = text.find('.', i);
        ids.push_back(static_cast<uint32_t>(std::stoul(text.substr(i, dot - i))));
        // Without a further dot, substr above has already taken the whole rest of the text.
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    // BER packs the first two sub-identifiers into one byte: 1.3 becomes 1 * 40 + 3 = 43.
    wire::Bytes out{static_cast<uint8_t>(ids[0] * 40 + ids[1])};
    for (size_t k = 2; k < ids.size(); ++k) {
        wire::Bytes part;
        uint32_t v = ids[k];
        // The remaining ones are written in groups of 7 bits, highest first, with the top bit set
        // on all bytes but the last: 32473 becomes 0x81 0xFD 0x59.
        part.insert(part.begin(), static_cast<uint8_t>(v & 0x7F));
        while ((v >>= 7) != 0) part.insert(part.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

wire::Binding sys_object_id(const std::string& value,
                            const std::string& oid = "1.3.6.1.2.1.1.2.0") {
    // 0x06 is the BER tag of an object identifier.
    return {oid, 0x06, oid_content(value)};
}

AgentReply from(AgentReply::From f, wire::Bytes bytes) {
    AgentReply r;
    r.bytes = std::move(bytes);
    r.from = f;
    return r;
}

class FinderAgainstAgent : public ::testing::Test {
  protected:
    int find(std::vector<std::string>* addresses, std::vector<std::string>* oids) {
        // Has to live until find has returned, because create reads the port while it fills in the
        // settings.
        qztest::ScopedSnmpPort port(agent.port());
        CDMQDeviceFinder finder;
        int r = finder.create(1, "127.0.0.1", nullptr, 400, 0, 0);
        if (r != 0) return r;
        // Starts at a value that no search reports, so a count that was not written shows up in
        // the comparison below.
        int32_t count = -1;
        r = finder.find(dmq_model_table(), &count);
        char a[64], m[64], t[64], o[64];
        while (finder.get_next(a, m, t, o)) {
            addresses->push_back(a);
            oids->push_back(o);
        }
        EXPECT_EQ(count, static_cast<int32_t>(addresses->size()));
        return r;
    }
    FakeAgent agent;
};

TEST_F(FinderAgainstAgent, OnlyCleanAnswersOfTheFamilyAreListed) {
    if (!agent.has_other_address()) GTEST_SKIP() << "127.0.0.2 is not usable here";
    agent.set_script([](const AgentRequest& r) {
        const wire::Message& m = *r.message;
        wire::Message echo = m;  // a request with the right id is no answer
        // The binding names a device of the family, so the kind of the message is the one thing
        // that rules it out.
        echo.bindings = {sys_object_id("1.3.6.1.4.1.32473.8.1.1")};
        // The second reply holds a family OID under sysName.0, the wrong object. The third is
        // right in every respect and is the one that must be listed.
        return std::vector<AgentReply>{
            from(AgentReply::From::OtherPort, wire::encode(echo)),
            from(
                AgentReply::From::OtherAddress,
                wire::response(m, {sys_object_id("1.3.6.1.4.1.32473.8.1.2", "1.3.6.1.2.1.1.5.0")})),
            from(AgentReply::From::Agent,
                 wire::response(m, {sys_object_id("1.3.6.1.4.1.32473.8.1.3")})),
        };
    });
    std::vector<std::string> addresses, oids;
    ASSERT_EQ(find(&addresses, &oids), 0);
    EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(oids, std::vector<std::string>{"1.3.6.1.4.1.32473.8.1.3"});
}

TEST_F(FinderAgainstAgent, RefusedWrongAndForeignAnswersListNothing) {
    if (!agent.has_other_address()) GTEST_SKIP() << "127.0.0.2 is not usable here";
    agent.set_script([](const AgentRequest& r) {
        const wire::Message& m = *r.message;
        wire::Message wrong_id = m;
        // 0xA2 is the tag of a Response, so this reply fails by its request id alone.
        wrong_id.pdu_tag = 0xA2;
        wrong_id.request_id = m.request_id + 1;
        wrong_id.bindings = {sys_object_id("1.3.6.1.4.1.32473.8.1.1")};
        // The second reply is a response with error status 2, and the third has the right object
        // but carries the OID as an octet string.
        return std::vector<AgentReply>{
            from(AgentReply::From::OtherPort, wire::encode(wrong_id)),
            from(AgentReply::From::OtherAddress,
                 wire::response(m, {sys_object_id("1.3.6.1.4.1.32473.8.1.2")}, 2, 1)),
            from(AgentReply::From::Agent,
                 wire::response(m, {wire::octets("1.3.6.1.2.1.1.2.0", "1.3.6.1.4.1.32473.8.1")})),
        };
    });
    std::vector<std::string> addresses, oids;
    // A search that finds nothing is still a success: the result is 0 with an empty list.
    ASSERT_EQ(find(&addresses, &oids), 0);
    EXPECT_TRUE(addresses.empty());
}

TEST_F(FinderAgainstAgent, LastAnswerComesFirst) {
    if (!agent.has_other_address()) GTEST_SKIP() << "127.0.0.2 is not usable here";
    agent.set_script([](const AgentRequest& r) {
        const wire::Message& m = *r.message;
        // The second OID equals the prefix "1.3.6.1.4.1.32473.8.1" and is kept. The third has the
        // same leading text but goes on with 10 instead of 1, so it lies outside that subtree and
        // is dropped.
        return std::vector<AgentReply>{
            from(AgentReply::From::Agent,
                 wire::response(m, {sys_object_id("1.3.6.1.4.1.32473.8.1.1")})),
            from(AgentReply::From::OtherAddress,
                 wire::response(m, {sys_object_id("1.3.6.1.4.1.32473.8.1")})),
            from(AgentReply::From::OtherPort,
                 wire::response(m, {sys_object_id("1.3.6.1.4.1.32473.8.10.1")})),
        };
    });
    std::vector<std::string> addresses, oids;
    ASSERT_EQ(find(&addresses, &oids), 0);
    EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.1"}));
    EXPECT_EQ(oids, (std::vector<std::string>{"1.3.6.1.4.1.32473.8.1", "1.3.6.1.4.1.32473.8.1.1"}));
}

// Version selector 1 speaks SNMPv1, as every selector but 2 (SNMPv3) and DMQ_SNMP_V2C: a
// device that answers SNMPv1 alone is found with it, and stays silent to SNMPv2c.
TEST_F(FinderAgainstAgent, SelectorsOtherThanV3AndV2cSpeakSnmpV1) {
    agent.set_script([](const AgentRequest& r) {
        // An empty list of replies keeps the agent silent, which lets the SNMPv2c case end with no
        // device.
        if (!r.message || r.message->version != 0) return std::vector<AgentReply>{};
        return std::vector<AgentReply>{
            from(AgentReply::From::Agent,
                 wire::response(*r.message, {sys_object_id("1.3.6.1.4.1.32473.8.1.4470")}))};
    });
    qztest::ScopedSnmpPort port(agent.port());
    const struct {
        int32_t selector;
        int version;  // on the wire: 0 SNMPv1, 1 SNMPv2c
        int32_t found;
    } cases[] = {{DMQ_SNMP_V1, 0, 1}, {1, 0, 1}, {7, 0, 1}, {DMQ_SNMP_V2C, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        DMQHANDLE h = nullptr;
        ASSERT_EQ(DMQInit(&h), 0);
        // The agent's record of requests grows over the cases, so this count is the position of
        // the first request of the current one.
        const size_t before = agent.requests().size();
        int32_t count = -1;
        EXPECT_EQ(DMQFindDeviceSNMPEx(h, "127.0.0.1", DMQ_PROTOCOL_IPV4, c.selector, DMQUsmInfo{},
                                      300, 0, &count),
                  0);
        // The call returns 0 in each case; whether a device answered shows in the count alone.
        EXPECT_EQ(count, c.found);
        const std::vector<AgentRequest> requests = agent.requests();
        ASSERT_GT(requests.size(), before);
        ASSERT_TRUE(requests[before].message.has_value());
        EXPECT_EQ(requests[before].message->version, c.version);
        DMQUnInit(h);
    }
}

TEST(DmqDeviceFinder, FiltersAndCursorWithoutDiscovery) {
    CDMQDeviceFinder finder;
    char a[64], m[64], t[64], o[64];
    EXPECT_FALSE(finder.get_next(a, m, t, o));
    // Without a successful create this changes nothing, and the list stays empty.
    finder.reset_position();
    EXPECT_FALSE(finder.get_next(a, m, t, o));
    for (int i = 0; i < 51; ++i) EXPECT_EQ(finder.add_filter("1.3"), 0);  // the 51st is dropped
    // 64 characters would leave no room for the terminating zero in a slot of 64 bytes.
    EXPECT_EQ(finder.add_filter(std::string(64, '1').c_str()), -2);
    int32_t count = 5;
    EXPECT_EQ(finder.find(dmq_model_table(), &count), -2);  // nothing prepared
    EXPECT_EQ(count, 0);
    EXPECT_EQ(finder.create(1, "not an address", nullptr, 10, 0, 0) < 0, true);
    // The address is valid, but it is an IPv4 one, which goes with protocol 1 and not 4.
    EXPECT_EQ(finder.create(4, "127.0.0.1", nullptr, 10, 0, 0), -2);
}

}  // namespace
