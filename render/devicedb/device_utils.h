// Device utilities beside the database: readers of the render keywords of
// the description files (through the render device record's settings
// bridge), setting items as 32-bit values, the OS version codes and the
// code-page conversions the database and its callers use.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

// The part of the render device record these utilities use: its settings
// bridge and setting items. The render core gives each device record one.
class RenderDeviceBridge {
  public:
    virtual ~RenderDeviceBridge() = default;
    // 1 on success, 0 otherwise (text in the caller's buffer).
    virtual int GetSettingValueA(const char* feature, DWORD size, char* buffer) = 0;
    virtual int GetDescriptionValueA(const char* keyword, DWORD size, char* buffer) = 0;
    virtual int GetFeatureKeywordValueA(const char* feature, const char* keyword, DWORD size,
                                        char* buffer) = 0;
    virtual int IsValueInKeywordList(const char* keyword, const char* feature,
                                     const char* value) = 0;
    virtual int GetDriverRegistryKeyPath(DWORD size, WCHAR* buffer) = 0;
    // Status 0 on success; `width` in: the bytes of `value`, out: the bytes written.
    virtual int GetSettingItem(uint16_t itemId, DWORD* width, void* value) = 0;
    virtual void SetSettingItemValue(uint16_t itemId, uint32_t value) = 0;
};

// Keyword readers: status 0 with the answer, 1 when the keyword is missing or
// its text is not one of the known values.
uint16_t IsBypassPaperTypeDuplexCapable(RenderDeviceBridge* device, uint8_t* capable);
uint16_t GetModuleDllKeyword(RenderDeviceBridge* device, uint16_t key, std::u16string* name);
uint16_t GetColorDeviceType(RenderDeviceBridge* device, uint16_t* type);
uint16_t GetRenderDeviceMode(RenderDeviceBridge* device, uint16_t* mode);
uint16_t GetUserPaperUnit(RenderDeviceBridge* device, uint16_t* unit);
uint16_t GetMaxCopies(RenderDeviceBridge* device, uint16_t* copies);
uint16_t GetFontStreamSetting(RenderDeviceBridge* device, uint32_t* value);
uint16_t GetDriverRegistryKeyPathAlloc(RenderDeviceBridge* device, std::u16string* path);

// Setting items.
uint16_t GetFixedItemType(uint16_t itemId, uint16_t* type, uint16_t* size, uint32_t* flags);
// The item read with the width of its type; a string item gives its address,
// so the result is pointer-sized. 0 on failure or for another type.
intptr_t GetItemAsInt(RenderDeviceBridge* device, uint16_t itemId, uint16_t itemType);
int SetItemValueChecked(RenderDeviceBridge* device, uint16_t itemId, uint32_t value);

// OS version codes; 1 on success, -1 without a code pointer or version.
int GetOsVersionCode(uint16_t* code);
int GetOsFeatureLevel(uint16_t* level);
bool IsOsVersionAtLeastMajorMinor(DWORD major, DWORD minor);
bool IsWindowsXpOrLater();

// Code pages: a known page as it is, else (and for 0) the ANSI page.
UINT ResolveCodePage(UINT codePage);
int WideToNarrowCp(UINT codePage, const WCHAR* wide, char* buffer, int size);
char* WideToNarrowAlloc(UINT codePage, const WCHAR* wide);  // free with delete[]
int NarrowToWideCp(UINT codePage, WCHAR* buffer, const char* narrow, int length);
WCHAR* NarrowToWideAlloc(UINT codePage, const char* narrow, int* count);  // free with delete[]
int NarrowToWideAnsi(WCHAR* buffer, int byteSize, const char* narrow, int narrowLength);
void NarrowToWideFixed(WCHAR* buffer, const char* narrow, int length);
void WideStrCopyN(WCHAR* destination, const WCHAR* source, int length);
