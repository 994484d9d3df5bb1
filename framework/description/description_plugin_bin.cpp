/*
 * Answers keyword and value queries over a binary image whose entries are numbered records, with
 * the children of one parent stored as consecutive records up to a terminator. RunOf turns a
 * parent into the first record of its run, and the lookups then walk that run or search an index
 * of it. Record number 0 stands for "no run" and "not found" throughout. The feature index, run
 * indexes and value arrays are built on first use, so the methods that touch them run with lock_
 * held, taken by the query that calls them. Hashes narrow a search, and the text comparison that
 * follows decides the match.
 */
#include "framework/description/description_plugin_bin.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Qzpf {
namespace {

constexpr std::string_view kFeatureKeyword = "*Feature:";

// The shared answer of GetValueArray when nothing matches.
const char* const kEmptyArray[1] = {nullptr};

// With prefix set, an empty keyword matches every entry, so callers that do not want that must
// reject it first.
bool KeywordMatches(std::string_view entryKeyword, std::string_view keyword, bool prefix) {
    return prefix ? entryKeyword.starts_with(keyword) : entryKeyword == keyword;
}

}  // namespace

// A null image is replaced by an empty one, so image_ can be used everywhere without a null check.
CDeviceDescription_PlugIn_bin::CDeviceDescription_PlugIn_bin(
    std::unique_ptr<BinaryDescription> image)
    : image_(image ? std::move(image) : std::make_unique<BinaryDescription>()) {}

CDeviceDescription_PlugIn_bin::~CDeviceDescription_PlugIn_bin() = default;

// Gives the first record of the parent's children, or 0 when there is none. A null parent means
// the top level, which starts at record 1 and so needs a table of at least two records. A
// reference with index 0 or an index past the table has no run.
DWORD CDeviceDescription_PlugIn_bin::RunOf(const DqdNodeRef* parent) const {
    const DWORD count = image_->RecordCount();
    if (!parent) return count >= 2 ? 1 : 0;
    if (parent->index == 0 || parent->index >= count) return 0;
    return image_->Record(parent->index).firstChild;
}

// The callback returns false even on a match, so the walk goes on to the end of the run and the
// matches are appended in record order. A null keyword leaves the list as it was and still
// succeeds.
HRESULT CDeviceDescription_PlugIn_bin::FindAllByKeyword(const DqdNodeRef* parent,
                                                        std::vector<DqdNodeRef>& found,
                                                        const char* keyword) {
    if (!keyword) return S_OK;
    CCriticalSection2::Lock hold(lock_);
    const std::string_view key(keyword);
    const WORD hash = BinaryDescription::Hash(key);
    FindInRun(parent, [&](DWORD i, const DqdRecord& r) {
        if (r.keywordHash == hash && image_->TextView(r.keyword) == key) found.push_back({0, i});
        return false;
    });
    return S_OK;
}

// Compares text only, because the hash of a whole keyword cannot answer a prefix query.
HRESULT CDeviceDescription_PlugIn_bin::GetValuesByKeyword(const DqdNodeRef* parent,
                                                          std::list<std::string>& values,
                                                          const char* keyword, bool prefix) {
    if (!keyword) return E_INVALIDARG;
    CCriticalSection2::Lock hold(lock_);
    FindInRun(parent, [&](DWORD, const DqdRecord& r) {
        if (KeywordMatches(image_->TextView(r.keyword), keyword, prefix))
            values.emplace_back(image_->TextView(r.value));
        return false;
    });
    return S_OK;
}

// The returned array belongs to the cache, or is the shared empty one, so repeated queries get the
// same pointer. The count leaves out the closing null: three values are stored as four pointers
// and reported as 3.
HRESULT CDeviceDescription_PlugIn_bin::GetValueArray(const DqdNodeRef* parent,
                                                     const char* const** values, DWORD* count,
                                                     const char* keyword, bool prefix) {
    if (!keyword || !values || !count) return E_FAIL;
    CCriticalSection2::Lock hold(lock_);
    const DWORD run = RunOf(parent);
    // A keyword that no entry of the run has is answered from the run's index.
    if (!prefix && !RunHasKeyword(run, keyword)) {
        *values = kEmptyArray;
        *count = 0;
        return S_OK;
    }
    // The prefix flag is part of the key because the same keyword can select different entries
    // with and without it.
    auto key = std::make_tuple(run, std::string(keyword), prefix);
    if (auto it = valueArrays_.find(key); it != valueArrays_.end()) {
        *values = it->second.data();
        *count = static_cast<DWORD>(it->second.size() - 1);
        return S_OK;
    }
    std::vector<const char*> array;
    const DWORD n = CountChildren(parent, &array, keyword, prefix);
    // Still reachable after the check above: prefix queries skip it, and two keywords can share a
    // hash. Empty results are not cached.
    if (n == 0) {
        *values = kEmptyArray;
        *count = 0;
        return S_OK;
    }
    // The pointer has to come from the cached vector, since the local one has been moved from.
    auto& cached = valueArrays_.emplace(std::move(key), std::move(array)).first->second;
    *values = cached.data();
    *count = n;
    return S_OK;
}

// Needs lock_ held. The first call collects the top-level features by value, and later ones look
// the name up directly. A missing name gives E_FAIL, unlike the E_INVALIDARG of the other lookups.
HRESULT CDeviceDescription_PlugIn_bin::FindFeature(DqdNodeRef* found, std::string_view name) {
    if (featureIndex_.empty()) {
        FindInRun(nullptr, [&](DWORD i, const DqdRecord& r) {
            if (image_->TextView(r.keyword) == kFeatureKeyword)
                featureIndex_.emplace(std::string(image_->TextView(r.value)), i);
            return false;
        });
    }
    const auto it = featureIndex_.find(std::string(name));
    if (it == featureIndex_.end()) return E_FAIL;
    *found = {0, it->second};
    return S_OK;
}

HRESULT CDeviceDescription_PlugIn_bin::FindChild(const DqdNodeRef* parent, DqdNodeRef* found,
                                                 const char* keyword, const char* value) {
    if (!found || !keyword || !value) return E_FAIL;
    if (*keyword == '\0') return E_INVALIDARG;
    CCriticalSection2::Lock hold(lock_);
    const std::string_view key(keyword);
    const std::string_view val(value);
    // Features live at the top level whatever parent is passed.
    if (key == kFeatureKeyword) return FindFeature(found, val);

    const DWORD run = RunOf(parent);
    if (run == 0) return E_INVALIDARG;
    const WORD keyHash = BinaryDescription::Hash(key);
    const WORD valHash = BinaryDescription::Hash(val);
    // Equal hashes do not prove equal text, so both strings are compared before a record is
    // accepted.
    auto matches = [&](const DqdRecord& r) {
        return image_->TextView(r.value) == val && image_->TextView(r.keyword) == key;
    };
    if (IsShortRun(run)) {
        const DWORD i = FindInRun(parent, [&](DWORD, const DqdRecord& r) {
            return r.keywordHash == keyHash && r.valueHash == valHash && matches(r);
        });
        if (i == 0) return E_INVALIDARG;
        *found = {0, i};
        return S_OK;
    }
    const std::vector<std::pair<DWORD, DWORD>>& index = RunIndex(run);
    // The keyword hash fills the upper half and the value hash the lower: 0x0012 and 0x0034 give
    // 0x00120034. Index entries with equal hashes are ordered by record number, so the earliest
    // matching record wins, as in the walk of a short run.
    const DWORD hash = DWORD{keyHash} << 16 | valHash;
    for (auto it = std::lower_bound(index.begin(), index.end(), std::pair<DWORD, DWORD>{hash, 0});
         it != index.end() && it->first == hash; ++it) {
        if (matches(image_->Record(it->second))) {
            *found = {0, it->second};
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// Reads at most kIndexedRun records. If that were 4, a run starting at record 10 would be short
// with its terminator at 13 but not at 14, because the limit is tested before the terminator. A
// run cut off by the end of the table before the limit is short too.
bool CDeviceDescription_PlugIn_bin::IsShortRun(DWORD run) const {
    const DWORD count = image_->RecordCount();
    for (DWORD i = run; i < count; ++i) {
        if (i - run == kIndexedRun) return false;
        if (image_->Record(i).IsTerminator()) return true;
    }
    return true;
}

// Needs lock_ held. The index is sorted once when the run is first asked for and is not refreshed,
// so it relies on the records staying unchanged.
const std::vector<std::pair<DWORD, DWORD>>& CDeviceDescription_PlugIn_bin::RunIndex(DWORD run) {
    auto [at, added] = runIndexes_.try_emplace(run);
    std::vector<std::pair<DWORD, DWORD>>& index = at->second;
    if (added) {
        const DWORD count = image_->RecordCount();
        for (DWORD i = run; i < count; ++i) {
            const DqdRecord r = image_->Record(i);
            if (r.IsTerminator()) break;
            index.emplace_back(DWORD{r.keywordHash} << 16 | r.valueHash, i);
        }
        std::sort(index.begin(), index.end());
    }
    return index;
}

// Compares hashes only: false is certain, while true may be a collision that the caller must
// settle by text. Needs lock_ held, as it may build the run's index.
bool CDeviceDescription_PlugIn_bin::RunHasKeyword(DWORD run, std::string_view keyword) {
    if (run == 0) return false;
    const WORD hash = BinaryDescription::Hash(keyword);
    // The first entries are read one by one: a short run ends among them.
    const DWORD count = image_->RecordCount();
    for (DWORD i = run; i < count; ++i) {
        if (i - run == kIndexedRun) {
            const std::vector<std::pair<DWORD, DWORD>>& index = RunIndex(run);
            // Searching from the keyword hash with a zero lower half lands on the first entry with
            // that keyword hash, whatever its value hash. For 0x0012 the search starts at
            // 0x00120000.
            const auto it = std::lower_bound(index.begin(), index.end(),
                                             std::pair<DWORD, DWORD>{DWORD{hash} << 16, 0});
            return it != index.end() && it->first >> 16 == hash;
        }
        const DqdRecord r = image_->Record(i);
        if (r.IsTerminator()) return false;
        if (r.keywordHash == hash) return true;
    }
    return false;
}

HRESULT CDeviceDescription_PlugIn_bin::FindNthChild(const DqdNodeRef* parent, DqdNodeRef* found,
                                                    const char* keyword, DWORD n) {
    CCriticalSection2::Lock hold(lock_);
    return FindNthChildLocked(parent, found, keyword, n);
}

// Expects lock_ to be held, which lets GetChildValue find the child and read its value under one
// hold.
HRESULT CDeviceDescription_PlugIn_bin::FindNthChildLocked(const DqdNodeRef* parent,
                                                          DqdNodeRef* found, const char* keyword,
                                                          DWORD n) {
    if (!found || !keyword) return E_FAIL;
    // Index 0 means no entry and is refused here, while a null parent means the top level.
    if (*keyword == '\0' || (parent && parent->index == 0)) return E_INVALIDARG;
    const std::string_view key(keyword);
    const WORD hash = BinaryDescription::Hash(key);
    const DWORD i = FindInRun(parent, [&](DWORD, const DqdRecord& r) {
        // The countdown comes last so that only matching entries use it up. With n = 2 the first
        // two matches lower it to 0 and the third is taken.
        return r.keywordHash == hash && image_->TextView(r.keyword) == key && n-- == 0;
    });
    if (i == 0) return E_INVALIDARG;
    *found = {0, i};
    return S_OK;
}

// Record indexes may come from outside (stored settings name entries by
// index), so an index outside the table answers null instead of reading past it.
const char* CDeviceDescription_PlugIn_bin::GetValueByIndex(DWORD index) {
    if (index >= image_->RecordCount()) return nullptr;
    return image_->Text(image_->Record(index).value);
}

const char* CDeviceDescription_PlugIn_bin::GetNodeValue(const DqdNodeRef* node) {
    return node ? GetValueByIndex(node->index) : nullptr;
}

HRESULT CDeviceDescription_PlugIn_bin::GetNodeValueEx(const DqdNodeRef* node, const char** text,
                                                      DWORD* length) {
    CCriticalSection2::Lock hold(lock_);
    return GetNodeValueLocked(node, text, length);
}

HRESULT CDeviceDescription_PlugIn_bin::GetNodeValueLocked(const DqdNodeRef* node, const char** text,
                                                          DWORD* length) {
    // A null node succeeds without writing the outputs, so S_OK alone does not tell a caller that
    // text was set.
    if (!node) return S_OK;
    if (!text || node->index >= image_->RecordCount()) return E_INVALIDARG;
    const WORD value = image_->Record(node->index).value;
    *text = image_->Text(value);
    // The length is optional and counts the closing NUL: "STRING" gives 7.
    if (length) *length = image_->TextLength(value) + 1;
    return S_OK;
}

HRESULT CDeviceDescription_PlugIn_bin::GetChildValue(const DqdNodeRef* parent, const char** text,
                                                     DWORD* length, const char* keyword, DWORD n) {
    if (!text || !keyword || *keyword == '\0') return E_INVALIDARG;
    CCriticalSection2::Lock hold(lock_);
    DqdNodeRef child;
    const HRESULT hr = FindNthChildLocked(parent, &child, keyword, n);
    if (FAILED(hr)) return hr;
    return GetNodeValueLocked(&child, text, length);
}

// Replaces *values only when something matched. An empty keyword counts as no match even with
// prefix set, unlike in GetValuesByKeyword.
DWORD CDeviceDescription_PlugIn_bin::CountChildren(const DqdNodeRef* parent,
                                                   std::vector<const char*>* values,
                                                   const char* keyword, bool prefix) {
    if (!keyword || *keyword == '\0') return 0;
    std::vector<const char*> found;
    FindInRun(parent, [&](DWORD, const DqdRecord& r) {
        if (KeywordMatches(image_->TextView(r.keyword), keyword, prefix))
            found.push_back(image_->Text(r.value));
        return false;
    });
    // Counted before the closing null is added, so that null is not part of the result.
    const DWORD n = static_cast<DWORD>(found.size());
    if (values && n > 0) {
        found.push_back(nullptr);
        *values = std::move(found);
    }
    return n;
}

bool CDeviceDescription_PlugIn_bin::ResetIterator(DqdNodeRef* node) {
    if (!node) return false;
    *node = {0, 1};
    return true;
}

// A null parent starts at the top level. For other parents the node is written only when a run
// exists.
bool CDeviceDescription_PlugIn_bin::FirstChild(const DqdNodeRef* parent, DqdNodeRef* node) {
    if (!parent) return ResetIterator(node);
    if (!node || parent->index == 0) return false;
    const DWORD run = RunOf(parent);
    if (run == 0) return false;
    *node = {0, run};
    return true;
}

}  // namespace Qzpf
