// Access objects against a scripted agent: table walks that must end, refused SETs, missing
// bindings, and the settings init derives.
#include "devmgr/api/pmc_snmp_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devmgr/api/dmq_api.h"
#include "devmgr/snmp/pms_target.h"
#include "devmgr/testing/fake_agent.h"
#include "devmgr/testing/test_devices.h"

namespace {

using qztest::AgentReply;
using qztest::AgentRequest;
using qztest::FakeAgent;
namespace wire = qztest::wire;

struct Destroy {
    void operator()(CPmcGetData* g) const { g->destroy(); }
};
using GetData = std::unique_ptr<CPmcGetData, Destroy>;

GetData make(const char* address, int protocol, uint16_t port, int max_size = 0,
             int32_t version = 0, int timeout_ms = 300) {
    int err = 0;
    GetData g(pmc_create_get_data(&err));
    PmcAccessSettings s;
    s.address = address;
    s.protocol = protocol;
    s.port = port;
    s.version = version;
    s.timeout_ms = timeout_ms;
    s.retries = 0;
    s.max_message_size = max_size;
    s.user_name = "";
    EXPECT_EQ(g->init(s), 0);
    return g;
}

TEST(PmcAccess, InitDerivesTheMaximumMessageSizeAndTarget) {
    struct Case {
        const char* address;
        int protocol;
        int given, expected;
    };
    const Case cases[] = {
        {"00000001:0a0b0c0d0e0f", 2, 0, 546},
        {"00000001:0a0b0c0d0e0f", 2, 600, 546},
        {"00000001:0a0b0c0d0e0f", 2, 500, 500},
        {"127.0.0.1", 1, 2000, 1400},
        {"127.0.0.1", 1, 900, 900},
        {"::1", 4, 0, 1400},
    };
    for (const Case& c : cases) {
        GetData g = make(c.address, c.protocol, 161, c.given);
        EXPECT_EQ(g->max_message_size(), c.expected) << c.address << " " << c.given;
        EXPECT_EQ(g->target()->get_target_kind(), PMS_TARGET_COMMUNITY);
    }
    for (const int32_t selector : {0, 1, 9})
        EXPECT_EQ(make("127.0.0.1", 1, 161, 0, selector)->target()->get_version(), PMS_SNMP_V1);
    EXPECT_EQ(make("127.0.0.1", 1, 161, 0, DMQ_SNMP_V2C)->target()->get_version(), PMS_SNMP_V2C);
    GetData v3 = make("127.0.0.1", 1, 161, 0, 2);
    EXPECT_EQ(v3->target()->get_target_kind(), PMS_TARGET_USM);
    // A user name the SNMPv3 target refuses is an error, not a request without a user.
    int err = 0;
    GetData g(pmc_create_get_data(&err));
    PmcAccessSettings s;
    s.address = "127.0.0.1";
    s.protocol = 1;
    s.version = 2;
    const std::string long_user(33, 'u');
    s.user_name = long_user.c_str();
    EXPECT_EQ(g->init(s), -2);
}

class ScriptedAgent : public ::testing::Test {
  protected:
    FakeAgent agent;
    GetData open(int timeout_ms = 300) {
        return make(agent.host(), 1, agent.port(), 0, 0, timeout_ms);
    }
};

// Answers every GETNEXT of column 1.3.6.1.9.1 with rows .1 to .3, then leaves the column.
std::vector<AgentReply> table_of_three(const AgentRequest& r) {
    const wire::Message& m = *r.message;
    const std::string oid = m.bindings.at(0).oid;
    std::string next = "1.3.6.1.9.2.1";
    if (oid == "1.3.6.1.9.1") next = "1.3.6.1.9.1.1";
    if (oid == "1.3.6.1.9.1.1") next = "1.3.6.1.9.1.2";
    if (oid == "1.3.6.1.9.1.2") next = "1.3.6.1.9.1.10";
    return {{wire::response(m, {wire::integer(next, 7)})}};
}

TEST_F(ScriptedAgent, WalkFollowsNumericOrderAndEndsAtTheColumnEnd) {
    agent.set_script(table_of_three);
    GetData g = open();
    ASSERT_EQ(g->add_oid_string("1.3.6.1.9.1", false), 0);
    PmcRowList rows;
    ASSERT_EQ(g->get_data(&rows, "1.3.6.1.9.1"), 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_STREQ(rows[2]->get(0)->get_oid()->text(), "1.3.6.1.9.1.10");
    EXPECT_EQ(agent.requests().size(), 4u);
}

TEST_F(ScriptedAgent, WalkEndsWhenTheAgentDoesNotAdvance) {
    // Always the same row, or the request's own OID back with an error status.
    for (int error : {0, 5}) {
        agent.set_script([error](const AgentRequest& r) {
            const wire::Message& m = *r.message;
            return std::vector<AgentReply>{{wire::response(
                m, {wire::integer(error ? m.bindings.at(0).oid : "1.3.6.1.9.1.5", 1)}, error,
                error ? 1 : 0)}};
        });
        GetData g = open();
        ASSERT_EQ(g->add_oid_string("1.3.6.1.9.1", false), 0);
        PmcRowList rows;
        EXPECT_EQ(g->get_data(&rows, "1.3.6.1.9.1"), 0) << error;
        EXPECT_EQ(rows.size(), error ? 0u : 1u);
    }
}

TEST_F(ScriptedAgent, WalkOfAnEndlessTableStopsAtTheRowLimit) {
    agent.set_script([](const AgentRequest& r) {
        const wire::Message& m = *r.message;
        // Each answer one step further: a table that never ends.
        const std::string oid = m.bindings.at(0).oid;
        const std::string next =
            oid == "1.3.6.1.9.1" ? "1.3.6.1.9.1.1"
                                 : "1.3.6.1.9.1." + std::to_string(std::stoul(oid.substr(12)) + 1);
        return std::vector<AgentReply>{{wire::response(m, {wire::integer(next, 1)})}};
    });
    // Thousands of exchanges: a loaded machine may stall one longer than
    // the other tests' short wait, which is not what this test is about.
    GetData g = open(5000);
    ASSERT_EQ(g->add_oid_string("1.3.6.1.9.1", false), 0);
    PmcRowList rows;
    EXPECT_EQ(g->get_data(&rows, "1.3.6.1.9.1"), 0);
    EXPECT_EQ(rows.size(), PMC_WALK_MAX_ROWS);
}

TEST_F(ScriptedAgent, MissingBindingsAndRefusedSets) {
    agent.set_script([](const AgentRequest& r) {
        const wire::Message& m = *r.message;
        if (m.pdu_tag == 0xA3)  // SET: refused as not writable
            return std::vector<AgentReply>{{wire::response(m, m.bindings, 17, 1)}};
        return std::vector<AgentReply>{{wire::response(m, {wire::integer("1.3.6.1.9.1.0", 42)})}};
    });
    GetData g = open();
    ASSERT_EQ(g->add_oid_string("1.3.6.1.9.1", true), 0);
    ASSERT_EQ(g->add_oid_string("1.3.6.1.9.2", true), 0);
    int32_t values[2] = {0, 0};
    EXPECT_EQ(g->get_data_integers(values, 2), -7);
    EXPECT_EQ(values[0], 42);
    // Asking for no numbers is a valid call that reads none; only a negative count is refused.
    EXPECT_EQ(g->get_data_integers(values, 0), 0);
    EXPECT_EQ(g->get_data_integers(values, -1), PMC_E_ARG);
    GetData s = open();
    ASSERT_EQ(s->add_oid_value("1.3.6.1.9.1", "101.1.65", 1414), 0);
    EXPECT_EQ(s->set_data(), -7);
    const auto requests = agent.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().message->bindings.at(0).oid, "1.3.6.1.9.1.101.1.65");
    EXPECT_EQ(requests.back().message->community, "public");
}

// An agent whose access control refuses a whole request (authorizationError, 16) sends the
// request's own NULL bindings back: a refusal, not the device's values, for GETs, walks and
// SETs alike. Another error status of a GET keeps its bindings as they come (a missing object
// reads as empty).
TEST_F(ScriptedAgent, AWholeRequestRefusedIsAFailure) {
    int status = 16;
    agent.set_script([&status](const AgentRequest& r) {
        const wire::Message& m = *r.message;
        return std::vector<AgentReply>{{wire::response(m, m.bindings, status, 1)}};
    });
    for (const int32_t version : {DMQ_SNMP_V1, DMQ_SNMP_V2C}) {
        SCOPED_TRACE(version);
        status = 16;
        GetData text = make(agent.host(), 1, agent.port(), 0, version);
        ASSERT_EQ(text->add_oid_string("1.3.6.1.2.1.1.2", true), 0);
        char buffer[64] = "untouched";
        EXPECT_EQ(text->get_data_string(buffer, sizeof buffer), -7);
        GetData numbers = make(agent.host(), 1, agent.port(), 0, version);
        ASSERT_EQ(numbers->add_oid_string("1.3.6.1.9.1", true), 0);
        int32_t value = 5;
        EXPECT_EQ(numbers->get_data_integers(&value, 1), -7);
        GetData walk = make(agent.host(), 1, agent.port(), 0, version);
        ASSERT_EQ(walk->add_oid_string("1.3.6.1.9.1", false), 0);
        PmcRowList rows;
        EXPECT_EQ(walk->get_data(&rows, "1.3.6.1.9.1"), -7);
        EXPECT_TRUE(rows.empty());
        GetData set = make(agent.host(), 1, agent.port(), 0, version);
        ASSERT_EQ(set->add_oid_value("1.3.6.1.9.1", "1", 1), 0);
        EXPECT_EQ(set->set_data(), -7);
        status = 2;  // noSuchName: the GET's bindings as they come
        GetData missing = make(agent.host(), 1, agent.port(), 0, version);
        ASSERT_EQ(missing->add_oid_string("1.3.6.1.2.1.1.2", true), 0);
        EXPECT_EQ(missing->get_data_string(buffer, sizeof buffer), 0);
        GetData walked = make(agent.host(), 1, agent.port(), 0, version);
        ASSERT_EQ(walked->add_oid_string("1.3.6.1.9.1", false), 0);
        EXPECT_EQ(walked->get_data(&rows, "1.3.6.1.9.1"), 0);
    }
}

TEST_F(ScriptedAgent, TextsAreCutToTheCallersSize) {
    agent.set_script([](const AgentRequest& r) {
        return std::vector<AgentReply>{
            {wire::response(*r.message, {wire::octets("1.3.6.1.9.1.0", std::string(300, 'x'))})}};
    });
    GetData g = open();
    ASSERT_EQ(g->add_oid_string("1.3.6.1.9.1", true), 0);
    char buffer[16];
    ASSERT_EQ(g->get_data_string(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), std::string(15, 'x'));
}

TEST(PmcAccess, CommunityIsCutToItsField) {
    FakeAgent agent;
    agent.set_script([](const AgentRequest& r) {
        return std::vector<AgentReply>{{wire::response(*r.message, {})}};
    });
    int err = 0;
    GetData g(pmc_create_get_data(&err));
    const std::string community(300, 'c');
    ASSERT_EQ(g->set_community(community.c_str()), 0);
    PmcAccessSettings s;
    s.address = agent.host();
    s.protocol = 1;
    s.port = agent.port();
    s.timeout_ms = 300;
    ASSERT_EQ(g->init(s), 0);
    ASSERT_EQ(g->add_oid_string("1.3.6.1.9.1", true), 0);
    char buffer[8];
    EXPECT_EQ(g->get_data_string(buffer, sizeof buffer), -7);  // an answer without bindings
    ASSERT_FALSE(agent.requests().empty());
    EXPECT_EQ(agent.requests().front().message->community, std::string(255, 'c'));
}

}  // namespace

namespace {

// The readers of one binding's number take only their own kinds: INTEGER for the signed one,
// Counter32, Gauge32 and TimeTicks for the unsigned one; any other kind, or no value, reads as
// their "none" (-1, 0xFFFFFFFF), never as a number of another kind.
TEST(PmcAccess, NumbersAreReadOnlyFromTheirOwnKinds) {
    const struct {
        int kind;
        int32_t as_int32;
        uint32_t as_uint32;
    } cases[] = {
        {PMS_INTEGER, 1234, 0xFFFFFFFFu},
        {PMS_COUNTER32, -1, 1234u},
        {PMS_GAUGE32, -1, 1234u},
        {PMS_TIME_TICKS, -1, 1234u},
        {PMS_IP_ADDRESS, -1, 0xFFFFFFFFu},
        {PMS_COUNTER64, -1, 0xFFFFFFFFu},
        {PMS_OCTET_STRING, -1, 0xFFFFFFFFu},
        {PMS_NULL, -1, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        int err = 0;
        IPmsVarBind* binding = pms_create_var_bind(&err);
        ASSERT_NE(binding, nullptr);
        IPmsValue* value = pms_create_value(c.kind, &err);
        ASSERT_NE(value, nullptr);
        if (c.kind == PMS_INTEGER) value->set_int32(1234);
        if (c.as_uint32 == 1234u) value->set_uint32(1234u);
        binding->set_value(value);
        EXPECT_EQ(pmc_value_int32(binding), c.as_int32);
        EXPECT_EQ(pmc_value_uint32(binding), c.as_uint32);
        binding->release();
    }
    EXPECT_EQ(pmc_value_int32(nullptr), -1);
    EXPECT_EQ(pmc_value_uint32(nullptr), 0xFFFFFFFFu);
}

}  // namespace
