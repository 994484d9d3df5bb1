#include "framework/constraints/cst_handler.h"

#include "framework/model/device_model_mgr.h"

namespace Qzpf {

LONG ICstHandler::CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                         const char* option, CWhyCstInfo& why) {
    return CheckConstraint(context1, context2, feature, option, why, true);
}

bool ICstHandler::SolveConstraintFor(DWORD context1, DWORD context2, const char* feature,
                                     const char* option, CFinalSolutionsInfo& solutions) {
    return ResolveConstraints(context1, context2, feature, option, solutions);
}

bool CConstraintAction::TrySolve(const char* feature, const char* option, IDeviceModelMgr* target,
                                 ICstHandler*) {
    return target != nullptr && feature != nullptr && option != nullptr &&
           target->SetOption(feature, option) == S_OK;
}

bool CConstraintAction::ApplySolutions(IDeviceModelMgr* target,
                                       const std::vector<CstSolution>& list) {
    for (const CstSolution& s : list) target->SetOption(s.feature, s.option);
    return true;
}

}  // namespace Qzpf
