// The render plug-in's folders depend one way, bottom first: where a lower
// stage calls into a stage above it, it calls through a hook table it owns.
// The tables are filled in here, at the top, when the module is loaded
// (before any of its entries can be called).
#include "render/device/ddi_hooks.h"
#include "render/drawing/drawing_hooks.h"
#include "render/escapes/drv_escape.h"
#include "render/escapes/fourcc_escapes.h"
#include "render/escapes/private_job_escapes.h"
#include "render/job/job_hooks.h"
#include "render/job/oem_job.h"
#include "render/job/page_records.h"
#include "render/job/page_sequence.h"
#include "render/marking/job_marking.h"
#include "render/settings/settings_hooks.h"

namespace {

struct StageHooksInstaller {
    StageHooksInstaller() {
        gDrawingHooks.ensurePageContent = &EnsurePageContent;
        gDrawingHooks.setPageAxis = &SetPageAxis;
        gSettingsHooks.enableRecord = &DrvEnablePDEV;
        gSettingsHooks.resetRecord = &DrvResetPDEV;
        gSettingsHooks.surfaceSize = &GetSurfaceSize;
        gSettingsHooks.driverEscape = &HandleDrvEscape;
        gSettingsHooks.applyEscapeLayoutOverrides = &ApplyPescLayoutOverrides;
        SetJobInformationFileLoader(&LoadJobInformationFile);
        gJobHooks.asksForMarkedCopies = &AsksForMarkedCopies;
        gJobHooks.sendStoredJobMarked = &SendStoredJobMarked;
        gJobHooks.copyToFolderDestination = &CopyToFolderDestination;
    }
};

const StageHooksInstaller gStageHooksInstaller;

}  // namespace
