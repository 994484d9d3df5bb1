// Which special-page options the device's rules dim or hide while the add
// dialogs for covers, inserts and exceptions are open, and whether a special
// page uses one of them: an undo must not bring back a special page that the
// dialogs would no longer allow. Each sheet has its own (see sp_shared.h).
#pragma once

#include <set>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CSPElement;
class IDataMgr;

class CSPConstraintMgr {
  public:
    CSPConstraintMgr() = default;
    CSPConstraintMgr(const CSPConstraintMgr&) = delete;
    CSPConstraintMgr& operator=(const CSPConstraintMgr&) = delete;

    // True when the special page uses an option collected by the last Refresh.
    virtual bool IsElementConstrained(IDataMgr* data, const CSPElement* element) const;
    virtual ~CSPConstraintMgr() = default;
    virtual void CollectCoverOptions(IDataMgr* data);
    virtual void CollectInsertOptions(IDataMgr* data);
    virtual void CollectExceptionOptions(IDataMgr* data);
    virtual void CollectPaperOptions(IDataMgr* data);
    // Adds the options of `feature` that the rules dim (9) or hide (10).
    virtual void CollectUnavailableOptions(IDataMgr* data, const char* feature,
                                           std::set<std::string>& set);

    // Collects the options afresh with "IsOpenAddCoversDialog",
    // "IsOpenAddInsertsDialog" and "IsOpenAddExceptionsDialog" "True"; each
    // is given its earlier value back afterwards.
    void Refresh(IDataMgr* data);
    int RefreshCount() const { return refreshes_; }

    const std::set<std::string>& CoverOptions() const { return coverOptions_; }
    const std::set<std::string>& PrintingOptions() const { return printingOptions_; }
    const std::set<std::string>& DuplexOptions() const { return duplexOptions_; }
    const std::set<std::string>& PaperSizes() const { return paperSizes_; }
    const std::set<std::string>& PaperTypes() const { return paperTypes_; }

  private:
    std::set<std::string> coverOptions_;
    std::set<std::string> printingOptions_;
    std::set<std::string> duplexOptions_;
    std::set<std::string> paperSizes_;
    std::set<std::string> paperTypes_;
    int refreshes_ = 0;
};

}  // namespace Qzpf
