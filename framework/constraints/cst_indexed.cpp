#include "framework/constraints/cst_indexed.h"

#include <algorithm>
#include <typeinfo>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_names.h"
#include "framework/constraints/cst_target.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {
namespace {

// The verdicts as CCstHandler's CanResolveAutomatically and IsChangeAction
// answer them (the resolver runs only for handlers of exactly that class).
bool IndexedCanResolve(LONG kind) {
    return kind != kCstNotAllow && kind != kCstDimOut && kind != kCstHide;
}
bool IndexedIsChange(LONG kind) {
    return kind >= kCstSilentChange && kind <= kCstSelection;
}

bool HoldsChange(const std::vector<CCstIndexedResolver::Change>& list,
                 CCstIndexedResolver::Id feature, CCstIndexedResolver::Id option) {
    return std::any_of(list.begin(), list.end(), [&](const CCstIndexedResolver::Change& c) {
        return c.feature == feature && c.option == option;
    });
}

}  // namespace

template <class Entries>
CCstIndexedResolver::Id CCstIndexedResolver::NameTable::Find(std::string_view name,
                                                             const Entries& entries) const {
    if (slots_.empty()) return kNoId;
    const uint64_t hash = HashName(name);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask; slots_[at].id != kNoId; at = (at + 1) & mask)
        if (slots_[at].hash == hash && SameName(entries[slots_[at].id].name, name))
            return slots_[at].id;
    return kNoId;
}

void CCstIndexedResolver::NameTable::Add(std::string_view name, Id id) {
    if (2 * (count_ + 1) > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
        for (const Slot& slot : old)
            if (slot.id != kNoId) Place(slot.hash, slot.id);
    }
    Place(HashName(name), id);
    ++count_;
}

void CCstIndexedResolver::NameTable::Place(uint64_t hash, Id id) {
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at].id != kNoId) at = (at + 1) & mask;
    slots_[at] = {hash, id};
}

CCstIndexedResolver::CCstIndexedResolver(CCstHandler& handler) : handler_(handler) {
    emptyOption_ = Option("");
    sameAsPaperSize_ = Option("SameAsPaperSize");
    Compile();
    ReadSettings();
}

CCstIndexedResolver::Id CCstIndexedResolver::Option(std::string_view name) {
    if (const Id known = optionIds_.Find(name, options_); known != kNoId) return known;
    const Id id = static_cast<Id>(options_.size());
    // Entered before the entry is added: `name` may lie in an entry's storage.
    optionIds_.Add(name, id);
    options_.push_back({std::string(name)});
    return id;
}

CCstIndexedResolver::Id CCstIndexedResolver::Feature(std::string_view name) {
    if (const Id known = featureIds_.Find(name, features_); known != kNoId) return known;
    const Id id = AddFeature(name);
    CCstDMM* view = handler_.GetCstDMM();
    IDeviceModelMgr* manager = view == nullptr ? nullptr : view->GetDeviceModelMgr();
    std::vector<std::string> listed;
    if (manager != nullptr && manager->GetFeatureNames(listed) != S_OK) listed.clear();
    std::sort(listed.begin(), listed.end());
    ReadFeature(features_[id], listed);
    RankFeatures();
    return id;
}

CCstIndexedResolver::Id CCstIndexedResolver::Intern(std::string_view name) {
    if (const Id known = featureIds_.Find(name, features_); known != kNoId) return known;
    return AddFeature(name);
}

CCstIndexedResolver::Id CCstIndexedResolver::AddFeature(std::string_view name) {
    const Id id = static_cast<Id>(features_.size());
    FeatureEntry entry;
    entry.name = name;
    entry.compiled = handlerCompiled_;
    featureIds_.Add(name, id);
    features_.push_back(std::move(entry));
    return id;
}

void CCstIndexedResolver::RankFeatures() {
    sorted_.resize(features_.size());
    for (Id i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
    std::sort(sorted_.begin(), sorted_.end(),
              [&](Id a, Id b) { return features_[a].name < features_[b].name; });
    for (uint32_t r = 0; r < sorted_.size(); ++r) features_[sorted_[r]].rank = r;
    sorted_.clear();
}

void CCstIndexedResolver::ReadFeature(FeatureEntry& entry, const std::vector<std::string>& listed) {
    // As CCstDMM answers: the manager's option, and whether a feature it
    // cannot read is one it lists (or the page order, which it never does).
    entry.evaluable =
        entry.name == "PageOrder" || std::binary_search(listed.begin(), listed.end(), entry.name);
    entry.current = kNoId;
    CCstDMM* view = handler_.GetCstDMM();
    IDeviceModelMgr* manager = view == nullptr ? nullptr : view->GetDeviceModelMgr();
    std::string option;
    if (manager != nullptr && manager->GetOption(entry.name, option) == S_OK)
        entry.current = Option(option);
}

void CCstIndexedResolver::ReadSettings() {
    CCstDMM* view = handler_.GetCstDMM();
    IDeviceModelMgr* manager = view == nullptr ? nullptr : view->GetDeviceModelMgr();
    std::vector<std::string> listed;
    if (manager != nullptr && manager->GetFeatureNames(listed) != S_OK) listed.clear();
    for (const std::string& name : listed) Intern(name);
    std::sort(listed.begin(), listed.end());
    for (FeatureEntry& entry : features_) ReadFeature(entry, listed);
    RankFeatures();
}

void CCstIndexedResolver::SetCurrent(Id feature, Id option) {
    if (feature < features_.size() && option < options_.size()) features_[feature].current = option;
}

bool CCstIndexedResolver::CompileRule(const CConstraint& rule, Rule& out) {
    if (typeid(rule) != typeid(CConstraint)) return false;
    out.feature = Intern(rule.GetSubjectFeature());
    out.kind = rule.GetSubjectKind();
    out.action = rule.GetAction();
    out.notSamePaper = rule.IsNotSameAsPaperSize();
    out.options[0] = out.options[1] = static_cast<uint32_t>(ruleOptions_.size());
    out.targets[0] = out.targets[1] = static_cast<uint32_t>(targets_.size());
    bool plain = true;
    if (out.kind == kCstSubjectFeature || rule.GetSubjectExpression() == nullptr) {
        // Such a subject never matches a change, and is no condition.
        out.never = true;
    } else if (const CstOptionSet* set = rule.GetFixedSubjectOptions(&out.negated)) {
        for (const std::string& option : *set) ruleOptions_.push_back(Option(option));
        out.options[1] = static_cast<uint32_t>(ruleOptions_.size());
    } else {
        plain = false;
    }
    for (const CstRuleTarget& target : rule.GetTargets()) {
        Target t;
        t.feature = Intern(target.feature);
        // As CConstraint::AddSolutionsTo reads a target's option.
        if (target.option == "CURRENT_PAPERSIZE")
            t.currentOf = Intern("PaperSize");
        else if (target.option == "CURRENT_OUTPUTPAPERSIZE")
            t.currentOf = Intern("OutputPaperSize");
        else if (!target.option.empty() && target.option.front() == '@')
            plain = false;
        else
            t.option = Option(target.option);
        targets_.push_back(t);
    }
    out.targets[1] = static_cast<uint32_t>(targets_.size());
    return plain;
}

void CCstIndexedResolver::Compile() {
    CCstDMM* view = handler_.GetCstDMM();
    handlerCompiled_ = typeid(handler_) == typeid(CCstHandler) && view != nullptr;
    if (handlerCompiled_) {
        const CCstDMM& viewObject = *view;
        handlerCompiled_ = typeid(viewObject) == typeid(CCstDMM);
    }
    // The arrays indexed under each feature, as CCstHandler indexes them.
    std::vector<std::vector<uint32_t>> indexed[2];
    for (int forced = 0; forced < 2; ++forced) {
        for (const auto& array : handler_.GetArrays(forced != 0)) {
            const uint32_t number = static_cast<uint32_t>(arrays_.size());
            Array compiled;
            const CConstraintsArray& arrayObject = *array;
            compiled.plain = typeid(arrayObject) == typeid(CConstraintsArray);
            compiled.rules[0] = static_cast<uint32_t>(rules_.size());
            for (const auto& rule : array->GetRules()) {
                Rule r;
                if (!CompileRule(*rule, r)) compiled.plain = false;
                rules_.push_back(r);
            }
            compiled.rules[1] = static_cast<uint32_t>(rules_.size());
            arrays_.push_back(compiled);
            for (uint32_t i = compiled.rules[0]; i < compiled.rules[1]; ++i) {
                const Rule& r = rules_[i];
                if (r.action == kCstNormal || r.kind == kCstSubjectFeature) continue;
                if (indexed[forced].size() < features_.size())
                    indexed[forced].resize(features_.size());
                std::vector<uint32_t>& list = indexed[forced][r.feature];
                if (list.empty() || list.back() != number) list.push_back(number);
            }
        }
    }
    for (int forced = 0; forced < 2; ++forced) {
        indexed[forced].resize(features_.size());
        for (Id f = 0; f < features_.size(); ++f) {
            uint32_t* range = features_[f].arrays[forced];
            range[0] = static_cast<uint32_t>(arrayRefs_.size());
            arrayRefs_.insert(arrayRefs_.end(), indexed[forced][f].begin(),
                              indexed[forced][f].end());
            range[1] = static_cast<uint32_t>(arrayRefs_.size());
            if (forced && range[1] > range[0]) anyForced_ = true;
        }
    }
    // A feature is solved over the tables when every array its change runs is
    // compiled, and so is every feature those arrays' rules may change next.
    for (FeatureEntry& entry : features_) {
        entry.compiled = handlerCompiled_;
        for (int forced = 0; forced < 2; ++forced)
            for (uint32_t a = entry.arrays[forced][0]; a < entry.arrays[forced][1]; ++a)
                if (!arrays_[arrayRefs_[a]].plain) entry.compiled = false;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (FeatureEntry& entry : features_) {
            if (!entry.compiled) continue;
            for (int forced = 0; forced < 2 && entry.compiled; ++forced) {
                for (uint32_t a = entry.arrays[forced][0]; a < entry.arrays[forced][1]; ++a) {
                    const Array& array = arrays_[arrayRefs_[a]];
                    for (uint32_t r = array.rules[0]; r < array.rules[1]; ++r)
                        for (uint32_t t = rules_[r].targets[0]; t < rules_[r].targets[1]; ++t)
                            if (!features_[targets_[t].feature].compiled) entry.compiled = false;
                }
            }
            changed = changed || !entry.compiled;
        }
    }
}

[[gnu::always_inline]] inline bool CCstIndexedResolver::Assumed(Id feature, Id* option) const {
    const FeatureEntry& entry = features_[feature];
    if (entry.assumedIn != epoch_) return false;
    *option = entry.assumed;
    return true;
}

[[gnu::always_inline]] inline void CCstIndexedResolver::Assume(Id feature, Id option) {
    FeatureEntry& entry = features_[feature];
    entry.assumed = option;
    entry.assumedIn = epoch_;
    if (entry.listedIn != epoch_) {
        entry.listedIn = epoch_;
        touched_.push_back(feature);
    }
}

void CCstIndexedResolver::NewEpoch() {
    touched_.clear();
    if (++epoch_ == 0) {
        for (FeatureEntry& entry : features_) entry.assumedIn = entry.listedIn = 0;
        epoch_ = 1;
    }
}

[[gnu::always_inline]] inline bool CCstIndexedResolver::Matches(const Rule& rule, Id option) const {
    if (rule.never || (rule.notSamePaper && option == sameAsPaperSize_)) return false;
    const Id* first = ruleOptions_.data() + rule.options[0];
    const Id* last = ruleOptions_.data() + rule.options[1];
    return (std::find(first, last, option) != last) != rule.negated;
}

[[gnu::always_inline]] inline bool CCstIndexedResolver::OthersHold(const Array& array,
                                                                   const Rule& fired) const {
    for (uint32_t i = array.rules[0]; i < array.rules[1]; ++i) {
        const Rule& other = rules_[i];
        if (&other == &fired || other.kind == kCstSubjectFeature ||
            other.kind == kCstSubjectTrigger)
            continue;
        Id option;
        if (!Assumed(other.feature, &option)) {
            option = features_[other.feature].current;
            if (option == kNoId) {
                if (features_[other.feature].evaluable) return false;
                continue;
            }
        }
        if (!Matches(other, option)) return false;
    }
    return true;
}

LONG CCstIndexedResolver::RunArrays(Id feature, Id option, bool forced) {
    LONG kind = kCstNormal;
    const uint32_t* range = features_[feature].arrays[forced ? 1 : 0];
    for (uint32_t a = range[0]; a < range[1]; ++a) {
        const Array& array = arrays_[arrayRefs_[a]];
        for (uint32_t i = array.rules[0]; i < array.rules[1]; ++i) {
            const Rule& rule = rules_[i];
            if (rule.action == kCstNormal || rule.feature != feature || !Matches(rule, option) ||
                !OthersHold(array, rule))
                continue;
            if (rule.action != kCstMarked && rule.action > kind) kind = rule.action;
            for (uint32_t t = rule.targets[0]; t < rule.targets[1]; ++t) {
                const Target& target = targets_[t];
                Id value = target.option;
                if (target.currentOf != kNoId && !Assumed(target.currentOf, &value)) {
                    value = features_[target.currentOf].current;
                    if (value == kNoId) continue;
                }
                solutions_.push_back({target.feature, value});
            }
        }
    }
    return kind;
}

bool CCstIndexedResolver::Solve(Id feature, Id option, bool forced, int depth) {
    // CCstHandler::SolveConstraint over the tables.
    if (depth >= CCstHandler::kMaxSolveDepth) return false;
    if (depth == 0) steps_ = 0;
    if (++steps_ > CCstHandler::kMaxSolveSteps) return false;
    Id current = kNoId;
    bool known = true;
    if (depth == 0) {
        known = Assumed(feature, &current);
    } else {
        if (!Assumed(feature, &current)) current = features_[feature].current;
        // An unreadable option reads as the empty one.
        if (current == kNoId ? option == emptyOption_ : current == option) return true;
    }
    const size_t begin = solutions_.size();
    Assume(feature, option);
    const LONG kind = RunArrays(feature, option, forced);
    const size_t end = solutions_.size();
    bool solved = true;
    if (!IndexedCanResolve(kind)) {
        if (!known) current = features_[feature].current;
        if (current != kNoId)
            Assume(feature, current);
        else
            Drop(feature);
        solved = false;
    } else if (IndexedIsChange(kind)) {
        for (size_t i = begin; solved && i < end; ++i) {
            const Change next = solutions_[i];
            solved = Solve(next.feature, next.option, forced, depth + 1);
        }
    }
    solutions_.resize(begin);
    return solved;
}

void CCstIndexedResolver::SetSolutions(std::vector<Change>& answer) {
    // The common case: nothing but the change itself.
    if (answer.empty() && touched_.size() == 1 && features_[touched_[0]].assumedIn == epoch_) {
        answer.push_back({touched_[0], features_[touched_[0]].assumed});
        return;
    }
    sorted_.clear();
    for (Id f : touched_) {
        if (features_[f].assumedIn != epoch_) continue;
        const uint32_t rank = features_[f].rank;
        auto at = sorted_.end();
        while (at != sorted_.begin() && features_[*(at - 1)].rank > rank) --at;
        sorted_.insert(at, f);
    }
    for (Id f : sorted_) {
        const Id option = features_[f].assumed;
        auto held = std::find_if(answer.begin(), answer.end(),
                                 [f](const Change& c) { return c.feature == f; });
        if (held != answer.end())
            held->option = option;
        else
            answer.push_back({f, option});
    }
}

bool CCstIndexedResolver::ResolveByHandler(Id feature, Id option, std::vector<Change>& answer) {
    CFinalSolutionsInfo final;
    const std::string featureName = features_[feature].name;
    const std::string optionName = options_[option].name;
    const bool resolved =
        handler_.ResolveConstraints(0, 0, featureName.c_str(), optionName.c_str(), final);
    for (const CstSolution& s : final.GetSolutionList())
        answer.push_back({Feature(s.feature), Option(s.option)});
    return resolved;
}

bool CCstIndexedResolver::Resolve(Id feature, Id option, std::vector<Change>& answer) {
    answer.clear();
    if (feature >= features_.size() || option >= options_.size()) return false;
    if (!features_[feature].compiled) return ResolveByHandler(feature, option, answer);
    // CCstHandler::ResolveConstraints over the tables.
    NewEpoch();
    if (!Solve(feature, option, false, 0)) return false;
    SetSolutions(answer);
    bool result = HoldsChange(answer, feature, option);
    const bool forced =
        anyForced_ && std::any_of(answer.begin(), answer.end(), [&](const Change& c) {
            const uint32_t* range = features_[c.feature].arrays[1];
            return range[1] > range[0];
        });
    if (result && forced) {
        Drop(feature);
        for (size_t i = 0, n = answer.size(); i < n; ++i)
            Solve(answer[i].feature, answer[i].option, true, 0);
        SetSolutions(answer);
        result = HoldsChange(answer, feature, option);
    }
    return result;
}

bool CCstIndexedResolver::Resolve(std::string_view feature, std::string_view option,
                                  std::vector<Change>& answer) {
    const Id f = Feature(feature);
    return Resolve(f, Option(option), answer);
}

}  // namespace Qzpf
