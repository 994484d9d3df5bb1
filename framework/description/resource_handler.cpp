#include "framework/description/resource_handler.h"

#include <map>
#include <memory>
#include <utility>

#include "framework/util/text_convert.h"
#include "platform/modules/resource.h"

namespace Qzpf {

namespace {

// Default-DLL texts by (description folder, kind). Keyed by folder so that
// two drivers in one process each get their own; guarded by ResourceLock().
std::map<std::pair<std::u16string, std::string>, std::u16string> g_defaultDllTexts;

std::map<std::pair<std::u16string, std::string>, std::u16string>& DefaultDllTexts() {
    return g_defaultDllTexts;
}

const char* KeywordOfKind(std::string_view kind) {
    if (kind == "String") return "*DefaultStringDLL:";
    if (kind == "Layout") return "*DefaultLayoutDLL:";
    return nullptr;
}

// The first "*Name:" of the "RESDLL" option named by `keyword`, or empty.
std::u16string ResolveDefaultDllList(CDeviceDescription_PlugIn& description, const char* keyword) {
    const char* option = nullptr;
    DWORD length = 0;
    if (FAILED(description.GetChildValue(nullptr, &option, &length, keyword, 0)) || !option)
        return {};
    DqdNodeRef feature, optionNode;
    if (description.FindChild(nullptr, &feature, "*Feature:", "RESDLL") != S_OK) return {};
    if (description.FindChild(&feature, &optionNode, "*Option:", option) != S_OK) return {};
    const char* name = nullptr;
    if (FAILED(description.GetChildValue(&optionNode, &name, &length, "*Name:", 0)) || !name)
        return {};
    // An empty or unconvertible name names no DLL: the same as no name.
    return Utf8ToWide(name);
}

}  // namespace

void ForgetDefaultResourceDllNamesLocked() {
    DefaultDllTexts().clear();
}

bool GetDefaultResourceDllName(CDeviceDescription_PlugIn* description, std::string_view kind,
                               std::u16string& dllList) {
    const char* keyword = KeywordOfKind(kind);
    if (!description || !keyword) return false;
    std::pair<std::u16string, std::string> key{description->GetDirectory(), std::string(kind)};
    {
        std::lock_guard hold(ResourceLock());
        auto& texts = DefaultDllTexts();
        if (auto it = texts.find(key); it != texts.end()) {
            dllList = it->second;
            return true;
        }
    }
    // Resolved outside the resource lock: the description takes its own lock.
    std::u16string resolved = ResolveDefaultDllList(*description, keyword);
    if (resolved.empty()) return false;
    std::lock_guard hold(ResourceLock());
    // A thread that resolved first wins; both answers come from the same text.
    dllList = DefaultDllTexts().try_emplace(std::move(key), std::move(resolved)).first->second;
    return true;
}

IResourceHandler::~IResourceHandler() = default;

CResourceHandler::CResourceHandler(std::u16string_view folder)
    : access_(CResourceAccess::Instance()) {
    CResourceHandler::SetDirectory(folder);
}

CResourceHandler::~CResourceHandler() = default;

void CResourceHandler::SetDirectory(std::u16string_view folder) {
    {
        std::lock_guard hold(lock_);
        folder_ = folder;
    }
    access_.SetDirectory(folder);
}

std::u16string CResourceHandler::Folder() {
    std::lock_guard hold(lock_);
    return folder_;
}

HMODULE CResourceHandler::GetModule(std::u16string_view dllList, UINT id, LPCWSTR type,
                                    DWORD /*reserved*/) {
    // Resource ids are 16-bit; a larger one would name another resource.
    if (id > 0xFFFF) return nullptr;
    HMODULE found = nullptr;
    const std::u16string folder = Folder();
    ForEachDllName(dllList, [&](std::u16string_view name) {
        HMODULE module = access_.GetModuleIn(folder, name);
        if (!module) return false;
        if (id != 0 && !FindResourceW(module, MAKEINTRESOURCEW(id), type)) return false;
        found = module;
        return true;
    });
    return found;
}

bool CResourceHandler::LoadString(std::u16string_view dllList, UINT id, std::u16string& text) {
    // Left uninitialised: LoadStringW writes the text and its end.
    const std::unique_ptr<WCHAR[]> buffer(new WCHAR[kStringBufferUnits]);
    const std::u16string folder = Folder();
    return ForEachDllName(dllList, [&](std::u16string_view name) {
        HMODULE module = access_.GetModuleIn(folder, name);
        if (!module) return false;
        const int units = LoadStringW(module, id, buffer.get(), kStringBufferUnits);
        if (units <= 0) return false;
        text.assign(buffer.get(), static_cast<size_t>(units));
        return true;
    });
}

bool CResourceHandler::LoadDefaultString(CDeviceDescription_PlugIn* description, UINT id,
                                         std::u16string& text) {
    std::u16string list;
    {
        std::lock_guard hold(lock_);
        if (defaultStringDlls_.empty() &&
            !GetDefaultResourceDllName(description, "String", defaultStringDlls_))
            return false;
        list = defaultStringDlls_;
    }
    return LoadString(list, id, text);
}

}  // namespace Qzpf
