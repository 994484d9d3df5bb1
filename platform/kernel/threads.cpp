/*
 * Runs each CreateThread routine on a detached std::thread, tied to its handle by a shared
 * ThreadObject with the end flag and exit code. RunThread calls the routine, then Finish publishes
 * the result for waiters and GetExitCodeThread. ExitThread gets back to RunThread by a long jump,
 * leaving the exit code in a thread-local variable. Two atomic counters track running threads and
 * starts that are to fail.
 */
#include "platform/kernel/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/kernel/threads_seams.h"
#include "platform/modules/module.h"

namespace qz {
namespace {

std::atomic<int> g_running{0};
std::atomic<int> g_failStarts{0};

struct ThreadObject : WaitableObject {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    DWORD exitCode = STILL_ACTIVE;

    DWORD wait(DWORD milliseconds) override {
        std::unique_lock hold(lock);
        if (milliseconds == INFINITE) {
            // The predicate covers spurious wakeups and a thread that ended before the wait began.
            // As a plain number of milliseconds, INFINITE would time out after about 49.7 days.
            ended.wait(hold, [&] { return done; });
            return WAIT_OBJECT_0;
        }
        return ended.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return done; })
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }
};

// Where ExitThread leaves the start routine: the thread's own frame in
// RunThread, below every frame of the routine. The frames skipped own nothing
// to destroy (a routine ends itself only after its work), so leaving them
// this way is the same as returning through them.
thread_local std::jmp_buf* t_exitJump = nullptr;
thread_local DWORD t_exitCode = 0;
thread_local HMODULE t_freeOnExit = nullptr;

void Finish(ThreadObject& thread, DWORD code) {
    // Counted out before a waiter can see the end.
    --g_running;
    {
        // Both fields change under one lock, so a waiter that sees done also finds the final exit
        // code.
        std::lock_guard hold(thread.lock);
        thread.done = true;
        thread.exitCode = code;
    }
    thread.ended.notify_all();
}

void RunThread(const std::shared_ptr<ThreadObject>& thread, LPTHREAD_START_ROUTINE start,
               LPVOID parameter) {
    std::jmp_buf exitJump;
    t_exitJump = &exitJump;
    t_freeOnExit = nullptr;
    DWORD code = 0;
    if (setjmp(exitJump) == 0) {
        code = start(parameter);
    } else {
        code = t_exitCode;
        if (HMODULE module = t_freeOnExit) {
            t_freeOnExit = nullptr;
            // Freed after the jump, when the routine's frames are gone, and before Finish, so a
            // waiter sees the end with the reference already dropped.
            FreeLibrary(module);
        }
    }
    t_exitJump = nullptr;
    Finish(*thread, code);
}

}  // namespace

int RunningThreadCount() {
    return g_running.load();
}

void FailNextThreadStarts(int count) {
    g_failStarts = count;
}

}  // namespace qz

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress || dwCreationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A failed exchange reloads left, so two callers can't use up the same refusal. With a count
    // of 2, two starts fail and the third goes on.
    for (int left = qz::g_failStarts.load(); left > 0;)
        if (qz::g_failStarts.compare_exchange_weak(left, left - 1)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    auto thread = std::make_shared<qz::ThreadObject>();
    HANDLE handle = qz::RegisterHandle(thread);
    // Raised before the thread exists, because a short routine could otherwise reach the decrement
    // in Finish first.
    ++qz::g_running;
    try {
        // The lambda's own shared_ptr keeps the object alive until Finish is done, even if the
        // handle is closed earlier.
        std::thread([thread, lpStartAddress, lpParameter] {
            qz::RunThread(thread, lpStartAddress, lpParameter);
        }).detach();
    } catch (const std::system_error&) {
        --qz::g_running;
        qz::ReleaseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId) *lpThreadId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle));
    return handle;
}

void WINAPI ExitThread(DWORD dwExitCode) {
    qz::t_exitCode = dwExitCode;
    if (!qz::t_exitJump) std::terminate();  // not a thread of CreateThread
    std::longjmp(*qz::t_exitJump, 1);
}

void WINAPI FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode) {
    qz::t_freeOnExit = hLibModule;
    ExitThread(dwExitCode);
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto object = qz::LookupHandleAs<qz::WaitableObject>(hHandle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->wait(dwMilliseconds);
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = qz::LookupHandleAs<qz::ThreadObject>(hThread);
    if (!thread || !lpExitCode) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A routine that itself returns 259 reads here like a running thread; a wait of 0 ms tells the
    // two apart.
    std::lock_guard hold(thread->lock);
    *lpExitCode = thread->exitCode;
    return TRUE;
}
