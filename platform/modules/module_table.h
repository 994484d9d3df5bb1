// The loader's table of loaded modules, shared by the module and resource
// calls of the layer (not for use outside platform/).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/modules/module.h"
#include "platform/modules/resource_script.h"

// A module's string table as a module holds it: blocks of 16 counted strings, packed back to
// back in read-only memory that ends at an inaccessible page. LoadStringW with no buffer hands
// out pointers into it, so code that writes to such a text or reads past its length faults here
// as it would on Windows.
class ReadOnlyStringTable {
  public:
    explicit ReadOnlyStringTable(const qz::ResourceScript& script);
    ~ReadOnlyStringTable();
    ReadOnlyStringTable(const ReadOnlyStringTable&) = delete;
    ReadOnlyStringTable& operator=(const ReadOnlyStringTable&) = delete;
    // The units of a string and their count; null for a missing or empty string.
    const WCHAR* find(uint32_t id, int* length) const;

  private:
    void* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    std::map<uint32_t, std::pair<const WCHAR*, int>> where_;
};

struct QzModule {
    enum class Kind { Process, Builtin, SharedLibrary, Resource };

    Kind kind = Kind::Resource;
    std::u16string path;      // Windows path, as GetModuleFileNameW reports it
    std::u16string fileName;  // the part after the last '\'
    bool asData = false;      // loaded with a data-file flag: no code
    bool permanent = false;   // the process and kernel32: never unloaded
    int refs = 0;
    void* library = nullptr;     // dlopen handle
    PDLL_ENTRY entry = nullptr;  // the library's module entry, when it named one
    std::shared_ptr<const std::vector<qz::BuiltinExport>> exports;
    std::shared_ptr<const qz::ResourceScript> resources;
    std::filesystem::path resourceFolder;  // native folder of the script, for file resources
    // The machine root its files were found on (empty for the process and
    // built-in modules): the same Windows path on another machine is another
    // module.
    std::filesystem::path machine;
    // Bytes of file-backed resources (bitmaps, icons), read on first LoadResource.
    std::map<const qz::ScriptResource*, std::vector<BYTE>> fileData;
    // Made on the first LoadStringW without a buffer.
    std::unique_ptr<ReadOnlyStringTable> readOnlyStrings;
};

namespace qz::detail {

// Guards the table and every module in it.
std::recursive_mutex& ModuleLock();
// The loaded module behind `h`, or null when `h` is not one; null `h` gives
// the process's module. Call with ModuleLock() held.
QzModule* FindLiveModule(HMODULE h);

}  // namespace qz::detail
