// IP Helper ("iphlpapi.dll") as the system's code sees it: the adapter lists and the best
// interface for a destination, built by the layer from the host's interfaces.
#pragma once

#include "platform/net/winsock.h"

// Declares the data shapes and function-pointer types for listing network adapters and finding the
// interface that reaches a destination. Both adapter queries take a caller's buffer and a size
// pointer; by IP Helper convention, a buffer that is too small yields ERROR_BUFFER_OVERFLOW and
// the needed size. Results are linked lists followed through Next until null.
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_NO_DATA = 232;

constexpr UINT MIB_IF_TYPE_OTHER = 1;
constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
constexpr UINT MIB_IF_TYPE_LOOPBACK = 24;
constexpr UINT IF_TYPE_TUNNEL = 131;

// Each flag is its own bit, so they combine with OR: skipping unicast and DNS servers is 0x0001 |
// 0x0008 = 0x0009.
constexpr ULONG GAA_FLAG_SKIP_UNICAST = 0x0001;
constexpr ULONG GAA_FLAG_SKIP_ANYCAST = 0x0002;
constexpr ULONG GAA_FLAG_SKIP_MULTICAST = 0x0004;
constexpr ULONG GAA_FLAG_SKIP_DNS_SERVER = 0x0008;
constexpr ULONG GAA_FLAG_SKIP_FRIENDLY_NAME = 0x0020;

constexpr int MAX_ADAPTER_NAME_LENGTH = 256;
constexpr int MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr int MAX_ADAPTER_ADDRESS_LENGTH = 8;

struct IP_ADDRESS_STRING {
    char String[16];
};
struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_ADDRESS_STRING IpMask;
    DWORD Context;
};

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    // AddressLength says how many of these 8 bytes count; an Ethernet address uses 6.
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    // The first node is embedded, so a walk starts at its address and only later nodes come
    // through Next.
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
};

struct SOCKET_ADDRESS {
    // Check sa_family before casting: SOCKADDR_IN takes 16 bytes, but SOCKADDR_IN6 takes 28, more
    // than SOCKADDR itself holds.
    SOCKADDR* lpSockaddr;
    INT iSockaddrLength;
};

struct IP_ADAPTER_UNICAST_ADDRESS {
    ULONG Length;
    DWORD Flags;
    IP_ADAPTER_UNICAST_ADDRESS* Next;
    SOCKET_ADDRESS Address;
};

struct IP_ADAPTER_ADDRESSES {
    ULONG Length;
    DWORD IfIndex;
    IP_ADAPTER_ADDRESSES* Next;
    char* AdapterName;
    IP_ADAPTER_UNICAST_ADDRESS* FirstUnicastAddress;
    // Untyped, as this header declares no node type for these three lists.
    void* FirstAnycastAddress;
    void* FirstMulticastAddress;
    void* FirstDnsServerAddress;
    WCHAR* DnsSuffix;
    WCHAR* Description;
    WCHAR* FriendlyName;
    BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD PhysicalAddressLength;
    DWORD Flags;
    DWORD Mtu;
    DWORD IfType;
    int OperStatus;
    DWORD Ipv6IfIndex;
};

namespace qz::iphlp {
using GetBestInterfaceEx_t = DWORD (*)(SOCKADDR* dest, DWORD* index);
using GetAdaptersInfo_t = DWORD (*)(IP_ADAPTER_INFO* info, ULONG* size);
using GetAdaptersAddresses_t = ULONG (*)(ULONG family, ULONG flags, void* reserved,
                                         IP_ADAPTER_ADDRESSES* addresses, ULONG* size);
}  // namespace qz::iphlp
