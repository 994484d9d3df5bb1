// What the special-pages displays share in the process: the constraint
// manager of the special-pages dialogs, the list-view information of the
// special pages by key, and the checker the special-pages tab runs when the
// user leaves it. The rules of special pages are not written yet: these keep
// their state and answers as far as the displays use them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

class CSPConstraintMgr {
  public:
    virtual ~CSPConstraintMgr() = default;

    // Re-runs the rules of the special-pages dialogs for `data`, with
    // "IsOpenAddCoversDialog", "IsOpenAddInsertsDialog" and
    // "IsOpenAddExceptionsDialog" "True" for the duration; each is given its
    // earlier value back afterwards.
    virtual void Evaluate(IDataMgr* data);
    int EvaluationCount() const { return evaluations_; }

  private:
    std::vector<std::string> coverRules_;
    std::vector<std::string> insertRules_;
    std::vector<std::string> exceptionRules_;
    std::vector<std::string> paperTypes_;
    std::vector<std::string> paperSizes_;
    int evaluations_ = 0;
};

// The shared manager, made on first request.
CSPConstraintMgr* GetSPConstraintMgr();

class CSP_ListViewDisplayInfo {
  public:
    virtual ~CSP_ListViewDisplayInfo() = default;

    void SetMode(int mode) { mode_ = mode; }
    int GetMode() const { return mode_; }
    // Reads the "SpecialPagesSummary" setting of `data` afresh; false when it
    // cannot be read (the list is then empty).
    virtual bool Reload(IDataMgr* data);
    DWORD RecordCount() const { return records_; }

  private:
    int mode_ = 0;
    DWORD records_ = 0;
};

// The list-view information by key, under the special-pages lock.
CSP_ListViewDisplayInfo* FindOrCreateSPListViewDisplayInfo(const std::string& key);

class CSpecialPagesChecker {
  public:
    explicit CSpecialPagesChecker(IDataMgr* data) : data_(data) {}
    virtual ~CSpecialPagesChecker() = default;

    // Checks every cover, insert and exception against the paper rules;
    // true when all may stay.
    virtual bool Check();

  private:
    IDataMgr* data_;
};

}  // namespace Qzpf
