/*
 * Answers questions about layout elements from the parse tree reached through access_: child
 * names, keyword values, features and resource references. A keyword the element itself lacks is
 * searched for in its *Switch: blocks, where options_ supplies the chosen option and so the branch
 * to descend into. Feature collection walks the same blocks but follows their branches without
 * asking for a chosen option. Both recursions are bounded by a set of visited node indexes and by
 * kMaxSwitchDepth. The root interpreter adds searches that start at the top of the tree.
 */
#include "framework/description/dqd_interpreter.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "framework/description/resource_handler.h"
#include "framework/description/resource_reference.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

// "Name" is the odd one out, read from *rcNameID:; an unknown kind gives null, which GetResource
// turns into an exception.
const char* KeywordOfResourceKind(std::string_view kind) {
    if (kind == "Resource") return "*Resource:";
    if (kind == "Title") return "*Title:";
    if (kind == "Name") return "*rcNameID:";
    if (kind == "SubResource") return "*SubResource:";
    if (kind == "FavoriteName") return "*FavoriteName:";
    return nullptr;
}

// std::unique drops only neighbouring equals, so the sort must come first: B, A, B becomes A, B, B
// and then A, B.
template <typename Container>
void SortUnique(Container& items) {
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

// std::sort needs random access iterators, which a list lacks; overload resolution prefers this
// non-template version for lists of strings.
void SortUnique(std::list<std::string>& items) {
    items.sort();
    items.unique();
}

}  // namespace

CDQDInterpreter::~CDQDInterpreter() = default;

bool CDQDInterpreter::EnumChildren(const CLayoutInfo& element, std::list<std::string>& names,
                                   bool documentOrder) {
    return access_->EnumChildElements(&element.Node(), 2, names, true, documentOrder);
}

// Works in two hops: the child's text splits into an option name and an id, then that option under
// the RESDLL feature gives the DLL name. On false, id is 0 and dlls is untouched; a null or
// unknown kind throws.
bool CDQDInterpreter::GetResource(const CLayoutInfo& element, const char* kind,
                                  std::u16string& dlls, UINT& id) {
    id = 0;
    const char* keyword = kind ? KeywordOfResourceKind(kind) : nullptr;
    if (!keyword) throw std::invalid_argument("CDQDInterpreter::GetResource");
    std::string text;
    if (!access_->GetChildValue(&element.Node(), keyword, 0, text)) return false;
    std::string_view option, idText;
    if (!SplitResourceReference(text, option, idText)) return false;
    DqdNodeRef feature, optionNode;
    if (!access_->FindChild(nullptr, "*Feature:", "RESDLL", &feature)) return false;
    // A string_view need not end in a null, so a temporary string supplies the C string until the
    // call returns.
    if (!access_->FindChild(&feature, "*Option:", std::string(option).c_str(), &optionNode))
        return false;
    UINT parsed = 0;
    if (!ParseResourceId(idText, parsed)) return false;
    std::string name;
    // An option without *Name: is still a success, with dlls emptied.
    dlls = access_->GetChildValue(&optionNode, "*Name:", 0, name) ? Utf8ToWide(name)
                                                                  : std::u16string();
    id = parsed;
    return true;
}

bool CDQDInterpreter::GetFeature(const CLayoutInfo& element, std::string& feature) {
    return FindKeywordValue(element.Node(), "*Feature:", feature);
}

// True even when nothing is found; names already in the vector stay and are sorted in with the new
// ones.
bool CDQDInterpreter::EnumFeatures(const CLayoutInfo& element, std::vector<std::string>& features) {
    Visited visited;
    CollectFeatures(element.Node(), features, 0, visited);
    SortUnique(features);
    return true;
}

bool CDQDInterpreter::GetAttribute(std::string& text, const char* keyword,
                                   const CLayoutInfo& element) {
    if (keyword && FindKeywordValue(element.Node(), keyword, text)) return true;
    text.clear();
    return false;
}

// The element counts itself, so one with two ancestors gives 3.
int CDQDInterpreter::CountChain(const CLayoutInfo& element) const {
    int count = 0;
    for (const CLayoutInfo* e = &element; e; e = e->Parent()) ++count;
    return count;
}

// Each search starts with a fresh visited set, as blocks passed for one keyword must be open again
// to the next.
bool CDQDInterpreter::FindKeywordValue(const DqdNodeRef& node, const char* keyword,
                                       std::string& value) {
    Visited visited;
    return FindKeywordValue(node, keyword, value, 0, visited);
}

bool CDQDInterpreter::FindKeywordValue(const DqdNodeRef& node, const char* keyword,
                                       std::string& value, int depth, Visited& visited) {
    // A direct child wins over anything in a switch, and is read even at the depth limit.
    if (access_->GetChildValue(&node, keyword, 0, value)) return true;
    if (!options_ || depth >= kMaxSwitchDepth) return false;
    std::list<DqdNodeRef> switches;
    access_->EnumChildNodesList(&node, "*Switch:", switches);
    for (const DqdNodeRef& block : switches) {
        if (!visited.insert(block.index).second) continue;
        std::string feature;
        if (!access_->GetValue(&block, feature)) continue;
        PCSTR option = nullptr;
        // Without a chosen option the whole block is passed over, its *Default: included; that
        // branch serves only an option no *Case: matches.
        if (FAILED(options_->GetOption(feature.c_str(), &option)) || !option) continue;
        DqdNodeRef branch;
        if (!access_->FindChild(&block, "*Case:", option, &branch) &&
            !access_->FindNthChild(&block, "*Default:", 0, &branch))
            continue;
        // A branch without the keyword does not end the search: the next switch block is tried.
        if (FindKeywordValue(branch, keyword, value, depth + 1, visited)) return true;
    }
    return false;
}

void CDQDInterpreter::CollectFeatures(const DqdNodeRef& node, std::vector<std::string>& features,
                                      int depth, Visited& visited) {
    std::vector<std::string> own;
    access_->GetChildValues(&node, "*Feature:", own, false);
    // A node with features of its own ends the descent, so switches beside them are not examined.
    if (!own.empty()) {
        features.insert(features.end(), own.begin(), own.end());
        return;
    }
    if (depth >= kMaxSwitchDepth) return;
    std::list<DqdNodeRef> switches;
    access_->EnumChildNodesList(&node, "*Switch:", switches);
    for (const DqdNodeRef& block : switches) {
        if (!visited.insert(block.index).second) continue;
        std::list<DqdNodeRef> branches;
        access_->EnumChildNodesList(&block, "*Case:", branches);
        access_->EnumChildNodesList(&block, "*Default:", branches);
        for (const DqdNodeRef& branch : branches) {
            // Branches share the visited set with the blocks, so a node reached by two paths is
            // expanded once.
            if (visited.insert(branch.index).second)
                CollectFeatures(branch, features, depth + 1, visited);
        }
    }
}

CRootInterpreter::~CRootInterpreter() = default;

// False only when there is no RESDLL feature; options without a name are skipped.
bool CRootInterpreter::EnumResourceDlls(std::list<std::string>& names) {
    DqdNodeRef feature;
    if (!access_->FindChild(nullptr, "*Feature:", "RESDLL", &feature)) return false;
    std::list<DqdNodeRef> options;
    access_->EnumChildNodesList(&feature, "*Option:", options);
    for (const DqdNodeRef& option : options) {
        std::string name;
        if (access_->GetChildValue(&option, "*Name:", 0, name)) names.push_back(std::move(name));
    }
    SortUnique(names);
    return true;
}

bool CRootInterpreter::GetDefaultDll(const char* kind, std::u16string& dlls) {
    return kind && GetDefaultResourceDllName(access_->Description(), kind, dlls);
}

// The match is exact and null counts as an empty name, so both "docprop" and null throw, with the
// calling method's name as the message.
bool CRootInterpreter::FindHierarchy(const char* hierarchy, const char* method, DqdNodeRef& entry) {
    const std::string_view name = hierarchy ? hierarchy : "";
    if (name != "DOCPROP" && name != "DEVPROP") throw std::invalid_argument(method);
    return access_->FindChild(nullptr, "*LayoutHierarchy:", hierarchy, &entry);
}

bool CRootInterpreter::EnumTopLevels(const char* hierarchy, std::list<std::string>& names) {
    DqdNodeRef entry;
    if (!FindHierarchy(hierarchy, "CRootInterpreter::EnumTopLevels", entry)) return false;
    std::list<DqdNodeRef> pending;
    access_->EnumElementsOfLevel(&entry, 1, pending, false);
    // The list grows while it is walked; each entry is taken once, which
    // bounds the walk by the size of the description.
    std::unordered_set<DWORD> seen;
    // Appending to a std::list leaves its iterators valid, so the loop also reaches nodes added in
    // its body; a vector could reallocate under it.
    for (const DqdNodeRef& node : pending) {
        if (!seen.insert(node.index).second) continue;
        std::string name;
        if (access_->GetValue(&node, name)) names.push_back(std::move(name));
        // Runs for a node without a value too, so its descendants are still listed.
        access_->EnumElementsOfLevel(&node, 1, pending, false);
    }
    SortUnique(names);
    return true;
}

// Unlike EnumTopLevels, this neither sorts the names nor removes duplicates itself.
bool CRootInterpreter::EnumTabs(const char* hierarchy, std::list<std::string>& names) {
    DqdNodeRef entry;
    if (!FindHierarchy(hierarchy, "CRootInterpreter::EnumTabs", entry)) return false;
    access_->GetChildValuesList(&entry, "*Tab:", names, false);
    return true;
}

bool CRootInterpreter::IsHandled(const CLayoutInfo& element) const {
    return element.Row().type == 0;
}

CDlgInterpreter::~CDlgInterpreter() = default;

bool CDlgInterpreter::IsHandled(const CLayoutInfo& element) const {
    const int32_t type = element.Row().type;
    return type >= 1 && type <= 4;
}

CCtrlInterpreter::~CCtrlInterpreter() = default;

// Types 26 and 29 pass at any level, others only above level 1. Type 3 at level 2 passes both this
// test and CDlgInterpreter's, so the two do not exclude each other.
bool CCtrlInterpreter::IsHandled(const CLayoutInfo& element) const {
    const LayoutElementRow& row = element.Row();
    return row.type == 26 || row.type == 29 || row.level > 1;
}

}  // namespace Qzpf
