/*
 * Checks the choice of a local IPv4 address for a peer, first on fixed tables and then on the
 * kernel's own. The fixed-table tests build a fresh provider from one shared set of rows, bend a
 * row or an error code where needed, and compare the answer or status. Tests that go through the
 * process-wide provider use a fixture that puts the kernel's back afterwards. The last test forks
 * a child that lays out real routes in its own network namespace and reports the outcome through
 * its exit status.
 */
#include "devmgr/transport/local_tables.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "devmgr/transport/local_tables_seams.h"
#include "devmgr/transport/network_address.h"

namespace {

// Packs four octets with the first in the top byte, the order the table rows use: ip(10, 1, 3, 3)
// is 0x0A010303.
constexpr uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Fixed tables; counts how often the address table is read.
class FixedProvider final : public IPmcInterfaceProvider {
  public:
    std::vector<PmcRouteRow> routes;
    std::vector<PmcAddressRow> addresses;
    // Status codes returned by the two reads. The rows are filled in even when a code is non-zero,
    // so a test with an error set shows that the code itself stops the choice, not an empty table.
    int route_error = 0;
    int address_error = 0;
    int address_reads = 0;
    int route_table(std::vector<PmcRouteRow>* rows) override {
        *rows = routes;
        return route_error;
    }
    int interface_count(int* count) override {
        *count = 0;
        return 0;
    }
    int interface_table(std::vector<PmcInterfaceRow>* rows) override {
        rows->clear();
        return 0;
    }
    int address_table(std::vector<PmcAddressRow>* rows) override {
        ++address_reads;
        *rows = addresses;
        return address_error;
    }
};

// Rows run from default to longest prefix, so taking the first match would give the wrong answer.
// Each interface has its own address, which lets the result tell which route won.
FixedProvider lab_tables() {
    FixedProvider p;
    // interface 1: 10.x.x.x on the /8; 2: the /16; 3: default; 4: host route; 5: /24
    p.routes = {
        {ip(0, 0, 0, 0), 0, ip(192, 0, 2, 1), 4, 3},
        {ip(10, 0, 0, 0), ip(255, 0, 0, 0), 0, 3, 1},
        {ip(10, 1, 0, 0), ip(255, 255, 0, 0), 0, 3, 2},
        {ip(10, 1, 2, 0), ip(255, 255, 255, 0), 0, 3, 5},
        {ip(10, 1, 2, 7), ip(255, 255, 255, 255), 0, 3, 4},
    };
    p.addresses = {
        {1, ip(255, 0, 0, 0), 0, ip(10, 0, 0, 1)},      {2, ip(255, 255, 0, 0), 0, ip(10, 1, 0, 1)},
        {3, ip(255, 255, 255, 0), 0, ip(192, 0, 2, 9)}, {4, 0xFFFFFFFF, 0, ip(10, 9, 9, 9)},
        {5, ip(255, 255, 255, 0), 0, ip(10, 1, 2, 1)},
    };
    return p;
}

TEST(SourceRoute, ChoosesHostRoutePrefixOrDefault) {
    struct Case {
        const char* what;
        uint32_t peer;
        uint32_t source;
    } cases[] = {
        {"host route beats the /24", ip(10, 1, 2, 7), ip(10, 9, 9, 9)},
        {"/24 over /16 and /8", ip(10, 1, 2, 3), ip(10, 1, 2, 1)},
        {"/16 over /8", ip(10, 1, 3, 3), ip(10, 1, 0, 1)},
        {"/8 only", ip(10, 2, 0, 1), ip(10, 0, 0, 1)},
        {"default route", ip(198, 51, 100, 1), ip(192, 0, 2, 9)},
    };
    for (const Case& c : cases) {
        FixedProvider p = lab_tables();
        uint32_t source = 0;
        EXPECT_EQ(pmc_choose_source_ipv4(p, c.peer, &source), 0) << c.what;
        EXPECT_EQ(source, c.source) << c.what;
    }
}

TEST(SourceRoute, PrefixChoiceDoesNotDependOnRowOrder) {
    FixedProvider p = lab_tables();
    // With the table's usual order the /8 comes first, here the /16 does. Passing in both orders
    // rules out a choice that simply keeps the first or the last matching prefix.
    std::swap(p.routes[1], p.routes[2]);  // the /16 before the /8
    uint32_t source = 0;
    ASSERT_EQ(pmc_choose_source_ipv4(p, ip(10, 1, 3, 3), &source), 0);
    EXPECT_EQ(source, ip(10, 1, 0, 1));
}

TEST(SourceRoute, ReportsMissingRouteAddressAndTableErrors) {
    FixedProvider none = lab_tables();
    none.routes.erase(none.routes.begin());  // no default route
    uint32_t source = 0;
    EXPECT_EQ(pmc_choose_source_ipv4(none, ip(198, 51, 100, 1), &source), PMC_E_NO_ROUTE);
    // Without a route there is no interface to look up, so the address table must stay unread.
    EXPECT_EQ(none.address_reads, 0);

    FixedProvider bare = lab_tables();
    // Element 1 is the row of interface 2. The choice must fail here and not fall back to the /8,
    // whose interface still has an address.
    bare.addresses.erase(bare.addresses.begin() + 1);  // the /16's interface has no address
    EXPECT_EQ(pmc_choose_source_ipv4(bare, ip(10, 1, 3, 3), &source), PMC_E_ARG);

    FixedProvider broken = lab_tables();
    broken.route_error = -10;
    EXPECT_EQ(pmc_choose_source_ipv4(broken, ip(10, 1, 3, 3), &source), -10);
    FixedProvider no_addresses = lab_tables();
    no_addresses.address_error = -10;
    EXPECT_EQ(pmc_choose_source_ipv4(no_addresses, ip(10, 1, 3, 3), &source), -10);
}

TEST(SourceRoute, AddressTableIsReadOnceForAChoice) {
    FixedProvider p = lab_tables();
    uint32_t source = 0;
    ASSERT_EQ(pmc_choose_source_ipv4(p, ip(10, 1, 2, 3), &source), 0);
    EXPECT_EQ(p.address_reads, 1);
}

class SourceAddress : public ::testing::Test {
  protected:
    // The provider is process-wide, so without this the fixed tables would stay in force for later
    // tests.
    void TearDown() override { pmc_set_interface_provider_for_test(nullptr); }
};

TEST_F(SourceAddress, AnswersThroughTheProviderWithThePeersPort) {
    auto p = std::make_unique<FixedProvider>(lab_tables());
    pmc_set_interface_provider_for_test(std::move(p));
    int err = 0;
    PmcAddressPtr peer(pmc_create_network_address_from_string("10.1.3.3", 161, &err));
    ASSERT_TRUE(peer);
    IPmcNetworkAddress* out = nullptr;
    ASSERT_EQ(pmc_get_source_address_ipv4(peer.get(), &out), 0);
    // Takes ownership of the returned address, which leaves `out` free to be overwritten by the
    // second query below.
    PmcAddressPtr owned(out);
    EXPECT_STREQ(owned->text(), "10.1.0.1");
    EXPECT_EQ(owned->get_port(), 161);
    EXPECT_EQ(owned->get_protocol(), IPmcNetworkAddress::PROTOCOL_IPV4);
    // The network utility asks the same tables for IPv4 peers.
    IPmcNetUtil* u = pmc_get_net_util(&err);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->get_source_address(peer.get(), &out), 0);
    PmcAddressPtr again(out);
    EXPECT_STREQ(again->text(), "10.1.0.1");
}

TEST_F(SourceAddress, RefusesBadArgumentsAndOtherProtocols) {
    int err = 0;
    PmcAddressPtr v6(pmc_create_network_address_from_string("::1", 161, &err));
    ASSERT_TRUE(v6);
    // A non-null marker, so that the null check below proves the call cleared the output while
    // refusing the peer.
    IPmcNetworkAddress* out = reinterpret_cast<IPmcNetworkAddress*>(1);
    EXPECT_EQ(pmc_get_source_address_ipv4(v6.get(), &out), PMC_E_NOT_AVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(pmc_get_source_address_ipv4(nullptr, &out), PMC_E_ARG);
    EXPECT_EQ(pmc_get_source_address_ipv4(v6.get(), nullptr), PMC_E_ARG);
}

TEST(KernelTables, LoopbackIsReachedFromLoopback) {
    auto p = pmc_create_kernel_interface_provider();
    ASSERT_TRUE(p);
    std::vector<PmcRouteRow> routes;
    ASSERT_EQ(p->route_table(&routes), 0);
    EXPECT_FALSE(routes.empty());
    std::vector<PmcInterfaceRow> interfaces;
    ASSERT_EQ(p->interface_table(&interfaces), 0);
    // Stays false both when there is no "lo" row and when that row has another type.
    bool loopback = false;
    for (const auto& i : interfaces)
        if (i.description == "lo") loopback = i.type == 24;
    EXPECT_TRUE(loopback);
    uint32_t source = 0;
    ASSERT_EQ(pmc_choose_source_ipv4(*p, ip(127, 0, 0, 1), &source), 0);
    EXPECT_EQ(source, ip(127, 0, 0, 1));
}

// Runs in a child process inside a fresh network namespace with real routes: 0 when every
// choice was right, 100 + the case number for a wrong one, 99 when setup failed.
int namespace_child() {
    // 98 tells a refused namespace apart from a failed setup command, 99; the parent skips the
    // test on either.
    if (::unshare(CLONE_NEWNET) != 0) return 98;
    const char* setup[] = {
        "ip link set lo up",
        "ip link add qzd1 type veth peer name qzp1",
        "ip link set qzp1 up",
        "ip link set qzd1 up",
        "ip addr add 10.30.0.2/8 dev qzd1",
        "ip link add qzd2 type veth peer name qzp2",
        "ip link set qzp2 up",
        "ip link set qzd2 up",
        "ip addr add 10.31.0.2/24 dev qzd2",
        "ip route add 10.40.0.0/16 dev qzd2",
        "ip route add default via 10.30.0.1 dev qzd1",
    };
    for (const char* c : setup)
        if (std::system((std::string(c) + " 2>/dev/null").c_str()) != 0) return 99;
    auto p = pmc_create_kernel_interface_provider();
    // The order matters: the index of a case, counted from 0, is added to 100 to form the exit
    // status.
    struct {
        uint32_t peer, source;
    } cases[] = {
        {ip(10, 40, 1, 1), ip(10, 31, 0, 2)},    // /16 over /8
        {ip(10, 41, 1, 1), ip(10, 30, 0, 2)},    // /8
        {ip(10, 31, 0, 9), ip(10, 31, 0, 2)},    // connected /24
        {ip(203, 0, 113, 5), ip(10, 30, 0, 2)},  // default
        {ip(10, 31, 0, 2), ip(10, 31, 0, 2)},    // own address: local host route
    };
    int n = 0;
    for (const auto& c : cases) {
        uint32_t source = 0;
        if (pmc_choose_source_ipv4(*p, c.peer, &source) != 0 || source != c.source) return 100 + n;
        ++n;
    }
    // The result is not checked here because a default route left in place would still yield a
    // source, and the next check would then return 110.
    std::system("ip route del default 2>/dev/null");
    uint32_t source = 0;
    if (pmc_choose_source_ipv4(*p, ip(203, 0, 113, 5), &source) != PMC_E_NO_ROUTE) return 110;
    return 0;
}

TEST(KernelTables, ChoosesAmongRealRoutesInANamespace) {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child without running exit handlers or flushing stdio buffers inherited from
    // the parent, so the test program's output is not written twice.
    if (pid == 0) ::_exit(namespace_child());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 98 || WEXITSTATUS(status) == 99)
        GTEST_SKIP() << "cannot make a network namespace with veth links here";
    // A status of 102 prints case 2, the connected /24; 110 prints 10, the check made after the
    // default route is removed.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "wrong choice in case " << WEXITSTATUS(status) - 100;
}

}  // namespace
