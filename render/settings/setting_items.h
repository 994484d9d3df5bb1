// Settings by number: every read of a numbered setting item by the render
// code. A read looks first in the record's override table, then asks the
// settings model through the bridge (by DEVMODE function ID), and falls back
// to the built-in default table; on top come the fixed rules of items 346
// and 8205 and the dependency rules that force an item to a neutral value
// when another setting makes it meaningless.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "render/devicedb/device_utils.h"
#include "render/host/render_pdev.h"

// Statuses.
constexpr int kItemOk = 0;
constexpr int kItemNotFound = 16;  // unknown, not applicable or not writable
constexpr int kItemError = 3;      // GetItemChecked / IsItemApplicable

// Item types: 1 (32-bit number or flag), 4, 5, 10 (32-bit), 2, 3 (16-bit; 3 an
// option code), 8 (byte), 6 (a pointer to a wide text), 9 (a block of zeros).
// The width of a type in bytes; 0 for an unknown type.
uint32_t GetItemWidth(uint16_t type);

// A default-table row.
struct ITEM_DEFAULT_ROW {
    int16_t item;
    int16_t type;
    int16_t typeOverride;  // 0 = none
    int16_t reserved;
    uint32_t offset;  // of the default in its group's image; kNoDefault when none
    int16_t textWidth;
    int16_t reserved2;
};
static_assert(sizeof(ITEM_DEFAULT_ROW) == 16);
constexpr uint32_t kNoDefault = 0xFFFFFFFF;

// Reads an item. *type and *size in: the caller's type and width (size 1 to
// 4 copies in that width; size 0 takes both from the override or default
// row); out: what was used. `value` receives the value (a pointer for a
// text, zeros of the row's width for a block). Status 0, 16 or another code.
int GetSettingItem(uint16_t item, RENDER_PDEV* pdev, uint16_t* type, uint32_t* size, void* value);
int GetSettingItemShort(uint16_t item, RENDER_PDEV* pdev, uint16_t* value);
// The value as an integer (a text's pointer for type 6), or -1 when it
// cannot be read; the fixed and dependency rules of GetItemChecked apply.
intptr_t GetEffectiveItemValue(RENDER_PDEV* pdev, uint16_t item, uint16_t type, uint32_t size);
// 0 ok, 3 failure.
int GetItemChecked(uint16_t item, RENDER_PDEV* pdev, uint16_t type, uint32_t size, void* value);

// Writes through the bridge; 0, or 16 for an item outside the default table,
// a text or block item (never written) or a refused value.
int SetSettingItem(uint16_t item, RENDER_PDEV* pdev, int32_t value);
int SetSettingItemValue(RENDER_PDEV* pdev, uint16_t item, uint16_t type, uint32_t width,
                        const void* value);

// Copies the fixed override table into the record; with `fill`, reads each
// row's item and makes the rows that read successfully active.
void LoadItemOverrides(RENDER_PDEV* pdev, bool fill);
int FindItemOverride(RENDER_PDEV* pdev, uint32_t size, void* value, uint16_t item, uint16_t* type);
// The item's default-table row and the address of its default value in the
// image the record's device family selects (null when it has none); null
// when the item is in no range or list.
const ITEM_DEFAULT_ROW* FindItemDefault(RENDER_PDEV* pdev, uint16_t item, const void** value);
// Copies the default into the buffer (a text: twice its bounded length plus
// 2 bytes); 0, or 16 when the item has no default or the buffer is too small.
int ReadItemDefault(RENDER_PDEV* pdev, uint16_t item, void* buffer, uint32_t size);

// 1 applicable, 2 not applicable, 3 the governing item cannot be read.
int IsItemApplicable(uint16_t item, RENDER_PDEV* pdev);
// The neutral value of an item of a type (width: the caller's, 4 when 0); 0 or 16.
int GetNeutralItemValue(uint16_t item, uint16_t type, uint32_t width, void* value);
int GetDependentNeutralValue(uint16_t item, void* value, uint32_t* width);
uint32_t GetJobInfoHeaderVersion(uint32_t version, RENDER_PDEV* pdev);

// 1 or 2 for a collated job (see the device family rule); 0 without both references.
int GetCollationKind(const void* first, RENDER_PDEV* pdev, const void* second);

// A setting item's value through the record's core services; `fallback` when
// it cannot be read.
int32_t ReadSettingItem(RENDER_PDEV* pdev, uint32_t item, int32_t fallback);

// The device utilities' view of a record: its PDEV object's settings bridge
// and the record's setting items.
class RecordDeviceBridge : public RenderDeviceBridge {
  public:
    explicit RecordDeviceBridge(RENDER_PDEV* pdev) : pdev_(pdev) {}
    int GetSettingValueA(const char* feature, DWORD size, char* buffer) override;
    int GetDescriptionValueA(const char* keyword, DWORD size, char* buffer) override;
    int GetFeatureKeywordValueA(const char* feature, const char* keyword, DWORD size,
                                char* buffer) override;
    int IsValueInKeywordList(const char* keyword, const char* feature, const char* value) override;
    int GetDriverRegistryKeyPath(DWORD size, WCHAR* buffer) override;
    int GetSettingItem(uint16_t itemId, DWORD* width, void* value) override;
    void SetSettingItemValue(uint16_t itemId, uint32_t value) override;

  private:
    RENDER_PDEV* pdev_;
};
