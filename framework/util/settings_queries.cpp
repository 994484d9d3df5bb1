#include "framework/util/settings_queries.h"

#include "framework/constraints/cst_macro.h"

namespace Qzpf {

bool EvaluateConstraintMacro(IDeviceModelMgr* manager, const char* expression, const char* feature,
                             CstOptionSet& options) {
    if (manager == nullptr) return false;
    return EvaluateCstMacro(manager->GetPlugInDescription(), manager, expression, feature, options);
}

}  // namespace Qzpf
