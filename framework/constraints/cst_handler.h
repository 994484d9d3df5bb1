// The constraint handler as its callers see it: the dialogs' questions about
// constrained features and options, the check and solution of one change, the
// constraint state, macro evaluation, and the action object that carries out
// a change under the rules. The engine behind it and the dialog overrides
// implement this interface.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/cst_info.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;
class CCstDMM;
class CCstMessageCreator;
class CConstraintAction;

// The options a constraint macro or expression selects.
using CstOptionSet = std::vector<std::string>;

class ICstHandler {
  public:
    virtual ~ICstHandler() = default;
    // The two context words are passed through every call; callers pass 0.
    virtual HRESULT GetConstrainedFeatures(DWORD context1, DWORD context2,
                                           CCstFeaturesInfo& features) = 0;
    virtual HRESULT GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                          CCstOptionsInfo& options) = 0;
    virtual LONG CheckConstraint(DWORD context1, DWORD context2, const char* feature,
                                 const char* option, CWhyCstInfo& why, bool clear) = 0;
    virtual LONG CheckAllConstraints(DWORD context1, DWORD context2, const char* feature,
                                     const char* option, CWhyCstInfo& why) = 0;
    // CheckConstraint with the clear flag set.
    virtual LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                        const char* option, CWhyCstInfo& why);
    virtual bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature,
                                    const char* option, CFinalSolutionsInfo& solutions) = 0;
    virtual void RefreshConstraintState() = 0;
    virtual LONG GetFeatureConstraintState(const char* feature) = 0;
    // True when `expression` is a macro reference that could be evaluated;
    // its options are appended to `options`.
    virtual bool EvaluateMacro(const char* expression, const char* feature,
                               CstOptionSet& options) = 0;
    // A new action for the verdict of the change; the caller deletes it.
    virtual CConstraintAction* CreateConstraintActionFor(const char* feature, const char* option,
                                                         CWhyCstInfo& why) = 0;
    virtual CCstDMM* GetCstDMM() = 0;
    virtual bool CanResolveAutomatically(LONG kind) = 0;

    // ResolveConstraints for the change, for every kind of handler.
    bool SolveConstraintFor(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions);
};

// What to do with a verdict: apply the change, resolve it silently or after
// asking the user, or refuse it.
class CConstraintAction {
  public:
    explicit CConstraintAction(LONG kind) : kind_(kind) {}
    virtual ~CConstraintAction() = default;
    // True when the change was made.
    virtual bool Execute(const char* feature, const char* option, IDeviceModelMgr* target,
                         CWhyCstInfo& why, ICstHandler* handler, CCstMessageCreator* creator) = 0;
    virtual bool TrySolve(const char* feature, const char* option, IDeviceModelMgr* target,
                          ICstHandler* handler);
    // Sets each record in order with the target's SetOption; true.
    virtual bool ApplySolutions(IDeviceModelMgr* target, const std::vector<CstSolution>& list);
    LONG GetKind() const { return kind_; }

  private:
    LONG kind_;
};

}  // namespace Qzpf
