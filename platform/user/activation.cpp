/*
 * Keeps one process-wide, mutex-guarded record with two halves: reference counts for context
 * handles plus a stack of activations, and a log of help calls plus the window they share.
 * CreateActCtxW starts a handle with one reference and ReleaseActCtx forgets it when the last is
 * gone; ActivateActCtx pushes a cookie that DeactivateActCtx accepts back only from the top of the
 * stack. HtmlHelpW logs a call before it acts on it. The qz functions let a host or test drain the
 * log, count what is left and reset.
 */
#include "platform/user/activation.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/modules/resource.h"

namespace qz {
namespace {

struct State {
    std::mutex lock;
    std::map<HANDLE, int> contexts;  // handle -> references
    // Cookie and handle, innermost activation last. An entry takes no reference on its context.
    std::vector<std::pair<ULONG_PTR, HANDLE>> active;
    ULONG_PTR nextCookie = 1;
    uintptr_t nextHandle = 1;
    std::vector<HelpRequest> help;
    HWND helpWindow = nullptr;
};

State& S() {
    // Allocated once and not deleted, so calls made during static destruction still find a usable
    // mutex.
    static auto* s = new State;
    return *s;
}

}  // namespace

std::vector<HelpRequest> TakeHelpRequests() {
    std::lock_guard lock(S().lock);
    return std::exchange(S().help, {});
}

size_t LiveActivationContexts() {
    std::lock_guard lock(S().lock);
    return S().contexts.size();
}

size_t ActiveActivations() {
    std::lock_guard lock(S().lock);
    return S().active.size();
}

void ResetActivationAndHelp() {
    std::lock_guard lock(S().lock);
    // The two counters are left running, so a handle or cookie from before the reset can't match a
    // later one.
    S().contexts.clear();
    S().active.clear();
    S().help.clear();
    S().helpWindow = nullptr;
}

}  // namespace qz

HANDLE WINAPI CreateActCtxW(PCACTCTXW p) {
    // hModule is the last field: a structure that stops just before it still passes, and the
    // full-size test below keeps hModule from being read then.
    if (!p || p->cbSize < offsetof(ACTCTXW, hModule)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if ((p->dwFlags & ACTCTX_FLAG_HMODULE_VALID) &&
        (p->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) && p->cbSize >= sizeof(ACTCTXW)) {
        // The manifest must be there (resource type 24), as the loader needs it.
        if (!FindResourceW(p->hModule, p->lpResourceName, MAKEINTRESOURCEW(24))) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    std::lock_guard lock(qz::S().lock);
    // The counter starts at 1, so the first handles are 0x30004 and 0x30008.
    auto h = reinterpret_cast<HANDLE>(0x30000 + 4 * qz::S().nextHandle++);
    qz::S().contexts[h] = 1;
    return h;
}

void WINAPI AddRefActCtx(HANDLE hActCtx) {
    std::lock_guard lock(qz::S().lock);
    auto it = qz::S().contexts.find(hActCtx);
    if (it != qz::S().contexts.end()) ++it->second;
}

void WINAPI ReleaseActCtx(HANDLE hActCtx) {
    std::lock_guard lock(qz::S().lock);
    auto it = qz::S().contexts.find(hActCtx);
    if (it != qz::S().contexts.end() && --it->second == 0) qz::S().contexts.erase(it);
}

BOOL WINAPI ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie) {
    std::lock_guard lock(qz::S().lock);
    // A null context may be activated; other handles must still hold a reference.
    if (!lpCookie || (hActCtx && !qz::S().contexts.count(hActCtx))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpCookie = qz::S().nextCookie++;
    qz::S().active.push_back({*lpCookie, hActCtx});
    return TRUE;
}

BOOL WINAPI DeactivateActCtx(DWORD, ULONG_PTR ulCookie) {
    std::lock_guard lock(qz::S().lock);
    auto& active = qz::S().active;
    if (active.empty() || active.back().first != ulCookie) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    active.pop_back();
    return TRUE;
}

HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    qz::HelpRequest r;
    r.caller = hwndCaller;
    if (pszFile) r.file = qz::WView(pszFile);
    r.command = uCommand;
    r.data = dwData;
    // A value that fits a resource id is no pointer and must not be read as text.
    if ((uCommand == HH_DISPLAY_TOPIC || uCommand == HH_GET_WIN_HANDLE) && dwData &&
        !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(dwData)))
        r.text = qz::WView(reinterpret_cast<LPCWSTR>(dwData));
    HWND answer = nullptr;
    bool makeWindow = false;
    {
        std::lock_guard lock(qz::S().lock);
        qz::S().help.push_back(r);
        if (uCommand == HH_CLOSE_ALL) {
            answer = nullptr;
        } else if (uCommand == HH_GET_WIN_HANDLE) {
            answer = qz::S().helpWindow;
        } else if (uCommand == HH_DISPLAY_TOPIC || uCommand == HH_HELP_CONTEXT) {
            makeWindow = !qz::S().helpWindow || !IsWindow(qz::S().helpWindow);
            answer = qz::S().helpWindow;
        }
    }
    if (uCommand == HH_CLOSE_ALL) {
        HWND w;
        {
            std::lock_guard lock(qz::S().lock);
            // Cleared under the lock but destroyed outside it: window procedures may call back
            // here, and std::mutex is not recursive.
            w = std::exchange(qz::S().helpWindow, nullptr);
        }
        if (w && IsWindow(w)) DestroyWindow(w);
        return nullptr;
    }
    if (makeWindow) {
        answer = CreateWindowExW(0, u"HH Parent", u"Help", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
        std::lock_guard lock(qz::S().lock);
        qz::S().helpWindow = answer;
    }
    // A window destroyed elsewhere in the meantime is answered as null.
    return answer && IsWindow(answer) ? answer : nullptr;
}
