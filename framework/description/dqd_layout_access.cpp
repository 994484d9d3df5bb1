#include "framework/description/dqd_layout_access.h"

#include <map>

#include "framework/description/layout_info.h"

namespace Qzpf {

CDQDLayoutAccess::~CDQDLayoutAccess() = default;

int CDQDLayoutAccess::EnumElementsOfLevel(const DqdNodeRef* parent, int level,
                                          std::list<DqdNodeRef>& nodes, bool deeper) {
    int added = 0;
    for (const LayoutElementRow& row : kLayoutElementTable) {
        if (RowOnLevel(row, level, deeper)) added += EnumChildNodesList(parent, row.keyword, nodes);
    }
    return added;
}

bool CDQDLayoutAccess::EnumChildElements(const DqdNodeRef* parent, int level,
                                         std::list<std::string>& names, bool deeper,
                                         bool documentOrder) {
    std::list<std::string> found;
    for (const LayoutElementRow& row : kLayoutElementTable) {
        if (RowOnLevel(row, level, deeper)) GetChildValuesList(parent, row.keyword, found, false);
    }
    if (found.empty()) return false;
    if (!documentOrder) {
        names.splice(names.end(), found);
        return true;
    }
    // Every child's value in document order; each value the table walk found
    // is taken as often as it was found, so other entries with the same value
    // (a "*Feature:" named like a control, say) add nothing.
    std::map<std::string, size_t> wanted;
    for (const std::string& name : found) ++wanted[name];
    std::list<std::string> all;
    if (!description_ || description_->GetValuesByKeyword(parent, all, "", true) != S_OK)
        return false;
    bool added = false;
    for (std::string& value : all) {
        auto it = wanted.find(value);
        if (it == wanted.end() || it->second == 0) continue;
        --it->second;
        names.push_back(std::move(value));
        added = true;
    }
    return added;
}

}  // namespace Qzpf
