// The macro reference ('@') node.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_targets.h"
#include "framework/description/dqd_access.h"

namespace Qzpf {
namespace {

constexpr char kConstraintMacro[] = "*ConstraintMacro:";
constexpr char kMacro[] = "*Macro:";
constexpr char kSwitch[] = "*Switch:";
constexpr char kCase[] = "*Case:";
constexpr char kReturn[] = "*Return:";
constexpr char kNoFeature[] = "E_FAIL";

// Macros nested deeper than this give no result, and switches and cases
// nested deeper inside one macro are not followed.
constexpr size_t kMaxMacroNesting = 32;
constexpr int kMaxCaseNesting = 64;
// Macros one evaluation may enter in all: macros that each name the next one
// twice would otherwise take time exponential in their number.
constexpr unsigned long kMaxMacroEvaluations = 4096;

// The macros being evaluated on this thread, outermost first. A macro that
// comes round again (directly, through other macros, or through the device
// model manager's own macro filters) has no result, so a cycle in the
// description ends instead of exhausting the stack.
thread_local std::vector<std::string> tEvaluating;
// Counts the macros refused on this thread: an evaluation during which it
// grows met a cycle or ran out of budget, and has no result as a whole.
thread_local unsigned long tRefused = 0;
// Macros the outermost evaluation running on this thread may still enter.
thread_local unsigned long tBudget = 0;

class EvaluationScope {
  public:
    explicit EvaluationScope(const std::string& name) {
        if (tEvaluating.empty()) tBudget = kMaxMacroEvaluations;
        entered_ = tBudget > 0 && tEvaluating.size() < kMaxMacroNesting &&
                   std::find(tEvaluating.begin(), tEvaluating.end(), name) == tEvaluating.end();
        if (entered_) {
            tEvaluating.push_back(name);
            --tBudget;
        } else {
            ++tRefused;
        }
    }
    ~EvaluationScope() {
        if (entered_) tEvaluating.pop_back();
    }
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;
    bool Entered() const { return entered_; }
    // True when no macro was refused since the scope began.
    bool Clean() const { return tRefused == refusedBefore_; }

  private:
    bool entered_ = false;
    unsigned long refusedBefore_ = tRefused;
};

}  // namespace

std::string CTarget_Macro::GetMacroName() const {
    return text_.empty() ? std::string() : text_.substr(1);
}

bool CTarget_Macro::FindMacro(DqdNodeRef& macro) {
    const std::string name = GetMacroName();
    return access_->FindChild(nullptr, kConstraintMacro, name.c_str(), &macro) ||
           access_->FindChild(nullptr, kMacro, name.c_str(), &macro);
}

bool CTarget_Macro::ReadSwitch(const DqdNodeRef& switchEntry, std::string& feature,
                               std::string& value) {
    if (!access_->GetValue(&switchEntry, feature)) return false;
    if (view_->GetCurrentOption(feature, value) == S_OK) return true;
    if (!feature.empty() && feature.front() == '$') {
        return view_->GetGlobalAttributeString("*" + feature.substr(1) + ":", value) == S_OK;
    }
    // Lets a case test for a feature the device does not have.
    value = kNoFeature;
    return true;
}

bool CTarget_Macro::FindCase(const DqdNodeRef& switchEntry, DqdNodeRef& found) {
    std::string feature;
    std::string value;
    if (!ReadSwitch(switchEntry, feature, value)) return false;
    DqdNodeRef entry;
    for (DWORD n = 0; access_->FindNthChild(&switchEntry, kCase, n, &entry); ++n) {
        std::string expression;
        if (!access_->GetValue(&entry, expression)) continue;
        CstOptionSet set;
        BuildCstTarget(feature, expression, access_, view_)->ApplyToOptionSet(set);
        if (std::find(set.begin(), set.end(), value) != set.end()) {
            found = entry;
            return true;
        }
    }
    return false;
}

bool CTarget_Macro::FindResult(const DqdNodeRef& node, DqdNodeRef& result) {
    return FindResultAt(node, result, 0);
}

bool CTarget_Macro::FindResultAt(const DqdNodeRef& node, DqdNodeRef& result, int depth) {
    if (depth > kMaxCaseNesting) return false;
    DqdNodeRef switchEntry;
    for (DWORD n = 0; access_->FindNthChild(&node, kSwitch, n, &switchEntry); ++n) {
        if (CMacroSwitchMap* map = view_->GetMacroSwitchMap()) {
            std::string feature;
            std::string value;
            if (ReadSwitch(switchEntry, feature, value)) map->Set(feature, value);
        }
        DqdNodeRef found;
        if (FindCase(switchEntry, found) && FindResultAt(found, result, depth + 1)) return true;
    }
    return access_->FindNthChild(&node, kReturn, 0, &result);
}

std::unique_ptr<CTarget> CTarget_Macro::BuildResult(const DqdNodeRef& result) {
    std::string expression;
    if (!access_->GetValue(&result, expression)) return nullptr;
    return BuildCstTarget(feature_, expression, access_, view_);
}

bool CTarget_Macro::Matches(const std::string& option) {
    EvaluationScope scope(GetMacroName());
    if (!scope.Entered()) return false;
    DqdNodeRef macro;
    DqdNodeRef result;
    if (!FindMacro(macro) || !FindResult(macro, result)) return false;
    std::unique_ptr<CTarget> expression = BuildResult(result);
    if (expression == nullptr) return false;
    const bool matches = expression->Matches(option);
    if (!scope.Clean()) return false;
    return matches != negated_;
}

bool CTarget_Macro::GetMacroOptions(CstOptionSet& set) {
    EvaluationScope scope(GetMacroName());
    if (!scope.Entered()) return false;
    DqdNodeRef macro;
    DqdNodeRef result;
    if (!FindMacro(macro) || !FindResult(macro, result)) return false;
    std::unique_ptr<CTarget> expression = BuildResult(result);
    if (expression == nullptr) return false;
    // The caller's set changes only when the whole evaluation succeeds.
    CstOptionSet work = set;
    expression->ApplyToOptionSet(work);
    AddSameAsPaperSize(work);
    if (!scope.Clean()) return false;
    set = std::move(work);
    return true;
}

bool CTarget_Macro::CollectOptions(CstOptionSet& set) {
    return GetMacroOptions(set);
}

bool CTarget_Macro::ReadFirstSwitch(std::string& feature, std::string& value) {
    DqdNodeRef macro;
    DqdNodeRef switchEntry;
    return FindMacro(macro) && access_->FindNthChild(&macro, kSwitch, 0, &switchEntry) &&
           ReadSwitch(switchEntry, feature, value);
}

}  // namespace Qzpf
