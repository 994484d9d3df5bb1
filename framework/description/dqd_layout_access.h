// Description queries over layout elements: the children of an entry whose
// keywords are layout element kinds of a given table level.
#pragma once

#include <list>
#include <string>

#include "framework/description/dqd_access.h"

namespace Qzpf {

class CDQDLayoutAccess : public CDQDAccess {
  public:
    using CDQDAccess::CDQDAccess;
    ~CDQDLayoutAccess() override;

    // References of the children of `parent` whose keyword is on a table row
    // of `level` (or, with `deeper`, of that level or below), row by row in
    // table order. Returns the number added.
    virtual int EnumElementsOfLevel(const DqdNodeRef* parent, int level,
                                    std::list<DqdNodeRef>& nodes, bool deeper);
    // Names (values) of the same children. Without `documentOrder` they come
    // row by row in table order; with it, in the order of the parent's
    // children. True when anything was added.
    virtual bool EnumChildElements(const DqdNodeRef* parent, int level,
                                   std::list<std::string>& names, bool deeper, bool documentOrder);
};

}  // namespace Qzpf
