// The WinSock and IP Helper built-in modules, used the way the system uses them: loaded by name
// and called through GetProcAddress, with Windows' numbers and error values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/modules/module.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/net_seams.h"
#include "platform/net/winsock.h"

namespace {

using namespace qz::winsock;

// Looks up an export and casts it to the caller's function type. Nothing checks that F matches the
// real signature, and a missing name gives a null pointer that would crash when called.
template <typename F>
F proc(HMODULE m, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Gives each test a loaded library and one start-up, which TearDown takes back. The start-up count
// is shared by the process, so an unmatched one would carry over into later tests.
class Ws2Test : public ::testing::Test {
  protected:
    void SetUp() override {
        ws2 = LoadLibraryA("ws2_32.dll");
        ASSERT_NE(ws2, nullptr);
        startup = proc<WSAStartup_t>(ws2, "WSAStartup");
        cleanup = proc<WSACleanup_t>(ws2, "WSACleanup");
        last_error = proc<WSAGetLastError_t>(ws2, "WSAGetLastError");
        WSADATA data;
        ASSERT_EQ(startup(MAKEWORD(2, 2), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    }
    void TearDown() override {
        // Runs before FreeLibrary because cleanup points into the module.
        cleanup();
        FreeLibrary(ws2);
    }
    HMODULE ws2 = nullptr;
    WSAStartup_t startup = nullptr;
    WSACleanup_t cleanup = nullptr;
    WSAGetLastError_t last_error = nullptr;
};

SOCKADDR_IN loopback(USHORT port_network_order) {
    SOCKADDR_IN a{};
    a.sin_family = AF_INET;
    a.sin_port = port_network_order;
    // On a little-endian host this value lies in memory as 7f 00 00 01, which is network order.
    a.sin_addr.s_addr = 0x0100007f;  // 127.0.0.1
    return a;
}

}  // namespace

TEST_F(Ws2Test, InetAddrParsesAsWindowsDoes) {
    auto inet_addr = proc<inet_addr_t>(ws2, "inet_addr");
    struct Case {
        const char* text;
        ULONG network_order;
    };
    const Case cases[] = {
        {"1.2.3.4", 0x04030201u},   {"127.1", 0x0100007fu},     {"0x7f.0.0.1", 0x0100007fu},
        {"010.0.0.1", 0x01000008u}, {"1.2.3", 0x03000201u},     {"255.255.255.255", INADDR_NONE},
        {"256.1.1.1", INADDR_NONE}, {"1.2.3.4.5", INADDR_NONE}, {"", INADDR_NONE},
        {"a.b.c.d", INADDR_NONE},   {"09.1.1.1", INADDR_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(inet_addr(c.text), c.network_order) << c.text;
}

TEST_F(Ws2Test, AddressFamiliesKeepWindowsNumbers) {
    auto getaddrinfo = proc<getaddrinfo_t>(ws2, "getaddrinfo");
    auto freeaddrinfo = proc<freeaddrinfo_t>(ws2, "freeaddrinfo");
    auto getnameinfo = proc<getnameinfo_t>(ws2, "getnameinfo");
    ADDRINFOA hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_DGRAM;
    ADDRINFOA* res = nullptr;
    ASSERT_EQ(getaddrinfo("::1", "161", &hints, &res), 0);
    // Windows numbers AF_INET6 as 23 where Linux uses 10, so the literal shows that the host's
    // number does not leak out, either here or in the address itself.
    EXPECT_EQ(res->ai_family, 23);
    EXPECT_EQ(res->ai_addrlen, sizeof(SOCKADDR_IN6));
    EXPECT_EQ(res->ai_addr->sa_family, 23);
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    ASSERT_EQ(getnameinfo(res->ai_addr, static_cast<int>(res->ai_addrlen), host, sizeof host, serv,
                          sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV),
              0);
    EXPECT_STREQ(host, "::1");
    EXPECT_STREQ(serv, "161");
    freeaddrinfo(res);
    // The hints still hold AI_NUMERICHOST, so a text that is not an address fails without a name
    // lookup. The call also resets res to null, so it no longer points at the freed list.
    EXPECT_EQ(getaddrinfo("no.such.name", nullptr, &hints, &res), WSAHOST_NOT_FOUND);
    hints.ai_family = AF_IPX;
    EXPECT_NE(getaddrinfo("::1", nullptr, &hints, &res), 0);
}

// Sends a socket a datagram from itself, larger than the receive buffer, and expects an error
// where a plain host receive would silently cut the data.
TEST_F(Ws2Test, OverLongDatagramsReportMessageSize) {
    auto socket = proc<socket_t>(ws2, "socket");
    auto bind = proc<bind_t>(ws2, "bind");
    auto getsockname = proc<getsockname_t>(ws2, "getsockname");
    auto sendto = proc<sendto_t>(ws2, "sendto");
    auto recvfrom = proc<recvfrom_t>(ws2, "recvfrom");
    auto select = proc<select_t>(ws2, "select");
    auto closesocket = proc<closesocket_t>(ws2, "closesocket");
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    SOCKADDR_IN a = loopback(0);
    // The length of 128 is larger than the 16-byte address and must still be accepted.
    ASSERT_EQ(bind(s, reinterpret_cast<SOCKADDR*>(&a), 128), 0);
    int len = 128;
    SOCKADDR_STORAGE bound{};
    ASSERT_EQ(getsockname(s, reinterpret_cast<SOCKADDR*>(&bound), &len), 0);
    // len goes in as the room available and comes back as the real size of an IPv4 address.
    EXPECT_EQ(len, 16);
    FD_SET set;
    WsaFdZero(&set);
    WsaFdSet(s, &set);
    TIMEVAL zero{0, 0};
    // Nothing has been sent yet and the timeout is zero, so select returns at once and empties the
    // set.
    EXPECT_EQ(select(0, &set, nullptr, nullptr, &zero), 0);
    EXPECT_EQ(set.fd_count, 0u);
    const std::string big(300, 'x');
    ASSERT_EQ(sendto(s, big.data(), 300, 0, reinterpret_cast<SOCKADDR*>(&bound), 128), 300);
    // Needed because the previous select removed the socket from the set.
    WsaFdSet(s, &set);
    // Allows up to a second for the datagram to arrive, though select returns as soon as it does.
    TIMEVAL second{1, 0};
    ASSERT_EQ(select(0, &set, nullptr, nullptr, &second), 1);
    char buf[100];
    SOCKADDR_STORAGE from{};
    int from_len = 128;
    EXPECT_EQ(recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&from), &from_len),
              SOCKET_ERROR);
    EXPECT_EQ(last_error(), WSAEMSGSIZE);
    EXPECT_EQ(closesocket(s), 0);
}

// Uses no fixture, since the fixture's own start-up would hide the refusal being tested.
TEST(Ws2Module, SocketsNeedStartUpAndTheOlderLibraryLacksAddressFunctions) {
    HMODULE ws2 = LoadLibraryA("ws2_32.dll");
    const int before = qz::net::WinsockStartupCount();
    auto socket = proc<socket_t>(ws2, "socket");
    auto last_error = proc<WSAGetLastError_t>(ws2, "WSAGetLastError");
    // The count covers the whole process, so the refusal can be checked only if nothing else holds
    // a start-up at this point.
    if (before == 0) {
        EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
        EXPECT_EQ(last_error(), WSANOTINITIALISED);
        // A clean-up without a start-up is refused and changes nothing.
        EXPECT_EQ(proc<WSACleanup_t>(ws2, "WSACleanup")(), SOCKET_ERROR);
        EXPECT_EQ(qz::net::WinsockStartupCount(), 0);
    }
    FreeLibrary(ws2);
    HMODULE old = LoadLibraryA("wsock32.dll");
    ASSERT_NE(old, nullptr);
    EXPECT_NE(GetProcAddress(old, "recvfrom"), nullptr);
    EXPECT_EQ(GetProcAddress(old, "getaddrinfo"), nullptr);
    FreeLibrary(old);
}

TEST_F(Ws2Test, ScriptedNamesNeverLeaveTheMachine) {
    // While this object lives, lookups are answered from the table and the host name is "qz-host".
    // Names outside the table fail, so the results don't depend on the machine's network.
    qz::net::ScopedResolverScript script(
        {{"printer1", {"127.0.0.1", "169.254.1.2"}}, {"printer6", {"fe80::1%1", "::1"}}},
        "qz-host");
    auto gethostbyname = proc<gethostbyname_t>(ws2, "gethostbyname");
    auto gethostname = proc<gethostname_t>(ws2, "gethostname");
    auto getaddrinfo = proc<getaddrinfo_t>(ws2, "getaddrinfo");
    auto freeaddrinfo = proc<freeaddrinfo_t>(ws2, "freeaddrinfo");
    HOSTENT* h = gethostbyname("printer1");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_addrtype, AF_INET);
    std::vector<std::string> got;
    // The list ends with a null pointer, and each entry is four raw bytes, not text.
    for (char** p = h->h_addr_list; *p; ++p) {
        const auto* b = reinterpret_cast<const uint8_t*>(*p);
        got.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
                      std::to_string(b[2]) + "." + std::to_string(b[3]));
    }
    // Compared as a whole, so the order of the scripted addresses counts too.
    EXPECT_EQ(got, (std::vector<std::string>{"127.0.0.1", "169.254.1.2"}));
    EXPECT_EQ(gethostbyname("printer.example.com"), nullptr);
    EXPECT_EQ(last_error(), WSAHOST_NOT_FOUND);
    char name[64];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "qz-host");
    // "qz-host" needs 8 bytes with its terminator, so 3 must fail instead of giving a shortened
    // name.
    EXPECT_EQ(gethostname(name, 3), SOCKET_ERROR);
    ADDRINFOA* res = nullptr;
    ASSERT_EQ(getaddrinfo("printer6", nullptr, nullptr, &res), 0);
    int count = 0;
    for (ADDRINFOA* p = res; p; p = p->ai_next, ++count) EXPECT_EQ(p->ai_family, AF_INET6);
    // A lower bound, because without a socket type in the hints an address may be listed more than
    // once.
    EXPECT_GE(count, 2);
    const auto* first = reinterpret_cast<const SOCKADDR_IN6*>(res->ai_addr);
    EXPECT_EQ(first->sin6_addr.s6_addr[0], 0xfe);
    // The "%1" of the scripted address has to arrive as the scope number, without which a
    // link-local address does not say which interface it belongs to.
    EXPECT_EQ(first->sin6_scope_id, 1u);
    freeaddrinfo(res);
}

TEST(IpHelperModule, AdapterListsAskForTheirSizeFirst) {
    HMODULE m = LoadLibraryA("iphlpapi.dll");
    ASSERT_NE(m, nullptr);
    auto addresses = proc<qz::iphlp::GetAdaptersAddresses_t>(m, "GetAdaptersAddresses");
    ULONG size = 0;
    // With no buffer the call must fail but report the size needed, which the second call then
    // uses.
    ASSERT_EQ(addresses(AF_UNSPEC, 30, nullptr, nullptr, &size), ERROR_BUFFER_OVERFLOW);
    std::vector<uint8_t> buffer(size);
    auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    ASSERT_EQ(addresses(AF_UNSPEC, 30, nullptr, list, &size), 0u);
    bool has_loopback = false;
    for (auto* a = list; a; a = a->Next)
        if (a->IfType == MIB_IF_TYPE_LOOPBACK) {
            has_loopback = true;
            // Asserted before the next line reads through the pointer.
            ASSERT_NE(a->FirstUnicastAddress, nullptr);
            EXPECT_TRUE(a->FirstUnicastAddress->Address.lpSockaddr->sa_family == AF_INET ||
                        a->FirstUnicastAddress->Address.lpSockaddr->sa_family == AF_INET6);
        }
    EXPECT_TRUE(has_loopback);
    auto best = proc<qz::iphlp::GetBestInterfaceEx_t>(m, "GetBestInterfaceEx");
    SOCKADDR_IN dest = loopback(0);
    DWORD index = 0;
    EXPECT_EQ(best(reinterpret_cast<SOCKADDR*>(&dest), &index), 0u);
    // Zero is the value for no interface, so a real answer has to differ from it.
    EXPECT_NE(index, 0u);
    FreeLibrary(m);
}
