/*
 * Answers whether a core's plug-in wants a document event, from one fixed table per core.
 * Application escapes bypass the tables: the core's named mutex is looked up afresh on each call,
 * so the answer can change while a program runs.
 */
#include "framework/jobheader/doc_event_gates.h"

#include "platform/gdi/docevent.h"
#include "platform/kernel/mutex.h"

namespace Qzpf {
namespace {

// Events of the QUERYFILTER tables (index = event number).
constexpr bool kWantedPS[DOCUMENTEVENT_LAST] = {false, true,  false, false, true,
                                                true,  true,  false, false, false,
                                                true,  false, false, true,  true};
// Differs from the PostScript table in three places: event 6 is off, events 7 and 8 are on.
constexpr bool kWantedUni[DOCUMENTEVENT_LAST] = {false, true,  false, false, true,
                                                 true,  false, true,  true,  false,
                                                 true,  false, false, true,  true};

// Only looked at: opening takes no ownership and makes no mutex of that name.
bool MutexExists(const char16_t* name) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (!mutex) return false;
    CloseHandle(mutex);
    return true;
}

}  // namespace

bool IsDocEventAllowedPS(INT event) {
    if (event == DOCUMENTEVENT_ESCAPE) return MutexExists(kEscapeMutexPS);
    // The bounds are tested before the table is read, so negative and too large numbers give
    // false.
    return event > 0 && event < DOCUMENTEVENT_LAST && kWantedPS[event];
}

bool IsDocEventAllowedUni(INT event) {
    if (event == DOCUMENTEVENT_ESCAPE) return MutexExists(kEscapeMutexUni);
    return event > 0 && event < DOCUMENTEVENT_LAST && kWantedUni[event];
}

bool IsDocEventAllowed(int coreKind, INT event) {
    if (coreKind == kDocEventCorePS) return IsDocEventAllowedPS(event);
    if (coreKind == kDocEventCoreUnidrv) return IsDocEventAllowedUni(event);
    // Kinds 2 and 4 also end here.
    return false;
}

}  // namespace Qzpf
