// The printer-data marks that tie the settings stores' feature-data cache to
// the description's source signature, and the two printer-data readers the
// stores use for cached records and keyword lists.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// The id the marks hold for a description of `signature` in this process.
// A settings store leaves out the features the process's core keeps itself,
// so a store's layout follows the core: the Unidrv core's id is the
// signature, every other core's (the PostScript core's, and a process whose
// core is not known yet, whose stores are laid out as the PostScript core's)
// is the signature with kOtherCoreCacheMark flipped. A printer used on both
// cores thus never takes one core's cached layout for the other's.
inline constexpr DWORD kOtherCoreCacheMark = 0x50530000;
DWORD FeatureDataCacheIdFor(DWORD signature);

// "FeatureDataCache_ID" holds `id` (a missing mark counts as id 0). A value
// shorter than 4 bytes matches no id.
bool IsFeatureDataCacheCurrent(HANDLE printer, DWORD id);
// A copy of the REG_BINARY value `name` under "PrinterDriverData" when the
// cache is current for `id`; null otherwise. `size` receives its size.
std::unique_ptr<BYTE[]> GetFeatureDataCacheValue(HANDLE printer, LPCWSTR name, DWORD* size,
                                                 DWORD id);
// Marks the cache as written for `id`: the check value first, then the mark;
// the result of the second write (true at once when already current).
bool SetFeatureDataCacheId(HANDLE printer, DWORD id);
// Both marks agree (an interrupted SetFeatureDataCacheId leaves them apart).
bool IsFeatureDataCacheConsistent(HANDLE printer);
bool WriteDriverDataBinary(HANDLE printer, LPCWSTR name, const BYTE* data, DWORD size);

// REG_BINARY under "PrinterDriverData" (or its sub-key) into `bytes`; true
// only for an existing, non-empty value of that type read completely.
bool GetPrinterDataByteVector(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                              std::vector<BYTE>& bytes);
// REG_MULTI_SZ: one string per NUL-terminated entry, up to the empty entry or
// the end of the data (a last entry without its NUL is kept, never read past).
bool GetPrinterDataMultiString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                               std::list<std::u16string>& strings);

}  // namespace Qzpf
