/*
 * Keeps a layout element's data as passed in; the parent is not owned, and the row must index
 * kLayoutElementTable, since Row() uses it directly.
 */
#include "framework/description/layout_info.h"

#include <utility>

namespace Qzpf {

CLayoutInfo::CLayoutInfo(const DqdNodeRef& node, const CLayoutInfo* parent, int row,
                         std::string name)
    : node_(node), parent_(parent), row_(row), name_(std::move(name)) {}

CLayoutInfo::~CLayoutInfo() = default;

int CLayoutInfo::GetTableRow() const {
    return row_;
}

const std::string& CLayoutInfo::GetName() const {
    return name_;
}

}  // namespace Qzpf
