/*
 * Routes a macro expression to one of two evaluators. One installed through the seam answers
 * alone, even with false; otherwise an access and a view built just for this call go to the
 * engine. A mutex guards the installed function, which all threads share.
 */
#include "framework/constraints/cst_macro.h"

#include <mutex>
#include <utility>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_macro_seams.h"
#include "framework/constraints/cst_target.h"
#include "framework/description/dqd_access.h"

namespace Qzpf {
namespace {

std::mutex gEvaluatorLock;
// Callers hold gEvaluatorLock for as long as they use the returned reference.
seams::MacroEvaluator& Evaluator() {
    static seams::MacroEvaluator evaluator;
    return evaluator;
}

}  // namespace

namespace seams {
MacroEvaluator SetMacroEvaluator(MacroEvaluator evaluator) {
    std::lock_guard lock(gEvaluatorLock);
    return std::exchange(Evaluator(), std::move(evaluator));
}
}  // namespace seams

bool EvaluateCstMacro(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager,
                      const char* expression, const char* feature, CstOptionSet& options) {
    if (expression == nullptr) return false;
    seams::MacroEvaluator evaluator;
    {
        // Copied under the lock but called after its release, so an evaluator may itself evaluate
        // macros or be replaced without deadlock.
        std::lock_guard lock(gEvaluatorLock);
        evaluator = Evaluator();
    }
    if (evaluator) return evaluator(expression, feature == nullptr ? "" : feature, options);
    // Without a description no macro is known, which callers treat as a
    // macro the description lacks.
    if (description == nullptr || manager == nullptr) return false;
    CDQDAccess access(description);
    CCstDMM view(manager);
    return EvaluateCstMacroWith(&access, &view, expression, feature == nullptr ? "" : feature,
                                options);
}

}  // namespace Qzpf
