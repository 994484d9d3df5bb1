// Where the plug-in object's DocumentEvent goes: the QUERYFILTER answer of
// each core, and the process-wide registry of document-event objects, one
// per printer handle from CREATEDCPRE to DELETEDC. The registry keeps the
// plug-in module loaded while any object lives, and an object stays alive
// while an event of another thread still runs on it.
#pragma once

#include <memory>

#include "config/printtime/doc_event.h"
#include "framework/jobheader/doc_event_gates.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// A new object of the core kind (1 PostScript, 3 Unidrv), registered under the
// printer handle; null for another kind or when memory runs out.
std::shared_ptr<CDocEvent> CreateDocEventObject(HANDLE printer, int coreKind);
// True when the handle was new; an object registered under it before is let go.
bool RegisterDocEventObject(HANDLE printer, std::shared_ptr<CDocEvent> object);
std::shared_ptr<CDocEvent> FindDocEventObject(HANDLE printer);
// True when an object was registered under the handle.
bool RemoveDocEventObject(HANDLE printer);
// Objects registered now.
size_t CountDocEventObjects();

}  // namespace Qzpf
