// Result holders of the constraint engine: why a change conflicts, the
// constraint state of features and of the options of one feature, and the
// changes a solution consists of. The dialogs read them through the data
// manager; the engine fills them.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Action codes, also the constraint states of features and options.
inline constexpr LONG kCstNormal = 0;
inline constexpr LONG kCstSilentChange = 1;
inline constexpr LONG kCstChange = 2;
inline constexpr LONG kCstSelectionChange = 3;
inline constexpr LONG kCstSelection = 4;
inline constexpr LONG kCstMarked = 5;
inline constexpr LONG kCstNotAllow = 6;
inline constexpr LONG kCstShow = 7;
inline constexpr LONG kCstChecked = 8;
inline constexpr LONG kCstDimOut = 9;
inline constexpr LONG kCstHide = 10;

struct CstRecord {
    std::string feature;
    std::string option;
    LONG kind = 0;
};

class CWhyCstInfo {
  public:
    virtual ~CWhyCstInfo() = default;
    virtual void Clear();
    virtual std::vector<CstRecord>& GetConflictList() { return conflicts_; }
    virtual std::vector<CstRecord>& GetSwitchFeatures() { return switches_; }
    virtual std::vector<CstRecord>& GetSolutions() { return solutions_; }
    virtual LONG GetResult() const { return result_; }
    virtual const std::string& GetMessageName() const { return messageName_; }
    virtual void SetResult(LONG result) { result_ = result; }
    virtual void SetMessageName(const std::string& name) { messageName_ = name; }
    // Ignored when a conflict for that feature is already recorded.
    virtual void AddConflict(const std::string& feature, const std::string& option, LONG kind);
    virtual void AddSwitchFeature(const std::string& feature, const std::string& option, LONG kind);
    virtual void AddSolution(const std::string& feature, const std::string& option, LONG kind);

  private:
    LONG result_ = 0;
    std::vector<CstRecord> conflicts_;
    std::vector<CstRecord> solutions_;
    std::string messageName_;
    std::vector<CstRecord> switches_;
};

struct CstFeatureState {
    std::string feature;
    LONG state = 0;
};

class CCstFeaturesInfo {
  public:
    virtual ~CCstFeaturesInfo() = default;
    virtual std::vector<CstFeatureState>& GetList() { return list_; }
    // An existing entry keeps the larger state; a new one is appended.
    virtual void Add(const std::string& feature, LONG state);
    // States of NOTALLOW and above always win; states up to MARKED replace
    // only states up to MARKED. Entries not found are appended in order.
    virtual void Merge(const CCstFeaturesInfo& other);
    virtual void Clear() { list_.clear(); }

  private:
    std::vector<CstFeatureState> list_;
};

struct CstOptionState {
    std::string option;
    LONG state = 0;
    std::string message;
};

class CCstOptionsInfo {
  public:
    virtual ~CCstOptionsInfo() = default;
    virtual std::vector<CstOptionState>& GetList() { return list_; }
    // An existing entry is replaced only by a strictly larger state.
    virtual void Add(const std::string& option, LONG state, const std::string& message);
    virtual void Merge(const CCstOptionsInfo& other);

  private:
    std::vector<CstOptionState> list_;
};

struct CstSolution {
    std::string feature;
    std::string option;
    DWORD reserved = 0;
};

class CFinalSolutionsInfo {
  public:
    CFinalSolutionsInfo() = default;
    CFinalSolutionsInfo(const CFinalSolutionsInfo&) = default;
    CFinalSolutionsInfo& operator=(const CFinalSolutionsInfo&) = default;
    // A list of a few entries leaves its storage, entries and all, to the
    // thread's next list filled through TakeSpareStorage, TakeSpareEntries or
    // SetOnlySolution; any other list gives its storage back as usual.
    [[gnu::always_inline]] virtual ~CFinalSolutionsInfo() {
        if (solutions_.capacity() - 1 < kSpareMost) LeaveStorage();
    }
    // An empty list without storage takes the storage a list of this thread
    // left (most answers hold one or two settings, and a dialog resolves one
    // change after another): filling it then allocates nothing. The storage
    // belongs to the list from then on, wherever it is moved.
    static void TakeSpareStorage(std::vector<CstSolution>& list);
    // TakeSpareStorage for a filler that sets every entry itself: the list
    // takes the storage with the entries left in it (at most a few, their
    // texts' storage kept), which the caller resizes and overwrites, so an
    // answer like the one before costs no text copy.
    static void TakeSpareEntries(std::vector<CstSolution>& list);
    // For a list that holds nothing yet: the one setting of the answer, in
    // the storage (and over the entries) the thread's last list left, as
    // TakeSpareEntries and one entry overwritten.
    void SetOnlySolution(const std::string& feature, const std::string& option);
    virtual std::vector<CstSolution>& GetSolutionList() { return solutions_; }
    virtual bool Contains(const std::string& feature, const std::string& option) const;
    // Replaces the option of an existing record of the feature, else appends.
    virtual void SetSolution(const std::string& feature, const std::string& option);
    virtual void Clear() { solutions_.clear(); }
    virtual void SetWarn(bool warn) { warn_ = warn; }
    virtual bool GetWarn() const { return warn_; }
    virtual bool GetInstallable() const { return installable_; }
    virtual void SetInstallable(bool installable) { installable_ = installable; }
    void SetApplyAnyway(bool applyAnyway) { applyAnyway_ = applyAnyway; }
    bool GetApplyAnyway() const { return applyAnyway_; }

  private:
    // The most entries of a list whose storage is left to the next one.
    static constexpr size_t kSpareMost = 8;
    void LeaveStorage();

    std::vector<CstSolution> solutions_;
    bool warn_ = false;
    bool installable_ = false;
    bool applyAnyway_ = false;
};

}  // namespace Qzpf
