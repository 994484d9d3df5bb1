/*
 * Runs both address queries against scripted name resolution, so the order and kind of the
 * addresses are under the test's control. Tables cover the choice between global, link-local and
 * loop-back addresses; separate tests cover failed lookups and a missing library or entry point.
 * Most runs end by checking that the socket library was stopped and unloaded again.
 */
#include "framework/util/host_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/modules/module.h"
#include "platform/modules/module_seams.h"
#include "platform/net/net_seams.h"

namespace Qzpf {
namespace {

// The name the scripts give the local host; a script that lists only another name makes the lookup
// fail.
constexpr char kHost[] = "printhost";

struct AddressCase {
    const char* what;
    std::vector<std::string> addresses;  // what the host name resolves to, in order
    std::string expected;                // empty: no address
    int status;
};

// Shares the release check and clears the module settings after each test, so that a library
// marked missing in one test does not affect the next.
class HostAddressTest : public ::testing::Test {
  protected:
    void TearDown() override { qz::ClearModuleTestSeams(); }

    static void ExpectLibraryReleased() {
        // Startups and cleanups must balance, on failure as well as on success.
        EXPECT_EQ(qz::net::WinsockStartupCount(), 0);
        // GetModuleHandleW adds no reference, so a null result shows that the query's own
        // reference was released.
        EXPECT_EQ(GetModuleHandleW(u"ws2_32.dll"), nullptr);
    }
};

// Order matters in these cases: loop-back is passed over wherever it stands, while the first
// link-local address waits as the fall-back until the list ends or a better one turns up.
TEST_F(HostAddressTest, IPv4Choice) {
    const AddressCase cases[] = {
        {"one address", {"192.168.0.10"}, "192.168.0.10", 0},
        {"loop-back then link-local", {"127.0.0.1", "169.254.1.2"}, "169.254.1.2", 0},
        {"link-local then loop-back", {"169.254.1.2", "127.0.0.1"}, "169.254.1.2", 0},
        {"only link-local", {"169.254.1.2"}, "169.254.1.2", 0},
        {"link-local is only a fall-back", {"169.254.1.2", "10.0.0.5"}, "10.0.0.5", 0},
        {"loop-back is passed over", {"127.0.0.1", "10.0.0.5"}, "10.0.0.5", 0},
        {"a second link-local is a candidate", {"169.254.1.2", "169.254.9.9"}, "169.254.9.9", 0},
        {"only loop-back", {"127.0.0.1"}, "", 10},
        {"first usable wins", {"10.0.0.5", "192.168.0.10"}, "10.0.0.5", 0},
    };
    for (const auto& c : cases) {
        qz::net::ScopedResolverScript script({{kHost, c.addresses}}, kHost);
        // The old text and the status -1 show that the query sets both outputs, on failure too.
        std::string address = "stale";
        int status = -1;
        EXPECT_EQ(GetHostIPv4Address(address, status), c.status == 0) << c.what;
        EXPECT_EQ(address, c.expected) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        ExpectLibraryReleased();
    }
}

// The host name is known but has no entry in the script, so gethostbyname fails and status 7 comes
// back.
TEST_F(HostAddressTest, IPv4LookupFailure) {
    qz::net::ScopedResolverScript script({{"otherhost", {"10.0.0.1"}}}, kHost);
    std::string address = "stale";
    int status = -1;
    EXPECT_FALSE(GetHostIPv4Address(address, status));
    EXPECT_EQ(address, "");
    EXPECT_EQ(status, 7);
    ExpectLibraryReleased();
}

// Expected texts are the 16 bytes as 32 digits, so the scope in "fe80::5%2" does not appear. The
// excluded addresses yield status 10 on their own but do not hide a usable link-local address
// before or after them.
TEST_F(HostAddressTest, IPv6Choice) {
    const AddressCase cases[] = {
        {"global address", {"2001:db8::10"}, "20010db8000000000000000000000010", 0},
        {"loop-back only", {"::1"}, "", 10},
        {"loop-back then link-local",
         {"::1", "fe80::1234%2"},
         "fe800000000000000000000000001234",
         0},
        {"link-local then global",
         {"fe80::5%2", "2001:db8::1"},
         "20010db8000000000000000000000001",
         0},
        {"loop-back then global", {"::1", "2001:db8::1"}, "20010db8000000000000000000000001", 0},
        {"excluded fe80::1 only", {"fe80::1%2"}, "", 10},
        {"excluded fe80::ffff:ffff:fffd only", {"fe80::ffff:ffff:fffd%3"}, "", 10},
        {"excluded then usable link-local",
         {"fe80::1%2", "fe80::5%2"},
         "fe800000000000000000000000000005",
         0},
        {"first link-local fall-back is kept",
         {"fe80::5%2", "fe80::6%2"},
         "fe800000000000000000000000000005",
         0},
        {"fall-back then excluded",
         {"fe80::5%2", "fe80::1%2"},
         "fe800000000000000000000000000005",
         0},
        {"IPv4 addresses only", {"192.168.0.10"}, "", 9},
        {"IPv4 entries are skipped",
         {"192.168.0.10", "2001:db8::2"},
         "20010db8000000000000000000000002",
         0},
    };
    for (const auto& c : cases) {
        qz::net::ScopedResolverScript script({{kHost, c.addresses}}, kHost);
        std::string address = "stale";
        int status = -1;
        EXPECT_EQ(GetHostIPv6Address(address, status), c.status == 0) << c.what;
        EXPECT_EQ(address, c.expected) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        ExpectLibraryReleased();
    }
}

// Same setup as the IPv4 lookup failure, but the IPv6 query reports a failed resolution as 113
// instead of 7.
TEST_F(HostAddressTest, IPv6ResolutionFailure) {
    qz::net::ScopedResolverScript script({{"otherhost", {"2001:db8::1"}}}, kHost);
    std::string address = "stale";
    int status = -1;
    EXPECT_FALSE(GetHostIPv6Address(address, status));
    EXPECT_EQ(address, "");
    EXPECT_EQ(status, 113);
    ExpectLibraryReleased();
}

TEST_F(HostAddressTest, MissingLibraryOrEntryPoint) {
    // The host has an address of each family, so a failure below can come only from the missing
    // library or entry point.
    qz::net::ScopedResolverScript script({{kHost, {"10.0.0.5", "2001:db8::1"}}}, kHost);
    std::string address;
    int status = -1;

    qz::SetModuleMissing(u"ws2_32.dll");
    EXPECT_FALSE(GetHostIPv4Address(address, status));
    EXPECT_EQ(status, 8);
    EXPECT_FALSE(GetHostIPv6Address(address, status));
    EXPECT_EQ(status, 8);
    // Makes the library available again; otherwise the next checks would fail for the wrong
    // reason.
    qz::ClearModuleTestSeams();

    // Each query needs only its own entry points.
    qz::SetExportMissing(u"ws2_32.dll", "inet_ntoa");
    EXPECT_FALSE(GetHostIPv4Address(address, status));
    EXPECT_EQ(status, 8);
    // The IPv6 query never binds inet_ntoa, so its absence does not matter here.
    EXPECT_TRUE(GetHostIPv6Address(address, status));
    EXPECT_EQ(status, 0);
    qz::ClearModuleTestSeams();

    qz::SetExportMissing(u"ws2_32.dll", "getnameinfo");
    // The reverse case: getnameinfo is needed by the IPv6 query alone, so IPv4 still finds its
    // address.
    EXPECT_TRUE(GetHostIPv4Address(address, status));
    EXPECT_EQ(address, "10.0.0.5");
    EXPECT_FALSE(GetHostIPv6Address(address, status));
    EXPECT_EQ(status, 8);
    // A query that fails while binding has loaded the library without starting it, and must still
    // unload it.
    ExpectLibraryReleased();
}

}  // namespace
}  // namespace Qzpf
