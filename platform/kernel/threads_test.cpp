/*
 * Starts threads through CreateThread, waits for each and reads its exit code, both for a start
 * routine that returns and for one that ends from inside. The start routines get their data only
 * through the parameter: a run counter in one test, a module handle in the other. Waiting comes
 * before the results are looked at, because the thread may still be running until then.
 */
#include "platform/kernel/threads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "testing/spooler_fixture.h"

namespace {

class ThreadsTest : public qztest::FreshMachineTest {};

DWORD ReturnsSeven(LPVOID parameter) {
    static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
    return 7;
}

// Ends itself from two calls down, as code that cannot return would.
void EndHere(DWORD code) {
    ExitThread(code);
}
DWORD EndsItself(LPVOID) {
    EndHere(42);
    return 1;  // never reached
}

DWORD FreesItsModule(LPVOID parameter) {
    FreeLibraryAndExitThread(static_cast<HMODULE>(parameter), 5);
}

TEST_F(ThreadsTest, ThreadsEndByReturningOrByExitThread) {
    std::atomic<int> runs{0};
    struct Case {
        LPTHREAD_START_ROUTINE start;
        DWORD code;
    };
    for (const Case& c : {Case{ReturnsSeven, 7}, Case{EndsItself, 42}}) {
        HANDLE thread = CreateThread(nullptr, 0, c.start, &runs, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(CloseHandle(thread));
    }
    // Only ReturnsSeven counts its run; EndsItself ignores the parameter, so the two threads leave
    // 1.
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    // A suspended start is refused; the last error checked next is this call's.
    EXPECT_EQ(CreateThread(nullptr, 0, ReturnsSeven, &runs, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ThreadsTest, FreeLibraryAndExitThreadDropsOneReferenceOfTheModule) {
    WriteOnDriveC("Windows/System32/qzheld.rc", "STRINGTABLE\nBEGIN\n  1, \"x\"\nEND\n");
    HMODULE module = LoadLibraryW(u"qzheld.dll");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(LoadLibraryW(u"qzheld.dll"), module);  // the thread's own reference

    HANDLE thread = CreateThread(nullptr, 0, FreesItsModule, module, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(thread);
    // Two loads less the reference the thread dropped leave one, so the module is found until the
    // FreeLibrary below.
    EXPECT_EQ(GetModuleHandleW(u"qzheld.dll"), module);  // one reference is left
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"qzheld.dll"), nullptr);
    EXPECT_EQ(qz::RunningThreadCount(), 0);
}

}  // namespace
