// The binding of the outside marking plug-in library ("Veritaging"): where it
// is installed and which drivers it supports (HKEY_LOCAL_MACHINE), loading it
// by its registered path, and one wrapper per "QZVTG_" entry point. Each
// wrapper looks its entry point up at every call and answers the documented
// failure value when the library lacks it.
//
// A handle made by VtgCreateHandle keeps its own reference on the library, so
// releasing one handle never unloads the library under another still open.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

namespace Qzpf {

// One function ID the marking plug-in asks the driver for (12 bytes,
// little-endian): the size (12) set by the driver, the value filled by the
// driver, the plug-in's function number.
struct VtgIdRecord {
    DWORD size;
    LONG value;
    WORD functionId;
    WORD reserved;
};
static_assert(sizeof(VtgIdRecord) == 12);

// The library's handle of one session; 0 is no handle.
using VTGHANDLE = uintptr_t;

// The most ID records and the largest settings block the driver takes from
// the library: its counts and sizes are checked before they size anything.
inline constexpr LONG kVtgMaxIds = 4096;
inline constexpr LONG kVtgMaxSettingsBytes = 64 * 1024;

// The registry key of the library and the value holding its path.
inline constexpr char kVtgRegistryKey[] = "SOFTWARE\\Velmora\\Vavivozeze Ziviz";
inline constexpr char kVtgInstallPathValue[] = "DRVIFInstallPath";

// The library's path is registered and the file can be opened for reading.
int VtgIsInstalled();
// A value of the "PRINTERS" sub-key whose name holds "TYPE_" with a digit as
// its sixth character quotes the driver name ("\"<name>\"") in its data.
int VtgIsPrinterRegistered(const char* driverName);
// Loads the library and asks it for a handle; 0 (and the library released)
// when it cannot be loaded or gives none.
VTGHANDLE VtgCreateHandle(const char* printerName, const char* driverName, const char* language,
                          LONG number);
void VtgReleaseHandle(VTGHANDLE handle);
// 1 when the user accepted the dialog; -1 (with a warning box on `window`
// when one is given) when the entry point is missing or failed.
LONG VtgDisplayUI(VTGHANDLE handle, HWND window, BYTE* buffer, LONG size, LONG* enabled);
LONG VtgGetSizeOfSettings(VTGHANDLE handle);
LONG VtgSetVTGSettings(VTGHANDLE handle, const BYTE* settings, LONG size, const BYTE* extra,
                       LONG extraSize);
LONG VtgCheckConflict(VTGHANDLE handle, VtgIdRecord* records, const BYTE* settings, LONG size,
                      HWND window);
LONG VtgGetNumOfIDs(VTGHANDLE handle);
LONG VtgGetIDList(VTGHANDLE handle, VtgIdRecord* records);
LONG VtgSetDriverSettings(VTGHANDLE handle, VtgIdRecord* records);
LONG VtgGetNumOfOutputs(VTGHANDLE handle);
// The job information record (800 bytes, see the render side's marking
// wrappers); 0 when the entry point is missing or failed.
LONG VtgSetJobInfo(VTGHANDLE handle, const BYTE* record);
// Adds the marks of output `index` from the file `source` into `output`;
// 0 when the entry point is missing or failed.
LONG VtgAddVT(VTGHANDLE handle, const char* source, const char* output, LONG value, LONG index);

// The number of handles open in this process (each holds the library).
size_t VtgOpenHandleCount();

}  // namespace Qzpf
