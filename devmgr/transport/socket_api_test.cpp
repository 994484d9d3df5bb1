// Binding the socket and IP Helper libraries by name, with the loader's seams making a library
// or one of its functions missing.
#include "devmgr/transport/socket_api.h"

#include <gtest/gtest.h>

#include "devmgr/testing/snmp_request.h"
#include "devmgr/transport/datagram_socket.h"
#include "devmgr/transport/network_address.h"
#include "devmgr/transport/network_address_seams.h"
#include "devmgr/transport/session_dispatcher.h"
#include "devmgr/transport/socket_api_seams.h"
#include "platform/modules/module_seams.h"
#include "platform/net/net_seams.h"

namespace {

// Each test starts and ends with nothing bound and no seam set.
class SocketApiTest : public ::testing::Test {
  protected:
    void SetUp() override { unbind(); }
    void TearDown() override {
        qz::ClearModuleTestSeams();
        unbind();
    }
    // Both load() functions return at once when a handle is stored, so a library left bound would
    // keep a test's missing-module or missing-export seam from being met.
    static void unbind() {
        pmc_net_util_reset();
        NPmcSocketAPI::unload();
        NPmcIpHelpAPI::unload();
    }
};

}  // namespace

TEST_F(SocketApiTest, BindsTheSocketLibraryWithItsAddressFunctions) {
    ASSERT_EQ(NPmcSocketAPI::load(), 0);
    EXPECT_TRUE(NPmcSocketAPI::is_loaded());
    EXPECT_TRUE(NPmcSocketAPI::has_addrinfo());
    ASSERT_NE(NPmcSocketAPI::htons, nullptr);
    // Calls through the bound pointer: on a little-endian machine the bytes 0x12 and 0x34 change
    // places, which gives 0x3412.
    EXPECT_EQ(NPmcSocketAPI::htons(0x1234), 0x3412);
}

TEST_F(SocketApiTest, FallsBackToTheOlderLibraryWithoutAddressFunctions) {
    // With this library gone load() turns to wsock32.dll, which has the required functions but not
    // the address ones, so it still returns 0.
    qz::SetModuleMissing(u"ws2_32.dll");
    ASSERT_EQ(NPmcSocketAPI::load(), 0);
    EXPECT_FALSE(NPmcSocketAPI::has_addrinfo());
    int err = 0;
    IPmcNetUtil* util = pmc_get_net_util(&err);
    ASSERT_NE(util, nullptr);
    // The 1.1 utility knows dotted IPv4 only.
    int protocol = 0;
    // Parts padded with zeros are accepted as decimal numbers of an IPv4 address.
    EXPECT_EQ(util->get_protocol("192.168.001.010", &protocol), 0);
    EXPECT_EQ(protocol, 1);
    EXPECT_EQ(util->get_protocol("::1", &protocol), PMC_E_NOT_ADDRESS);
}

TEST_F(SocketApiTest, AMissingOptionalFunctionStillBinds) {
    // This is the first of the optional functions, so set_api stops there and leaves all three
    // unbound.
    qz::SetExportMissing(u"ws2_32.dll", "getaddrinfo");
    EXPECT_EQ(NPmcSocketAPI::load(), 0);
    EXPECT_FALSE(NPmcSocketAPI::has_addrinfo());
}

TEST_F(SocketApiTest, AMissingRequiredFunctionFailsAndIsRetriedLater) {
    // A required function in the middle of the order: those before it are already bound when
    // set_api fails, yet no handle may be stored.
    qz::SetExportMissing(u"ws2_32.dll", "select");
    EXPECT_EQ(NPmcSocketAPI::load(), -1);
    EXPECT_FALSE(NPmcSocketAPI::is_loaded());
    qz::ClearModuleTestSeams();
    EXPECT_EQ(NPmcSocketAPI::load(), 0);
}

TEST_F(SocketApiTest, AMissingSocketLibraryIsMinusTenAllTheWayUp) {
    // The address is made while the library is still there.
    auto target = qztest::make_target("127.0.0.1", 9, 100, 0);
    ASSERT_NE(target->get_address(), nullptr);
    // Otherwise load() would return 0 from a stored handle and never look for the libraries.
    unbind();
    qz::SetModuleMissing(u"ws2_32.dll");
    // Both have to be missing, because load() falls back from the first to this one.
    qz::SetModuleMissing(u"wsock32.dll");
    EXPECT_EQ(NPmcSocketAPI::load(), PMC_E_LIBRARY_MISSING);
    EXPECT_EQ(NPmcSocketAPI::startup_2_2(), PMC_E_LIBRARY_MISSING);
    DataGramSocket* socket = nullptr;
    EXPECT_EQ(pmc_new_datagram_socket(1, &socket), PMC_E_LIBRARY_MISSING);
    EXPECT_EQ(socket, nullptr);
    int err = 0;
    IPmsSession* session = pms_create_session_dispatcher(&err);
    auto pdu = qztest::make_pdu(qztest::kGetRequest, {"1.3.6.1.2.1.1.5.0"});
    // The dispatcher is made without the library; the load error comes out here, unchanged, when a
    // request is sent.
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), PMC_E_LIBRARY_MISSING);
    session->destroy();
    // Start-ups that failed are not cleaned up: the library's count stays balanced.
    EXPECT_EQ(qz::net::WinsockStartupCount(), 0);
}

TEST_F(SocketApiTest, IpHelperBindsWhateverExists) {
    // Unlike a required socket function, a missing export here does not fail load(): its pointer
    // stays null and the others are bound.
    qz::SetExportMissing(u"iphlpapi.dll", "GetBestInterfaceEx");
    ASSERT_EQ(NPmcIpHelpAPI::load(), 0);
    EXPECT_EQ(NPmcIpHelpAPI::GetBestInterfaceEx, nullptr);
    EXPECT_NE(NPmcIpHelpAPI::GetAdaptersAddresses, nullptr);
    // Needed before check(), which would otherwise succeed on the library that is still bound.
    NPmcIpHelpAPI::unload();
    qz::SetModuleMissing(u"iphlpapi.dll");
    EXPECT_EQ(NPmcIpHelpAPI::check(), PMC_E_LIBRARY_MISSING);
}

TEST_F(SocketApiTest, EveryStartUpIsPairedWithACleanUp) {
    // The count is compared with its value at the start, so start-ups made before this test do not
    // matter.
    const int before = qz::net::WinsockStartupCount();
    {
        // None of the guard's results (0, -1, -10), so reading 0 below proves that the constructor
        // wrote the status.
        int status = -99;
        PmcWinsockStartup guard(PmcWinsockStartup::V2_2, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(qz::net::WinsockStartupCount(), before + 1);
    }
    DataGramSocket* socket = nullptr;
    ASSERT_EQ(pmc_new_datagram_socket(1, &socket), 0);
    socket->destroy();
    int err = 0;
    // The utility stays in existence after the call, so the equal count below shows that it holds
    // no start-up between calls.
    pmc_get_net_util(&err)->is_address("10.0.0.1");
    EXPECT_EQ(qz::net::WinsockStartupCount(), before);
}

TEST_F(SocketApiTest, LoadModesAndNames) {
    EXPECT_EQ(pmc_load_library(nullptr, 0), nullptr);
    EXPECT_EQ(pmc_load_library("no_such_library.dll", 0), nullptr);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        HMODULE m = pmc_load_library("ws2_32.dll", mode);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(GetProcAddress(m, "sendto"), nullptr);
        // Gives back the reference this round took, so every mode starts from the same count.
        EXPECT_NE(pmc_free_library(m, 0), 0);
    }
    // Modes other than 0 and 1 leave the module loaded.
    HMODULE kept = pmc_load_library("ws2_32.dll", 0);
    // Mode 5 keeps the reference, which leaves one for the mode 1 call below to free on the NT
    // platform.
    EXPECT_EQ(pmc_free_library(kept, 5), 0);
    EXPECT_NE(pmc_free_library(kept, 1), 0);
}

namespace {

// Leaves the platform id unwritten, so pmc_free_library has to decide on the false result alone.
bool version_fails(unsigned long*) {
    return false;
}
bool version_windows_9x(unsigned long* platform) {
    *platform = 1;
    return true;
}
bool version_nt(unsigned long* platform) {
    *platform = 2;
    return true;
}

}  // namespace

TEST_F(SocketApiTest, FreeingInModeOneFollowsThePlatformTest) {
    const struct {
        const char* name;
        PmcPlatformQuery query;
        int result;  // -1: FreeLibrary's non-zero result
        bool freed;
    } cases[] = {
        {"query fails", version_fails, 0, false},
        {"other platform", version_windows_9x, 1, false},
        {"NT platform", version_nt, -1, true},
    };
    unsigned long platform = 0;
    // No replacement is set yet, so this runs the system's own query.
    ASSERT_TRUE(pmc_query_platform(&platform));
    EXPECT_EQ(platform, 2u) << "the system reports the NT platform";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two references: a module that mode 1 kept loaded can be freed twice more.
        HMODULE m = pmc_load_library("ws2_32.dll", 0);
        // Loading a module again returns the same handle and adds one to its reference count.
        ASSERT_EQ(pmc_load_library("ws2_32.dll", 0), m);
        pmc_set_platform_query(c.query);
        const int r = pmc_free_library(m, 1);
        // Put back before the checks, so that nothing after this call sees the replaced query.
        pmc_set_platform_query(nullptr);
        // FreeLibrary promises only a non-zero value on success, so no exact number is compared.
        if (c.result < 0) {
            EXPECT_NE(r, 0);
        } else {
            EXPECT_EQ(r, c.result);
        }
        // Of the two references taken above, the NT case has used one in mode 1 and gives back the
        // last here. The other two cases still hold both, so this call and the next one must each
        // succeed.
        EXPECT_NE(FreeLibrary(m), 0);
        if (!c.freed) EXPECT_NE(FreeLibrary(m), 0);
    }
}
