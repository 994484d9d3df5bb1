/*
 * Keeps one process-wide record that the functions here share: the module handle, two counts, the
 * critical sections and one glyph set. Attach stores the handle and makes the locks; a function
 * that enters a lock makes them on demand if attach never ran. A user acquires the glyph set,
 * draws with it and releases it, and a separate call frees it once the user list is empty. Detach
 * drops the set before it deletes the locks.
 */
#include "render/host/render_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/base/synch.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"

namespace {

struct ModuleState {
    HMODULE module = nullptr;
    // The counts are atomic because they change without any of the critical sections held.
    std::atomic<LONG> objects{0};
    std::atomic<LONG> locks{0};
    CRITICAL_SECTION deviceDatabaseLock{};
    CRITICAL_SECTION unusedLock{};
    CRITICAL_SECTION glyphSetLock{};
    bool locksMade = false;
    struct GlyphSetFree {
        void operator()(FD_GLYPHSET* set) const { EngFreeMem(set); }
    };
    std::unique_ptr<FD_GLYPHSET, GlyphSetFree> glyphSet;
    std::vector<RENDER_PDEV*> glyphSetUsers;
};

ModuleState& Module() {
    static ModuleState state;
    return state;
}

void MakeLocks() {
    auto& m = Module();
    if (m.locksMade) return;
    InitializeCriticalSection(&m.deviceDatabaseLock);
    InitializeCriticalSection(&m.unusedLock);
    InitializeCriticalSection(&m.glyphSetLock);
    m.locksMade = true;
}

// Linked into a program instead of loaded: the locks are made on first use.
std::once_flag gLocksOnce;
// Concurrent first callers wait in call_once until the sections exist. The flag stays spent after
// detach, so the locks are not made a second time.
void EnsureLocks() {
    std::call_once(gLocksOnce, [] {
        if (!Module().locksMade) MakeLocks();
    });
}

}  // namespace

BOOL RenderDllMain(HMODULE module, DWORD reason, LPVOID) {
    auto& m = Module();
    switch (static_cast<WORD>(reason)) {
        case DLL_PROCESS_ATTACH:
            m.module = module;
            EnsureLocks();
            std::setlocale(LC_CTYPE, "");
            break;
        case DLL_PROCESS_DETACH:
            // The set is freed under its own lock, which must be left before it is deleted.
            // Clearing locksMade makes a second detach skip this block, since deleted sections
            // cannot be entered.
            if (m.locksMade) {
                EnterCriticalSection(&m.glyphSetLock);
                m.glyphSet.reset();
                m.glyphSetUsers.clear();
                LeaveCriticalSection(&m.glyphSetLock);
                DeleteCriticalSection(&m.deviceDatabaseLock);
                DeleteCriticalSection(&m.unusedLock);
                DeleteCriticalSection(&m.glyphSetLock);
                m.locksMade = false;
            }
            break;
        default:
            break;
    }
    return TRUE;
}

HMODULE GetRenderModuleHandle() {
    auto& m = Module();
    if (m.module) return m.module;
    // Mapped before the module loader knew it (its entry never ran): the
    // loader names it as Windows would, "<stem>.dll". Asked each time, as
    // the loader's handle may come later or change with its machine.
    Dl_info info{};
    // Looks up the binary that holds this very function: a path ending in libsample.so gives
    // libsample.dll.
    if (!dladdr(reinterpret_cast<void*>(&RenderDllMain), &info) || !info.dli_fname) return nullptr;
    const std::u16string file =
        qz::ToUtf16(std::filesystem::path(info.dli_fname).stem().string() + ".dll");
    return GetModuleHandleW(file.c_str());
}

void IncrementObjectCount() {
    ++Module().objects;
}
void DecrementObjectCount() {
    --Module().objects;
}
LONG GetObjectCount() {
    return Module().objects.load();
}
void ChangeLockCount(bool lock) {
    if (lock)
        ++Module().locks;
    else
        --Module().locks;
}
LONG GetLockCount() {
    return Module().locks.load();
}

void EnterDeviceDatabaseLock() {
    EnsureLocks();
    EnterCriticalSection(&Module().deviceDatabaseLock);
}
void LeaveDeviceDatabaseLock() {
    LeaveCriticalSection(&Module().deviceDatabaseLock);
}

FD_GLYPHSET* AcquireSharedGlyphSet(RENDER_PDEV* pdev) {
    EnsureLocks();
    auto& m = Module();
    qz::CritSecLock lock(m.glyphSetLock);
    // A failed build leaves the pointer null, so the next call tries again.
    if (!m.glyphSet) m.glyphSet.reset(EngComputeGlyphSet(0, 0, 256));
    if (!m.glyphSet) return nullptr;
    // A record is listed once however often it acquires, so a single release ends its hold. A null
    // record gets the set but does not keep it alive.
    if (pdev &&
        std::find(m.glyphSetUsers.begin(), m.glyphSetUsers.end(), pdev) == m.glyphSetUsers.end())
        m.glyphSetUsers.push_back(pdev);
    return m.glyphSet.get();
}

// Only takes the record off the list; the set itself stays built for the next user. A record that
// is not listed changes nothing.
void ReleaseSharedGlyphSet(RENDER_PDEV* pdev) {
    EnsureLocks();
    auto& m = Module();
    qz::CritSecLock lock(m.glyphSetLock);
    std::erase(m.glyphSetUsers, pdev);
}

bool FreeSharedGlyphSetIfUnused() {
    EnsureLocks();
    auto& m = Module();
    qz::CritSecLock lock(m.glyphSetLock);
    if (m.glyphSetUsers.empty()) m.glyphSet.reset();
    return !m.glyphSet;
}

bool HasSharedGlyphSet() {
    EnsureLocks();
    auto& m = Module();
    qz::CritSecLock lock(m.glyphSetLock);
    return m.glyphSet != nullptr;
}

extern "C" {

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return GetObjectCount() == 0 && GetLockCount() == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
