// Constraint macros outside the rules: "@Name" references in attribute values
// and option filters, evaluated for a device model manager without a
// constraint handler.
#pragma once

#include "framework/constraints/cst_handler.h"

namespace Qzpf {

class CDeviceDescription_PlugIn;

// True when `expression` is a macro reference of the description that could
// be evaluated; its options are appended to `options`. A macro the
// description does not have answers false.
bool EvaluateCstMacro(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager,
                      const char* expression, const char* feature, CstOptionSet& options);

}  // namespace Qzpf
