/*
 * Stands in for process creation: a call is checked, recorded and then answered with made-up
 * handles and ids or with a preset error. One mutex-guarded recorder is shared by CreateProcessW
 * and the qz functions that read, clear and steer it.
 */
#include "platform/kernel/process.h"

#include <memory>
#include <mutex>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/text.h"

namespace qz {
namespace {

struct Recorder {
    std::mutex lock;
    std::vector<CreateProcessCall> calls;
    DWORD failure = 0;
    DWORD nextId = 4000;
};

// Never deleted, so calls made while static objects are being destroyed still find a live
// recorder.
Recorder& State() {
    static auto* recorder = new Recorder;
    return *recorder;
}

std::u16string Text(LPCWSTR text) {
    return text ? std::u16string(WView(text)) : std::u16string();
}

}  // namespace

std::vector<CreateProcessCall> CreateProcessCalls() {
    std::lock_guard lock(State().lock);
    return State().calls;
}

// Drops the recorded calls alone; a set failure stays in force and ids go on counting.
void ClearCreateProcessCalls() {
    std::lock_guard lock(State().lock);
    State().calls.clear();
}

void SetCreateProcessFailure(DWORD error) {
    std::lock_guard lock(State().lock);
    State().failure = error;
}

}  // namespace qz

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID, LPCWSTR lpCurrentDirectory, STARTUPINFOW* lpStartupInfo,
                           PROCESS_INFORMATION* lpProcessInformation) {
    if ((!lpApplicationName && !lpCommandLine) || !lpStartupInfo || !lpProcessInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller's strings are copied before the lock is taken, which keeps the locked part short.
    // Calls refused above leave no record.
    qz::CreateProcessCall call{qz::Text(lpApplicationName),
                               qz::Text(lpCommandLine),
                               bInheritHandles,
                               dwCreationFlags,
                               qz::Text(lpCurrentDirectory),
                               lpStartupInfo->dwFlags,
                               lpStartupInfo->wShowWindow};
    qz::Recorder& r = qz::State();
    DWORD failure = 0, id = 0;
    {
        std::lock_guard lock(r.lock);
        r.calls.push_back(std::move(call));
        failure = r.failure;
        // Ids advance even for calls that then fail. The first call gets process 4004 and thread
        // 4005, the second 4008 and 4009, so the two kinds never meet.
        id = r.nextId += 4;
    }
    if (failure != 0) {
        SetLastError(failure);
        return FALSE;
    }
    lpProcessInformation->hProcess = qz::RegisterHandle(std::make_shared<qz::KernelObject>());
    lpProcessInformation->hThread = qz::RegisterHandle(std::make_shared<qz::KernelObject>());
    lpProcessInformation->dwProcessId = id;
    lpProcessInformation->dwThreadId = id + 1;
    return TRUE;
}
