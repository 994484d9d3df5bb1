// Run-time bindings of the system libraries the transport layers use: the socket library
// ("ws2_32.dll", else "wsock32.dll") and IP Helper ("iphlpapi.dll"), loaded by name on first
// use into process-wide function tables, plus the WinSock start-up guard.
#pragma once

#include "platform/modules/module.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"

// Status codes of the bindings.
enum : int {
    PMC_E_LIBRARY_MISSING = -10,  // neither socket library (or IP Helper) can be loaded
};

// mode 1: LoadLibraryA only; mode 2: LoadLibraryExA with LOAD_WITH_ALTERED_SEARCH_PATH only;
// other modes try both in that order. Null for a null name or when nothing loads.
HMODULE pmc_load_library(const char* name, int mode);
// mode 0 frees the module; mode 1 frees it only when the version query reports the NT platform
// (0 when the query fails, 1 on another platform, the module kept); other modes leave it
// loaded and give 0. Otherwise the result of FreeLibrary.
int pmc_free_library(HMODULE module, int mode);

namespace NPmcSocketAPI {

// Bound functions; valid after a successful load().
extern qz::winsock::WSAStartup_t WSAStartup;
extern qz::winsock::WSACleanup_t WSACleanup;
extern qz::winsock::WSAGetLastError_t WSAGetLastError;
extern qz::winsock::socket_t socket;
extern qz::winsock::bind_t bind;
extern qz::winsock::htons_t htons;
extern qz::winsock::ntohs_t ntohs;
extern qz::winsock::getsockname_t getsockname;
extern qz::winsock::gethostname_t gethostname;
extern qz::winsock::gethostbyname_t gethostbyname;
extern qz::winsock::getsockopt_t getsockopt;
extern qz::winsock::setsockopt_t setsockopt;
extern qz::winsock::inet_addr_t inet_addr;
extern qz::winsock::inet_ntoa_t inet_ntoa;
extern qz::winsock::sendto_t sendto;
extern qz::winsock::recvfrom_t recvfrom;
extern qz::winsock::select_t select;
extern qz::winsock::closesocket_t closesocket;
extern qz::winsock::gethostbyaddr_t gethostbyaddr;
extern qz::winsock::getservbyname_t getservbyname;
extern qz::winsock::htonl_t htonl;
extern qz::winsock::ntohl_t ntohl;
extern qz::winsock::connect_t connect;
extern qz::winsock::listen_t listen;
extern qz::winsock::ioctlsocket_t ioctlsocket;
extern qz::winsock::recv_t recv;
extern qz::winsock::send_t send;
extern qz::winsock::accept_t accept;
extern qz::winsock::WSAFDIsSet_t WSAFDIsSet;
// Optional name-resolution set; null when the library lacks it.
extern qz::winsock::getaddrinfo_t getaddrinfo;
extern qz::winsock::getnameinfo_t getnameinfo;
extern qz::winsock::freeaddrinfo_t freeaddrinfo;

// Binds the socket library once: 0, -10 when neither library loads, or set_api's error.
int load();
// Binds both tables from `module`: 0, or -1 when a required function is missing.
int set_api(HMODULE module);
bool is_loaded();
// load() succeeded and the optional name-resolution set was found.
bool has_addrinfo();
// load(), then WSAStartup 2.2 / 1.1: 0, the load error, or -1.
int startup_2_2();
int startup_1_1();
// WSACleanup when a socket library is bound.
void cleanup();
// Frees the bound library (at unload; tests use it to bind again under other conditions).
void unload();

}  // namespace NPmcSocketAPI

namespace NPmcIpHelpAPI {

// Each stays null when the library lacks it; users test them.
extern qz::iphlp::GetBestInterfaceEx_t GetBestInterfaceEx;
extern qz::iphlp::GetAdaptersInfo_t GetAdaptersInfo;
extern qz::iphlp::GetAdaptersAddresses_t GetAdaptersAddresses;

// Binds "iphlpapi.dll" once: 0 or -10.
int load();
// -10 when load() fails, else 0.
int check();
// Binds the three functions that exist; always 0.
int set_api(HMODULE module);
void unload();

}  // namespace NPmcIpHelpAPI

// Runs WinSock start-up for its scope: the status (0, -1, -10) comes back through `status`;
// the destructor cleans up what a successful start-up began.
class PmcWinsockStartup {
  public:
    enum Version { V1_1, V2_2 };
    PmcWinsockStartup(Version version, int* status);
    ~PmcWinsockStartup();
    PmcWinsockStartup(const PmcWinsockStartup&) = delete;
    PmcWinsockStartup& operator=(const PmcWinsockStartup&) = delete;

  private:
    bool started_ = false;
};
