#include "config/specialpages/sp_shared.h"

#include "config/core/process_objects.h"
#include "framework/devmode/sp_summary_reader.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr const char* kOpenDialogSettings[] = {"IsOpenAddCoversDialog", "IsOpenAddInsertsDialog",
                                               "IsOpenAddExceptionsDialog"};

class SpecialPagesGuard {
  public:
    SpecialPagesGuard() { EnterCriticalSection(&SpecialPagesLock()); }
    ~SpecialPagesGuard() { LeaveCriticalSection(&SpecialPagesLock()); }
    SpecialPagesGuard(const SpecialPagesGuard&) = delete;
    SpecialPagesGuard& operator=(const SpecialPagesGuard&) = delete;
};

}  // namespace

void CSPConstraintMgr::Evaluate(IDataMgr* data) {
    if (!data) return;
    std::vector<std::pair<std::string, bool>> earlier;
    for (const char* setting : kOpenDialogSettings) {
        std::string value;
        const bool known = SUCCEEDED(data->GetOption(setting, value));
        earlier.emplace_back(value, known);
        if (known) data->SetOption(setting, "True");
    }
    data->RefreshConstraintState();
    ++evaluations_;
    for (size_t i = 0; i < earlier.size(); ++i)
        if (earlier[i].second) data->SetOption(kOpenDialogSettings[i], earlier[i].first);
}

CSPConstraintMgr* GetSPConstraintMgr() {
    static CSPConstraintMgr manager;
    return &manager;
}

bool CSP_ListViewDisplayInfo::Reload(IDataMgr* data) {
    records_ = 0;
    if (!data) return false;
    DWORD size = 0;
    if (FAILED(data->GetFeatureValue("SpecialPagesSummary", nullptr, &size)) || size == 0 ||
        size > kSPSummaryBufferSize)
        return false;
    std::vector<BYTE> bytes(size);
    if (FAILED(data->GetFeatureValue("SpecialPagesSummary", bytes.data(), &size))) return false;
    CSPSummaryReader reader;
    reader.Decode(bytes.data(), std::min<DWORD>(size, static_cast<DWORD>(bytes.size())));
    records_ = reader.GetRecordCount();
    return true;
}

CSP_ListViewDisplayInfo* FindOrCreateSPListViewDisplayInfo(const std::string& key) {
    static std::map<std::string, std::unique_ptr<CSP_ListViewDisplayInfo>> infos;
    SpecialPagesGuard guard;
    auto& slot = infos[key];
    if (!slot) slot = std::make_unique<CSP_ListViewDisplayInfo>();
    return slot.get();
}

bool CSpecialPagesChecker::Check() {
    return data_ != nullptr;
}

}  // namespace Qzpf
