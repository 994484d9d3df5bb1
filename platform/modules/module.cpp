/*
 * Serves the Win32 module calls (load, free, find an export, name a module) from one process-wide
 * table of live modules. A load turns the request into a file name and candidate paths, then
 * answers with a module already loaded, a built-in one, an ELF library opened through dlopen, or a
 * resource script read as text. The handle is the address of the table's module object, and later
 * calls look it up there before using it. One recursive lock guards the table, while the last load
 * error and the entry being registered are kept per thread.
 */
#include "platform/modules/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/modules/builtin_modules.h"
#include "platform/modules/isolation_aware.h"
#include "platform/modules/module_seams.h"
#include "platform/modules/module_table.h"

namespace qz {
namespace {

// 64 MiB, or 67108864 bytes: the limit passed along with each read of a resource script.
constexpr size_t kMaxScriptBytes = size_t{64} << 20;

// Set by Fail and emptied by AddRef, so after a load that went through it is blank on that thread.
thread_local std::string t_lastLoadError;
// The entry a library names while dlopen runs its static initialisers; the
// loading call owns it (loads are serialised by the table's lock).
thread_local bool t_loading = false;
thread_local PDLL_ENTRY t_loadedEntry = nullptr;

struct Table {
    // Recursive because Load holds it while library initialisers and module entries run, and those
    // may call back into the loader on the same thread. GetModuleHandleExW also calls
    // GetModuleHandleW with it held.
    std::recursive_mutex lock;
    // Keyed by the module's own address, which is also its handle. A handle is checked by
    // comparing pointers, without reading through it first.
    std::map<QzModule*, std::unique_ptr<QzModule>> live;
    // The built-in modules in use or registered at run time; the layer's own
    // come in from their constant tables (builtin_modules.h) when first asked for.
    std::map<std::u16string, std::shared_ptr<const std::vector<BuiltinExport>>, NoCaseLess>
        builtins;
    // Built-in modules unregistered since: their constant tables no longer count.
    std::set<std::u16string, NoCaseLess> withdrawn;
    // File names that Load refuses as not installed, then, per file name, the exports that
    // GetProcAddress hides.
    std::set<std::u16string, NoCaseLess> missing;
    std::map<std::u16string, std::set<std::string>, NoCaseLess> missingExports;
    // Stands outside `live`, so code that walks the live modules does not meet it and
    // FindLiveModule has to test for it separately.
    QzModule process;
    // The entry each shared library named when its initialisers ran: a
    // library the system keeps mapped after its last dlclose runs them only
    // once, yet every load of it calls its entry, as every load of a DLL
    // calls its DllMain.
    std::map<std::pair<std::string, void*>, PDLL_ENTRY> entries;
    // Whether the process module's resource script was looked for (again
    // when the machine's image name changes).
    bool processResourcesRead = false;
};

// Never destroyed: modules may still be used by code running at exit.
Table& GetTable() {
    static Table* table = [] {
        auto* t = new Table;
        t->process.kind = QzModule::Kind::Process;
        t->process.permanent = true;
        return t;
    }();
    return *table;
}

using BuiltinMap = decltype(Table::builtins);

// The built-in module `fileName` (without folder), or the map's end: one
// registered or in use, else the layer's own from its constant tables.
BuiltinMap::iterator FindBuiltin(Table& t, std::u16string_view fileName) {
    auto it = t.builtins.find(fileName);
    // A withdrawn name stops here with the end iterator, before the constant tables could bring it
    // back.
    if (it != t.builtins.end() || t.withdrawn.count(fileName)) return it;
    std::u16string_view spelling;
    auto exports = std::make_shared<std::vector<BuiltinExport>>();
    for (const detail::BuiltinModuleRecord& m : detail::kBuiltinModules) {
        if (!EqualsNoCase(m.fileName, fileName)) continue;
        // Keeps the record's own spelling as the map key, whatever case the caller used. Several
        // records with the same file name add to one export list.
        spelling = m.fileName;
        for (const detail::BuiltinExportRecord& e : m.exports())
            exports->emplace_back(e.name, e.address());
    }
    // No record matched, and `it` is still the end iterator from the lookup above.
    if (spelling.empty()) return it;
    return t.builtins.emplace(std::u16string(spelling), std::move(exports)).first;
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

size_t LastSeparator(std::u16string_view path) {
    // Counts down from size and reads at i - 1, so the unsigned index never wraps below zero.
    // "C:\a\b.dll" gives 4, and a bare name gives npos.
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return i - 1;
    return std::u16string_view::npos;
}

std::u16string FileNamePart(std::u16string_view path) {
    size_t cut = LastSeparator(path);
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// "x" -> "x.dll"; "x." -> "x" (a final dot means "no extension"), as the loader does.
std::u16string WithDefaultExtension(std::u16string_view path) {
    std::u16string p(path);
    // The dot is looked for in the file name alone: in "dir.v2\x" the folder's dot does not count,
    // so the result is "dir.v2\x.dll".
    std::u16string name = FileNamePart(p);
    if (name.empty()) return p;  // a folder alone names no module
    if (name.back() == u'.') {
        p.pop_back();
    } else if (name.find(u'.') == std::u16string::npos) {
        p += u".dll";
    }
    return p;
}

bool IsAbsolute(std::u16string_view path) {
    // "C:\x" is absolute and so is a path starting with a separator. "C:x" is not, and Load then
    // tries it under the search folders.
    if (path.size() >= 3 && path[1] == u':' && IsSeparator(path[2])) return true;
    return !path.empty() && IsSeparator(path[0]);
}

std::u16string WithSlash(std::u16string folder) {
    // An empty folder stays empty, since adding a separator would turn it into a root path.
    if (!folder.empty() && !IsSeparator(folder.back())) folder += u'\\';
    return folder;
}

std::u16string FolderOf(std::u16string_view path) {
    size_t cut = LastSeparator(path);
    // Keeps the final separator, so a file name can be appended directly and the result compares
    // equal to a WithSlash folder.
    return cut == std::u16string_view::npos ? std::u16string()
                                            : std::u16string(path.substr(0, cut + 1));
}

std::string Narrow(std::u16string_view s) {
    return ToUtf8(s);
}

// What Probe found on disk. For a SharedLibrary both paths may be set, while a Resource has just
// the script.
struct Found {
    QzModule::Kind kind;
    std::filesystem::path library;  // SharedLibrary
    std::filesystem::path script;   // Resource, or the resources of a SharedLibrary (may be empty)
};

bool StartsWithElfMagic(const std::filesystem::path& file) {
    const int fd = OpenRegularFile(file);
    if (fd < 0) return false;
    char magic[4] = {};
    const ssize_t got = ::read(fd, magic, 4);
    ::close(fd);
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // "ELF" is one. A file shorter than four bytes fails the length test.
    return got == 4 && std::memcmp(magic,
                                   "\x7f"
                                   "ELF",
                                   4) == 0;
}

// Looks for the module `fileName` in one native folder, matching file names
// without case as Windows' file system does: "x.dll" itself (a shared library
// when it is an ELF file, else a resource script), then "x.so", then "x.rc".
std::optional<Found> Probe(const std::filesystem::path& folder, std::u16string_view fileName) {
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing, so Load simply goes
    // on to its next candidate.
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    std::u16string stem(fileName);
    // Cuts at the last dot: "a.b.dll" gives the stem "a.b", which leads to "a.b.so" and "a.b.rc".
    if (size_t dot = stem.rfind(u'.'); dot != std::u16string::npos) stem.resize(dot);
    // Names that differ only in case share one key, and emplace keeps whichever the directory
    // listing returned first.
    std::map<std::u16string, std::filesystem::path, NoCaseLess> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec))
            entries.emplace(ToUtf16(it->path().filename().string()), it->path());
    }
    auto lookup = [&](std::u16string_view name) -> std::optional<std::filesystem::path> {
        auto it = entries.find(name);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    };
    // Fetched before the library checks because a library found below takes the script beside it
    // as its resources.
    std::optional<std::filesystem::path> script = lookup(stem + u".rc");
    if (auto exact = lookup(fileName)) {
        if (StartsWithElfMagic(*exact))
            return Found{QzModule::Kind::SharedLibrary, *exact,
                         script.value_or(std::filesystem::path())};
        return Found{QzModule::Kind::Resource, {}, *exact};
    }
    if (auto so = lookup(stem + u".so"))
        return Found{QzModule::Kind::SharedLibrary, *so, script.value_or(std::filesystem::path())};
    if (script) return Found{QzModule::Kind::Resource, {}, *script};
    return std::nullopt;
}

// Whether a loaded module is one of the current machine's: a module read
// from an earlier machine's files (a test's previous root, kept loaded by a
// reference nobody freed) is never answered for this one.
bool OnThisMachine(const QzModule& module) {
    // Built-in modules leave `machine` empty and so belong to whichever machine is current.
    return module.machine.empty() || module.machine == CurrentMachineRootIfSet();
}

QzModule* FindLoaded(Table& t, std::u16string_view path, bool asData) {
    for (auto& [ptr, module] : t.live) {
        if (!EqualsNoCase(module->path, path) || !OnThisMachine(*module)) continue;
        // A data request may be answered by a fully loaded module, but a full request must not get
        // a data one, whose library was never opened.
        if (module->asData == asData || !module->asData) return ptr;
    }
    return nullptr;
}

QzModule* FindLoadedByName(Table& t, std::u16string_view fileName) {
    for (auto& [ptr, module] : t.live)
        if (!module->asData && EqualsNoCase(module->fileName, fileName) && OnThisMachine(*module))
            return ptr;
    return nullptr;
}

HMODULE Fail(DWORD error, std::string message) {
    t_lastLoadError = std::move(message);
    // Sets the error code last and returns null, so a failing path can end with `return
    // Fail(...)`.
    SetLastError(error);
    return nullptr;
}

HMODULE AddRef(QzModule* module) {
    // Each load that succeeds ends here, whether the module is new or was found in the table, and
    // each needs its own FreeLibrary.
    ++module->refs;
    t_lastLoadError.clear();
    return module;
}

HMODULE LoadBuiltin(Table& t, const std::u16string& fileName,
                    const std::shared_ptr<const std::vector<BuiltinExport>>& exports) {
    auto module = std::make_unique<QzModule>();
    module->kind = QzModule::Kind::Builtin;
    // Built-in modules have no file, so they are given a path in the system folder. That lets a
    // later request by full path find them in the table.
    module->path = WithSlash(GetMachineSettings().systemDirectory) + fileName;
    module->fileName = fileName;
    module->exports = exports;
    // kernel32 stays loaded for the life of the process: FreeLibrary leaves a permanent module
    // alone.
    module->permanent = EqualsNoCase(fileName, u"kernel32.dll");
    QzModule* raw = module.get();
    t.live.emplace(raw, std::move(module));
    return AddRef(raw);
}

// Builds the module aside and puts it in the table once its parts are ready. An early return just
// drops the unfinished object.
HMODULE LoadFound(Table& t, const Found& found, const std::u16string& winPath, bool asData) {
    auto module = std::make_unique<QzModule>();
    module->kind = found.kind;
    module->path = winPath;
    module->fileName = FileNamePart(winPath);
    module->asData = asData;
    module->machine = CurrentMachineRootIfSet().value_or(std::filesystem::path());
    if (!found.script.empty()) {
        // The script is read before dlopen, so a library with a broken script is refused before
        // any of its initialisers run.
        std::optional<std::string> text = ReadWholeFile(found.script, kMaxScriptBytes);
        if (!text) return Fail(ERROR_BAD_EXE_FORMAT, found.script.string() + ": cannot be read");
        try {
            module->resources = std::make_shared<ResourceScript>(ResourceScript::Parse(*text));
        } catch (const ResourceScriptError& e) {
            return Fail(ERROR_BAD_EXE_FORMAT, found.script.string() + ": " + e.what());
        }
        module->resourceFolder = found.script.parent_path();
    }
    // A library loaded as data is never opened: no initialiser or entry runs, and it offers its
    // resources alone.
    if (found.kind == QzModule::Kind::SharedLibrary && !asData) {
        // Clears any older message, so the dlerror call after a failed dlopen reports this one.
        dlerror();
        // A library whose initialisers load other libraries keeps its own entry.
        const bool outerLoading = std::exchange(t_loading, true);
        const PDLL_ENTRY outerEntry = std::exchange(t_loadedEntry, nullptr);
        // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call.
        // RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
        module->library = dlopen(found.library.c_str(), RTLD_NOW | RTLD_LOCAL);
        module->entry = t_loadedEntry;
        if (module->library) {
            const auto key = std::make_pair(found.library.string(), module->library);
            if (module->entry)
                t.entries[key] = module->entry;
            else if (auto known = t.entries.find(key); known != t.entries.end())
                module->entry = known->second;
        }
        // Restored before the result is checked, so a failed inner load also gives the outer one
        // its state back.
        t_loading = outerLoading;
        t_loadedEntry = outerEntry;
        if (!module->library) {
            const char* why = dlerror();
            return Fail(ERROR_BAD_EXE_FORMAT, why ? why : "dlopen failed");
        }
    }
    QzModule* raw = module.get();
    // Goes into the table before the entry runs, so an entry that passes its own handle to the
    // module calls finds itself there.
    t.live.emplace(raw, std::move(module));
    if (raw->entry && !raw->entry(raw, DLL_PROCESS_ATTACH, nullptr)) {
        // Copied out first, because erasing the table entry destroys the module that holds the
        // pointer.
        void* library = raw->library;
        t.live.erase(raw);
        dlclose(library);
        return Fail(ERROR_DLL_INIT_FAILED, Narrow(winPath) + ": the module entry refused to load");
    }
    return AddRef(raw);
}

// Settles the name first, then tries modules in memory, then files. The first match ends the
// search, and a file that is found but fails to load also ends it, without trying later folders.
HMODULE Load(std::u16string_view requested, DWORD flags) {
    Table& t = GetTable();
    std::lock_guard lock(t.lock);
    const bool asData = (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                  LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0;
    const std::u16string path = WithDefaultExtension(requested);
    const std::u16string fileName = FileNamePart(path);
    const std::string shown = Narrow(requested);
    if (fileName.empty()) return Fail(ERROR_MOD_NOT_FOUND, "no file name in '" + shown + "'");
    // Tested ahead of the loaded modules, so a name marked missing is refused even while a module
    // of that name is live.
    if (t.missing.count(fileName)) return Fail(ERROR_MOD_NOT_FOUND, shown + ": not installed");

    const bool hasFolder = LastSeparator(path) != std::u16string_view::npos;
    const std::u16string systemFolder = WithSlash(GetMachineSettings().systemDirectory);

    // A bare name answers a module already loaded under that file name, then a built-in one.
    if (!hasFolder) {
        if (!asData)
            if (QzModule* loaded = FindLoadedByName(t, fileName)) return AddRef(loaded);
        if (auto it = FindBuiltin(t, fileName); it != t.builtins.end())
            return LoadBuiltin(t, it->first, it->second);
    } else if (IsAbsolute(path) && EqualsNoCase(FolderOf(path), systemFolder)) {
        if (QzModule* loaded = FindLoaded(t, path, asData)) return AddRef(loaded);
        if (auto it = FindBuiltin(t, fileName); it != t.builtins.end())
            return LoadBuiltin(t, it->first, it->second);
    }

    std::vector<std::u16string> candidates;
    if (IsAbsolute(path)) {
        candidates.push_back(path);
    } else {
        // A relative path keeps its own folder part: "sub\x.dll" is tried as that path under each
        // search folder in turn.
        for (const std::u16string& folder : ModuleSearchFolders())
            candidates.push_back(folder + path);
    }
    for (const std::u16string& candidate : candidates) {
        // Loaded modules are checked per candidate, so repeating a path request returns the same
        // handle with one more reference.
        if (QzModule* loaded = FindLoaded(t, candidate, asData)) return AddRef(loaded);
        std::filesystem::path nativeFolder = NativePath(FolderOf(candidate));
        if (std::optional<Found> found = Probe(nativeFolder, FileNamePart(candidate)))
            return LoadFound(t, *found, candidate, asData);
    }
    return Fail(ERROR_MOD_NOT_FOUND, shown + ": not found");
}

bool IsOrdinal(LPCSTR name) {
    // Win32 passes an ordinal as a small number in place of the name pointer: 0xFFFF is an
    // ordinal, 0x10000 is not. This has to be tested before the name is read as a string.
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

}  // namespace

namespace detail {

// Lets other parts of the layer hold the lock across FindLiveModule and the use of its result.
std::recursive_mutex& ModuleLock() {
    return GetTable().lock;
}

// Takes no lock itself. The caller must hold ModuleLock for as long as it uses the returned
// pointer, since a FreeLibrary on another thread could destroy the module.
QzModule* FindLiveModule(HMODULE h) {
    Table& t = GetTable();
    if (!h) {
        const std::u16string image = GetMachineSettings().imageName;
        // The flag makes the first call read the script even when the image name is still empty
        // and so equals the stored path.
        if (t.process.path != image || !t.processResourcesRead) {
            t.process.path = image;
            t.process.fileName = FileNamePart(image);
            t.process.resources.reset();
            t.process.readOnlyStrings.reset();
            // Set before the read, so an absent or broken script is not tried again until the
            // image name changes.
            t.processResourcesRead = true;
            // A program's own resources: the resource script beside its image.
            std::u16string script = image;
            const size_t dot = script.rfind(u'.');
            // A dot in a folder name is not an extension: "C:\a.b\app" becomes "C:\a.b\app.rc",
            // and "C:\a\app.exe" becomes "C:\a\app.rc".
            const size_t separator = LastSeparator(script);
            if (dot != std::u16string::npos &&
                (separator == std::u16string_view::npos || dot > separator))
                script.resize(dot);
            script += u".rc";
            const std::filesystem::path native = NativePath(script);
            if (std::optional<std::string> text = ReadWholeFile(native, kMaxScriptBytes)) {
                try {
                    t.process.resources =
                        std::make_shared<ResourceScript>(ResourceScript::Parse(*text));
                    t.process.resourceFolder = native.parent_path();
                } catch (const std::exception&) {
                    // A script that does not parse leaves the process module without resources,
                    // whereas the same fault in LoadFound fails the load.
                    t.process.resources.reset();
                }
            }
        }
        return &t.process;
    }
    if (h == &t.process) return &t.process;
    // An unknown or already freed handle ends as null here.
    auto it = t.live.find(h);
    return it == t.live.end() ? nullptr : it->second.get();
}

}  // namespace detail

void RegisterBuiltinModule(std::u16string_view fileName, std::vector<BuiltinExport> exports) {
    Table& t = GetTable();
    std::lock_guard lock(t.lock);
    // Merged with what is registered already, so several parts of the layer
    // can each offer their exports of one module (kernel32).
    const std::u16string name = WithDefaultExtension(fileName);
    FindBuiltin(t, name);  // the layer's own exports of that module first
    // Must follow the lookup above: a withdrawn module's constant exports then stay out, and it
    // comes back with just the exports registered from now on.
    t.withdrawn.erase(name);
    auto& current = t.builtins[name];
    // Works on a copy because live modules may share the present list, which must not change under
    // them. An export already listed gets the new address, and other names are appended.
    auto merged = current ? std::make_shared<std::vector<BuiltinExport>>(*current)
                          : std::make_shared<std::vector<BuiltinExport>>();
    for (BuiltinExport& e : exports) {
        auto same = std::find_if(merged->begin(), merged->end(),
                                 [&](const BuiltinExport& m) { return m.name == e.name; });
        if (same != merged->end())
            same->address = e.address;
        else
            merged->push_back(std::move(e));
    }
    current = std::move(merged);
}

void UnregisterBuiltinModule(std::u16string_view fileName) {
    Table& t = GetTable();
    std::lock_guard lock(t.lock);
    const std::u16string name = WithDefaultExtension(fileName);
    t.builtins.erase(name);
    // Remembering the name keeps FindBuiltin from restoring it out of the constant tables. Modules
    // already loaded keep the export list they were given.
    t.withdrawn.insert(name);
}

void SetModuleMissing(std::u16string_view fileName, bool missing) {
    Table& t = GetTable();
    std::lock_guard lock(t.lock);
    // Reduces any spelling to the bare file name that Load compares: "C:\x\foo" becomes "foo.dll".
    std::u16string name = FileNamePart(WithDefaultExtension(fileName));
    if (missing)
        t.missing.insert(name);
    else
        t.missing.erase(name);
}

// GetProcAddress consults this at each call, so it also affects modules already loaded, but not
// addresses handed out earlier.
void SetExportMissing(std::u16string_view fileName, std::string_view exportName, bool missing) {
    Table& t = GetTable();
    std::lock_guard lock(t.lock);
    std::u16string name = FileNamePart(WithDefaultExtension(fileName));
    if (missing)
        t.missingExports[name].insert(std::string(exportName));
    else if (auto it = t.missingExports.find(name); it != t.missingExports.end())
        it->second.erase(std::string(exportName));
}

void ClearModuleTestSeams() {
    Table& t = GetTable();
    std::lock_guard lock(t.lock);
    // Resets just the two sets of missing names. Registered and withdrawn built-in modules stay as
    // they are.
    t.missing.clear();
    t.missingExports.clear();
}

void RegisterModuleEntry(PDLL_ENTRY entry) {
    // Has an effect only while a dlopen made by LoadFound is running on this thread. If a library
    // calls it more than once, the last entry counts.
    if (t_loading) t_loadedEntry = entry;
}

std::string LastModuleLoadError() {
    return t_lastLoadError;
}

// The order is the search order: the program's folder, the system folder, then the driver folder.
// Load appends the path directly, so each item has to end in a separator. An image name without a
// folder adds no program folder.
std::vector<std::u16string> ModuleSearchFolders() {
    MachineSettings settings = GetMachineSettings();
    std::vector<std::u16string> folders;
    std::u16string app = FolderOf(settings.imageName);
    if (!app.empty()) folders.push_back(app);
    folders.push_back(WithSlash(settings.systemDirectory));
    folders.emplace_back(kDriverFolder);
    return folders;
}

}  // namespace qz

using qz::detail::FindLiveModule;
using qz::detail::ModuleLock;

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    // hFile is reserved in Win32 and must be null. Flags other than the three data-file ones are
    // accepted and have no effect on the load.
    if (!lpLibFileName || hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return qz::Load(qz::WView(lpLibFileName), dwFlags);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    return LoadLibraryExW(lpLibFileName, nullptr, 0);
}

HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    // Null is passed on unconverted, so the wide call rejects it with ERROR_INVALID_PARAMETER.
    if (!lpLibFileName) return LoadLibraryExW(nullptr, hFile, dwFlags);
    std::u16string wide = qz::FromCodePage(lpLibFileName, CP_ACP);
    return LoadLibraryExW(wide.c_str(), hFile, dwFlags);
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    return LoadLibraryExA(lpLibFileName, nullptr, 0);
}

HMODULE WINAPI IsolationAwareLoadLibraryW(LPCWSTR lpLibFileName) {
    return LoadLibraryExW(lpLibFileName, nullptr, 0);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    qz::Table& t = qz::GetTable();
    std::lock_guard lock(t.lock);
    // Null has to be caught here, because FindLiveModule would answer it with the process module.
    QzModule* module = hLibModule ? FindLiveModule(hLibModule) : nullptr;
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reports success without touching the count, so unbalanced frees cannot unload these modules.
    if (module->permanent || module->kind == QzModule::Kind::Process) return TRUE;
    if (--module->refs > 0) return TRUE;
    // The order matters: the entry runs while its module is still in the table and its code still
    // mapped, then the module is destroyed, and dlclose comes last with the pointer saved
    // beforehand.
    if (module->entry) module->entry(module, DLL_PROCESS_DETACH, nullptr);
    void* library = module->library;
    t.live.erase(module);
    if (library) dlclose(library);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    qz::Table& t = qz::GetTable();
    std::lock_guard lock(t.lock);
    QzModule* module = FindLiveModule(hModule);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Exports are found by name alone. Ordinals are turned away before the pointer is read, and a
    // data module has no exports to offer.
    if (!lpProcName || qz::IsOrdinal(lpProcName) || module->asData) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::string_view name(lpProcName);
    // Comes before the real lookup, so a hidden export looks exactly like one that does not exist.
    if (auto it = t.missingExports.find(module->fileName);
        it != t.missingExports.end() && it->second.count(std::string(name))) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC found = nullptr;
    if (module->kind == QzModule::Kind::Builtin) {
        // The current registration wins, so exports added later are seen.
        auto reg = t.builtins.find(module->fileName);
        // Once the module has been unregistered, the list it was loaded with still answers.
        const auto& exports = reg != t.builtins.end() ? reg->second : module->exports;
        if (exports)
            for (const qz::BuiltinExport& e : *exports)
                if (e.name == name) found = e.address;
    } else if (module->library) {
        // dlsym on a handle also searches the libraries this one depends on, so a symbol from a
        // dependency can be returned.
        found = reinterpret_cast<FARPROC>(dlsym(module->library, lpProcName));
    }
    if (!found) SetLastError(ERROR_PROC_NOT_FOUND);
    return found;
}

// Adds no reference, so the handle stays good only while some load keeps the module.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    qz::Table& t = qz::GetTable();
    std::lock_guard lock(t.lock);
    if (!lpModuleName) return FindLiveModule(nullptr);
    std::u16string path = qz::WithDefaultExtension(qz::WView(lpModuleName));
    QzModule* found = nullptr;
    if (qz::LastSeparator(path) == std::u16string_view::npos) {
        found = qz::FindLoadedByName(t, path);
        if (!found && qz::EqualsNoCase(path, u"kernel32.dll"))  // always mapped
            found = FindLiveModule(qz::Load(path, 0));
    } else {
        // Compares whole paths without case and does not try the search folders, so a relative
        // path with a folder will not match a module stored under its full path.
        for (auto& [ptr, module] : t.live)
            if (!module->asData && qz::EqualsNoCase(module->path, path) &&
                qz::OnThisMachine(*module))
                found = ptr;
    }
    if (!found) SetLastError(ERROR_MOD_NOT_FOUND);
    return found;
}

BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
    if (!phModule) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phModule = nullptr;
    constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_PIN |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    // Unknown bits are refused, and so is pinning together with leaving the count unchanged, which
    // contradict each other.
    if ((dwFlags & ~kKnown) != 0 || ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) &&
                                     (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    qz::Table& t = qz::GetTable();
    std::lock_guard lock(t.lock);
    QzModule* found = nullptr;
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        // With this flag lpModuleName is an address inside a module, not a string. dladdr names
        // the file that holds it, and that name is matched with the one the dynamic linker keeps
        // for each open library.
        Dl_info info{};
        if (!lpModuleName || !dladdr(lpModuleName, &info)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        for (auto& [ptr, module] : t.live) {
            if (!module->library) continue;
            link_map* map = nullptr;
            if (dlinfo(module->library, RTLD_DI_LINKMAP, &map) == 0 && map && info.dli_fname &&
                std::strcmp(map->l_name, info.dli_fname) == 0)
                found = ptr;
        }
        // The address is in some mapped file, but not in a library from this table, so it counts
        // as the program's own.
        if (!found) found = FindLiveModule(nullptr);
    } else {
        HMODULE named = GetModuleHandleW(lpModuleName);
        if (!named) return FALSE;
        found = FindLiveModule(named);
    }
    // Pinning makes later FreeLibrary calls leave the module loaded. Without either flag the
    // caller gains a reference and must free it.
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN)
        found->permanent = true;
    else if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) &&
             found->kind != QzModule::Kind::Process)
        ++found->refs;
    *phModule = found;
    return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName) return GetModuleHandleW(nullptr);
    std::u16string wide = qz::FromCodePage(lpModuleName, CP_ACP);
    return GetModuleHandleW(wide.c_str());
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::u16string path;
    {
        // The path is copied under the lock and the buffer filled after it, so the module may be
        // freed meanwhile.
        std::lock_guard lock(ModuleLock());
        QzModule* module = FindLiveModule(hModule);
        if (!module) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = module->path;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Strictly less, to leave room for the final null: a path of 10 characters needs nSize 11 and
    // returns 10.
    if (path.size() < nSize) {
        std::copy(path.begin(), path.end(), lpFilename);
        lpFilename[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    // Cuts the path to fit: with nSize 10 the buffer gets 9 characters and a null, and the return
    // value is 10. nSize is at least 1 here, so the subtraction cannot wrap.
    std::copy(path.begin(), path.begin() + (nSize - 1), lpFilename);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}
