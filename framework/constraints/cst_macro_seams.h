// Test seam of macro evaluation: tests install an evaluator that answers
// chosen macros.
#pragma once

#include <functional>

#include "framework/constraints/cst_macro.h"

namespace Qzpf::seams {

using MacroEvaluator =
    std::function<bool(const char* expression, const char* feature, CstOptionSet& options)>;

// Replaces the evaluator (an empty function restores the built-in one);
// answers the one replaced.
MacroEvaluator SetMacroEvaluator(MacroEvaluator evaluator);

}  // namespace Qzpf::seams
