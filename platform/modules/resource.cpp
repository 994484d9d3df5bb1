#include "platform/modules/resource.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/persist.h"
#include "platform/modules/module_table.h"

namespace qz {
namespace {

constexpr size_t kMaxResourceFileBytes = size_t{64} << 20;

std::optional<ResourceId> IdFromArgument(LPCWSTR p) {
    if (IS_INTRESOURCE(p))
        return ResourceId::Number(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)));
    std::u16string_view text = WView(p);
    if (text.empty()) return std::nullopt;
    if (text[0] == u'#') {  // "#123" names the integer id 123
        uint32_t value = 0;
        if (text.size() == 1 || text.size() > 6) return std::nullopt;
        for (char16_t c : text.substr(1)) {
            if (c < u'0' || c > u'9') return std::nullopt;
            value = value * 10 + static_cast<uint32_t>(c - u'0');
        }
        if (value > 0xFFFF) return std::nullopt;
        return ResourceId::Number(static_cast<uint16_t>(value));
    }
    std::u16string name(text);
    for (char16_t& c : name)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return ResourceId{0, name};
}

// The script resource behind an HRSRC of `module`, or null when it is not one of its own.
const ScriptResource* Resolve(QzModule& module, HRSRC info) {
    if (!module.resources || !info) return nullptr;
    auto* wanted = reinterpret_cast<const ScriptResource*>(info);
    for (const auto& [key, res] : module.resources->resources())
        if (&res == wanted) return &res;
    return nullptr;
}

// A file named by the script, below the script's folder only.
std::optional<std::filesystem::path> ResourceFilePath(const QzModule& module,
                                                      const std::string& file) {
    std::string relative = file;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::filesystem::path p(relative);
    if (p.is_absolute() || relative.find(':') != std::string::npos) return std::nullopt;
    for (const auto& part : p)
        if (part == "..") return std::nullopt;
    return module.resourceFolder / p;
}

// The bytes of a resource, reading a file-backed one on first use; null when the file is missing.
// True when `res` is one of the module's bitmap resources.
bool IsBitmapResource(const QzModule& module, const ScriptResource& res) {
    const auto& all = module.resources->resources();
    return std::any_of(all.begin(), all.end(), [&](const auto& entry) {
        return &entry.second == &res && entry.first.first == ResourceId::Number(kRtBitmap);
    });
}

// The size of a bitmap file's own header ("BM", sizes and the pixels' offset).
constexpr size_t kBitmapFileHeaderBytes = 14;

const std::vector<BYTE>* Bytes(QzModule& module, const ScriptResource& res) {
    if (res.file.empty()) return &res.data;
    if (auto it = module.fileData.find(&res); it != module.fileData.end()) return &it->second;
    std::optional<std::filesystem::path> path = ResourceFilePath(module, res.file);
    if (!path) return nullptr;
    std::optional<std::string> bytes = ReadWholeFile(*path, kMaxResourceFileBytes);
    if (!bytes) return nullptr;
    // A bitmap resource holds the picture without its file's header, as the
    // resource compiler stores it: the info header comes first.
    size_t skip = 0;
    if (IsBitmapResource(module, res) && bytes->size() > kBitmapFileHeaderBytes &&
        bytes->compare(0, 2, "BM") == 0)
        skip = kBitmapFileHeaderBytes;
    auto& stored = module.fileData[&res];
    stored.assign(bytes->begin() + static_cast<std::ptrdiff_t>(skip), bytes->end());
    return &stored;
}

}  // namespace
}  // namespace qz

ReadOnlyStringTable::ReadOnlyStringTable(const qz::ResourceScript& script) {
    std::vector<BYTE> packed;
    std::vector<std::pair<uint32_t, size_t>> starts;  // block id, offset in `packed`
    for (const auto& [key, res] : script.resources()) {
        // Block 0 (or a named block) holds no string id.
        if (key.first != qz::ResourceId::Number(qz::kRtString) || !res.file.empty() ||
            key.second.number == 0)
            continue;
        starts.emplace_back(key.second.number, packed.size());
        packed.insert(packed.end(), res.data.begin(), res.data.end());
    }
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t dataPages = (packed.size() + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;  // and the guard page
    void* m =
        ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    mapping_ = m;
    // The table ends where the guard page starts.
    BYTE* base = static_cast<BYTE*>(m) + dataPages * page - packed.size();
    if (!packed.empty()) std::memcpy(base, packed.data(), packed.size());
    ::mprotect(m, dataPages * page, PROT_READ);
    ::mprotect(static_cast<BYTE*>(m) + dataPages * page, page, PROT_NONE);
    for (size_t b = 0; b < starts.size(); ++b) {
        const size_t end = b + 1 < starts.size() ? starts[b + 1].second : packed.size();
        size_t at = starts[b].second;
        for (uint16_t i = 0; i < 16 && at + 2 <= end; ++i) {
            const uint16_t len = static_cast<uint16_t>(packed[at] | (packed[at + 1] << 8));
            const uint32_t id = (starts[b].first - 1) * 16 + i;
            if (len && at + 2 + size_t{len} * 2 <= end)
                where_[id] = {reinterpret_cast<const WCHAR*>(base + at + 2), len};
            at += 2 + size_t{len} * 2;
        }
    }
}

ReadOnlyStringTable::~ReadOnlyStringTable() {
    if (mapping_) ::munmap(mapping_, mappingSize_);
}

const WCHAR* ReadOnlyStringTable::find(uint32_t id, int* length) const {
    auto it = where_.find(id);
    if (it == where_.end()) return nullptr;
    *length = it->second.second;
    return it->second.first;
}

using qz::detail::FindLiveModule;
using qz::detail::ModuleLock;

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    std::lock_guard lock(ModuleLock());
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QzModule* module = FindLiveModule(hInstance);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::u16string* text = nullptr;
    // As Windows looks a string up: in the RT_STRING block (uID >> 4) + 1,
    // a 16-bit resource id, at entry uID & 15.
    const std::optional<uint32_t> id = qz::StringIdOfLoadId(uID);
    if (module->resources && id) text = module->resources->FindString(*id);
    if (!text) {
        if (cchBufferMax > 0) lpBuffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (cchBufferMax == 0) {
        // A read-only pointer into the packed table, not NUL-terminated, and the length.
        if (!module->readOnlyStrings)
            module->readOnlyStrings = std::make_unique<ReadOnlyStringTable>(*module->resources);
        int length = 0;
        const WCHAR* at = module->readOnlyStrings->find(*id, &length);
        if (!at) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(lpBuffer, &at, sizeof at);
        return length;
    }
    size_t n = std::min(text->size(), static_cast<size_t>(cchBufferMax) - 1);
    std::copy(text->begin(), text->begin() + static_cast<std::ptrdiff_t>(n), lpBuffer);
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text;
    {
        std::lock_guard lock(ModuleLock());
        const WCHAR* p = nullptr;
        int n = LoadStringW(hInstance, uID, reinterpret_cast<LPWSTR>(&p), 0);
        if (n <= 0) {
            lpBuffer[0] = 0;
            return 0;
        }
        text.assign(p, static_cast<size_t>(n));
    }
    // Whole characters only, as many as fit with the NUL.
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        size_t len = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        std::string one = qz::ToCodePage(std::u16string_view(text).substr(i, len), CP_ACP);
        if (bytes.size() + one.size() + 1 > static_cast<size_t>(cchBufferMax)) break;
        bytes += one;
        i += len;
    }
    std::copy(bytes.begin(), bytes.end(), lpBuffer);
    lpBuffer[bytes.size()] = 0;
    return static_cast<int>(bytes.size());
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD) {
    std::lock_guard lock(ModuleLock());
    QzModule* module = FindLiveModule(hModule);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::optional<qz::ResourceId> type = qz::IdFromArgument(lpType);
    std::optional<qz::ResourceId> name = qz::IdFromArgument(lpName);
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const qz::ScriptResource* res =
        module->resources ? module->resources->Find(*type, *name) : nullptr;
    if (!res) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<qz::ScriptResource*>(res));
}

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    return FindResourceExW(hModule, lpType, lpName, 0);
}

namespace {

// The bytes of a found resource; null, with the last error set, for a handle that names no
// resource of a loaded module or a resource without data. The caller holds the module lock.
const std::vector<BYTE>* ResourceBytes(HMODULE hModule, HRSRC hResInfo) {
    QzModule* module = FindLiveModule(hModule);
    const qz::ScriptResource* res = module ? qz::Resolve(*module, hResInfo) : nullptr;
    const std::vector<BYTE>* bytes = res ? qz::Bytes(*module, *res) : nullptr;
    if (!bytes) {
        SetLastError(res ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return bytes;
}

}  // namespace

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    std::lock_guard lock(ModuleLock());
    const std::vector<BYTE>* bytes = ResourceBytes(hModule, hResInfo);
    if (!bytes) return 0;
    return static_cast<DWORD>(bytes->size());
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    std::lock_guard lock(ModuleLock());
    const std::vector<BYTE>* bytes = ResourceBytes(hModule, hResInfo);
    if (!bytes) return nullptr;
    // An empty resource still needs a non-null handle.
    static const BYTE kEmpty = 0;
    return const_cast<BYTE*>(bytes->empty() ? &kEmpty : bytes->data());
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

BOOL WINAPI FreeResource(HGLOBAL) {
    return FALSE;
}
