#include "framework/constraints/cst_engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "framework/constraints/cst_actions.h"
#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_indexed.h"
#include "framework/constraints/cst_names.h"
#include "framework/constraints/cst_target.h"
#include "framework/description/dqd_access.h"

namespace Qzpf {
namespace {

std::string_view Text(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

}  // namespace

CCstHandler::CCstHandler(CDeviceDescription_PlugIn* description) : description_(description) {}

CCstHandler::~CCstHandler() {
    // The rules point at the access and the view.
    normal_.clear();
    forced_.clear();
}

uint64_t CCstHandler::ArrayIndex::Hash(std::string_view name) {
    return HashName(name);
}

void CCstHandler::ArrayIndex::Build(const std::vector<std::unique_ptr<CConstraintsArray>>& arrays) {
    entries.clear();
    slots.clear();
    std::unordered_map<std::string, size_t> position;
    for (const auto& array : arrays) {
        for (const auto& rule : array->GetRules()) {
            // Only these rules can fire on a change of their subject feature.
            if (rule->GetAction() == kCstNormal || rule->GetSubjectKind() == kCstSubjectFeature)
                continue;
            const std::string& feature = rule->GetSubjectFeature();
            const auto [at, added] = position.try_emplace(feature, entries.size());
            if (added) entries.push_back(Entry{Hash(feature), feature, {}});
            std::vector<CConstraintsArray*>& list = entries[at->second].arrays;
            if (list.empty() || list.back() != array.get()) list.push_back(array.get());
        }
    }
    if (entries.empty()) return;
    // At most half the slots in use, so a probe ends at an empty slot soon.
    size_t size = 4;
    while (size < 2 * entries.size()) size *= 2;
    slots.assign(size, kEmpty);
    for (uint32_t e = 0; e < entries.size(); ++e) {
        size_t at = entries[e].hash & (size - 1);
        while (slots[at] != kEmpty) at = (at + 1) & (size - 1);
        slots[at] = e;
    }
}

const std::vector<CConstraintsArray*>* CCstHandler::ArrayIndex::Find(
    std::string_view feature) const {
    if (slots.empty()) return nullptr;
    const uint64_t hash = Hash(feature);
    const size_t mask = slots.size() - 1;
    for (size_t at = hash & mask; slots[at] != kEmpty; at = (at + 1) & mask) {
        const Entry& entry = entries[slots[at]];
        if (entry.hash == hash && SameName(entry.feature, feature)) return &entry.arrays;
    }
    return nullptr;
}

bool CCstHandler::Initialize(IDeviceModelMgr* manager) {
    if (manager == nullptr) return false;
    tables_.reset();
    access_ = std::make_unique<CDQDAccess>(description_);
    view_ = std::make_unique<CCstDMM>(manager);
    LoadConstraintsArray();
    LoadForcedConstraintsArray();
    return true;
}

void CCstHandler::LoadArrays(const char* keyword,
                             std::vector<std::unique_ptr<CConstraintsArray>>& list,
                             ArrayIndex& index) {
    list.clear();
    tables_.reset();
    if (description_ != nullptr) {
        std::vector<DqdNodeRef> nodes;
        description_->FindAllByKeyword(nullptr, nodes, keyword);
        for (const DqdNodeRef& node : nodes)
            list.push_back(CreateConstraintsArray(access_.get(), view_.get(), &node));
    }
    index.Build(list);
}

void CCstHandler::LoadConstraintsArray() {
    LoadArrays("*ConstraintsArray:", normal_, normalIndex_);
}

void CCstHandler::LoadForcedConstraintsArray() {
    LoadArrays("*ForcedConstraintsArray:", forced_, forcedIndex_);
}

bool CCstHandler::EvaluateConstraints(DWORD context1, DWORD context2, std::string_view feature,
                                      std::string_view option, CWhyCstInfo& why, bool forced,
                                      bool clear) {
    if (!view_) return true;
    const std::string name(feature);
    std::string saved;
    const bool readable = view_->GetCurrentOption(name, saved) == S_OK;
    view_->SetOverlay(feature, option);
    RunArrays(context1, context2, feature, option, why, forced);
    // A feature that could not be read stays unreadable: assuming an empty
    // option would make rules on it fail instead of being passed over.
    if (readable)
        view_->SetOverlay(feature, saved);
    else
        view_->EraseOverlay(feature);
    if (clear) view_->ClearOverlay();
    return true;
}

void CCstHandler::RunArrays(DWORD context1, DWORD context2, std::string_view feature,
                            std::string_view option, CWhyCstInfo& why, bool forced,
                            bool conflicts) {
    if (const auto* arrays = (forced ? forcedIndex_ : normalIndex_).Find(feature)) {
        for (CConstraintsArray* array : *arrays) {
            if (conflicts)
                array->Evaluate(context1, context2, feature, option, why);
            else
                array->EvaluateRules(feature, option, why, false);
        }
    }
}

LONG CCstHandler::CheckConstraint(DWORD context1, DWORD context2, const char* feature,
                                  const char* option, CWhyCstInfo& why, bool clear) {
    EvaluateConstraints(context1, context2, Text(feature), Text(option), why, true, clear);
    if (why.GetResult() == kCstNormal)
        EvaluateConstraints(context1, context2, Text(feature), Text(option), why, false, clear);
    return TRUE;
}

LONG CCstHandler::CheckAllConstraints(DWORD context1, DWORD context2, const char* feature,
                                      const char* option, CWhyCstInfo& why) {
    if (!view_) return TRUE;
    CMacroSwitchMap switches;
    view_->SetMacroSwitchMap(&switches);
    EvaluateConstraints(context1, context2, Text(feature), Text(option), why, true, true);
    EvaluateConstraints(context1, context2, Text(feature), Text(option), why, false, true);
    view_->SetMacroSwitchMap(nullptr);
    return TRUE;
}

HRESULT CCstHandler::GetConstrainedFeatures(DWORD context1, DWORD context2,
                                            CCstFeaturesInfo& features) {
    for (const auto& array : normal_)
        array->CollectConstrainedFeatures(context1, context2, features);
    CCstFeaturesInfo forcedStates;
    for (const auto& array : forced_)
        array->CollectConstrainedFeatures(context1, context2, forcedStates);
    features.Merge(forcedStates);
    return S_OK;
}

HRESULT CCstHandler::GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                           CCstOptionsInfo& options) {
    for (const auto& array : normal_)
        array->CollectConstrainedOptions(context1, context2, Text(feature), options);
    CCstOptionsInfo forcedStates;
    for (const auto& array : forced_)
        array->CollectConstrainedOptions(context1, context2, Text(feature), forcedStates);
    options.Merge(forcedStates);
    return S_OK;
}

void CCstHandler::RefreshConstraintState() {
    featureStates_.Clear();
    GetConstrainedFeatures(0, 0, featureStates_);
}

LONG CCstHandler::GetFeatureConstraintState(const char* feature) {
    const std::string_view name = Text(feature);
    for (const CstFeatureState& entry : featureStates_.GetList())
        if (entry.feature == name) return entry.state;
    return kCstNormal;
}

bool CCstHandler::EvaluateMacro(const char* expression, const char* feature,
                                CstOptionSet& options) {
    if (expression == nullptr || !view_) return false;
    return EvaluateCstMacroWith(access_.get(), view_.get(), expression, std::string(Text(feature)),
                                options);
}

CConstraintAction* CCstHandler::CreateConstraintActionFor(const char* feature, const char* option,
                                                          CWhyCstInfo& why) {
    CheckConstraintDefault(0, 0, feature, option, why);
    return CreateConstraintAction(why.GetResult()).release();
}

bool CCstHandler::CanResolveAutomatically(LONG kind) {
    return kind != kCstNotAllow && kind != kCstDimOut && kind != kCstHide;
}

bool CCstHandler::IsChangeAction(LONG kind) {
    return kind >= kCstSilentChange && kind <= kCstSelection;
}

CWhyCstInfo& CCstHandler::VerdictAt(size_t depth) {
    if (whyByDepth_.size() <= depth) whyByDepth_.resize(depth + 1);
    if (!whyByDepth_[depth]) whyByDepth_[depth] = std::make_unique<CWhyCstInfo>();
    whyByDepth_[depth]->Clear();
    return *whyByDepth_[depth];
}

bool CCstHandler::SolveConstraint(DWORD context1, DWORD context2, std::string_view feature,
                                  std::string_view option, bool forced, int depth) {
    if (depth >= kMaxSolveDepth || !view_) return false;
    // Rules that name several options of the same features can make the
    // search grow exponentially with the depth; a description that needs
    // more steps than any real one is taken as unsolvable.
    if (depth == 0) solveSteps_ = 0;
    if (++solveSteps_ > kMaxSolveSteps) return false;
    std::string current;
    bool readable = true;
    // Whether `current` holds the option before the change. At the top the
    // manager's option is only needed when the change cannot be made: it is
    // read then (solving changes only the overlay, never the manager).
    bool known = true;
    if (depth == 0) {
        const std::string* assumed = view_->GetOverlay().Find(feature);
        known = assumed != nullptr;
        if (known) current = *assumed;
    } else {
        readable = view_->ReadCurrentOption(feature, current) == S_OK;
        if (!readable) current.clear();
        // A change already assumed at a deeper level is not examined again,
        // which ends cycles of rules that name each other.
        if (SameName(current, option)) return true;
    }

    // The evaluation of the change (as EvaluateConstraints makes it, without
    // reading the option again), after which the change stays assumed; a
    // change that cannot be made leaves the feature as it was.
    // A caller's own start below zero gets a verdict of its own.
    std::optional<CWhyCstInfo> own;
    CWhyCstInfo& why = depth < 0 ? own.emplace() : VerdictAt(static_cast<size_t>(depth));
    view_->SetOverlay(feature, option);
    RunArrays(context1, context2, feature, option, why, forced, false);
    const LONG kind = why.GetResult();
    if (!CanResolveAutomatically(kind)) {
        if (!known) {
            readable = view_->GetStoredOption(std::string(feature), current) == S_OK;
            if (!readable) current.clear();
        }
        if (readable)
            view_->SetOverlay(feature, current);
        else
            view_->EraseOverlay(feature);
        return false;
    }
    if (!IsChangeAction(kind)) return true;
    for (const CstRecord& solution : why.GetSolutions()) {
        if (!SolveConstraint(context1, context2, solution.feature, solution.option, forced,
                             depth + 1))
            return false;
    }
    return true;
}

void CCstHandler::MakeTables() {
    tables_ = std::make_unique<CCstIndexedResolver>(*this);
}

bool CCstHandler::ResolvesOverTables(const char* feature) {
    return view_ && Tables().IsCompiled(Text(feature));
}

bool CCstHandler::ResolveConstraints(DWORD context1, DWORD context2, const char* feature,
                                     const char* option, CFinalSolutionsInfo& solutions) {
    if (!view_) return false;
    // The tables record into a list of the plain kind that holds nothing yet
    // (a list with records takes part in the forced rules' pass); a view
    // holding a macro switch map is solved by names, whose evaluation of the
    // rules clears and fills that map.
    // (The list is of exactly that class, so its own GetSolutionList is asked.)
    if (typeid(solutions) == typeid(CFinalSolutionsInfo) &&
        solutions.CFinalSolutionsInfo::GetSolutionList().empty() &&
        view_->GetMacroSwitchMap() == nullptr) {
        view_->ClearOverlay();
        return Tables().ResolveConstraints(context1, context2, feature, option, solutions);
    }
    return ResolveByNames(context1, context2, feature, option, solutions);
}

bool CCstHandler::ResolveByNames(DWORD context1, DWORD context2, const char* feature,
                                 const char* option, CFinalSolutionsInfo& solutions) {
    if (!view_) return false;
    const std::string_view name = Text(feature);
    const std::string_view value = Text(option);
    view_->ClearOverlay();
    bool result = false;
    if (SolveConstraint(context1, context2, name, value, false, 0)) {
        std::vector<CstSolution>& list = solutions.GetSolutionList();
        // Whether the list holds the requested change (as Contains answers).
        const auto requested = [&] {
            return std::any_of(list.begin(), list.end(), [&](const CstSolution& s) {
                return SameName(s.feature, name) && SameName(s.option, value);
            });
        };
        list.reserve(list.size() + view_->GetOverlay().size());
        for (const auto& [f, o] : view_->GetOverlay()) solutions.SetSolution(f, o);
        result = requested();
        // Without forced rules on any feature of the solution the forced
        // pass would assume each solution again and change nothing.
        const bool anyForced = !forcedIndex_.entries.empty() &&
                               std::any_of(list.begin(), list.end(), [&](const CstSolution& s) {
                                   return forcedIndex_.Find(s.feature) != nullptr;
                               });
        if (result && anyForced) {
            // The forced rules run over the whole solution; their targets
            // replace what the normal rules chose. (Solving changes only the
            // view, so the list itself is walked.)
            view_->EraseOverlay(name);
            for (const CstSolution& record : list)
                SolveConstraint(context1, context2, record.feature, record.option, true, 0);
            for (const auto& [f, o] : view_->GetOverlay()) solutions.SetSolution(f, o);
            result = requested();
        }
    }
    view_->ClearOverlay();
    return result;
}

std::unique_ptr<CCstHandler> CreateCstHandler(CDeviceDescription_PlugIn* description,
                                              IDeviceModelMgr* manager) {
    if (description == nullptr || manager == nullptr) return nullptr;
    auto handler = std::make_unique<CCstHandler>(description);
    if (!handler->Initialize(manager)) return nullptr;
    return handler;
}

HRESULT CCstHandler_Override::GetConstrainedFeatures(DWORD context1, DWORD context2,
                                                     CCstFeaturesInfo& features) {
    return inner_->GetConstrainedFeatures(context1, context2, features);
}

HRESULT CCstHandler_Override::GetConstrainedOptions(DWORD context1, DWORD context2,
                                                    const char* feature, CCstOptionsInfo& options) {
    return inner_->GetConstrainedOptions(context1, context2, feature, options);
}

LONG CCstHandler_Override::CheckConstraint(DWORD context1, DWORD context2, const char* feature,
                                           const char* option, CWhyCstInfo& why, bool clear) {
    return inner_->CheckConstraint(context1, context2, feature, option, why, clear);
}

LONG CCstHandler_Override::CheckAllConstraints(DWORD context1, DWORD context2, const char* feature,
                                               const char* option, CWhyCstInfo& why) {
    return inner_->CheckAllConstraints(context1, context2, feature, option, why);
}

bool CCstHandler_Override::ResolveConstraints(DWORD context1, DWORD context2, const char* feature,
                                              const char* option, CFinalSolutionsInfo& solutions) {
    return inner_->SolveConstraintFor(context1, context2, feature, option, solutions);
}

void CCstHandler_Override::RefreshConstraintState() {
    inner_->RefreshConstraintState();
}

LONG CCstHandler_Override::GetFeatureConstraintState(const char* feature) {
    return inner_->GetFeatureConstraintState(feature);
}

bool CCstHandler_Override::EvaluateMacro(const char* expression, const char* feature,
                                         CstOptionSet& options) {
    return inner_->EvaluateMacro(expression, feature, options);
}

CConstraintAction* CCstHandler_Override::CreateConstraintActionFor(const char* feature,
                                                                   const char* option,
                                                                   CWhyCstInfo& why) {
    CheckConstraintDefault(0, 0, feature, option, why);
    return CreateConstraintAction(why.GetResult()).release();
}

CCstDMM* CCstHandler_Override::GetCstDMM() {
    return inner_->GetCstDMM();
}

bool CCstHandler_Override::CanResolveAutomatically(LONG kind) {
    return inner_->CanResolveAutomatically(kind);
}

}  // namespace Qzpf
