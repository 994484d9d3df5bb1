/*
 * Decides whether a resolved change may stand on a customized driver, where features can be
 * locked. SolveConstraintFor has ResolveConstraints fill the solutions, then CheckLockedSolutions
 * splits them into locked and free ones and accepts, reduces or refuses the set. A reduced set is
 * first tried as an overlay on the handler's device view, which is emptied again afterwards. The
 * same selectability checks serve the search for a replacement when a paper size change is
 * refused.
 */
#include "framework/constraints/cst_handler.h"

#include <algorithm>

#include "framework/constraints/cst_dmm.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/customize_info.h"

namespace Qzpf {
namespace {

// The customize questions answered by the manager behind the device view.
class ManagerCustomizeSource : public ICustomizeModelMgr {
  public:
    // The pointer is borrowed: the manager must outlive this object, which CheckLockedSolutions
    // keeps only as a local.
    explicit ManagerCustomizeSource(IDeviceModelMgr* manager) : manager_(manager) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::vector<std::string>& values) override {
        return manager_->GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        return manager_->GetGlobalAttributeString(keyword, text);
    }
    HRESULT GetOption(const char* feature, std::string& option) override {
        return manager_->GetOption(feature, option);
    }

  private:
    IDeviceModelMgr* manager_;
};

// Null when the handler has no view. Both callers then accept the solution, since without a
// manager no lock can be looked up.
IDeviceModelMgr* ManagerOf(ICstHandler& handler) {
    CCstDMM* view = handler.GetCstDMM();
    return view == nullptr ? nullptr : view->GetDeviceModelMgr();
}

}  // namespace

LONG ICstHandler::CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                         const char* option, CWhyCstInfo& why) {
    return CheckConstraint(context1, context2, feature, option, why, true);
}

bool ICstHandler::SolveConstraintFor(DWORD context1, DWORD context2, const char* feature,
                                     const char* option, CFinalSolutionsInfo& solutions) {
    if (!ResolveConstraints(context1, context2, feature, option, solutions)) return false;
    IDeviceModelMgr* manager = ManagerOf(*this);
    if (manager == nullptr || !manager->IsCustomizedDriver()) return true;
    // A null feature becomes an empty name here because a std::string must not be built from a
    // null pointer.
    return CheckLockedSolutions(context1, context2, feature == nullptr ? "" : feature, solutions);
}

bool ICstHandler::CheckLockedSolutions(DWORD context1, DWORD context2, const std::string& feature,
                                       CFinalSolutionsInfo& solutions) {
    const std::vector<CstSolution>& list = solutions.GetSolutionList();
    // An Orientation change that also moves MarginShiftPosition is accepted before any lock is
    // looked up, so locked features in the same solution do not stop it.
    if (feature == "Orientation" && std::any_of(list.begin(), list.end(), [](const CstSolution& s) {
            return s.feature == "MarginShiftPosition";
        }))
        return true;

    IDeviceModelMgr* manager = ManagerOf(*this);
    if (manager == nullptr) return true;
    ManagerCustomizeSource source(manager);
    CCustomizeInfo customize(&source, nullptr);
    std::vector<CstSolution> copy;
    std::vector<std::string> locked;
    // Splits the solution in its original order: `locked` keeps only the feature names, `copy` the
    // complete records that may still be applied.
    for (const CstSolution& s : list) {
        if (customize.IsLocked(s.feature.c_str()))
            locked.push_back(s.feature);
        else
            copy.push_back(s);
    }
    if (locked.empty()) return true;

    // A MultipleUp change can do without its locked records if ImageOrder is among them and the
    // rest passes the recheck. The solutions are then rebuilt from `copy`, which is separate
    // storage and so survives the Clear.
    if (feature == "MultipleUp" &&
        std::find(locked.begin(), locked.end(), "ImageOrder") != locked.end() &&
        RecheckWithoutLocked(context1, context2, locked, copy)) {
        solutions.Clear();
        for (const CstSolution& s : copy) solutions.SetSolution(s.feature, s.option);
        return true;
    }

    MarkLockedWarning(solutions, locked);
    // Apply-anyway is turned off first and comes back on only when a replacement paper size has
    // been found. The result is false in both cases, so a caller has to read the flag to tell them
    // apart.
    solutions.SetApplyAnyway(false);
    std::string size;
    if (feature == "PaperSize" && FindReplacementPaperSize(size)) {
        solutions.Clear();
        solutions.SetSolution("PaperSize", size);
        solutions.SetApplyAnyway(true);
    }
    return false;
}

// Puts the free records on the view as an overlay, then tests each of them and each locked feature
// at its current option. The checks get `clear` as false here, unlike those of the paper size
// search.
bool ICstHandler::RecheckWithoutLocked(DWORD context1, DWORD context2,
                                       const std::vector<std::string>& locked,
                                       const std::vector<CstSolution>& copy) {
    CCstDMM* view = GetCstDMM();
    if (view == nullptr) return false;
    // Entries left from earlier would mix with this trial, so the overlay is emptied before it is
    // filled.
    view->ClearOverlay();
    for (const CstSolution& s : copy) view->SetOverlay(s.feature, s.option);
    bool allowed = std::all_of(copy.begin(), copy.end(), [&](const CstSolution& s) {
        return IsChoiceAllowed(context1, context2, s.feature, s.option, false);
    });
    // The first failure ends the loop through `allowed` rather than a return, so the ClearOverlay
    // below still runs and no trial setting stays on the view.
    for (size_t i = 0; allowed && i < locked.size(); ++i) {
        std::string current;
        if (view->GetCurrentOption(locked[i], current) != S_OK) current.clear();
        allowed = AgreesWithSolutions(context1, context2, locked[i], current, copy) &&
                  IsChoiceAllowed(context1, context2, locked[i], current, false);
    }
    view->ClearOverlay();
    return allowed;
}

bool ICstHandler::IsOptionSelectable(DWORD context1, DWORD context2, const std::string& feature,
                                     const std::string& option) {
    CCstOptionsInfo states;
    GetConstrainedOptions(context1, context2, feature.c_str(), states);
    // Only a listed blocking state refuses the option; one that is absent from the list counts as
    // selectable.
    for (const CstOptionState& s : states.GetList()) {
        if (s.option != option) continue;
        if (s.state == kCstNotAllow || s.state == kCstDimOut || s.state == kCstHide) return false;
    }
    return true;
}

bool ICstHandler::IsChoiceAllowed(DWORD context1, DWORD context2, const std::string& feature,
                                  const std::string& option, bool clear) {
    if (!IsOptionSelectable(context1, context2, feature, option)) return false;
    CWhyCstInfo why;
    CheckConstraint(context1, context2, feature.c_str(), option.c_str(), why, clear);
    // The verdict is taken from the conflict list, not from the return value of CheckConstraint.
    // Conflicting settings are tested for selectability only, so the check goes one level deep and
    // cannot recurse.
    for (const CstRecord& conflict : why.GetConflictList())
        if (!IsOptionSelectable(context1, context2, conflict.feature, conflict.option))
            return false;
    return true;
}

bool ICstHandler::AgreesWithSolutions(DWORD context1, DWORD context2, const std::string& feature,
                                      const std::string& option,
                                      const std::vector<CstSolution>& list) {
    CWhyCstInfo why;
    CheckConstraint(context1, context2, feature.c_str(), option.c_str(), why, false);
    // With PaperSize=A4 in `list`, a proposed PaperSize=Letter is a contradiction, while
    // PaperSize=A4 or a feature that `list` does not hold passes.
    for (const CstRecord& s : why.GetSolutions()) {
        for (const CstSolution& other : list)
            if (other.feature == s.feature && other.option != s.option) return false;
    }
    return true;
}

bool ICstHandler::FindReplacementPaperSize(std::string& size) {
    size.clear();
    CCstDMM* view = GetCstDMM();
    if (view == nullptr) return false;
    std::string stored;
    // A stored size that is still allowed needs no replacement, so the result is false with `size`
    // empty. If it cannot be read, the search goes on.
    if (view->GetStoredOption("PaperSize", stored) == S_OK &&
        IsChoiceAllowed(0, 0, "PaperSize", stored, true))
        return false;
    std::vector<std::string> defaults;
    // The first default option is preferred; the full list is searched only when there is no
    // default or it is not allowed.
    if (view->GetFeatureAttributeValues("PaperSize", "DefaultOption", defaults) == S_OK &&
        !defaults.empty() && IsChoiceAllowed(0, 0, "PaperSize", defaults.front(), true))
        size = defaults.front();
    else
        FindAllowedPaperSize(size);
    return !size.empty();
}

bool ICstHandler::FindAllowedPaperSize(std::string& size) {
    size.clear();
    CCstDMM* view = GetCstDMM();
    if (view == nullptr) return false;
    std::vector<std::string> options;
    if (view->GetOptionNames("PaperSize", options, 0) != S_OK) return false;
    // The order of the view's option names decides which size wins when several are allowed.
    for (const std::string& option : options) {
        if (IsChoiceAllowed(0, 0, "PaperSize", option, true)) {
            size = option;
            return true;
        }
    }
    return false;
}

void ICstHandler::MarkLockedWarning(CFinalSolutionsInfo& solutions,
                                    const std::vector<std::string>& locked) {
    // Set before the view is queried, so the warning stands even when the installable options
    // cannot be read.
    solutions.SetWarn(true);
    CCstDMM* view = GetCstDMM();
    std::vector<std::string> installable;
    if (view == nullptr || view->GetOptionNames("InstallableOptionList", installable, 0) != S_OK)
        return;
    for (const std::string& name : locked) {
        // One locked feature among the installable options is enough to set the flag for the whole
        // solution.
        if (std::find(installable.begin(), installable.end(), name) != installable.end()) {
            solutions.SetInstallable(true);
            return;
        }
    }
}

}  // namespace Qzpf
