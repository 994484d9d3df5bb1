// Test seams of the WinSock stand-in: a scripted resolver so that tests never query DNS.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qz::net {

// From now on host names resolve only through this table (name -> numeric address texts, in
// answer order; "127.0.0.1", "169.254.1.2", "fe80::1%2", ...), reverse look-ups find the first
// name listing the address, and gethostname answers `host_name` when it is not empty. Names
// outside the table are unknown (WSAHOST_NOT_FOUND). Numeric texts are parsed as always.
void SetResolverScript(std::vector<std::pair<std::string, std::vector<std::string>>> hosts,
                       std::string host_name = {});
// Back to the host's resolver.
void ClearResolverScript();

// How many WSAStartup calls are not yet matched by WSACleanup.
int WinsockStartupCount();

// RAII form for a test.
class ScopedResolverScript {
  public:
    explicit ScopedResolverScript(
        std::vector<std::pair<std::string, std::vector<std::string>>> hosts,
        std::string host_name = {}) {
        SetResolverScript(std::move(hosts), std::move(host_name));
    }
    ~ScopedResolverScript() { ClearResolverScript(); }
    ScopedResolverScript(const ScopedResolverScript&) = delete;
    ScopedResolverScript& operator=(const ScopedResolverScript&) = delete;
};

}  // namespace qz::net
