// Eight threads in the configuration plug-in's DevMode entry at once, as the
// spooler and applications call it: every call runs under the plug-in's
// process-wide lock, so the shared handler and manager see one call at a
// time. Also built alone under ThreadSanitizer (label "tsan").
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/devmode/testing/devmode_fixture.h"

namespace qztest {
namespace {

using Bytes = std::vector<BYTE>;
using Plugin = DevmodeHarness::Plugin;

TEST_F(DevmodeTest, EightThreadsInTheConfigurationDevModeAtOnce) {
    Install();
    // The core's DEVMODEs are made before the threads start: the threads share
    // only the plug-in object.
    Bytes templ;
    ASSERT_EQ(harness_->MakeDefault(Plugin::Config, templ), S_OK);
    const Bytes core = harness_->CoreDevmode();
    DWORD size = 0;
    ASSERT_EQ(harness_->QuerySize(Plugin::Config, &size), S_OK);

    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    std::atomic<int> failures{0};
    std::atomic<int> wrongBlocks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                Bytes in = templ;
                Bytes out = templ;
                OEMDMPARAM param = harness_->Param(&in, &out);
                HRESULT hr = S_OK;
                switch ((t + round) % 4) {
                    case 0: {
                        OEMDMPARAM query = harness_->Param(nullptr, nullptr);
                        hr = harness_->ConfigDevMode(OEMDM_SIZE, &query);
                        if (query.cbBufSize != size) ++wrongBlocks;
                        break;
                    }
                    case 1: {
                        Bytes fresh = core;
                        auto* dm = reinterpret_cast<DEVMODEW*>(fresh.data());
                        dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + size);
                        fresh.resize(fresh.size() + size, 0);
                        OEMDMPARAM def = harness_->Param(&fresh, &fresh);
                        hr = harness_->ConfigDevMode(OEMDM_DEFAULT, &def);
                        if (!std::equal(fresh.begin() + static_cast<std::ptrdiff_t>(core.size()),
                                        fresh.end(),
                                        templ.begin() + static_cast<std::ptrdiff_t>(core.size())))
                            ++wrongBlocks;
                        break;
                    }
                    case 2:
                        hr = harness_->ConfigDevMode(OEMDM_CONVERT, &param);
                        break;
                    default:
                        reinterpret_cast<DEVMODEW*>(out.data())->dmFields |= DM_NUP;
                        hr = harness_->ConfigDevMode(OEMDM_MERGE, &param);
                        if (reinterpret_cast<DEVMODEW*>(out.data())->dmFields & DM_NUP)
                            ++wrongBlocks;
                        break;
                }
                if (hr != S_OK) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrongBlocks.load(), 0);
}

}  // namespace
}  // namespace qztest
