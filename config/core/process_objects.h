// The configuration plug-in's process-wide objects that are not the
// framework's own: the lock every DevMode call holds, the lock of the
// special-pages list views, the remembered "ShareCustomForm" value of the
// custom-form dialog, and the overlay table of the finishing preview. They
// are made when the module is loaded (before its entry runs) and destroyed
// when it is unloaded, in the reverse order. The description cache, the
// attribute cache, the forms list, the resource-module cache and the trace
// log keep their own locks inside the framework.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/synch.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// Held across the whole of each IOemUI::DevMode call. Inside it the
// description cache's lock may be taken, never the other way round.
CRITICAL_SECTION& DevModeLock();
// Guards the process-wide special-pages list-view information.
CRITICAL_SECTION& SpecialPagesLock();

// "On" in a freshly loaded module; the custom-form dialog keeps its last
// choice ("On" or "Off") here for as long as the module stays loaded.
std::string GetSharedCustomFormValue();
void SetSharedCustomFormValue(std::string_view value);

// One overlay picture of the finishing preview: the bitmap (in the printer's
// resource module) and where it is drawn; x 96 with y -1 marks the pictures
// drawn without a position of their own.
struct FinishingOverlay {
    const char* key;
    WORD bitmapId;
    int x;
    int y;
    int kind;
};
inline constexpr size_t kFinishingOverlayCount = 105;
std::span<const FinishingOverlay> FinishingOverlayTable();
std::optional<FinishingOverlay> FindFinishingOverlay(std::string_view key);

}  // namespace Qzpf
