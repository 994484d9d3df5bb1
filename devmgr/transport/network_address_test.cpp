// Address texts, address objects and both forms of the network utility.
#include "devmgr/transport/network_address.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "devmgr/transport/address_text.h"
#include "devmgr/transport/network_address_seams.h"
#include "devmgr/transport/socket_api.h"
#include "platform/net/net_seams.h"

namespace {

// Checks the address text parsers, the address objects and both forms of the network utility.
// Tests that compare the two forms make each one directly and hold it in a handle that destroys
// it, while tests that use the utility of the process only borrow its pointer. Name lookups run
// against a scripted resolver, but the interface tests ask the machine they run on, so their
// results depend on its adapters. One test replaces a system function pointer for a while, and the
// last one runs threads against repeated resets.
struct UtilRelease {
    void operator()(IPmcNetUtil* u) const { u->destroy(); }
};
using UtilHandle = std::unique_ptr<IPmcNetUtil, UtilRelease>;

UtilHandle winsock2() {
    return UtilHandle(pmc_create_net_util_winsock2(nullptr));
}
UtilHandle winsock1() {
    return UtilHandle(pmc_create_net_util_winsock1(nullptr));
}

// Gives the produced text as a string and frees the octets. A refusal comes back as an empty
// string, so callers look at *status to learn the reason.
std::string normal(IPmcNetUtil* u, const char* text, int* status) {
    IPmsOctets* out = nullptr;
    *status = u->normalize_address_text(text, &out);
    std::string s = out ? std::string(pms_view(out)) : "";
    if (out) out->destroy();
    return s;
}

}  // namespace

TEST(AddressText, ParsersAcceptOnlyTheirForms) {
    struct Case {
        const char* text;
        bool ipv4, ipx, ipv6;
    };
    // In each row at most one parser may accept the text, so a row for one form also shows that
    // the other two refuse it.
    const Case cases[] = {
        {"192.168.001.010", true, false, false},
        {"0.0.0.0", true, false, false},
        {"256.1.1.1", false, false, false},
        {"1.2.3.4x", false, false, false},
        {"1.2.3", false, false, false},
        {"-1.2.3.4", false, false, false},
        {" 1.2.3.4", false, false, false},
        {"0000000a:00004c3a5b2f", false, true, false},
        {"0000000a:00004c3a5b2", false, false, false},
        {"0000000g:00004c3a5b2f", false, false, false},
        {"ff02::1", false, false, true},
        {"::", false, false, true},
        {"1:2:3:4:5:6:7:8", false, false, true},
        {"1:2:3:4:5:6:7:8:9", false, false, false},
        {"1::2::3", false, false, false},
        {"12345::1", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pmc_parse_ipv4_text(c.text, nullptr), c.ipv4);
        EXPECT_EQ(pmc_parse_ipx_text(c.text, nullptr), c.ipx);
        EXPECT_EQ(pmc_parse_ipv6_groups(c.text, nullptr), c.ipv6);
    }
    std::array<uint8_t, 16> g;
    ASSERT_TRUE(pmc_parse_ipv6_groups("ff02::1", &g));
    // "::" stands for the six missing groups: ff 02 from the first group, twelve zero bytes, then
    // 00 01 from the last group.
    EXPECT_EQ(g, (std::array<uint8_t, 16>{0xff, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // g still ends in 1 from the parse before, so this passes only when the parser also writes the
    // zero bytes.
    ASSERT_TRUE(pmc_parse_ipv6_groups("ff02::", &g));
    EXPECT_EQ(g, (std::array<uint8_t, 16>{0xff, 2}));
}

TEST(NetUtil, NormalisesAndClassifiesTexts) {
    struct Case {
        const char* text;
        int protocol2;  // WinSock 2.2 form (0: refused)
        const char* normal2;
        int protocol1;  // WinSock 1.1 form
        const char* normal1;
    };
    // A null normal2 leaves the WinSock 2.2 text unchecked, whereas a null normal1 demands
    // PMC_E_NOT_ADDRESS. The IPv6 rows have protocol1 0 because the 1.1 form refuses such texts.
    const Case cases[] = {
        {"192.168.001.010", 1, nullptr, 1, "192.168.1.10"},
        {"127.0.0.1", 1, "127.0.0.1", 1, "127.0.0.1"},
        {"0000000a:00004c3a5b2f", 2, "0000000a:00004c3a5b2f", 2, "0000000a:00004c3a5b2f"},
        {"FE80:0:0::1", 4, "fe80::1", 0, nullptr},
        {"::1", 4, "::1", 0, nullptr},
        {"256.1.1.1", 0, nullptr, 0, nullptr},
        {"printer.example", 0, nullptr, 0, nullptr},
    };
    auto u2 = winsock2();
    auto u1 = winsock1();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int protocol = -1;
        // A failed call is turned into 0, the table's mark for a refused text, so the old value of
        // `protocol` is not compared.
        EXPECT_EQ(u2->get_protocol(c.text, &protocol) == 0 ? protocol : 0, c.protocol2);
        EXPECT_EQ(u1->get_protocol(c.text, &protocol) == 0 ? protocol : 0, c.protocol1);
        int status = 0;
        const std::string n2 = normal(u2.get(), c.text, &status);
        if (c.normal2) {
            EXPECT_EQ(n2, c.normal2);
        }
        // The two forms report a refused text differently: PMC_E_SYSTEM here, PMC_E_NOT_ADDRESS
        // from the 1.1 form below.
        if (!c.protocol2) {
            EXPECT_EQ(status, PMC_E_SYSTEM);
        }
        const std::string n1 = normal(u1.get(), c.text, &status);
        if (c.normal1) {
            EXPECT_EQ(n1, c.normal1);
        } else {
            EXPECT_EQ(status, PMC_E_NOT_ADDRESS);
        }
    }
}

TEST(NetUtil, NamesResolveOnlyThroughTheScript) {
    qz::net::ScopedResolverScript script(
        {{"printer1", {"127.0.0.1", "169.254.1.2"}}, {"printer6", {"fe80::1%1", "::1"}}},
        "qz-host");
    // release() takes the raw pointers out of the temporary handles, since an initializer list
    // cannot hand over move-only ones; `util` owns each again on the next line.
    for (auto* u : {winsock2().release(), winsock1().release()}) {
        UtilHandle util(u);
        PmcAddressList list;
        ASSERT_EQ(util->resolve_host("printer1", &list), 0);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_STREQ(list[0]->text(), "127.0.0.1");
        EXPECT_STREQ(list[1]->text(), "169.254.1.2");
        EXPECT_EQ(list[1]->get_protocol(), 1);
        PmcAddressList none;
        EXPECT_EQ(util->resolve_host("unknown-host", &none), PMC_E_SYSTEM);
        IPmsOctets* name = nullptr;
        // The reverse lookup starts from the second address of printer1, so a match on the first
        // address alone would not be enough.
        ASSERT_EQ(util->get_host_name("169.254.1.2", &name), 0);
        EXPECT_EQ(pms_view(name), "printer1");
        name->destroy();
    }
    PmcAddressList v6;
    // Only the 2.2 form is asked, as the 1.1 form knows no IPv6. The temporary utility is
    // destroyed at the end of this statement, so the listed addresses must live on without it.
    ASSERT_EQ(winsock2()->resolve_host("printer6", &v6), 0);
    ASSERT_EQ(v6.size(), 2u);
    EXPECT_EQ(v6[0]->get_protocol(), 4);
    EXPECT_STREQ(v6[1]->text(), "::1");
}

TEST(NetworkAddress, StoresNormalisedTextProtocolAndPort) {
    int err = 0;
    PmcAddressPtr a(pmc_create_network_address(&err));
    ASSERT_EQ(a->set_address("FE80::1"), 0);
    EXPECT_STREQ(a->text(), "fe80::1");
    EXPECT_EQ(a->get_protocol(), 4);
    // Another protocol is refused and leaves the object as it was.
    EXPECT_EQ(a->set_address("10.0.0.1"), PMC_E_ARG);
    EXPECT_STREQ(a->text(), "fe80::1");
    EXPECT_EQ(a->set_address(nullptr), PMC_E_ARG);

    PmcAddressPtr b(pmc_create_network_address_from_string("10.0.0.001", 161, &err));
    ASSERT_NE(b, nullptr);
    PmcAddressPtr c(pmc_create_network_address_from_string("10.0.0.1", 0, &err));
    EXPECT_TRUE(b->equals(c.get()));   // the other's port 0 is not compared
    EXPECT_FALSE(c->equals(b.get()));  // 0 != 161
    c->set_port(161);
    EXPECT_TRUE(c->equals(b.get()));
    EXPECT_FALSE(b->equals(nullptr));
    EXPECT_EQ(pmc_create_network_address_from_string("no address", 1, &err), nullptr);
    EXPECT_NE(err, 0);

    IPmcNetworkAddress* copy = nullptr;
    ASSERT_EQ(b->clone(&copy), 0);
    PmcAddressPtr owned(copy);
    EXPECT_TRUE(owned->equals(b.get()));
    ASSERT_EQ(owned->normalize(), 0);
    EXPECT_STREQ(owned->text(), "10.0.0.1");
}

TEST(NetUtil, AnswersAboutLocalInterfaces) {
    int err = 0;
    IPmcNetUtil* u = pmc_get_net_util(&err);
    ASSERT_NE(u, nullptr);
    bool available = false;
    EXPECT_EQ(u->transport_available(2, &available), 0);
    EXPECT_FALSE(available) << "no IPX on this host";
    EXPECT_EQ(u->transport_available(1, nullptr), PMC_E_ARG);
    int count = -1;
    // IPX is refused in different ways: the interface count calls it a bad argument, the local
    // address reports it as not available.
    EXPECT_EQ(u->get_interface_count(2, &count), PMC_E_ARG);
    IPmcNetworkAddress* local = nullptr;
    EXPECT_EQ(u->get_local_address(2, &local), PMC_E_NOT_AVAILABLE);
    // The loopback peer is reached from the loopback address.
    PmcAddressPtr peer(pmc_create_network_address_from_string("127.0.0.1", 161, &err));
    IPmcNetworkAddress* source = nullptr;
    ASSERT_EQ(u->get_source_address(peer.get(), &source), 0);
    PmcAddressPtr owned(source);
    EXPECT_STREQ(owned->text(), "127.0.0.1");
    // The source address carries the port of the peer, not one of a local socket.
    EXPECT_EQ(owned->get_port(), 161);
}

// Without the IPv4 adapter table (an older IP Helper, a failing query) a
// hardware address is looked up among the IPv6 adapters.
TEST(NetUtil, LocalHardwareAddressesComeFromTheIpv6TableWithoutTheIpv4One) {
    UtilHandle u = winsock2();
    ASSERT_TRUE(u);
    IPmsOctets* found = nullptr;
    std::string mac;
    // Read while the real functions are still in place. A host without a suitable IPv6 adapter
    // leaves `mac` empty, and the checks on its own address are then skipped.
    if (u->get_physical_address(IPmcNetworkAddress::PROTOCOL_IPV6, "", &found) == 0 && found) {
        mac = std::string(pms_view(found));
        found->destroy();
    }
    ASSERT_EQ(NPmcIpHelpAPI::check(), 0);
    const auto saved = NPmcIpHelpAPI::GetAdaptersInfo;
    // The replacement holds for the whole process. The lambda captures nothing, so it converts to
    // a plain function pointer.
    NPmcIpHelpAPI::GetAdaptersInfo = [](IP_ADAPTER_INFO*, ULONG*) -> DWORD {
        return ERROR_NOT_SUPPORTED;
    };
    // `local` starts as the opposite of the expected answer both times, so a call that forgets to
    // write it fails the test.
    bool local = true;
    const int unknown = u->is_local_physical_address("00-00-5E-00-53-01", &local);
    const bool unknownLocal = local;
    local = false;
    const int own = mac.empty() ? 0 : u->is_local_physical_address(mac.c_str(), &local);
    // Put back before the results are judged, so later tests find the real function whatever the
    // outcome.
    NPmcIpHelpAPI::GetAdaptersInfo = saved;

    EXPECT_EQ(unknown, 0);
    EXPECT_FALSE(unknownLocal) << "a documentation-range address is no adapter of this host";
    EXPECT_EQ(own, 0);
    if (!mac.empty()) EXPECT_TRUE(local) << mac;
}

TEST(NetUtil, ResetWhileOtherThreadsUseTheUtility) {
    // Threads keep the pointer of the utility they were given while the main thread resets it
    // again and again: a utility in use is never freed.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([&] {
            while (!stop.load()) {
                int err = 0;
                IPmcNetUtil* util = pmc_get_net_util(&err);
                // A missing utility is not counted as wrong; the thread just asks again.
                if (!util) continue;
                // Gives the main thread a chance to reset between fetching the pointer and using
                // it, which is the case under test.
                std::this_thread::yield();
                int protocol = 0;
                if (util->get_protocol("10.0.0.1", &protocol) != 0 || protocol != 1) ++wrong;
                bool same = false;
                if (util->is_same_address("::1", "0:0:0:0:0:0:0:1", &same) != 0 || !same) ++wrong;
                bool is_address = false;
                // This front fetches the utility itself, so after a reset it may work on another
                // object than `util`.
                if (pmc_net_util_is_address("fe80::1", &is_address) != 0 || !is_address) ++wrong;
            }
        });
    }
    for (int round = 0; round < 300; ++round) {
        pmc_net_util_reset();
        std::this_thread::yield();
    }
    stop = true;
    // Joining first makes the count final and keeps the captured locals alive for as long as a
    // thread uses them.
    for (auto& u : users) u.join();
    EXPECT_EQ(wrong.load(), 0);
}
