// Test seam of the control creation: controls of particular classes for
// element names, consulted before the specific table, so that a test can
// show a class on the sample's pages that the table does not give a name.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

// The control for an element, or null to let the tables decide.
using TestControlFactory = std::function<std::unique_ptr<CCtrlBase>(
    CSystemUIInfo* owner, IDataMgr* data, HWND dialog, const std::string& name,
    const std::string& layoutName)>;
// Replaces the factory (an empty one removes it).
void SetTestControlFactory(TestControlFactory factory);

}  // namespace Qzpf
