/*
 * Keeps a list of start requests instead of starting programs. ShellExecuteW adds to one shared
 * record, and the qz functions copy the list, empty it or set the answer, each under the record's
 * mutex.
 */
#include "platform/user/shell_execute.h"

#include <mutex>

namespace qz {
namespace {

struct Record {
    std::mutex lock;
    std::vector<ShellExecuteCall> calls;
    INT_PTR answer = 42;
};

Record& Recorded() {
    static Record record;
    return record;
}

// A null pointer becomes an empty string, so the record does not tell the two apart.
std::u16string Text(LPCWSTR text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

}  // namespace

std::vector<ShellExecuteCall> ShellExecuteCalls() {
    std::lock_guard hold(Recorded().lock);
    return Recorded().calls;
}

// Also puts the answer back to 42, so one test's answer does not reach the next.
void ClearShellExecuteCalls() {
    std::lock_guard hold(Recorded().lock);
    Recorded().calls.clear();
    Recorded().answer = 42;
}

void SetShellExecuteAnswer(INT_PTR answer) {
    std::lock_guard hold(Recorded().lock);
    Recorded().answer = answer;
}

}  // namespace qz

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                               LPCWSTR lpDirectory, INT nShowCmd) {
    qz::Record& record = qz::Recorded();
    std::lock_guard hold(record.lock);
    // A null file is answered with 2 and not recorded, whatever answer is set.
    if (!lpFile) return reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
    record.calls.push_back({qz::Text(lpOperation), qz::Text(lpFile), qz::Text(lpParameters),
                            qz::Text(lpDirectory), nShowCmd});
    return reinterpret_cast<HINSTANCE>(record.answer);
}
