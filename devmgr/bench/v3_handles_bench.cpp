// SNMPv3 device openings on several handles at once, each handle on its own thread against
// its own agent behind a slow link (every request reaches the agent 50 ms late): the wall time
// of one handle against that of four. An opening (DMQInitDeviceEx) is an engine discovery, the
// agent's time on the first authenticated request, and the read of sysObjectID.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "devmgr/api/dmq_api.h"
#include "devmgr/testing/slow_agents.h"
#include "devmgr/testing/test_devices.h"

namespace {

constexpr int kAgents = 4;
constexpr int kDelayMs = 50;

qztest::SlowAgents* agents(std::string* why) {
    static std::string reason;
    static qztest::SlowAgents* started = [] {
        auto* a = new qztest::SlowAgents();
        if (!a->start(kAgents, kDelayMs, &reason)) {
            delete a;
            return static_cast<qztest::SlowAgents*>(nullptr);
        }
        return a;
    }();
    *why = reason;
    return started;
}

DMQUsmInfo sha_aes() {
    DMQUsmInfo u{};
    std::snprintf(u.user_name, sizeof u.user_name, "qzsha");
    u.security_level = 2;
    u.auth_protocol = 2;
    u.priv_protocol = 2;
    std::snprintf(u.auth_pass_phrase, sizeof u.auth_pass_phrase, "sha-auth-phrase");
    std::snprintf(u.priv_pass_phrase, sizeof u.priv_pass_phrase, "sha-priv-phrase");
    return u;
}

void BM_V3Openings(benchmark::State& state) {
    std::string why;
    qztest::SlowAgents* lab = agents(&why);
    if (!lab) {
        state.SkipWithError(why.c_str());
        return;
    }
    const qztest::ScopedSnmpPort port(lab->port());
    const int handles = static_cast<int>(state.range(0));
    std::vector<DMQHANDLE> h(handles, nullptr);
    for (DMQHANDLE& one : h) DMQInit(&one);
    for (auto _ : state) {
        std::vector<int32_t> results(handles, -1);
        std::vector<std::thread> threads;
        for (int i = 0; i < handles; ++i)
            threads.emplace_back([&, i] {
                const std::string address = qztest::SlowAgents::address(i + 1);
                results[i] = DMQInitDeviceEx(h[i], address.c_str(), DMQ_PROTOCOL_IPV4, DMQ_SNMP_V3,
                                             sha_aes(), 5000, 1);
                // The answer of this agent, not another's.
                if (results[i] == 0 &&
                    DMQIsSupportedOID(h[i], qztest::SlowAgents::object_id(i + 1).c_str()) != 1)
                    results[i] = -1;
            });
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < handles; ++i)
            if (results[i] != 0) {
                state.SkipWithError(("opening failed on handle " + std::to_string(i) + ": " +
                                     std::to_string(results[i]))
                                        .c_str());
                break;
            }
    }
    for (DMQHANDLE one : h) DMQUnInit(one);
}
BENCHMARK(BM_V3Openings)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
