// SNMPv3 exchanges of different handles on different threads at once, against real agents
// behind slow links (every request reaches its agent late): each handle gets its own agent's
// answer, the exchanges are on the wire at the same time, exchanges of one engine and user
// with other pass phrases keep apart, and net-snmp is left with the users it had. Built for
// the ThreadSanitizer tree too.

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmpusm.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devmgr/api/dmq_api.h"
#include "devmgr/testing/slow_agents.h"
#include "devmgr/testing/test_devices.h"

namespace {

using qztest::SlowAgents;

DMQUsmInfo usm(const char* name, int auth, int priv, const char* auth_phrase,
               const char* priv_phrase) {
    DMQUsmInfo u{};
    std::snprintf(u.user_name, sizeof u.user_name, "%s", name);
    u.security_level = 2;
    u.auth_protocol = auth;
    u.priv_protocol = priv;
    std::snprintf(u.auth_pass_phrase, sizeof u.auth_pass_phrase, "%s", auth_phrase);
    std::snprintf(u.priv_pass_phrase, sizeof u.priv_pass_phrase, "%s", priv_phrase);
    return u;
}

const DMQUsmInfo kMd5Des = usm("qzmd5", 1, 1, "md5-auth-phrase", "md5-priv-phrase");
const DMQUsmInfo kShaAes = usm("qzsha", 2, 2, "sha-auth-phrase", "sha-priv-phrase");
const DMQUsmInfo kShaWrongAuth = usm("qzsha", 2, 2, "not-the-auth-phrase", "sha-priv-phrase");
const DMQUsmInfo kShaWrongPriv = usm("qzsha", 2, 2, "sha-auth-phrase", "not-the-priv-phrase");

struct Opening {
    int agent;
    DMQUsmInfo user;
    uint32_t timeout_ms;
    int32_t expected;
};

// A code that no opening gives: the opening succeeded, with another agent's answer.
constexpr int32_t kOtherAgentsAnswer = 1;

// Opens every device on a handle of its own, each on its thread, all started together; the
// result of each.
std::vector<int32_t> OpenAtOnce(const std::vector<Opening>& openings) {
    std::vector<int32_t> results(openings.size(), -1);
    std::latch start(static_cast<std::ptrdiff_t>(openings.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < openings.size(); ++i)
        threads.emplace_back([&, i] {
            const Opening& o = openings[i];
            DMQHANDLE h = nullptr;
            if (DMQInit(&h) != 0) return;
            const std::string address = SlowAgents::address(o.agent);
            start.arrive_and_wait();
            results[i] = DMQInitDeviceEx(h, address.c_str(), DMQ_PROTOCOL_IPV4, DMQ_SNMP_V3, o.user,
                                         o.timeout_ms, 0);
            if (results[i] == 0 &&
                DMQIsSupportedOID(h, SlowAgents::object_id(o.agent).c_str()) != 1)
                results[i] = kOtherAgentsAnswer;
            DMQUnInit(h);
        });
    for (std::thread& t : threads) t.join();
    return results;
}

int UserCount() {
    int n = 0;
    for (const struct usmUser* u = usm_get_userList(); u; u = u->next) ++n;
    return n;
}

class SlowV3Agents : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        agents_ = new SlowAgents();
        if (!agents_->start(4, 30, &why_)) {
            delete agents_;
            agents_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete agents_;
        agents_ = nullptr;
    }
    void SetUp() override {
        if (!agents_) GTEST_SKIP() << why_;
        port_ = std::make_unique<qztest::ScopedSnmpPort>(agents_->port());
    }
    static SlowAgents* agents_;
    static std::string why_;
    std::unique_ptr<qztest::ScopedSnmpPort> port_;
};
SlowAgents* SlowV3Agents::agents_ = nullptr;
std::string SlowV3Agents::why_;

// Four handles, four agents, two users with their own protocols: every handle reads its own
// agent's sysObjectID, the requests of different handles were under way at one moment, and
// each opening sent its agent two requests: the engine probe (whose report gives the agent's
// time too) and the authenticated GET.
TEST_F(SlowV3Agents, FourHandlesAtOnceEachGetTheirOwnAgentsAnswer) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        agents_->count_afresh();
        int before[5] = {};
        for (int n = 1; n <= 4; ++n) before[n] = agents_->forwarded(n);
        const std::vector<Opening> openings = {
            {1, kMd5Des, 5000, 0},
            {2, kShaAes, 5000, 0},
            {3, kShaAes, 5000, 0},
            {4, kMd5Des, 5000, 0},
        };
        const std::vector<int32_t> results = OpenAtOnce(openings);
        for (size_t i = 0; i < openings.size(); ++i)
            EXPECT_EQ(results[i], openings[i].expected) << "agent " << openings[i].agent;
        EXPECT_GE(agents_->most_at_once(), 2);
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(agents_->forwarded(n) - before[n], 2) << n;
    }
}

// net-snmp keeps one user per engine and user name, with the keys of the session that made it.
// Handles that open one agent at once with the same user and different pass phrases each get
// the answer their own pass phrases earn: a wrong authentication pass phrase is refused, a
// wrong privacy pass phrase gets no answer, and neither rides on another handle's keys nor
// spoils them. Afterwards net-snmp keeps no user of these exchanges.
TEST_F(SlowV3Agents, OneUserWithOtherPassPhrasesAtOnce) {
    const int users_before = UserCount();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::vector<Opening> openings = {
            {1, kShaAes, 5000, 0}, {1, kShaWrongAuth, 5000, -214},
            {1, kShaAes, 5000, 0}, {1, kShaWrongPriv, 400, -203},
            {1, kMd5Des, 5000, 0}, {2, kShaWrongAuth, 5000, -214},
            {2, kShaAes, 5000, 0},
        };
        const std::vector<int32_t> results = OpenAtOnce(openings);
        for (size_t i = 0; i < openings.size(); ++i)
            EXPECT_EQ(results[i], openings[i].expected)
                << "opening " << i << " of agent " << openings[i].agent;
    }
    EXPECT_EQ(UserCount(), users_before);
}

}  // namespace
