// Code and resource modules bound by name, as Windows' loader does it.
// "x.dll" is found as a built-in module the layer registers (the socket
// library, kernel32), as a real shared library "x.so" (dlopen'ed, with the
// resources of "x.rc" beside it when there is one), or as a resource module
// "x.rc" (see resource_script.h). A bare name is searched in the process's
// application folder (the folder of the machine's image name), the system
// folder and the printer-driver folder; a path with a folder is looked up
// there only. Names compare without case. Every failing call sets
// GetLastError: ERROR_MOD_NOT_FOUND for a name that is not installed,
// ERROR_BAD_EXE_FORMAT for a file that is not a valid module.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/wintypes.h"

using FARPROC = INT_PTR (*)();

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x1;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x2;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x20;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x40;
constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x100;
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800;
constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x1000;

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// hFile must be null. The data-file flags (LOAD_LIBRARY_AS_DATAFILE,
// LOAD_LIBRARY_AS_IMAGE_RESOURCE) give a module whose resources can be read
// but whose code is not loaded: GetProcAddress fails on it.
HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// Each successful load counts; the module goes when the count reaches 0.
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// lpProcName is an export name, or an ordinal below 0x10000 (never found).
// Cast the result to the export's type through void*, as
// reinterpret_cast<F>(reinterpret_cast<void*>(p)), so gcc's
// -Wcast-function-type stays quiet.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Null gives the process's own module; otherwise a module already loaded
// (not as data file), matched by full path or by file name.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
// As GetModuleHandleW, counting a load unless UNCHANGED_REFCOUNT is given.
// With FROM_ADDRESS, lpModuleName is an address of code or data: the answer
// is the loaded shared library that holds it, or the process's own module
// for an address of the program (or of a library the layer did not load).
// This is how a plug-in finds its own module.
BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// The Windows path the module was loaded from (for null, the process's image).
// A too-small buffer gets the truncated path with a NUL, returns nSize and
// sets ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// Module entry reasons.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;
// A module's entry point (DllMain).
using PDLL_ENTRY = BOOL (*)(HINSTANCE, DWORD, LPVOID);

namespace qz {

// One export of a built-in module.
struct BuiltinExport {
    std::string name;
    FARPROC address;

    template <typename F>
    requires std::is_function_v<F> BuiltinExport(std::string exportName, F* function)
        : name(std::move(exportName)),
          address(reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function))) {}
};

// Offers a module implemented inside the process under a file name such as
// u"ws2_32.dll" (".dll" is added to a name without extension). Later calls
// with the same name add exports (one of the same name is replaced); loaded
// handles see the change at once.
void RegisterBuiltinModule(std::u16string_view fileName, std::vector<BuiltinExport> exports);
void UnregisterBuiltinModule(std::u16string_view fileName);

// Names the entry point of the shared library being loaded. A library calls
// it from a static initialiser (see QZ_MODULE_ENTRY), so its process-wide
// objects exist before the entry runs. The loader then calls the entry with
// DLL_PROCESS_ATTACH once the module is loaded (FALSE unloads it again and the
// load fails with ERROR_DLL_INIT_FAILED), and with DLL_PROCESS_DETACH when the
// last reference goes, before the library's static objects are destroyed.
// Outside a load (a program that links the library's code itself) the call
// changes nothing.
void RegisterModuleEntry(PDLL_ENTRY entry);

// Why the last load on this thread failed (the parse error of a resource
// module, dlopen's message), for diagnostics; empty after a successful load.
std::string LastModuleLoadError();

// The folders a bare module name is searched in, in order (Windows paths).
std::vector<std::u16string> ModuleSearchFolders();

// The printer-driver folder of the machine, with its final '\'.
constexpr std::u16string_view kDriverFolder = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";

}  // namespace qz

// Declares `entry` the module entry of the shared library it is compiled into.
#define QZ_MODULE_ENTRY(entry)                                    \
    namespace {                                                   \
    [[maybe_unused]] const bool qz_module_entry_registered = [] { \
        qz::RegisterModuleEntry(entry);                           \
        return true;                                              \
    }();                                                          \
    }
