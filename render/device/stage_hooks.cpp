// The render plug-in's folders depend one way, bottom first: where a lower
// stage calls into a stage above it, it calls through a hook table it owns.
// The tables are filled in here, at the top, when the module is loaded
// (before any of its entries can be called).
#include "render/drawing/drawing_hooks.h"
#include "render/job/page_records.h"
#include "render/job/page_sequence.h"

namespace {

struct StageHooksInstaller {
    StageHooksInstaller() {
        gDrawingHooks.ensurePageContent = &EnsurePageContent;
        gDrawingHooks.setPageAxis = &SetPageAxis;
    }
};

const StageHooksInstaller gStageHooksInstaller;

}  // namespace
