// Loading the socket and IP Helper libraries by name and binding their functions.
#include "devmgr/transport/socket_api.h"

#include <atomic>
#include <mutex>

#include "devmgr/snmp/log.h"
#include "devmgr/transport/socket_api_seams.h"
#include "platform/kernel/fileapi.h"

// Fills process-wide tables of function pointers from the socket library and IP Helper, and pairs
// WinSock start-up with clean-up. In both namespaces load() tests an atomic module handle, takes a
// lock, tests again, binds through set_api and stores the handle last, so a thread that sees the
// handle also sees the pointers written before it. A missing required socket function fails the
// whole binding, while IP Helper keeps whatever it finds. The start-up functions call load()
// themselves, and PmcWinsockStartup ties them to a scope. unload() may run only when no other
// thread can still call through a table, since those calls take no lock.
HMODULE pmc_load_library(const char* name, int mode) {
    if (!name) return nullptr;
    if (mode == 1) return LoadLibraryA(name);
    if (mode == 2) return LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    HMODULE m = LoadLibraryA(name);
    return m ? m : LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

int pmc_free_library(HMODULE module, int mode) {
    if (mode == 0) return FreeLibrary(module);
    if (mode != 1) return 0;
    // Mode 1 frees only on the NT platform; an unknown platform keeps the module loaded.
    unsigned long platform = 0;
    if (!pmc_query_platform(&platform)) return 0;
    // Gives 1 although the module stays loaded, so a non-zero result in mode 1 does not prove that
    // the module was freed.
    if (platform != 2) return 1;
    return FreeLibrary(module);
}

namespace {

// Binds `name` into a typed slot; false when the export is missing.
template <typename F>
bool bind_one(HMODULE module, F& slot, const char* name) {
    FARPROC p = GetProcAddress(module, name);
    // The slot is written even when the lookup fails: a missing export leaves null, not a pointer
    // from an earlier binding.
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(p));
    return p != nullptr;
}

}  // namespace

namespace NPmcSocketAPI {

// Inside this namespace these names hide the global functions, so an unqualified WSAStartup or
// htons below is a call through the pointer. Ask is_loaded(), not a pointer's value, whether the
// table can be used.
qz::winsock::WSAStartup_t WSAStartup;
qz::winsock::WSACleanup_t WSACleanup;
qz::winsock::WSAGetLastError_t WSAGetLastError;
qz::winsock::socket_t socket;
qz::winsock::bind_t bind;
qz::winsock::htons_t htons;
qz::winsock::ntohs_t ntohs;
qz::winsock::getsockname_t getsockname;
qz::winsock::gethostname_t gethostname;
qz::winsock::gethostbyname_t gethostbyname;
qz::winsock::getsockopt_t getsockopt;
qz::winsock::setsockopt_t setsockopt;
qz::winsock::inet_addr_t inet_addr;
qz::winsock::inet_ntoa_t inet_ntoa;
qz::winsock::sendto_t sendto;
qz::winsock::recvfrom_t recvfrom;
qz::winsock::select_t select;
qz::winsock::closesocket_t closesocket;
qz::winsock::gethostbyaddr_t gethostbyaddr;
qz::winsock::getservbyname_t getservbyname;
qz::winsock::htonl_t htonl;
qz::winsock::ntohl_t ntohl;
qz::winsock::connect_t connect;
qz::winsock::listen_t listen;
qz::winsock::ioctlsocket_t ioctlsocket;
qz::winsock::recv_t recv;
qz::winsock::send_t send;
qz::winsock::accept_t accept;
qz::winsock::WSAFDIsSet_t WSAFDIsSet;
qz::winsock::getaddrinfo_t getaddrinfo;
qz::winsock::getnameinfo_t getnameinfo;
qz::winsock::freeaddrinfo_t freeaddrinfo;

namespace {

// Serializes load() and unload(). set_api does not take it, so a direct caller has to keep other
// threads away itself.
std::mutex g_load_lock;
std::atomic<HMODULE> g_module{nullptr};
// A plain bool is enough because load() sets it before it publishes the handle, and has_addrinfo()
// reads it only after load() has returned 0.
bool g_has_addrinfo = false;

// Binds the required functions in their fixed order; the name of the first missing one.
const char* bind_required(HMODULE m) {
// Returns from bind_required at the first missing export and leaves the later slots untouched.
// With "select" missing, WSAStartup to recvfrom are bound, select is null and closesocket onwards
// keep their former values.
#define QZ_BIND(slot, name) \
    if (!bind_one(m, slot, name)) return name;
    QZ_BIND(WSAStartup, "WSAStartup")
    QZ_BIND(WSACleanup, "WSACleanup")
    QZ_BIND(WSAGetLastError, "WSAGetLastError")
    QZ_BIND(socket, "socket")
    QZ_BIND(bind, "bind")
    QZ_BIND(htons, "htons")
    QZ_BIND(ntohs, "ntohs")
    QZ_BIND(getsockname, "getsockname")
    QZ_BIND(gethostname, "gethostname")
    QZ_BIND(gethostbyname, "gethostbyname")
    QZ_BIND(getsockopt, "getsockopt")
    QZ_BIND(setsockopt, "setsockopt")
    QZ_BIND(inet_addr, "inet_addr")
    QZ_BIND(inet_ntoa, "inet_ntoa")
    QZ_BIND(sendto, "sendto")
    QZ_BIND(recvfrom, "recvfrom")
    QZ_BIND(select, "select")
    QZ_BIND(closesocket, "closesocket")
    QZ_BIND(gethostbyaddr, "gethostbyaddr")
    QZ_BIND(getservbyname, "getservbyname")
    QZ_BIND(htonl, "htonl")
    QZ_BIND(ntohl, "ntohl")
    QZ_BIND(connect, "connect")
    QZ_BIND(listen, "listen")
    QZ_BIND(ioctlsocket, "ioctlsocket")
    QZ_BIND(recv, "recv")
    QZ_BIND(send, "send")
    QZ_BIND(accept, "accept")
    QZ_BIND(WSAFDIsSet, "__WSAFDIsSet")
#undef QZ_BIND
    return nullptr;
}

}  // namespace

int set_api(HMODULE module) {
    PmcLogTrace trace(pmc_socket_log(), "NPmcSocketAPI::set_api");
    if (const char* missing = bind_required(module)) {
        pmc_socket_log().log(PMC_LOG_ERROR,
                             "[NPmcSocketAPI::set_api] fail GetProcAddress \"%s\": "
                             "GetLastError()=%d",
                             missing, static_cast<int>(GetLastError()));
        return -1;
    }
    // The optional set is cleared first because the loop below stops at the first gap. Without
    // this, a binding that lacks getaddrinfo could keep getnameinfo and freeaddrinfo from an
    // earlier library.
    g_has_addrinfo = false;
    getaddrinfo = nullptr;
    getnameinfo = nullptr;
    freeaddrinfo = nullptr;
    const struct {
        const char* name;
        bool (*bind)(HMODULE);
    } optional[] = {
        {"getaddrinfo", [](HMODULE m) { return bind_one(m, getaddrinfo, "getaddrinfo"); }},
        {"getnameinfo", [](HMODULE m) { return bind_one(m, getnameinfo, "getnameinfo"); }},
        {"freeaddrinfo", [](HMODULE m) { return bind_one(m, freeaddrinfo, "freeaddrinfo"); }},
    };
    for (const auto& o : optional) {
        if (o.bind(module)) continue;
        // Read straight after the failed lookup, before another call can replace the thread's last
        // error.
        const DWORD e = GetLastError();
        // A library without this function is still usable, so the binding succeeds with
        // g_has_addrinfo false. Functions found before the gap stay bound: has_addrinfo() vouches
        // for the three together, a single pointer does not. Other errors fail the binding.
        if (e == ERROR_MOD_NOT_FOUND || e == ERROR_PROC_NOT_FOUND) return 0;
        pmc_socket_log().log(PMC_LOG_ERROR,
                             "[NPmcSocketAPI::set_api] fail GetProcAddress \"%s\": "
                             "GetLastError()=%d",
                             o.name, static_cast<int>(e));
        return -1;
    }
    g_has_addrinfo = true;
    return 0;
}

int load() {
    if (g_module.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(g_load_lock);
    // Another thread may have finished the binding while this one waited for the lock; loading
    // again would take a second reference that unload() never gives back.
    if (g_module.load(std::memory_order_relaxed)) return 0;
    HMODULE m = pmc_load_library("ws2_32.dll", 0);
    // Tried only when the first library cannot be loaded. A ws2_32.dll that loads but lacks a
    // required function ends in set_api's error instead.
    if (!m) m = pmc_load_library("wsock32.dll", 0);
    if (!m) return PMC_E_LIBRARY_MISSING;
    const int r = set_api(m);
    if (r != 0) {
        // The handle was not stored yet, so a failed binding is not remembered and the next load()
        // starts from the beginning.
        pmc_free_library(m, 0);
        return r;
    }
    g_module.store(m, std::memory_order_release);
    return 0;
}

bool is_loaded() {
    return g_module.load(std::memory_order_acquire) != nullptr;
}

bool has_addrinfo() {
    // load() has to stay the left operand, since it is what sets the flag.
    return load() == 0 && g_has_addrinfo;
}

namespace {
// Loads first because WSAStartup is null until the table is bound. A result of -1 can come from
// set_api through load() or from WSAStartup itself; only the log tells them apart.
int startup(WORD version, const char* text) {
    const int r = load();
    if (r != 0) return r;
    WSADATA data;
    if (WSAStartup(version, &data) != 0) {
        pmc_socket_log().log(PMC_LOG_ERROR, "fail WSAStartup(%s). WSAGetLastError()=%d", text,
                             WSAGetLastError());
        return -1;
    }
    return 0;
}
}  // namespace

int startup_2_2() {
    return startup(MAKEWORD(2, 2), "2.2");
}
int startup_1_1() {
    return startup(MAKEWORD(1, 1), "1.1");
}

void cleanup() {
    // WinSock counts start-ups, so each call undoes one of them and must match one that succeeded.
    if (is_loaded()) WSACleanup();
}

void unload() {
    std::lock_guard lock(g_load_lock);
    // Clearing the handle makes the next load() bind afresh, and a second unload() in a row finds
    // null and frees nothing.
    HMODULE m = g_module.exchange(nullptr);
    if (m) pmc_free_library(m, 0);
    g_has_addrinfo = false;
}

}  // namespace NPmcSocketAPI

namespace NPmcIpHelpAPI {

qz::iphlp::GetBestInterfaceEx_t GetBestInterfaceEx;
qz::iphlp::GetAdaptersInfo_t GetAdaptersInfo;
qz::iphlp::GetAdaptersAddresses_t GetAdaptersAddresses;

namespace {
std::mutex g_load_lock;
std::atomic<HMODULE> g_module{nullptr};
}  // namespace

int set_api(HMODULE module) {
    PmcLogTrace trace(pmc_socket_log(), "NPmcIpHelpAPI::set_api");
    // A generic lambda, as the three slots have different pointer types. A missing export is
    // logged and its slot left null, and the remaining ones are still tried.
    auto one = [&](auto& slot, const char* name) {
        if (!bind_one(module, slot, name))
            pmc_socket_log().log(PMC_LOG_ERROR,
                                 "[NPmcIpHelpAPI::set_api] fail GetProcAddress \"%s\": "
                                 "GetLastError()=%d",
                                 name, static_cast<int>(GetLastError()));
    };
    one(GetBestInterfaceEx, "GetBestInterfaceEx");
    one(GetAdaptersInfo, "GetAdaptersInfo");
    one(GetAdaptersAddresses, "GetAdaptersAddresses");
    return 0;
}

int load() {
    if (g_module.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(g_load_lock);
    if (g_module.load(std::memory_order_relaxed)) return 0;
    HMODULE m = pmc_load_library("iphlpapi.dll", 0);
    if (!m) return PMC_E_LIBRARY_MISSING;
    // The result is not needed: it is 0 even when exports are missing, and callers test each
    // pointer.
    set_api(m);
    g_module.store(m, std::memory_order_release);
    return 0;
}

int check() {
    return load() != 0 ? PMC_E_LIBRARY_MISSING : 0;
}

void unload() {
    std::lock_guard lock(g_load_lock);
    HMODULE m = g_module.exchange(nullptr);
    if (m) pmc_free_library(m, 0);
    // Users take a non-null pointer as a sign that the function exists, so the pointers must not
    // outlive the module.
    GetBestInterfaceEx = nullptr;
    GetAdaptersInfo = nullptr;
    GetAdaptersAddresses = nullptr;
}

}  // namespace NPmcIpHelpAPI

PmcWinsockStartup::PmcWinsockStartup(Version version, int* status) {
    const int r = version == V2_2 ? NPmcSocketAPI::startup_2_2() : NPmcSocketAPI::startup_1_1();
    // Stays false for a failed load as well as a failed WSAStartup, so the destructor leaves the
    // start-up count alone in both cases.
    started_ = r == 0;
    if (status) *status = r;
}

PmcWinsockStartup::~PmcWinsockStartup() {
    // Only a start-up that succeeded is counted, so only that one is undone.
    if (started_) NPmcSocketAPI::cleanup();
}
