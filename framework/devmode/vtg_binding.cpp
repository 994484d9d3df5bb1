/*
 * Finds the marking library through the registry, loads it on demand and forwards calls to its
 * exported functions. VtgCreateHandle has to come first: it loads the library, asks for a handle
 * and records it with the module it came from. The other calls that take a handle find that module
 * through Entry and resolve their export by name, so an unknown handle ends in the same failure
 * value as a missing export. VtgReleaseHandle removes the record and drops that handle's load
 * reference. One process-wide Binding holds the records and the loader functions.
 */
#include "framework/devmode/vtg_binding.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "platform/user/message_box.h"

namespace Qzpf {

namespace {

using LoadLibraryExAFn = HMODULE(WINAPI*)(LPCSTR, HANDLE, DWORD);
using FreeLibraryFn = BOOL(WINAPI*)(HMODULE);
using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);

// The library's entry points, in C terms: windows and record arrays pass as
// untyped pointers.
using CreateHandleFn = VTGHANDLE (*)(const char*, const char*, const char*, int32_t);
using ReleaseHandleFn = void (*)(VTGHANDLE);
using DisplayUIFn = int32_t (*)(VTGHANDLE, void*, BYTE*, int32_t, int32_t*);
using HandleFn = int32_t (*)(VTGHANDLE);
using SetVTGSettingsFn = int32_t (*)(VTGHANDLE, const BYTE*, int32_t, const BYTE*, int32_t);
using CheckConflictFn = int32_t (*)(VTGHANDLE, void*, const BYTE*, int32_t, void*);
using RecordsFn = int32_t (*)(VTGHANDLE, void*);
using SetJobInfoFn = int32_t (*)(VTGHANDLE, const BYTE*);
using AddVTFn = int32_t (*)(VTGHANDLE, const char*, const char*, int32_t, int32_t);

constexpr char16_t kUnexpectedError[] =
    u"An unexpected error occured.\nChanges on Deterrent Effect settings will be discarded.";
// Counts the terminating null, so a path of up to 255 characters fits; for longer data
// RegQueryValueExA reports an error and the path is refused whole.
constexpr DWORD kInstallPathBytes = 256;
constexpr DWORD kMaxRegisteredValueBytes = 64 * 1024;
constexpr DWORD kMaxValueNameChars = 16384;

// State shared by the wrappers. The mutex is held wherever handles is searched or changed, but not
// while an exported function of the library runs.
struct Binding {
    std::mutex lock;
    LoadLibraryExAFn loadLibraryEx = nullptr;
    FreeLibraryFn freeLibrary = nullptr;
    GetProcAddressFn getProcAddress = nullptr;
    // Each open handle with the library reference it holds.
    std::vector<std::pair<VTGHANDLE, HMODULE>> handles;
};

Binding& B() {
    static Binding binding;
    return binding;
}

// Binds the three loader calls through KERNEL32 once; all three or none.
bool BindKernel32(Binding& b) {
    // The caller must hold b.lock, since the pointers are written here.
    if (b.loadLibraryEx && b.freeLibrary && b.getProcAddress) return true;
    HMODULE kernel = GetModuleHandleA("KERNEL32");
    if (kernel != nullptr) {
        b.loadLibraryEx = reinterpret_cast<LoadLibraryExAFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "LoadLibraryExA")));
        b.freeLibrary = reinterpret_cast<FreeLibraryFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "FreeLibrary")));
        b.getProcAddress = reinterpret_cast<GetProcAddressFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcAddress")));
    }
    if (b.loadLibraryEx && b.freeLibrary && b.getProcAddress) return true;
    // A partial set is wiped, so Entry, which tests getProcAddress alone, cannot pick up a pointer
    // from a failed attempt, and the next call tries again.
    b.loadLibraryEx = nullptr;
    b.freeLibrary = nullptr;
    b.getProcAddress = nullptr;
    return false;
}

// The registered path of the library; false when absent or too long.
bool ReadInstallPath(std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVtgRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[kInstallPathBytes] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExA(key, kVtgInstallPathValue, nullptr, &type,
                                            reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return false;
    // Registry strings may be stored without a terminating null, so the scan stops at the returned
    // size or at the end of the buffer.
    path.assign(buffer, strnlen(buffer, std::min<DWORD>(size, sizeof buffer)));
    return !path.empty();
}

// The entry point `name` of the library behind `handle`, or null.
template <class Fn>
Fn Entry(VTGHANDLE handle, const char* name) {
    // The lock covers the lookup, not the call that follows, so a caller must not release the
    // handle while a call through it is still running. Until the first successful bind
    // getProcAddress is null and a lookup gives null.
    Binding& b = B();
    std::lock_guard guard(b.lock);
    if (handle == 0 || !b.getProcAddress) return nullptr;
    const auto it = std::find_if(b.handles.begin(), b.handles.end(),
                                 [&](const auto& open) { return open.first == handle; });
    if (it == b.handles.end()) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(b.getProcAddress(it->second, name)));
}

void WarnUnexpected(HWND window) {
    if (window != nullptr) MessageBoxW(window, kUnexpectedError, u"Warning", MB_ICONWARNING);
}

bool IsRegistrationName(std::string_view name) {
    // The digit is tested at index 5 of the whole name, not behind the match: "TYPE_1" passes,
    // while "ATYPE_1" has '_' there and fails. The size check keeps name[5] in range.
    return name.find("TYPE_") != std::string_view::npos && name.size() > 5 && name[5] >= '0' &&
           name[5] <= '9';
}

}  // namespace

int VtgIsInstalled() {
    std::string path;
    if (!ReadInstallPath(path)) return 0;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}

int VtgIsPrinterRegistered(const char* driverName) {
    if (driverName == nullptr) return 0;
    HKEY key = nullptr;
    const std::string subKey = std::string(kVtgRegistryKey) + "\\PRINTERS";
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    // With the quotes included the match covers the whole name: a search for "QZ 5500" in quotes
    // does not hit a quoted "QZ 5500 PS".
    const std::string quoted = "\"" + std::string(driverName) + "\"";
    std::vector<char> name(kMaxValueNameChars);
    std::vector<BYTE> data(kMaxRegisteredValueBytes);
    int registered = 0;
    for (DWORD index = 0; registered == 0; ++index) {
        // RegEnumValueA overwrites both sizes with the lengths it returned, so they are set back
        // to full capacity for each value.
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>(data.size());
        const LSTATUS status = RegEnumValueA(key, index, name.data(), &nameChars, nullptr, nullptr,
                                             data.data(), &dataBytes);
        if (status != ERROR_SUCCESS) break;
        const std::string_view text(reinterpret_cast<const char*>(data.data()), dataBytes);
        if (IsRegistrationName(std::string_view(name.data(), nameChars)) &&
            text.find(quoted) != std::string_view::npos)
            registered = 1;
    }
    RegCloseKey(key);
    return registered;
}

VTGHANDLE VtgCreateHandle(const char* printerName, const char* driverName, const char* language,
                          LONG number) {
    std::string path;
    if (!ReadInstallPath(path)) return 0;
    Binding& b = B();
    HMODULE module = nullptr;
    {
        std::lock_guard guard(b.lock);
        if (!BindKernel32(b)) return 0;
        // Each load adds one reference to the module. With a full path, the altered search path
        // makes Windows look for the library's own dependencies in its folder first.
        module = b.loadLibraryEx(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) return 0;
    auto create = reinterpret_cast<CreateHandleFn>(
        reinterpret_cast<void*>(b.getProcAddress(module, "QZVTG_CreateHandle")));
    const VTGHANDLE handle =
        create != nullptr ? create(printerName, driverName, language, number) : 0;
    // Taken again only after create has returned: std::mutex is not recursive, so a library that
    // called back into this binding under the lock would hang.
    std::lock_guard guard(b.lock);
    // Without a handle there is no record to release later, so the reference is given back at
    // once.
    if (handle == 0) {
        b.freeLibrary(module);
        return 0;
    }
    b.handles.emplace_back(handle, module);
    return handle;
}

void VtgReleaseHandle(VTGHANDLE handle) {
    if (handle == 0) return;
    // The library's own release must run first, while the record still leads to the module and the
    // module is still loaded. If that export is missing, the reference is dropped below all the
    // same.
    if (auto release = Entry<ReleaseHandleFn>(handle, "QZVTG_ReleaseHandle")) release(handle);
    Binding& b = B();
    std::lock_guard guard(b.lock);
    const auto it = std::find_if(b.handles.begin(), b.handles.end(),
                                 [&](const auto& open) { return open.first == handle; });
    if (it == b.handles.end()) return;
    const HMODULE module = it->second;
    b.handles.erase(it);
    if (b.freeLibrary) b.freeLibrary(module);
}

LONG VtgDisplayUI(VTGHANDLE handle, HWND window, BYTE* buffer, LONG size, LONG* enabled) {
    auto display = Entry<DisplayUIFn>(handle, "QZVTG_DisplayUI");
    // Starts at 0, so *enabled is written as 0 even when the export is missing.
    int32_t flag = 0;
    const LONG result = display != nullptr ? display(handle, window, buffer, size, &flag) : -1;
    if (enabled != nullptr) *enabled = flag;
    // -1 stands both for a missing export and for a failure the library reports itself; a
    // cancelled dialog gives 0 and no warning.
    if (result == -1) WarnUnexpected(window);
    return result;
}

LONG VtgGetSizeOfSettings(VTGHANDLE handle) {
    auto size = Entry<HandleFn>(handle, "QZVTG_GetSizeOfSettings");
    // -1 rather than 0, because a size of 0 is a valid answer; the two count wrappers follow the
    // same rule.
    return size != nullptr ? size(handle) : -1;
}

LONG VtgSetVTGSettings(VTGHANDLE handle, const BYTE* settings, LONG size, const BYTE* extra,
                       LONG extraSize) {
    auto set = Entry<SetVTGSettingsFn>(handle, "QZVTG_SetVTGSettings");
    return set != nullptr ? set(handle, settings, size, extra, extraSize) : 0;
}

LONG VtgCheckConflict(VTGHANDLE handle, VtgIdRecord* records, const BYTE* settings, LONG size,
                      HWND window) {
    auto check = Entry<CheckConflictFn>(handle, "QZVTG_CheckConflict");
    const LONG result = check != nullptr ? check(handle, records, settings, size, window) : -1;
    if (result == -1) WarnUnexpected(window);
    return result;
}

LONG VtgGetNumOfIDs(VTGHANDLE handle) {
    auto count = Entry<HandleFn>(handle, "QZVTG_GetNumOfIDs");
    return count != nullptr ? count(handle) : -1;
}

LONG VtgGetIDList(VTGHANDLE handle, VtgIdRecord* records) {
    auto list = Entry<RecordsFn>(handle, "QZVTG_GetIDList");
    return list != nullptr ? list(handle, records) : 0;
}

LONG VtgSetDriverSettings(VTGHANDLE handle, VtgIdRecord* records) {
    auto set = Entry<RecordsFn>(handle, "QZVTG_SetDriverSettings");
    return set != nullptr ? set(handle, records) : 0;
}

LONG VtgGetNumOfOutputs(VTGHANDLE handle) {
    auto count = Entry<HandleFn>(handle, "QZVTG_GetNumOfOutputs");
    return count != nullptr ? count(handle) : -1;
}

LONG VtgSetJobInfo(VTGHANDLE handle, const BYTE* record) {
    auto set = Entry<SetJobInfoFn>(handle, "QZVTG_SetJobInfo");
    return set != nullptr ? set(handle, record) : 0;
}

LONG VtgAddVT(VTGHANDLE handle, const char* source, const char* output, LONG value, LONG index) {
    auto add = Entry<AddVTFn>(handle, "QZVTG_AddVT");
    return add != nullptr ? add(handle, source, output, value, index) : 0;
}

// Counts records, not modules: two handles on the same library count as 2.
size_t VtgOpenHandleCount() {
    Binding& b = B();
    std::lock_guard guard(b.lock);
    return b.handles.size();
}

}  // namespace Qzpf
