/*
 * Makes mutex handles and counts how many are open per name, so that a second creation can report
 * that the name exists. CreateMutexW raises the count under the table's lock, and
 * NamedMutex::close lowers it again. No ownership is kept, so bInitialOwner has no effect.
 */
#include "platform/base/mutex_least.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/text.h"

namespace qz {
namespace {

struct MutexNames {
    std::mutex lock;
    // Open handles per name; a name is gone when its last handle closes.
    std::map<std::u16string, int> open;
};

// The table is never destroyed, so handles closed during process exit can still reach it.
MutexNames& Names() {
    static auto* names = new MutexNames;
    return *names;
}

class NamedMutex : public KernelObject {
  public:
    explicit NamedMutex(std::u16string name) : name_(std::move(name)) {}
    bool close() override {
        if (name_.empty()) return true;
        MutexNames& names = Names();
        std::lock_guard lock(names.lock);
        auto it = names.open.find(name_);
        if (it != names.open.end() && --it->second <= 0) names.open.erase(it);
        return true;
    }

  private:
    std::u16string name_;
};

// Only the prefix ignores case: "local\A" gives "A", which stays distinct from "a".
std::u16string KeyOf(std::u16string_view name) {
    constexpr std::u16string_view kLocal = u"Local\\";
    if (name.size() >= kLocal.size() && EqualsNoCase(name.substr(0, kLocal.size()), kLocal))
        name.remove_prefix(kLocal.size());
    return std::u16string(name);
}

}  // namespace
}  // namespace qz

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR lpName) {
    if (!lpName) {
        SetLastError(ERROR_SUCCESS);
        return qz::RegisterHandle(std::make_shared<qz::NamedMutex>(std::u16string()));
    }
    const std::u16string_view name = qz::WView(lpName);
    if (name.size() > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    const std::u16string key = qz::KeyOf(name);
    bool existed = false;
    {
        qz::MutexNames& names = qz::Names();
        std::lock_guard lock(names.lock);
        // A new name starts at 0. Testing and raising the count under one lock lets just one of
        // two racing callers see the name as new.
        int& count = names.open[key];
        existed = count > 0;
        ++count;
    }
    HANDLE handle = qz::RegisterHandle(std::make_shared<qz::NamedMutex>(key));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}
