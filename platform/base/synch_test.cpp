/*
 * Tests critical sections and their guard with real threads: re-entry by the owner, exclusion of
 * others, and release once the guards are gone.
 */
#include "platform/base/synch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    qz::CriticalSection cs;
    {
        qz::CritSecLock outer(cs);
        qz::CritSecLock inner(cs);  // same thread again: no deadlock
        EXPECT_TRUE(TryEnterCriticalSection(cs.get()));
        LeaveCriticalSection(cs.get());
        // Starts as true, so the check passes only if the other thread ran and was refused. The
        // owner's own try would succeed.
        bool otherGot = true;
        std::thread([&] {
            otherGot = TryEnterCriticalSection(cs.get()) != FALSE;
            if (otherGot) LeaveCriticalSection(cs.get());
        }).join();
        EXPECT_FALSE(otherGot);
    }
    bool freed = false;
    std::thread([&] {
        freed = TryEnterCriticalSection(cs.get()) != FALSE;
        if (freed) LeaveCriticalSection(cs.get());
    }).join();
    EXPECT_TRUE(freed);
}

// Four threads add 10000 each. Without the lock, increments could be lost and the sum fall short
// of 40000.
TEST(CriticalSection, GuardsSharedCounters) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                qz::CritSecLock lock(cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&cs);
}

}  // namespace
