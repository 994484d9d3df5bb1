// Datagram sockets: binding, time limits, over-long datagrams, broadcast and multicast options.
#include "devmgr/transport/datagram_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devmgr/testing/fake_agent.h"
#include "platform/net/net_seams.h"

namespace {

struct SocketRelease {
    void operator()(DataGramSocket* s) const {
        if (s) s->destroy();
    }
};
using SocketHandle = std::unique_ptr<DataGramSocket, SocketRelease>;

SocketHandle open(int protocol, uint16_t port = 0) {
    DataGramSocket* s = nullptr;
    EXPECT_EQ(pmc_create_datagram_socket(protocol, port, &s), 0);
    return SocketHandle(s);
}

PmcAddressPtr address(const char* text, uint16_t port) {
    int err = 0;
    return PmcAddressPtr(pmc_create_network_address_from_string(text, port, &err));
}

}  // namespace

TEST(DataGramSocket, RefusesUnknownProtocolsAndHasNoIpx) {
    DataGramSocket* s = nullptr;
    EXPECT_EQ(pmc_create_datagram_socket(3, 0, &s), PMC_E_ARG);
    EXPECT_EQ(pmc_create_datagram_socket(1, 0, nullptr), PMC_E_ARG);
    EXPECT_EQ(pmc_create_datagram_socket(2, 0, &s), PMC_E_SOCKET_CREATE);
    EXPECT_EQ(s, nullptr);
}

TEST(DataGramSocket, ExchangesDatagramsOnBothFamilies) {
    for (bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        qztest::FakeAgent peer(v6);
        peer.set_script(
            [](const qztest::AgentRequest& r) { return std::vector{qztest::AgentReply{r.bytes}}; });
        auto s = open(v6 ? 4 : 1);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->local_address()->get_port(), 0) << "the system chose a port";
        auto to = address(peer.host(), peer.port());
        const std::string hello = "hello";
        ASSERT_EQ(s->send(hello.data(), static_cast<int>(hello.size()), to.get()), 0);
        char buf[64];
        int got = 0;
        IPmcNetworkAddress* from = nullptr;
        ASSERT_EQ(s->receive(buf, sizeof buf, 2000, &got, &from), 0);
        PmcAddressPtr sender(from);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), hello);
        EXPECT_STREQ(sender->text(), peer.host());
        EXPECT_EQ(sender->get_port(), peer.port());
        EXPECT_EQ(sender->get_protocol(), v6 ? 4 : 1);
    }
}

TEST(DataGramSocket, TimeLimitsAndOverLongDatagrams) {
    auto s = open(1);
    char buf[16];
    int got = 0;
    IPmcNetworkAddress* from = nullptr;
    EXPECT_EQ(s->receive(buf, sizeof buf, 0, &got, &from), PMC_E_TIMEOUT);
    EXPECT_EQ(s->receive(nullptr, sizeof buf, 0, &got, &from), PMC_E_ARG);
    // A datagram longer than the buffer is an error, never a silently cut message.
    auto self = address("127.0.0.1", s->local_address()->get_port());
    const std::string big(100, 'x');
    ASSERT_EQ(s->send(big.data(), static_cast<int>(big.size()), self.get()), 0);
    EXPECT_EQ(s->receive(buf, sizeof buf, 1000, &got, &from), PMC_E_RECEIVE);
    EXPECT_EQ(from, nullptr);
}

TEST(DataGramSocket, BroadcastAndMulticastOptions) {
    auto v4 = open(1);
    auto v6 = open(4);
    EXPECT_EQ(v4->set_broadcast(true), 0);
    EXPECT_EQ(v6->set_broadcast(true), 0);  // IPv6 has no broadcast: nothing is set
    // The limited broadcast address is a valid peer although inet_addr cannot tell it apart.
    auto all = address("255.255.255.255", 9);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(v6->set_multicast("ff02::1:2:3:4:5:6:7:8:9"), PMC_E_ARG);
    EXPECT_EQ(v4->set_multicast("not a group"), PMC_E_SYSTEM);
    EXPECT_EQ(v4->set_multicast(nullptr), PMC_E_ARG);
    // A scope suffix is accepted and the group joined as without it (on the default
    // interface), whatever this host allows. A socket joins a group once, so each join gets
    // its own socket.
    const int plain = open(4)->set_multicast("ff02::1");
    for (const char* scoped : {"ff02::1%lo", "ff02::1%1", "ff02::1%"}) {
        SCOPED_TRACE(scoped);
        EXPECT_EQ(open(4)->set_multicast(scoped), plain);
    }
    EXPECT_EQ(v6->set_multicast("%lo"), PMC_E_ARG);
    EXPECT_EQ(v6->set_multicast("ff02::1%lo%lo"), plain);
}

TEST(DataGramSocket, AnIpv6PeerCanBeGivenByName) {
    // Names resolve through a scripted table: no name service is asked.
    std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"qz-printer-v6", {"::1"}}, {"qz-printer-v4-only", {"127.0.0.1"}}};
    qz::net::ScopedResolverScript hosts(std::move(table));
    qztest::FakeAgent peer(true);
    peer.set_script(
        [](const qztest::AgentRequest& r) { return std::vector{qztest::AgentReply{r.bytes}}; });
    auto s = open(4);
    int err = 0;
    PmcAddressPtr named(pmc_create_network_address(&err));
    ASSERT_EQ(named->set("qz-printer-v6", IPmcNetworkAddress::PROTOCOL_IPV6, peer.port()), 0);
    const std::string hello = "by name";
    ASSERT_EQ(s->send(hello.data(), static_cast<int>(hello.size()), named.get()), 0);
    char buf[64];
    int got = 0;
    IPmcNetworkAddress* from = nullptr;
    ASSERT_EQ(s->receive(buf, sizeof buf, 2000, &got, &from), 0);
    PmcAddressPtr sender(from);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), hello);
    EXPECT_STREQ(sender->text(), "::1");
    // A name with no IPv6 address cannot be sent to from an IPv6 socket; an unknown one
    // neither.
    ASSERT_EQ(named->set("qz-printer-v4-only", 0, 0), 0);
    EXPECT_EQ(s->send(hello.data(), static_cast<int>(hello.size()), named.get()), PMC_E_ARG);
    ASSERT_EQ(named->set("qz-no-such-printer", 0, 0), 0);
    EXPECT_EQ(s->send(hello.data(), static_cast<int>(hello.size()), named.get()), PMC_E_ARG);
}

// A port nobody listens on: one the system just handed out and took back.
uint16_t ClosedPort(int protocol) {
    auto s = open(protocol);
    return s ? s->local_address()->get_port() : 0;
}

TEST(DataGramSocket, AnUnreachablePortEndsAUnicastReceiveButNotABroadcastOne) {
    for (bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        const int protocol = v6 ? 4 : 1;
        qztest::FakeAgent peer(v6);
        peer.set_script(
            [](const qztest::AgentRequest& r) { return std::vector{qztest::AgentReply{r.bytes}}; });
        auto closed = address(peer.host(), ClosedPort(protocol));
        auto live = address(peer.host(), peer.port());
        const std::string hello = "hello";
        char buf[64];
        int got = 0;
        IPmcNetworkAddress* from = nullptr;

        // Unicast: the port-unreachable answer is the failure of the next receive, at once.
        auto unicast = open(protocol);
        ASSERT_EQ(unicast->send(hello.data(), 5, closed.get()), 0);
        EXPECT_EQ(unicast->receive(buf, sizeof buf, 30000, &got, &from), PMC_E_RECEIVE);
        // Reported once: the socket goes on working.
        ASSERT_EQ(unicast->send(hello.data(), 5, live.get()), 0);
        ASSERT_EQ(unicast->receive(buf, sizeof buf, 2000, &got, &from), 0);
        PmcAddressPtr(from).reset();

        // A broadcast socket: one silent host does not end the collection of the others.
        auto broadcast = open(protocol);
        ASSERT_EQ(broadcast->set_broadcast(true), 0);
        ASSERT_EQ(broadcast->send(hello.data(), 5, closed.get()), 0);
        ASSERT_EQ(broadcast->send(hello.data(), 5, live.get()), 0);
        ASSERT_EQ(broadcast->receive(buf, sizeof buf, 2000, &got, &from), 0);
        PmcAddressPtr sender(from);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), hello);
        EXPECT_EQ(sender->get_port(), peer.port());
    }
}

TEST(DataGramSocket, ABoundPortIsKept) {
    auto first = open(1);
    const uint16_t port = first->local_address()->get_port();
    first.reset();
    auto again = open(1, port);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->local_address()->get_port(), port);
    DataGramSocket* clash = nullptr;
    EXPECT_EQ(pmc_create_datagram_socket(1, port, &clash), PMC_E_SOCKET_BIND);
}
