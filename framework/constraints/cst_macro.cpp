#include "framework/constraints/cst_macro.h"

#include <mutex>
#include <utility>

#include "framework/constraints/cst_macro_seams.h"

namespace Qzpf {
namespace {

std::mutex gEvaluatorLock;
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

bool EvaluateCstMacro(CDeviceDescription_PlugIn*, IDeviceModelMgr*, const char* expression,
                      const char* feature, CstOptionSet& options) {
    if (expression == nullptr) return false;
    seams::MacroEvaluator evaluator;
    {
        std::lock_guard lock(gEvaluatorLock);
        evaluator = Evaluator();
    }
    if (evaluator) return evaluator(expression, feature == nullptr ? "" : feature, options);
    // The macro engine reads "*ConstraintMacro:" entries; without it no
    // macro is known, which callers treat as a macro the description lacks.
    return false;
}

}  // namespace Qzpf
