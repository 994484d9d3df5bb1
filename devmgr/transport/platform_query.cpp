// The platform query of the library bindings, over the system's version information.
#include <atomic>

#include "devmgr/transport/socket_api_seams.h"
#include "platform/base/sysinfo.h"

namespace {
std::atomic<PmcPlatformQuery> g_query{nullptr};
}  // namespace

void pmc_set_platform_query(PmcPlatformQuery query) {
    g_query.store(query);
}

bool pmc_query_platform(unsigned long* platform_id) {
    if (const PmcPlatformQuery query = g_query.load()) return query(platform_id);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return false;
    *platform_id = info.dwPlatformId;
    return true;
}
