/*
 * Forwards each query to the description object and turns its HRESULT into true, false or a count,
 * copying the texts so that callers hold no pointers into the description. The vector and list
 * variants share two templates, and listing child nodes builds on listing their values. Without a
 * description every query fails quietly.
 */
#include "framework/description/dqd_access.h"

namespace Qzpf {

CDQDAccess::~CDQDAccess() = default;

template <typename Out>
bool CDQDAccess::ValuesInto(const DqdNodeRef* parent, const char* keyword, Out& values,
                            bool prefix) {
    if (!description_) return false;
    const char* const* array = nullptr;
    DWORD count = 0;
    if (description_->GetValueArray(parent, &array, &count, keyword, prefix) != S_OK) return false;
    // Appends to what the container already holds; each element is a copy made from the
    // description's own array.
    for (DWORD i = 0; i < count; ++i) values.emplace_back(array[i]);
    return true;
}

template <typename Out>
int CDQDAccess::EnumInto(const DqdNodeRef* parent, const char* keyword, Out& nodes) {
    std::vector<std::string> values;
    // GetChildValues also answers false when there is no description, which is why the loop below
    // uses description_ unchecked.
    if (!GetChildValues(parent, keyword, values, false)) return 0;
    int added = 0;
    for (const std::string& value : values) {
        DqdNodeRef node;
        // Searching by value finds the first entry with that value, so equal values would add the
        // same reference again.
        if (description_->FindChild(parent, &node, keyword, value.c_str()) == S_OK) {
            nodes.push_back(node);
            ++added;
        }
    }
    return added;
}

int CDQDAccess::EnumChildNodes(const DqdNodeRef* parent, const char* keyword,
                               std::vector<DqdNodeRef>& nodes) {
    return EnumInto(parent, keyword, nodes);
}

int CDQDAccess::EnumChildNodesList(const DqdNodeRef* parent, const char* keyword,
                                   std::list<DqdNodeRef>& nodes) {
    return EnumInto(parent, keyword, nodes);
}

bool CDQDAccess::GetChildValues(const DqdNodeRef* parent, const char* keyword,
                                std::vector<std::string>& values, bool prefix) {
    return ValuesInto(parent, keyword, values, prefix);
}

bool CDQDAccess::GetChildValuesList(const DqdNodeRef* parent, const char* keyword,
                                    std::list<std::string>& values, bool prefix) {
    return ValuesInto(parent, keyword, values, prefix);
}

bool CDQDAccess::FindChild(const DqdNodeRef* parent, const char* keyword, const char* value,
                           DqdNodeRef* found) {
    return description_ && description_->FindChild(parent, found, keyword, value) == S_OK;
}

bool CDQDAccess::FindNthChild(const DqdNodeRef* parent, const char* keyword, DWORD n,
                              DqdNodeRef* found) {
    return description_ && description_->FindNthChild(parent, found, keyword, n) == S_OK;
}

bool CDQDAccess::GetValue(const DqdNodeRef* node, std::string& value) {
    // The node is checked here because GetNodeValueEx answers S_OK for a null one without writing
    // a text.
    if (!description_ || !node) return false;
    const char* text = nullptr;
    DWORD length = 0;
    if (description_->GetNodeValueEx(node, &text, &length) != S_OK || !text) return false;
    value = text;
    return true;
}

bool CDQDAccess::GetChildValue(const DqdNodeRef* parent, const char* keyword, DWORD n,
                               std::string& value) {
    if (!description_) return false;
    const char* text = nullptr;
    DWORD length = 0;
    if (description_->GetChildValue(parent, &text, &length, keyword, n) != S_OK || !text)
        return false;
    // Assigned only on success, so after a failure the caller's string is unchanged.
    value = text;
    return true;
}

}  // namespace Qzpf
