#include "framework/constraints/cst_info.h"

#include <algorithm>

#include "framework/constraints/cst_names.h"

namespace Qzpf {
namespace {

// Built in place: a record made first and moved in costs a copy more.
void Add(std::vector<CstRecord>& list, const std::string& feature, const std::string& option,
         LONG kind) {
    CstRecord& added = list.emplace_back();
    added.feature = feature;
    added.option = option;
    added.kind = kind;
}

// The storage left by the last list of this thread that held at most
// CFinalSolutionsInfo::kSpareMost entries. The lists that take it reach it
// through `spareList`, set by the first list that leaves its storage and
// plain data, so that taking needs no check that the holder was made;
// `gone` once the holder is destroyed at the thread's end (a list destroyed
// after it keeps its storage to itself).
struct SpareList {
    std::vector<CstSolution> list;
    ~SpareList();
};
thread_local SpareList spare;
constinit thread_local std::vector<CstSolution>* spareList = nullptr;
constinit thread_local bool spareGone = false;

SpareList::~SpareList() {
    spareGone = true;
    spareList = nullptr;
}

}  // namespace

void CWhyCstInfo::Clear() {
    result_ = 0;
    conflicts_.clear();
    solutions_.clear();
    messageName_.clear();
    switches_.clear();
}

void CWhyCstInfo::AddConflict(const std::string& feature, const std::string& option, LONG kind) {
    for (const CstRecord& r : conflicts_)
        if (SameName(r.feature, feature)) return;
    Add(conflicts_, feature, option, kind);
}

void CWhyCstInfo::AddSwitchFeature(const std::string& feature, const std::string& option,
                                   LONG kind) {
    Add(switches_, feature, option, kind);
}

void CWhyCstInfo::AddSolution(const std::string& feature, const std::string& option, LONG kind) {
    Add(solutions_, feature, option, kind);
}

void CCstFeaturesInfo::Add(const std::string& feature, LONG state) {
    for (CstFeatureState& e : list_) {
        if (e.feature == feature) {
            e.state = std::max(e.state, state);
            return;
        }
    }
    list_.push_back({feature, state});
}

namespace {
// Whether a merged state replaces the held one.
bool MergeWins(LONG held, LONG other) {
    return other >= kCstNotAllow || held < kCstNotAllow;
}
}  // namespace

void CCstFeaturesInfo::Merge(const CCstFeaturesInfo& other) {
    std::vector<CstFeatureState> added;
    for (const CstFeatureState& o : other.list_) {
        auto it = std::find_if(list_.begin(), list_.end(),
                               [&](const CstFeatureState& e) { return e.feature == o.feature; });
        if (it == list_.end())
            added.push_back(o);
        else if (MergeWins(it->state, o.state))
            it->state = o.state;
    }
    list_.insert(list_.end(), added.begin(), added.end());
}

void CCstOptionsInfo::Add(const std::string& option, LONG state, const std::string& message) {
    for (CstOptionState& e : list_) {
        if (e.option == option) {
            if (state > e.state) {
                e.state = state;
                e.message = message;
            }
            return;
        }
    }
    list_.push_back({option, state, message});
}

void CCstOptionsInfo::Merge(const CCstOptionsInfo& other) {
    std::vector<CstOptionState> added;
    for (const CstOptionState& o : other.list_) {
        auto it = std::find_if(list_.begin(), list_.end(),
                               [&](const CstOptionState& e) { return e.option == o.option; });
        if (it == list_.end()) {
            added.push_back(o);
        } else if (MergeWins(it->state, o.state)) {
            it->state = o.state;
            it->message = o.message;
        }
    }
    list_.insert(list_.end(), added.begin(), added.end());
}

void CFinalSolutionsInfo::LeaveStorage() {
    if (spareGone) return;
    if (spareList == nullptr) spareList = &spare.list;
    std::vector<CstSolution>& kept = *spareList;
    if (kept.capacity() != 0) return;
    // The entries stay: a filler through TakeSpareEntries overwrites them.
    kept.swap(solutions_);
}

void CFinalSolutionsInfo::TakeSpareStorage(std::vector<CstSolution>& list) {
    if (list.capacity() != 0 || spareList == nullptr) return;
    list.swap(*spareList);
    list.clear();
}

void CFinalSolutionsInfo::TakeSpareEntries(std::vector<CstSolution>& list) {
    if (list.capacity() != 0 || spareList == nullptr) return;
    list.swap(*spareList);
}

namespace {
// The list's one entry made and set, its texts copied where they differ.
[[gnu::noinline]] void SetOnly(std::vector<CstSolution>& list, const std::string& feature,
                               const std::string& option) {
    if (list.size() != 1) list.resize(1);
    CstSolution& entry = list.front();
    if (!SameName(entry.feature, feature)) entry.feature = feature;
    if (!SameName(entry.option, option)) entry.option = option;
    entry.reserved = 0;
}
}  // namespace

void CFinalSolutionsInfo::SetOnlySolution(const std::string& feature, const std::string& option) {
    std::vector<CstSolution>& list = solutions_;
    if (list.capacity() == 0 && spareList != nullptr) list.swap(*spareList);
    // The same answer as the one left: nothing to copy.
    if (list.size() == 1) {
        CstSolution& entry = list.front();
        if (SameName(entry.feature, feature) && SameName(entry.option, option)) {
            entry.reserved = 0;
            return;
        }
    }
    SetOnly(list, feature, option);
}

bool CFinalSolutionsInfo::Contains(const std::string& feature, const std::string& option) const {
    return std::any_of(solutions_.begin(), solutions_.end(), [&](const CstSolution& s) {
        return SameName(s.feature, feature) && SameName(s.option, option);
    });
}

void CFinalSolutionsInfo::SetSolution(const std::string& feature, const std::string& option) {
    for (CstSolution& s : solutions_) {
        if (SameName(s.feature, feature)) {
            s.option = option;
            return;
        }
    }
    CstSolution& added = solutions_.emplace_back();
    added.feature = feature;
    added.option = option;
}

}  // namespace Qzpf
