// What the tidying of document-properties files reads from a record, for
// tests and the fuzz target: the owner window and module instance of a
// record's value, whether a name is one of the driver's own files, and the
// staleness rule over the two times.
#pragma once

#include <span>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf::docprop {

// The 8-byte value: the owner's top-level window (32-bit) and that window's
// module instance (32-bit); false for a value of any other size.
bool ParseRecord(std::span<const BYTE> value, DWORD& window, DWORD& instance);
// True for a name directly in `folder` that begins with the driver's prefix
// "qz" (letters compared without case) and climbs nowhere.
bool IsOwnFileName(const std::u16string& name, const std::u16string& folder);
// A file whose owner is gone is stale once the upper 32 bits of now exceed
// those of its last write by more than 1000 (about five days); a last write
// later than now is never stale.
bool IsOldEnough(const FILETIME& now, const FILETIME& lastWrite);

}  // namespace Qzpf::docprop
