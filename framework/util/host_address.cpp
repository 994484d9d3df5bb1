/*
 * Finds the local host's IPv4 or IPv6 address through a socket library that is loaded for one
 * call. Both queries follow the same path: bind the entry points, start the library, ask for the
 * host name, resolve it, then walk the addresses. The walk keeps a candidate and a link-local
 * fall-back apart and chooses between them afterwards. Every exit goes through Fail or Succeed,
 * which set text and status together, while destructors release the address lists and the library.
 */
#include "framework/util/host_address.h"

#include <cstring>

#include "platform/modules/module.h"
#include "platform/net/winsock.h"

namespace Qzpf {

namespace {

namespace ws = qz::winsock;

constexpr int kHostNameChars = 260;

// The socket library for one call: loaded by name, released at scope end.
class SocketLibrary {
  public:
    SocketLibrary() : module_(LoadLibraryW(u"Ws2_32")) {}
    ~SocketLibrary() {
        // Cleanup must come before FreeLibrary, since cleanup_ points into the module. It runs
        // only after a successful startup, so a failed bind or start is not followed by an
        // unmatched WSACleanup.
        if (started_) cleanup_();
        if (module_ != nullptr) FreeLibrary(module_);
    }
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;

    template <typename F>
    bool Bind(const char* name, F& function) {
        if (module_ == nullptr) return false;
        // Through void (*)(), the generic function pointer that compilers accept
        // converting to any other function type.
        function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
        return function != nullptr;
    }

    // Binds the start and stop entry points that every query needs.
    bool BindStartup() { return Bind("WSAStartup", startup_) && Bind("WSACleanup", cleanup_); }

    // Starts version 2.2; a library that answers with another version is stopped again.
    bool Start() {
        WSADATA data{};
        if (startup_(MAKEWORD(2, 2), &data) != 0) return false;
        // Set before the version is compared, so the destructor also balances a startup whose
        // version is refused.
        started_ = true;
        return data.wVersion == MAKEWORD(2, 2);
    }

  private:
    HMODULE module_;
    ws::WSAStartup_t startup_ = nullptr;
    ws::WSACleanup_t cleanup_ = nullptr;
    bool started_ = false;
};

// Clears the text so that a caller's old value cannot pass for an address, and returns false so
// that callers can fail in one return statement.
bool Fail(std::string& out, int& status, int code) {
    out.clear();
    status = code;
    return false;
}

bool Succeed(std::string& out, int& status, std::string text) {
    out = std::move(text);
    status = kHostAddressOk;
    return true;
}

bool GetHostName(ws::gethostname_t gethostname, char (&name)[kHostNameChars]) {
    if (gethostname(name, kHostNameChars) != 0) return false;
    // Terminates the buffer by hand, so that a name filling all 260 characters still ends inside
    // it.
    name[kHostNameChars - 1] = '\0';
    return true;
}

// Frees an address list at scope end.
class AddressList {
  public:
    explicit AddressList(ws::freeaddrinfo_t free) : free_(free) {}
    ~AddressList() {
        if (head != nullptr) free_(head);
    }
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;

    // Public so that getaddrinfo can store the list through its address; while it is null, nothing
    // is freed.
    ADDRINFOA* head = nullptr;

  private:
    ws::freeaddrinfo_t free_;
};

// Returns null for entries of another family and for those too short to hold an IPv6 socket
// address, so the cast is reached only when the structure fits.
const SOCKADDR_IN6* AsIPv6(const ADDRINFOA* entry) {
    if (entry->ai_family != AF_INET6 || entry->ai_addr == nullptr ||
        entry->ai_addrlen < sizeof(SOCKADDR_IN6))
        return nullptr;
    return reinterpret_cast<const SOCKADDR_IN6*>(entry->ai_addr);
}

bool IsLinkLocal(const IN6_ADDR& a) {
    return a.s6_addr[0] == 0xFE && a.s6_addr[1] == 0x80;
}

// fe80::1 and fe80::ffff:ffff:fffd are set up by tunnelling and virtual adapters.
bool IsExcludedLinkLocal(const IN6_ADDR& a) {
    static constexpr u_char kOne[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr u_char kFffd[16] = {0xFE, 0x80, 0,    0,    0,    0,    0,    0,
                                         0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD};
    return std::memcmp(a.s6_addr, kOne, 16) == 0 || std::memcmp(a.s6_addr, kFffd, 16) == 0;
}

}  // namespace

bool GetHostIPv4Address(std::string& out, int& status) {
    SocketLibrary library;
    ws::gethostname_t gethostname = nullptr;
    ws::gethostbyname_t gethostbyname = nullptr;
    ws::inet_ntoa_t inet_ntoa = nullptr;
    ws::inet_addr_t inet_addr = nullptr;
    if (!library.BindStartup() || !library.Bind("gethostname", gethostname) ||
        !library.Bind("gethostbyname", gethostbyname) || !library.Bind("inet_ntoa", inet_ntoa) ||
        !library.Bind("inet_addr", inet_addr))
        return Fail(out, status, kHostAddressNoLibrary);
    if (!library.Start()) return Fail(out, status, kHostAddressStartupFailed);

    char name[kHostNameChars] = {};
    if (!GetHostName(gethostname, name)) return Fail(out, status, kHostAddressNoHostName);
    const HOSTENT* host = gethostbyname(name);
    if (host == nullptr) return Fail(out, status, kHostAddressLookupFailed);
    // Only a list of 4-byte IPv4 addresses can be walked as such.
    if (host->h_addrtype != AF_INET || host->h_length != 4 || host->h_addr_list == nullptr)
        return Fail(out, status, kHostAddressNoUsableAddress);

    auto dotted = [inet_ntoa](const char* bytes) {
        IN_ADDR address{};
        std::memcpy(&address.s_addr, bytes, 4);
        const char* text = inet_ntoa(address);
        // inet_ntoa returns a buffer it reuses on later calls, so the text is copied at once.
        return std::string(text != nullptr ? text : "");
    };

    std::string candidate;
    std::string fallback;
    bool haveFallback = false;
    for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(*entry);
        // Only the first 169.254 address is set aside. A second one falls through, becomes the
        // candidate and ends the walk.
        if (bytes[0] == 169 && bytes[1] == 254 && !haveFallback) {
            fallback = dotted(*entry);
            haveFallback = true;
            continue;
        }
        candidate = dotted(*entry);
        // Loop-back does not end the walk but stays in candidate, which tells the code below that
        // it was seen.
        if (candidate != "127.0.0.1") break;
    }
    if (candidate == "127.0.0.1") {
        if (!haveFallback) return Fail(out, status, kHostAddressOnlyLoopback);
        candidate = fallback;
    }
    // Candidate is empty here when the list held nothing but a single link-local address; the
    // fall-back then answers.
    if (!candidate.empty()) return Succeed(out, status, candidate);
    if (haveFallback && !fallback.empty()) return Succeed(out, status, fallback);
    return Fail(out, status, kHostAddressNoUsableAddress);
}

// Chooses an address as text, then resolves that text again to get the 16 bytes to print. Unlike
// the IPv4 walk, link-local addresses never become the candidate, only the fall-back.
bool GetHostIPv6Address(std::string& out, int& status) {
    SocketLibrary library;
    ws::gethostname_t gethostname = nullptr;
    ws::getaddrinfo_t getaddrinfo = nullptr;
    ws::getnameinfo_t getnameinfo = nullptr;
    ws::freeaddrinfo_t freeaddrinfo = nullptr;
    if (!library.BindStartup() || !library.Bind("gethostname", gethostname) ||
        !library.Bind("getaddrinfo", getaddrinfo) || !library.Bind("getnameinfo", getnameinfo) ||
        !library.Bind("freeaddrinfo", freeaddrinfo))
        return Fail(out, status, kHostAddressNoLibrary);
    if (!library.Start()) return Fail(out, status, kHostAddressStartupFailed);

    char name[kHostNameChars] = {};
    if (!GetHostName(gethostname, name)) return Fail(out, status, kHostAddressNoHostName);

    ADDRINFOA hints{};
    // Entries of both families may come back, so the walk below skips those that AsIPv6 rejects.
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_PASSIVE;
    // Declared after library and so destroyed before it: the list is freed while the library is
    // still started and loaded.
    AddressList list(freeaddrinfo);
    if (getaddrinfo(name, nullptr, &hints, &list.head) != 0)
        return Fail(out, status, kHostAddressResolveFailed);

    auto numericText = [getnameinfo](const ADDRINFOA* entry, std::string& text) {
        char host[NI_MAXHOST] = {};
        // NI_NUMERICHOST asks for the address itself as text instead of a host name.
        if (getnameinfo(entry->ai_addr, static_cast<int>(entry->ai_addrlen), host, NI_MAXHOST,
                        nullptr, 0, NI_NUMERICHOST) != 0)
            return false;
        host[NI_MAXHOST - 1] = '\0';
        text = host;
        return !text.empty();
    };

    std::string candidate;
    std::string fallback;
    bool haveFallback = false;
    bool excludedSeen = false;
    for (const ADDRINFOA* entry = list.head; entry != nullptr; entry = entry->ai_next) {
        const SOCKADDR_IN6* address = AsIPv6(entry);
        if (address == nullptr) continue;
        if (IsLinkLocal(address->sin6_addr)) {
            // The first usable link-local address is kept. Skipping later ones here also keeps
            // excludedSeen false once a fall-back exists.
            if (haveFallback) continue;
            if (IsExcludedLinkLocal(address->sin6_addr)) {
                excludedSeen = true;
                continue;
            }
            if (numericText(entry, fallback)) {
                haveFallback = true;
                // A usable link-local address outweighs an excluded one seen earlier: fe80::1
                // followed by fe80::5 gives fe80::5.
                excludedSeen = false;
            }
            continue;
        }
        std::string text;
        if (!numericText(entry, text)) continue;
        candidate = text;
        // As in the IPv4 walk, loop-back is remembered while the search goes on; any other address
        // ends it.
        if (candidate != "::1") break;
    }

    std::string chosen;
    if (candidate == "::1") {
        if (!haveFallback) return Fail(out, status, kHostAddressOnlyLoopback);
        chosen = fallback;
    } else if (!candidate.empty()) {
        chosen = candidate;
    } else if (excludedSeen) {
        // No fall-back can exist here, because storing one clears excludedSeen and nothing sets it
        // again afterwards.
        return Fail(out, status, kHostAddressOnlyLoopback);
    } else if (haveFallback) {
        chosen = fallback;
    } else {
        return Fail(out, status, kHostAddressNoUsableAddress);
    }

    ADDRINFOA numericHints{};
    numericHints.ai_family = AF_INET6;
    // AI_NUMERICHOST makes this a pure parse of the chosen text, with no name lookup. A scope
    // suffix such as "%2" is not part of the 16 address bytes.
    numericHints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    AddressList resolved(freeaddrinfo);
    if (getaddrinfo(chosen.c_str(), nullptr, &numericHints, &resolved.head) != 0 ||
        resolved.head == nullptr)
        return Fail(out, status, kHostAddressResolveFailed);
    const SOCKADDR_IN6* address = AsIPv6(resolved.head);
    if (address == nullptr) return Fail(out, status, kHostAddressResolveFailed);

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Each byte gives two digits, zeros included, so the result always has 32: 2001:db8::1 becomes
    // 20010db8, then 23 zeros and a 1.
    for (const u_char b : address->sin6_addr.s6_addr) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0xF]);
    }
    return Succeed(out, status, hex);
}

}  // namespace Qzpf
