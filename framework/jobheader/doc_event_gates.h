// Which document events of a core the configuration plug-in takes (its
// QUERYFILTER answer), and the gate of application escapes: delivered only
// while an outside program holds the core's named mutex. Both plug-ins and
// the document-monitor client ask the same lists.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

// Core kinds the document events are told: 1 PostScript, 3 Unidrv (2 to 4
// bind the model as Unidrv).
inline constexpr int kDocEventCorePS = 1;
inline constexpr int kDocEventCoreUnidrv = 3;

// Names of the mutexes an outside program holds while it wants application
// escapes delivered.
inline constexpr char16_t kEscapeMutexPS[] = u"Local\\Mutex for DDM IF";
inline constexpr char16_t kEscapeMutexUni[] = u"Local\\Mutex for UniDrv DDM IF";

// Whether the event belongs in the core's QUERYFILTER answer (ESCAPE only
// while the core's mutex exists; the test leaves no mutex behind).
bool IsDocEventAllowedPS(INT event);
bool IsDocEventAllowedUni(INT event);
// The list of the core kind (1 PostScript, 3 Unidrv); false for any other kind.
bool IsDocEventAllowed(int coreKind, INT event);

}  // namespace Qzpf
