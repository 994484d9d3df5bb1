// Broadcast collection: its rules against the fake agent on loopback, and real broadcasts to
// snmpd devices in network namespaces (255.255.255.255 and ff02::1 inside the lab only).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "devmgr/snmp/pms_list.h"
#include "devmgr/testing/fake_agent.h"
#include "devmgr/testing/netns_lab.h"
#include "devmgr/testing/snmp_request.h"
#include "devmgr/transport/network_address.h"
#include "devmgr/transport/session_dispatcher.h"

using namespace qztest;

namespace {

struct Collected {
    std::multiset<std::string> senders;
    std::multiset<std::string> names;
};

Collected collect(IPmsSnmpPacketList* list) {
    Collected c;
    int err = 0;
    IPmsListIterator* it = list->create_iterator(&err);
    for (void* item; (item = list->current(it)) != nullptr; list->next(it)) {
        auto* packet = static_cast<IPmsSnmpPacket*>(item);
        const IPmcNetworkAddress* a = packet->get_target()->get_address();
        c.senders.insert(std::string(a->text()) + "/" + std::to_string(a->get_port()));
        const auto texts = binding_texts(packet->get_pdu());
        if (!texts.empty()) c.names.insert(texts.front());
    }
    list->release_iterator(it);
    return c;
}

int broadcast(const char* destination, uint16_t port, int timeout_ms, int retries, Collected* out) {
    int err = 0;
    IPmsSession* session = pms_create_session_dispatcher(&err);
    auto pdu = make_pdu(kGetRequest, {"1.3.6.1.2.1.1.5.0"});
    auto target = make_target(destination, port, timeout_ms, retries);
    IPmsSnmpPacketList* list = nullptr;
    const int r =
        target->get_address() ? session->send_broad_cast_sync(pdu.get(), target.get(), &list) : -2;
    if (list) {
        *out = collect(list);
        list->release();
    }
    session->destroy();
    return r;
}

}  // namespace

TEST(Broadcast, EveryTryIsSentAndEachSenderIsListedOnce) {
    FakeAgent agent;
    agent.set_script([](const AgentRequest& r) {
        std::vector<AgentReply> replies;
        replies.push_back({wire::response(*r.message, {wire::octets("1.3.6.1.2.1.1.5.0", "dev")})});
        // A datagram with another request id is no answer to this broadcast.
        wire::Message other = *r.message;
        other.request_id ^= 0x5a5a;
        AgentReply stray{wire::response(other, {wire::octets("1.3.6.1.2.1.1.5.0", "stray")})};
        stray.from = AgentReply::From::OtherPort;
        replies.push_back(stray);
        return replies;
    });
    Collected c;
    ASSERT_EQ(broadcast(agent.host(), agent.port(), 150, 2, &c), 0);
    EXPECT_EQ(agent.requests().size(), 3u);
    EXPECT_EQ(c.names, (std::multiset<std::string>{"dev"}));
    EXPECT_EQ(c.senders.size(), 1u);
}

TEST(Broadcast, NoAnswerGivesAnEmptyList) {
    FakeAgent agent;
    Collected c;
    ASSERT_EQ(broadcast(agent.host(), agent.port(), 50, 0, &c), 0);
    EXPECT_TRUE(c.senders.empty());
}

// The client half runs inside the lab namespace: the test binary re-executed by the test below
// with the client role set. It is registered only then, so a normal run (and ctest's list)
// never shows it as a skipped test.
class NetnsClientSide : public ::testing::Test {
  public:
    void TestBody() override {
        const std::string v6 =
            std::string("ff02::1%") +
            (std::getenv("QZ_NETNS_BRIDGE") ? std::getenv("QZ_NETNS_BRIDGE") : "br0");
        for (const std::string& destination : {std::string("255.255.255.255"), v6}) {
            SCOPED_TRACE(destination);
            Collected c;
            // The agents may still be starting: a few rounds until both have answered.
            for (int round = 0; round < 10 && c.names.size() < 2; ++round)
                ASSERT_EQ(broadcast(destination.c_str(), 161, 500, 1, &c), 0);
            EXPECT_EQ(c.names, (std::multiset<std::string>{"dev1", "dev2"}));
            EXPECT_EQ(c.senders.size(), 2u);
        }
    }
};

[[maybe_unused]] const bool kClientSideRegistered = [] {
    const char* role = std::getenv(kNetnsRoleVariable);
    if (!role || std::string(role) != "client") return false;
    ::testing::RegisterTest("NetnsBroadcast", "ClientSide", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new NetnsClientSide; });
    return true;
}();

TEST(NetnsBroadcast, ReachesTwoDevices) {
    if (std::getenv(kNetnsRoleVariable)) GTEST_SKIP() << "the client half is running";
    NetnsLab lab;
    std::string why;
    if (!lab.build(2, &why)) GTEST_SKIP() << "no namespace lab here: " << why;
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string output;
    const int status = lab.run_in_lab({self, "--gtest_filter=NetnsBroadcast.ClientSide"},
                                      {std::string(kNetnsRoleVariable) + "=client",
                                       std::string("QZ_NETNS_BRIDGE=") + lab.bridge()},
                                      &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
