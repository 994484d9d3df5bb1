// The customization checks' questions about the description and the current
// settings, answered by a data manager.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "framework/util/customize_sources.h"

namespace Qzpf {

// An adapter that turns the C string arguments of ICustomizeModelMgr into the std::string calls of
// IDataMgr. It keeps no answers, so each question goes to the data manager afresh.
class DataMgrCustomizeSource : public ICustomizeModelMgr {
  public:
    // The pointer is borrowed and not tested, so it must be non-null and outlive the adapter.
    explicit DataMgrCustomizeSource(IDataMgr* dataMgr) : dataMgr_(dataMgr) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::vector<std::string>& values) override {
        // The call below builds std::string objects from these pointers, which is undefined for
        // null, so null has to be turned away first.
        if (feature == nullptr || keyword == nullptr) return E_INVALIDARG;
        return dataMgr_->GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        if (keyword == nullptr) return E_INVALIDARG;
        return dataMgr_->GetGlobalAttributeString(keyword, text);
    }
    HRESULT GetOption(const char* feature, std::string& option) override {
        if (feature == nullptr) return E_INVALIDARG;
        return dataMgr_->GetOption(feature, option);
    }

  private:
    IDataMgr* dataMgr_;
};

// The customization check's questions about a change, answered by a data
// manager: its constraint check and solver.
class DataMgrCustomizeAnswers : public ICustomizeDataMgr {
  public:
    // Both the answers and the embedded source get the same data manager, so they speak about the
    // same settings.
    explicit DataMgrCustomizeAnswers(IDataMgr* dataMgr) : dataMgr_(dataMgr), source_(dataMgr) {}
    // Points at a member, so it is valid just as long as this object and must not be deleted.
    ICustomizeModelMgr* GetCustomizeModelMgr() override { return &source_; }
    HANDLE GetPrinterHandle() override { return dataMgr_->GetPrinterHandle(); }
    HRESULT GetOption(const char* feature, std::string& option) override {
        if (feature == nullptr) return E_INVALIDARG;
        return dataMgr_->GetOption(feature, option);
    }
    LONG CheckConstraintDefault(const char* feature, const char* option,
                                std::vector<CustomizeFeatureOption>& conflicts) override {
        CWhyCstInfo why;
        const LONG action = dataMgr_->CheckConstraintDefault(0, 0, feature, option, why);
        // Conflicts are appended whatever the action is, and entries already in the vector stay.
        for (const CstRecord& record : why.GetConflictList())
            conflicts.push_back({record.feature, record.option});
        return action;
    }
    bool SolveConstraintFor(const char* feature, const char* option,
                            std::vector<CustomizeFeatureOption>& changes) override {
        CFinalSolutionsInfo solutions;
        // On failure the caller's vector is left as it was.
        if (!dataMgr_->SolveConstraintFor(0, 0, feature, option, solutions)) return false;
        for (const CstSolution& solution : solutions.GetSolutionList())
            changes.push_back({solution.feature, solution.option});
        return true;
    }

  private:
    IDataMgr* dataMgr_;
    DataMgrCustomizeSource source_;
};

}  // namespace Qzpf
