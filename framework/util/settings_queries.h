// Answers to recurring questions about a printer's settings, read through the
// device model manager or the data manager, so that each rule lives in one
// place: finishing codes, tray numbering, model-identifier groups, paper-size
// codes, booklet paper, header, footer and watermark tests, and more.
#pragma once

#include "framework/constraints/cst_handler.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {

class IDataMgr;

// Evaluates a constraint-macro reference for the manager without a
// constraint handler; true when the macro exists and could be evaluated.
bool EvaluateConstraintMacro(IDeviceModelMgr* manager, const char* expression, const char* feature,
                             CstOptionSet& options);

}  // namespace Qzpf
