// The two lists of function-ID adapters, in their order of precedence: the
// one of the function-ID manager and the one of the marking plug-in handler.
// Both depend on the page-description language and the model group as they
// are when the list is built.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/adapters/ddm_adapter.h"
#include "framework/adapters/ddm_feature.h"

namespace Qzpf {

enum class AdapterListKind {
    kManager,
    // The marking plug-in's: its own paper sizes first, no writable output sizes.
    kMarking,
};

// What the list depends on.
struct AdapterListConditions {
    std::string pdlKind;
    WORD modelGroup = 0;
};

// The current "PDLKind" (empty when unreadable) and the "*ModelID:" group
// (0 when unreadable).
AdapterListConditions ReadAdapterListConditions(CDeviceModelMgr* owner);

// Makes the adapters of one list with `owner` and hands each to `add` in
// order; the description's mappings use `ddmFeature`.
void BuildDdmAdapterList(CDeviceModelMgr* owner, CDdmFeature* ddmFeature, AdapterListKind kind,
                         const std::function<void(std::unique_ptr<CDdmAdapter>)>& add);

}  // namespace Qzpf
