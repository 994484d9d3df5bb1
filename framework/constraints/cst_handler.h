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

    // ResolveConstraints for the change, for every kind of handler; on a
    // customized driver a solution that changes a locked feature is refused.
    bool SolveConstraintFor(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions);
    // The customized-driver check of a solution: true when it changes no
    // locked feature. A refusal sets the warn flags and, for a paper-size
    // change, may leave an allowed paper size to apply anyway.
    bool CheckLockedSolutions(DWORD context1, DWORD context2, const std::string& feature,
                              CFinalSolutionsInfo& solutions);
    // The solution without its locked features still holds, and the locked
    // features keep their options.
    bool RecheckWithoutLocked(DWORD context1, DWORD context2,
                              const std::vector<std::string>& locked,
                              const std::vector<CstSolution>& copy);
    // The option is selectable and so is every setting its change conflicts with.
    bool IsChoiceAllowed(DWORD context1, DWORD context2, const std::string& feature,
                         const std::string& option, bool clear);
    // Not listed with NOTALLOW, DIMOUT or HIDE among the feature's option states.
    bool IsOptionSelectable(DWORD context1, DWORD context2, const std::string& feature,
                            const std::string& option);
    // The change names no solution that contradicts `list`.
    bool AgreesWithSolutions(DWORD context1, DWORD context2, const std::string& feature,
                             const std::string& option, const std::vector<CstSolution>& list);
    // An allowed paper size when the stored one is not allowed.
    bool FindReplacementPaperSize(std::string& size);
    // The first paper size that is allowed.
    bool FindAllowedPaperSize(std::string& size);
    void MarkLockedWarning(CFinalSolutionsInfo& solutions, const std::vector<std::string>& locked);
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
