// Process-level services of the render plug-in: its module and folder, the
// resource-string DLL with its reference count, the host process tests,
// the Windows user name, the capability keywords of the description, the
// regional paper default and country rules of the user's locale, code-page
// conversions, number parsing, the trace-log folder and the translation of
// old setting item numbers.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

class COemPDEV;
class RenderDeviceBridge;
class DeviceDatabaseServices;

// ---- module, folder and resource strings ------------------------------------------

// The plug-in's folder (of the module the module entry keeps) with its final backslash into a
// buffer of at least 520 bytes; 1, or 0 for a smaller buffer or when the path cannot be read.
int GetModuleDirectory(WCHAR* buffer, DWORD sizeInBytes);

// Loads the resource-string DLL named by the PDEV's printer (a bare file
// name, from the plug-in's folder only) on the first use and counts uses;
// 1 when the caller now holds a use, which it gives back with
// FreeResourceStringDll (a caller that holds none must not).
int LoadResourceStringDll(COemPDEV* pdev);
void FreeResourceStringDll();
HMODULE GetResourceModule();
// String 8308 of the resource DLL as a number: its language ID; 0 when missing.
int GetResourceLangId(uint16_t* langId);
// String 26102 ("Custom" when missing) followed by index + 1.
int GetCustomPaperName(int index, WCHAR* buffer, DWORD sizeInChars);

// What the device database asks of the render core (plug-in folder,
// regional paper default, resource DLL language), answered by these
// helpers; the module entry installs it with SetDeviceDatabaseServices.
DeviceDatabaseServices* GetRenderDatabaseServices();

// ---- identity and host ------------------------------------------------------------

// The user's name ("UnknownUser" when none can be found); its length.
int GetWindowsUserName(WCHAR* buffer, DWORD sizeInChars);
// The host executable's file name in a new GlobalAlloc block; null on failure.
WCHAR* GetHostFileName();
int IsSplwow64Host();
// 1 when the host is the application that gets the larger hook table.
int IsKnownHostApplication();
// "<drive>\DEBUG_LOG\WIN2000" made when missing; 1 with its path in the buffer.
int CreateDebugLogFolder(WCHAR* buffer, DWORD sizeInChars);

// ---- capabilities and device mode -------------------------------------------------

int IsCapabilitySupported(COemPDEV* pdev, uint32_t code);
int IsCapabilitySupportedFor(RenderDeviceBridge* device, uint32_t code);
// The description's device mode 0-3 as 1-4; 0 when missing or unknown.
int GetRenderDeviceModeCode(RenderDeviceBridge* device);
int GetFeatureRange(RenderDeviceBridge* device, const char* feature, int32_t* minimum,
                    int32_t* maximum);

// ---- locale rules -----------------------------------------------------------------

// 1 with *metric (0 Letter, 1 metric) when the user's country can be read.
int IsMetricCountry(int* metric);
// 2 for flag 0; otherwise 1 (Letter) or 2 (metric), decided once.
int GetRegionalPaperDefault(int flag);
uint8_t GetUserCountryGroup(int flag);
uint8_t GetUserCountryFlag();

// ---- numbers, texts and conversions -----------------------------------------------

int IsVersionAtLeast(uint32_t a, uint32_t b);
int ClearTriple(const void* ignored, uint32_t out[3]);
int32_t WideToInt(const WCHAR* text);
// "0x"/"0X" and hex digits, or decimal digits only; 1 with the value.
int ParseNumberText(const char* text, uint32_t* value);
size_t BoundedWideLength(const WCHAR* text, size_t limit);
// GlobalAlloc blocks in the code page (an unknown page is the ANSI page):
// *length without the terminator; *count with it. 1, or 0 on failure.
int WideToMultiByteAlloc(const WCHAR* text, char** block, int* length, UINT codePage);
int MultiByteToWideAlloc(const char* text, WCHAR** block, int* count, UINT codePage);

// ---- setting item numbers ---------------------------------------------------------

constexpr uint32_t kItemTableKindKeep = 0x5002;
// The current number of an old setting item number; 1, or 0 when not found.
int TranslateItemId(uint32_t item, uint32_t* out, uint32_t kind);
