/*
 * Keeps one process-wide map from a sheet's data manager to its lists and constraint manager, and
 * hands out raw pointers to objects made on first request. The map keeps ownership, so a returned
 * pointer is good only until ReleaseSheetSpecialPages erases that sheet's entry.
 */
#include "config/specialpages/sp_shared.h"

#include <map>
#include <memory>

#include "config/core/process_objects.h"

namespace Qzpf {
namespace {

struct SheetSpecialPages {
    std::map<LONG, std::unique_ptr<CSP_ListViewDisplayInfo>> lists;
    std::unique_ptr<CSPConstraintMgr> constraints;
};

class SpecialPagesGuard {
  public:
    SpecialPagesGuard() { EnterCriticalSection(&SpecialPagesLock()); }
    ~SpecialPagesGuard() { LeaveCriticalSection(&SpecialPagesLock()); }
    SpecialPagesGuard(const SpecialPagesGuard&) = delete;
    SpecialPagesGuard& operator=(const SpecialPagesGuard&) = delete;
};

// Made on first use; destroyed with the module's other statics.
std::map<const IDataMgr*, SheetSpecialPages>& Sheets() {
    static std::map<const IDataMgr*, SheetSpecialPages> sheets;
    return sheets;
}

}  // namespace

CSP_ListViewDisplayInfo* FindOrCreateSPListViewDisplayInfo(IDataMgr* sheet, LONG key) {
    if (sheet == nullptr) return nullptr;
    SpecialPagesGuard guard;
    // operator[] adds an empty entry for a new sheet or key, so the slot is null exactly on first
    // request.
    auto& slot = Sheets()[sheet].lists[key];
    if (!slot) slot = std::make_unique<CSP_ListViewDisplayInfo>();
    return slot.get();
}

CSP_ListViewDisplayInfo* GetSheetSPList(IDataMgr* sheet) {
    return FindOrCreateSPListViewDisplayInfo(sheet, kSPSheetList);
}

CSPConstraintMgr* GetSPConstraintMgr(IDataMgr* sheet) {
    if (sheet == nullptr) return nullptr;
    SpecialPagesGuard guard;
    auto& slot = Sheets()[sheet].constraints;
    if (!slot) slot = std::make_unique<CSPConstraintMgr>();
    return slot.get();
}

void ReleaseSheetSpecialPages(IDataMgr* sheet) {
    SpecialPagesGuard guard;
    // A sheet without an entry, null included, is simply ignored.
    Sheets().erase(sheet);
}

}  // namespace Qzpf
