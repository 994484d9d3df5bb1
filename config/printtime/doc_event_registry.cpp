/*
 * Answers a printer driver's document events by routing each one to an object kept per printer
 * handle. The filter query is answered from the event gates alone, without an object. CREATEDCPRE
 * makes and registers the object, later events look it up by handle, and DELETEDC runs on it
 * before its entry is dropped. One mutex guards the map, and entries leave it under the lock but
 * are released after it.
 */
#include "config/printtime/doc_event_registry.h"

#include <map>
#include <mutex>
#include <new>

#include "config/core/module_state.h"
#include "config/printtime/doc_event_pclzlt.h"
#include "config/printtime/print_time_services.h"
#include "platform/base/lasterror.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/docevent.h"
#include "platform/kernel/mutex.h"
#include "platform/modules/module.h"

namespace Qzpf {
namespace {

// One registered object with the extra load reference it holds on the
// plug-in's module (null when the module's name could not be had).
struct Entry {
    std::shared_ptr<CDocEvent> object;
    HMODULE moduleReference = nullptr;
};

struct Registry {
    std::mutex lock;
    std::map<HANDLE, Entry> entries;
};

// An object of the module: it goes with the module when the module is
// unloaded, which cannot happen while an entry holds its load reference.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Loading the module again by its full path raises its load count, which Release lowers with
// FreeLibrary. A result of MAX_PATH means the path was cut short, so no reference is taken.
HMODULE TakeModuleReference() {
    HINSTANCE module = ModuleState().module.load();
    if (!module) return nullptr;
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryW(path);
}

// The entry is let go outside the lock: deleting the object may free what
// another thread's event still uses only once that event has finished with
// its own reference.
void Release(Entry&& entry) {
    // The object goes first, since its destructor may run here and needs the module's code still
    // loaded.
    entry.object.reset();
    if (entry.moduleReference) FreeLibrary(entry.moduleReference);
}

INT AnswerQueryFilter(ULONG outputSize, LPVOID output, int coreKind) {
    constexpr size_t kHead = offsetof(DOCEVENT_FILTER, aDocEventCall);
    // A size below the head would wrap round in the unsigned subtraction for the room.
    if (!output || outputSize < kHead) return DOCUMENTEVENT_FAILURE;
    auto* filter = static_cast<DOCEVENT_FILTER*>(output);
    // The entries fit the caller's allocation and the bytes it gave.
    const size_t room =
        std::min<size_t>(filter->cElementsAllocated, (outputSize - kHead) / sizeof(DWORD));
    UINT needed = 0, returned = 0;
    for (INT event = DOCUMENTEVENT_FIRST; event < DOCUMENTEVENT_LAST; ++event) {
        // These two are listed whatever the gates say, because the registry needs them to create
        // and remove the object.
        const bool wanted = event == DOCUMENTEVENT_CREATEDCPRE || event == DOCUMENTEVENT_DELETEDC ||
                            (coreKind == kDocEventCorePS ? IsDocEventAllowedPS(event)
                                                         : IsDocEventAllowedUni(event));
        if (!wanted) continue;
        // Counting goes on past the room, so the caller learns the full size: with 3 entries
        // allocated and 8 events wanted, 3 are returned and 8 needed.
        ++needed;
        if (returned < room) DocEventCalls(filter)[returned++] = static_cast<DWORD>(event);
    }
    filter->cElementsReturned = returned;
    filter->cElementsNeeded = needed;
    return DOCUMENTEVENT_SUCCESS;
}

}  // namespace

std::shared_ptr<CDocEvent> CreateDocEventObject(HANDLE printer, int coreKind) {
    std::shared_ptr<CDocEvent> object;
    if (coreKind == kDocEventCorePS)
        object = std::shared_ptr<CDocEvent>(new (std::nothrow) CDocEventPS(printer));
    else if (coreKind == kDocEventCoreUnidrv)
        object = std::shared_ptr<CDocEvent>(new (std::nothrow) CDocEventPCLZLT(printer));
    if (object) RegisterDocEventObject(printer, object);
    return object;
}

bool RegisterDocEventObject(HANDLE printer, std::shared_ptr<CDocEvent> object) {
    // The module reference is taken before the lock, so the loader is not called while the
    // registry is held.
    Entry fresh{std::move(object), TakeModuleReference()};
    Entry old;
    bool isNew = true;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        auto it = r.entries.find(printer);
        if (it != r.entries.end()) {
            // Moving an Entry only copies its plain module handle, so the slot must be overwritten
            // next, or one reference would be freed twice.
            old = std::move(it->second);
            isNew = false;
        }
        r.entries[printer] = std::move(fresh);
    }
    Release(std::move(old));
    return isNew;
}

std::shared_ptr<CDocEvent> FindDocEventObject(HANDLE printer) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    if (r.entries.empty()) return nullptr;
    auto it = r.entries.find(printer);
    // The pointer is copied under the lock, so the caller's share keeps the object alive if
    // another thread removes the entry.
    return it == r.entries.end() ? nullptr : it->second.object;
}

bool RemoveDocEventObject(HANDLE printer) {
    Entry old;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        auto it = r.entries.find(printer);
        if (it == r.entries.end()) return false;
        old = std::move(it->second);
        r.entries.erase(it);
    }
    Release(std::move(old));
    return true;
}

size_t CountDocEventObjects() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    return r.entries.size();
}

INT DispatchDocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inputSize, LPVOID input,
                          ULONG outputSize, LPVOID output, IUnknown* coreHelper, int coreKind) {
    if (escape == DOCUMENTEVENT_QUERYFILTER) return AnswerQueryFilter(outputSize, output, coreKind);
    std::shared_ptr<CDocEvent> object;
    if (escape == DOCUMENTEVENT_CREATEDCPRE) {
        const auto* pre = static_cast<const DOCEVENT_CREATEDCPRE*>(input);
        // An information context gets success but no object, and an entry already under the handle
        // stays. A null or short input skips this test and creates one.
        if (pre && inputSize >= sizeof(DOCEVENT_CREATEDCPRE) && pre->bIC)
            return DOCUMENTEVENT_SUCCESS;
        object = CreateDocEventObject(printer, coreKind);
    } else {
        object = FindDocEventObject(printer);
    }
    if (!object) return DOCUMENTEVENT_UNSUPPORTED;
    INT result = object->Dispatch(escape, dc, inputSize, input, outputSize, output, coreHelper);
    if (escape == DOCUMENTEVENT_DELETEDC) {
        RemoveDocEventObject(printer);
        // The entry is gone by now, so an event the object did not handle still counts as done;
        // other results pass unchanged.
        if (result == DOCUMENTEVENT_UNSUPPORTED) result = DOCUMENTEVENT_SUCCESS;
    }
    return result;
}

}  // namespace Qzpf
