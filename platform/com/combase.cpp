/*
 * Finds the maker of a COM class and makes the object: CoCreateInstance asks the table of system
 * classes first, then the registry for a module name, and loads that module. Each thread counts
 * its own initialisations, and a total over all threads decides when modules may go. Loaded
 * servers wait in one shared list until the CoUninitialize that brings the total to zero offers
 * each its release. One lock guards the total and the list, another the table of makers.
 */
#include "platform/com/combase.h"

#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "platform/com/com_init.h"
#include "platform/com/inproc_server.h"
#include "platform/registry/registry.h"

namespace {

thread_local int gThreadInits = 0;

struct Servers {
    std::mutex lock;
    int inits = 0;  // all threads
    std::list<qz::InprocServer> bound;
};

Servers& Bound() {
    static Servers servers;
    return servers;
}

bool ReadServerModule(const GUID& clsid, std::u16string& module) {
    WCHAR name[40] = {};
    if (StringFromGUID2(clsid, name, 40) == 0) return false;
    const std::u16string path = u"CLSID\\" + std::u16string(name) + u"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    WCHAR buffer[MAX_PATH] = {};
    DWORD type = 0;
    // One unit is held back, so the zeroed buffer still ends in NUL when the stored text has none.
    DWORD size = sizeof(buffer) - sizeof(WCHAR);
    const LSTATUS status =
        RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    module.assign(buffer, std::char_traits<char16_t>::length(buffer));
    return !module.empty();
}

struct SystemClasses {
    std::mutex lock;
    std::map<std::u16string, qz::SystemClassMaker> makers;
};

std::u16string ClassKey(const GUID& clsid) {
    WCHAR name[40] = {};
    StringFromGUID2(clsid, name, 40);
    return name;
}

SystemClasses& System() {
    // Made on first use and never deleted, so activation during static destruction still finds it.
    static auto* classes = [] {
        auto* c = new SystemClasses;
        for (const qz::detail::SystemClassRecord& r : qz::detail::ShellSystemClasses())
            c->makers[ClassKey(*r.clsid)] = r.maker;
        return c;
    }();
    return *classes;
}

qz::SystemClassMaker FindSystemClass(const GUID& clsid) {
    SystemClasses& classes = System();
    std::lock_guard guard(classes.lock);
    auto it = classes.makers.find(ClassKey(clsid));
    return it == classes.makers.end() ? nullptr : it->second;
}

}  // namespace

qz::SystemClassMaker qz::RegisterSystemClass(const CLSID& clsid, SystemClassMaker maker) {
    SystemClasses& classes = System();
    std::lock_guard guard(classes.lock);
    // A class seen for the first time gets a null slot here, so null is answered; putting that
    // null back makes FindSystemClass report the class as absent.
    SystemClassMaker& slot = classes.makers[ClassKey(clsid)];
    const SystemClassMaker replaced = slot;
    slot = maker;
    return replaced;
}

HRESULT WINAPI CoInitialize(LPVOID) {
    std::lock_guard guard(Bound().lock);
    ++Bound().inits;
    return gThreadInits++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize() {
    // An unpaired call must not lower the total that other threads hold up.
    if (gThreadInits == 0) return;
    --gThreadInits;
    Servers& servers = Bound();
    std::lock_guard guard(servers.lock);
    if (--servers.inits > 0) return;
    // A server whose Release answers false stays listed for the next time the total reaches zero.
    servers.bound.remove_if([](qz::InprocServer& server) { return server.Release(); });
}

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (gThreadInits == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // System classes win over a registry entry for the same identifier.
    if (const qz::SystemClassMaker maker = FindSystemClass(clsid))
        return (context & CLSCTX_INPROC_SERVER) ? maker(iid, object) : REGDB_E_CLASSNOTREG;
    std::u16string module;
    if ((context & CLSCTX_INPROC_SERVER) == 0 || !ReadServerModule(clsid, module))
        return REGDB_E_CLASSNOTREG;
    qz::InprocServer server;
    HRESULT hr = server.Load(module);
    if (FAILED(hr)) return hr;
    hr = server.CreateInstance(clsid, iid, object);
    // Locked only now: the server's own code may call CoInitialize, which takes this non-recursive
    // lock. The server is kept even when CreateInstance failed.
    std::lock_guard guard(Bound().lock);
    Bound().bound.push_back(std::move(server));
    return hr;
}

int WINAPI StringFromGUID2(const GUID& g, LPWSTR text, int count) {
    // 38 characters and the NUL.
    constexpr int kUnits = 39;
    if (text == nullptr || count < kUnits) return 0;
    char narrow[kUnits + 1] = {};
    std::snprintf(narrow, sizeof narrow, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    for (int i = 0; i < kUnits; ++i) text[i] = static_cast<WCHAR>(narrow[i]);
    return kUnits;
}

int qz::ComInitCount() {
    return gThreadInits;
}
