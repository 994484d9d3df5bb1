// The layer's table of kernel handles: files, find searches and any other
// object the layer hands out as a HANDLE. CloseHandle works on all of them.
#pragma once

#include <memory>

#include "platform/base/wintypes.h"

namespace qz {

// Base of every object behind a HANDLE; the object lives while the table or
// a caller holding a shared_ptr keeps it.
class KernelObject {
  public:
    virtual ~KernelObject() = default;
    // Called by CloseHandle before the entry leaves the table; false makes
    // CloseHandle fail (the handle is removed anyway).
    virtual bool close() { return true; }
};

// An object WaitForSingleObject can wait for (threads, mutexes).
class WaitableObject : public KernelObject {
  public:
    // WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT after at most `milliseconds`
    // (INFINITE: no limit); WAIT_FAILED with the last error set.
    virtual DWORD wait(DWORD milliseconds) = 0;
};

// Adds an object and returns its handle (never null or INVALID_HANDLE_VALUE).
// Handle values are small integers, so they fit a 4-byte field.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// The object of a handle, or null for an unknown handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Removes the handle (calling close()); false for an unknown handle.
bool ReleaseHandle(HANDLE handle);

}  // namespace qz
