// The constraint engine: the handler that loads a description's rule arrays,
// answers the dialogs' questions about constrained features and options, and
// turns one requested change into the set of changes that satisfies the
// rules; and the base of the dialogs' handlers that replace the resolution
// of one feature around an inner handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/constraints/cst_handler.h"
#include "framework/constraints/cst_rules.h"

namespace Qzpf {

class CDeviceDescription_PlugIn;
class CDQDAccess;
class CCstIndexedResolver;

class CCstHandler : public ICstHandler {
  public:
    // Solving stops at this depth of dependent changes.
    static constexpr int kMaxSolveDepth = 20;
    // ...and after this many examined changes from one requested change.
    static constexpr int kMaxSolveSteps = 10000;

    // The description is not owned and must outlive the handler.
    explicit CCstHandler(CDeviceDescription_PlugIn* description);
    CCstHandler(const CCstHandler&) = delete;
    CCstHandler& operator=(const CCstHandler&) = delete;
    ~CCstHandler() override;

    HRESULT GetConstrainedFeatures(DWORD context1, DWORD context2,
                                   CCstFeaturesInfo& features) override;
    HRESULT GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                  CCstOptionsInfo& options) override;
    // Forced rules first; the normal ones only when no forced rule fired.
    // TRUE; the verdict is the explanation's result code.
    LONG CheckConstraint(DWORD context1, DWORD context2, const char* feature, const char* option,
                         CWhyCstInfo& why, bool clear) override;
    // Both lists, recording the macro switches the fired rules read.
    LONG CheckAllConstraints(DWORD context1, DWORD context2, const char* feature,
                             const char* option, CWhyCstInfo& why) override;
    // Solved over the rules compiled into tables of numbers where every rule
    // the change can reach is a plain option test (see CCstIndexedResolver),
    // else by names; both answer alike.
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;
    // ResolveConstraints by names alone: SolveConstraint on the view's overlay.
    bool ResolveByNames(DWORD context1, DWORD context2, const char* feature, const char* option,
                        CFinalSolutionsInfo& solutions);
    // Whether ResolveConstraints solves changes of the feature over the tables.
    bool ResolvesOverTables(const char* feature);
    void RefreshConstraintState() override;
    LONG GetFeatureConstraintState(const char* feature) override;
    bool EvaluateMacro(const char* expression, const char* feature, CstOptionSet& options) override;
    CConstraintAction* CreateConstraintActionFor(const char* feature, const char* option,
                                                 CWhyCstInfo& why) override;
    CCstDMM* GetCstDMM() override { return view_.get(); }
    // False for the refusing kinds NOTALLOW, DIMOUT and HIDE.
    bool CanResolveAutomatically(LONG kind) override;

    // Runs the forced or the normal arrays on the change, assumed in the
    // view for the time of the evaluation; true.
    virtual bool EvaluateConstraints(DWORD context1, DWORD context2, std::string_view feature,
                                     std::string_view option, CWhyCstInfo& why, bool forced,
                                     bool clear);
    // False without a manager.
    virtual bool Initialize(IDeviceModelMgr* manager);
    virtual void LoadConstraintsArray();
    virtual void LoadForcedConstraintsArray();
    // Assumes the change and, recursively, the changes its rules name; the
    // assumptions stay in the view's overlay.
    virtual bool SolveConstraint(DWORD context1, DWORD context2, std::string_view feature,
                                 std::string_view option, bool forced, int depth);
    virtual bool IsChangeAction(LONG kind);

    // The arrays indexed under the feature, evaluated on the change into `why`;
    // without `conflicts` the fired rules' conditions are not recorded (the
    // solver reads only the verdict's result and solutions).
    void RunArrays(DWORD context1, DWORD context2, std::string_view feature,
                   std::string_view option, CWhyCstInfo& why, bool forced, bool conflicts = true);

    const std::vector<std::unique_ptr<CConstraintsArray>>& GetArrays(bool forced) const {
        return forced ? forced_ : normal_;
    }

  private:
    // The arrays of a list that hold a firing rule on the feature, in order.
    struct ArrayIndex {
        // An open-addressing hash table: a lookup hashes the feature's text
        // (without making a string of it), probes the slots from the hash's
        // one and compares the name of an entry whose hash is equal.
        struct Entry {
            uint64_t hash = 0;
            std::string feature;
            std::vector<CConstraintsArray*> arrays;
        };
        static constexpr uint32_t kEmpty = UINT32_MAX;
        std::vector<Entry> entries;   // in the order the features were first met
        std::vector<uint32_t> slots;  // a power of two of them; entry numbers or kEmpty
        static uint64_t Hash(std::string_view name);
        void Build(const std::vector<std::unique_ptr<CConstraintsArray>>& arrays);
        const std::vector<CConstraintsArray*>* Find(std::string_view feature) const;
    };
    void LoadArrays(const char* keyword, std::vector<std::unique_ptr<CConstraintsArray>>& list,
                    ArrayIndex& index);

    CDeviceDescription_PlugIn* description_;
    std::unique_ptr<CCstDMM> view_;
    std::unique_ptr<CDQDAccess> access_;
    std::vector<std::unique_ptr<CConstraintsArray>> normal_;
    std::vector<std::unique_ptr<CConstraintsArray>> forced_;
    CCstFeaturesInfo featureStates_;
    ArrayIndex normalIndex_;
    ArrayIndex forcedIndex_;
    int solveSteps_ = 0;
    // The rules compiled for ResolveConstraints, made at its first change
    // after the rules were loaded.
    std::unique_ptr<CCstIndexedResolver> tables_;
    CCstIndexedResolver& Tables() {
        if (!tables_) MakeTables();
        return *tables_;
    }
    void MakeTables();
    // The cleared verdict of the solver at that depth.
    CWhyCstInfo& VerdictAt(size_t depth);
    // The verdicts of the solver, one per depth, cleared for each change so
    // that their lists keep their storage from one change to the next.
    std::vector<std::unique_ptr<CWhyCstInfo>> whyByDepth_;
};

// The base of the handlers that replace the resolution of one feature: every
// operation goes to the inner handler, resolution through its
// SolveConstraintFor.
class CCstHandler_Override : public ICstHandler {
  public:
    // Neither is owned.
    CCstHandler_Override(ICstHandler* inner, IDeviceModelMgr* manager)
        : inner_(inner), manager_(manager) {}

    HRESULT GetConstrainedFeatures(DWORD context1, DWORD context2,
                                   CCstFeaturesInfo& features) override;
    HRESULT GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                  CCstOptionsInfo& options) override;
    LONG CheckConstraint(DWORD context1, DWORD context2, const char* feature, const char* option,
                         CWhyCstInfo& why, bool clear) override;
    LONG CheckAllConstraints(DWORD context1, DWORD context2, const char* feature,
                             const char* option, CWhyCstInfo& why) override;
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;
    void RefreshConstraintState() override;
    LONG GetFeatureConstraintState(const char* feature) override;
    bool EvaluateMacro(const char* expression, const char* feature, CstOptionSet& options) override;
    CConstraintAction* CreateConstraintActionFor(const char* feature, const char* option,
                                                 CWhyCstInfo& why) override;
    CCstDMM* GetCstDMM() override;
    bool CanResolveAutomatically(LONG kind) override;
    virtual ICstHandler* GetInnerHandler() { return inner_; }

  protected:
    IDeviceModelMgr* GetDeviceModelMgr() { return manager_; }

  private:
    ICstHandler* inner_;
    IDeviceModelMgr* manager_;
};

// A new initialised handler over the description and the manager; null when
// either is missing.
std::unique_ptr<CCstHandler> CreateCstHandler(CDeviceDescription_PlugIn* description,
                                              IDeviceModelMgr* manager);

}  // namespace Qzpf
