#include "config/watermarks/watermark_lists.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "framework/description/user_registry_path.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

// One model's lists; the user lists by key name.
struct ModelLists {
    std::unique_ptr<CWaterMarkPreDef> predefined;
    std::map<std::u16string, std::unique_ptr<CWaterMarkUserDef>, std::less<>> user;
    std::unique_ptr<CWaterMarkList> combined;
};

std::mutex& ListsLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::u16string, ModelLists>& AllLists() {
    static std::map<std::u16string, ModelLists> lists;
    return lists;
}

// The driver model's per-user key names the model.
std::u16string ModelKey(IDataMgr* data) {
    return GetUserRegistryPath(data ? data->GetPrinterHandle() : nullptr);
}

CWaterMarkPreDef* PreDefLocked(ModelLists& lists, IDataMgr* data) {
    if (!lists.predefined)
        lists.predefined = std::make_unique<CWaterMarkPreDef>(data, "WaterMarkDefaultList");
    return lists.predefined.get();
}

CWaterMarkUserDef* UserDefLocked(ModelLists& lists, IDataMgr* data, std::u16string_view keyName) {
    auto it = lists.user.find(keyName);
    if (it == lists.user.end())
        it = lists.user
                 .emplace(std::u16string(keyName),
                          std::make_unique<CWaterMarkUserDef>(data, std::u16string(keyName)))
                 .first;
    return it->second.get();
}

}  // namespace

CWaterMarkPreDef::CWaterMarkPreDef(IDataMgr* data, std::string listName)
    : listName_(std::move(listName)) {
    std::vector<std::string> options;
    if (!data || FAILED(data->GetOptionNames(listName_, options, 0))) return;
    for (const std::string& option : options) {
        std::u16string name;
        if (!data->GetOptionDisplayName(listName_, option, name)) name = Utf8ToWide(option);
        names_.push_back(std::move(name));
    }
}

bool CWaterMarkPreDef::Lookup(std::u16string_view name) const {
    for (const std::u16string& known : names_)
        if (known == name) return true;
    return false;
}

CWaterMarkUserDef::CWaterMarkUserDef(IDataMgr* data, std::u16string keyName)
    : keyPath_(GetUserRegistryPath(data ? data->GetPrinterHandle() : nullptr) + u"\\" + keyName) {
    std::vector<std::string> options;
    if (data && SUCCEEDED(data->GetOptionNames("Watermark", options, 0)) && !options.empty())
        limit_ = static_cast<DWORD>(options.size() - 1);
}

bool CWaterMarkUserDef::Lookup(std::u16string_view name) const {
    if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return false;
    return CCurrentUserRegAccess(keyPath_ + u"\\" + std::u16string(name)).KeyExists();
}

DWORD CWaterMarkUserDef::GetCount() const {
    std::list<std::u16string> keys;
    CCurrentUserRegAccess(keyPath_).EnumSubKeys(keys);
    return static_cast<DWORD>(keys.size());
}

bool CWaterMarkList::IsPredefined(std::u16string_view name) const {
    return predefined_ && predefined_->Lookup(name);
}

bool CWaterMarkList::Exists(std::u16string_view name) const {
    return (user_ && user_->Lookup(name)) || IsPredefined(name);
}

DWORD CWaterMarkList::GetLimit() const {
    return (predefined_ ? predefined_->GetCount() : 0) + (user_ ? user_->GetLimit() : 0);
}

DWORD CWaterMarkList::GetCount() const {
    return (predefined_ ? predefined_->GetCount() : 0) + (user_ ? user_->GetCount() : 0);
}

CWaterMarkPreDef* GetWaterMarkPreDef(IDataMgr* data) {
    std::lock_guard guard(ListsLock());
    return PreDefLocked(AllLists()[ModelKey(data)], data);
}

CWaterMarkUserDef* GetWaterMarkUserDef(IDataMgr* data, std::u16string_view keyName) {
    std::lock_guard guard(ListsLock());
    return UserDefLocked(AllLists()[ModelKey(data)], data, keyName);
}

CWaterMarkList* GetWaterMarkList(IDataMgr* data) {
    std::lock_guard guard(ListsLock());
    ModelLists& lists = AllLists()[ModelKey(data)];
    if (!lists.combined)
        lists.combined = std::make_unique<CWaterMarkList>(PreDefLocked(lists, data),
                                                          UserDefLocked(lists, data, u"WaterMark"));
    return lists.combined.get();
}

CWaterMarkList* FindWaterMarkList(IDataMgr* data) {
    if (!data) return nullptr;
    try {
        return GetWaterMarkList(data);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void ReleaseWaterMarkLists() {
    std::lock_guard guard(ListsLock());
    AllLists().clear();
}

}  // namespace Qzpf
