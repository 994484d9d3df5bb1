/*
 * Reads and writes numbered setting items for one device record. ReadRaw finds a value by asking
 * the active override rows, the settings model, the default table and last a neutral value.
 * GetSettingItem and GetItemChecked then apply the rules that make one item depend on another; the
 * governing item is itself read through ReadRaw, with no rule applied to it. LoadItemOverrides
 * freezes the results for a fixed set of items in the record, and from then on those rows answer
 * first. RecordDeviceBridge passes the same operations on for the record it holds.
 */
#include "render/settings/setting_items.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/settings/oem_pdev.h"
#include "render/settings/render_core_services.h"
#include "render/settings/setting_item_defaults.h"
#include "render/settings/settings_bridge.h"

namespace {

struct OverrideSpec {
    uint16_t item;
    uint16_t type;
    uint32_t value;
};
// LoadItemOverrides copies these into the record as inactive rows, and a filled row gets the value
// just read in place of the one given here. The order matters during the fill: 270 is active
// before 454 is read, and the rule for 454 depends on 270.
constexpr OverrideSpec kOverrideTable[] = {
    {455, 8, 3},  {270, 8, 0}, {454, 8, 0}, {1335, 1, 0}, {346, 8, 11}, {20, 2, 600},
    {21, 2, 600}, {292, 8, 2}, {17, 2, 3},  {1307, 1, 0}, {467, 8, 0},  {291, 8, 0},
};
// The record has one row more than this table. It stays zero, and its item number 0 ends the
// search in FindItemOverride.
static_assert(std::size(kOverrideTable) + 1 == kItemOverrideRows);

COemPDEV* ObjectOf(RENDER_PDEV* pdev) {
    return pdev ? pdev->pdevObject : nullptr;
}

bool IsMonochrome(const RENDER_PDEV* pdev) {
    return pdev->colourDeviceType == 1;
}

// Copies `stored` bytes (little-endian) into `width` bytes, zero-extended.
void CopyWidened(void* out, uint32_t width, const void* source, uint32_t stored) {
    std::memset(out, 0, width);
    // A narrower output keeps the low bytes: 0x1234 copied into one byte gives 0x34.
    std::memcpy(out, source, std::min(width, stored));
}

// Writes four bytes at most; with a width of 8 the upper four keep what they held.
void StoreNumber(void* out, uint32_t width, uint32_t value) {
    CopyWidened(out, std::min<uint32_t>(width, 4), &value, 4);
}

uint32_t ReadNumber(const void* value, uint32_t width) {
    uint32_t n = 0;
    std::memcpy(&n, value, std::min<uint32_t>(width, 4));
    return n;
}

// The stored width of a row's default value.
uint32_t StoredWidth(const ITEM_DEFAULT_ROW& row, bool constant) {
    // The constant lists hold 32-bit values whatever the type of the row.
    if (constant) return 4;
    if (row.type == 6 || row.type == 9) return static_cast<uint32_t>(row.textWidth);
    return GetItemWidth(static_cast<uint16_t>(row.type));
}

bool IsConstantDefault(uint16_t item) {
    for (const ITEM_DEFAULT_RANGE& range : GetItemDefaultRanges())
        if (item >= range.first && item <= range.last) return !range.constants.empty();
    return false;
}

// Steps 1 to 3 of a read: override row, bridge, default, neutral value.
int ReadRaw(uint16_t item, RENDER_PDEV* pdev, uint16_t* type, uint32_t* size, void* value) {
    if (!IsValidRenderPdev(pdev) || !type || !size || !value) return kItemNotFound;
    if (FindItemOverride(pdev, *size, value, item, type) == kItemOk) {
        if (*size == 0) *size = GetItemWidth(*type);
        return kItemOk;
    }
    const void* stored = nullptr;
    const ITEM_DEFAULT_ROW* row = FindItemDefault(pdev, item, &stored);
    uint16_t t = 0;
    uint32_t width = 0;
    // The caller's type and size count only when both are given. Otherwise the default row
    // decides, typeOverride first: item 404 is read as type 3 in two bytes although it is stored
    // in one.
    if (*size != 0 && *type != 0) {
        t = *type;
        width = *size;
    } else if (row) {
        t = static_cast<uint16_t>(row->typeOverride ? row->typeOverride : row->type);
        width = t == 9 ? static_cast<uint32_t>(row->textWidth) : GetItemWidth(t);
    } else {
        return kItemNotFound;
    }
    COemPDEV* object = ObjectOf(pdev);
    if (t == 6) {
        const WCHAR* text = nullptr;
        if (!GetItemDataById(object, item, &text)) {
            if (!stored) return kItemNotFound;
            text = static_cast<const WCHAR*>(stored);
        }
        // A text is handed over as a pointer, not as characters. `value` needs room for a pointer,
        // and *size reports the pointer's size rather than the text's length.
        std::memcpy(value, &text, sizeof(text));
        width = sizeof(text);
    } else if (t == 9) {
        // A block is answered with zeros only; neither the model nor the image is asked. With the
        // row's own form, item 304 clears 92 bytes, which `value` must hold.
        std::memset(value, 0, width);
    } else {
        if (width > 4) width = 4;
        int32_t read = 0;
        if (ReadModelItem(object, item, &read) == 0) {
            CopyWidened(value, width, &read, 4);
        } else if (stored) {
            // `stored` is set only together with a row, so `*row` can be read here.
            CopyWidened(value, width, stored, StoredWidth(*row, IsConstantDefault(item)));
        } else {
            // Last resort. When the type has no neutral value the read fails, and *type and *size
            // keep what the caller passed.
            const int status = GetNeutralItemValue(item, t, width, value);
            if (status != kItemOk) return status;
        }
    }
    *type = t;
    *size = width;
    return kItemOk;
}

// Reads an item that another item's rule depends on. The buffer starts as zero and a failed read
// leaves it so; the result is then 0, and only *ok tells it from a real 0.
int32_t ReadGoverning(RENDER_PDEV* pdev, uint16_t item, uint16_t type, bool* ok) {
    uint16_t t = type;
    uint32_t width = GetItemWidth(type);
    uint8_t value[8] = {};
    *ok = ReadRaw(item, pdev, &t, &width, value) == kItemOk;
    return static_cast<int32_t>(ReadNumber(value, width));
}

}  // namespace

// Types 6 and 9 give 4 here, which is not the size of their text or block; that comes from the
// row's textWidth. A result of 0 marks a type without a known width.
uint32_t GetItemWidth(uint16_t type) {
    switch (type) {
        case 1:
        case 4:
        case 5:
        case 6:
        case 9:
        case 10:
            return 4;
        case 2:
        case 3:
            return 2;
        case 8:
            return 1;
        default:
            return 0;
    }
}

int GetNeutralItemValue(uint16_t item, uint16_t type, uint32_t width, void* value) {
    if (!value) return kItemNotFound;
    // These two items answer 10000 before the type is looked at, so they succeed even with a type
    // that is refused below.
    if (item == 29244 || item == 29245) {
        StoreNumber(value, width ? width : 4, 10000);
        return kItemOk;
    }
    uint32_t natural = 0;
    switch (type) {
        case 1:
        case 4:
        case 5:
        case 7:
        case 10:
            natural = 4;
            break;
        case 2:
        case 3:
            natural = 2;
            break;
        case 8:
            natural = 1;
            break;
        default:
            return kItemNotFound;
    }
    // A width of 0 means the type's own width, and a larger one is cut to it, so bytes past that
    // stay untouched.
    const uint32_t w = width ? std::min(width, natural) : natural;
    StoreNumber(value, w, item == 270 ? 1 : 0);
    return kItemOk;
}

// Gives 0 for an item that its rule has turned off. The width follows from the item number, not
// from a type, and is returned in *width. The numbers here are the same as those with a rule in
// IsItemApplicable; one added only there would make GetItemChecked fail whenever the rule turns it
// off.
int GetDependentNeutralValue(uint16_t item, void* value, uint32_t* width) {
    if (!value || !width) return kItemError;
    uint32_t natural = 0;
    if (item == 273 || (item >= 392 && item <= 400) || item == 1303 || item == 1304 ||
        item == 1307 || item == 1308 || item == 1311 || item == 1317 || item == 1318 ||
        item == 1832 || item == 1833)
        natural = 4;
    else if ((item >= 274 && item <= 288) || item == 291)
        natural = 2;
    else if (item == 454)
        natural = 1;
    else
        return kItemError;
    const uint32_t w = *width ? std::min(*width, natural) : natural;
    StoreNumber(value, w, 0);
    *width = w;
    return kItemOk;
}

// Returns 1 when the item applies or has no rule, 2 when its rule turns it off and 3 when a
// governing item could not be read. With item 270 at 2 and item 293 at 1, item 454 gives 2 because
// it needs 270 to be 1, and item 278 gives 2 because 293 is neither 2 nor 4.
int IsItemApplicable(uint16_t item, RENDER_PDEV* pdev) {
    bool ok = true;
    auto colourMode = [&] { return ReadGoverning(pdev, 270, 8, &ok); };
    auto layout = [&] {
        const int32_t v = ReadGoverning(pdev, 293, 3, &ok);
        return v == 2 || v == 4;
    };
    bool applicable = true;
    if (item == 1307) {
        applicable = (ReadGoverning(pdev, 271, 3, &ok) & 0xFF) == 8;
    } else if (item == 1308 || item == 1311 || item == 1318 || item == 454) {
        applicable = colourMode() == 1;
    } else if (item == 1317 || (item >= 392 && item <= 400)) {
        applicable = colourMode() != 1;
    } else if ((item >= 278 && item <= 281) || item == 291) {
        // This branch must come before the one for 273 to 288, which also covers 278 to 281; these
        // items need the condition on 270 as well as the one on 293.
        applicable = colourMode() != 1;
        // `ok` is tested first because layout() sets it anew and would hide a failed read of item
        // 270.
        if (ok && applicable) applicable = layout();
    } else if ((item >= 273 && item <= 288) || item == 1303 || item == 1304 || item == 1832 ||
               item == 1833) {
        applicable = layout();
    } else {
        return 1;
    }
    if (!ok) return 3;
    return applicable ? 1 : 2;
}

// Applies the rules to what ReadRaw found. An item whose governing item cannot be read gets the
// neutral value, just like one that does not apply; GetItemChecked reports an error there instead.
int GetSettingItem(uint16_t item, RENDER_PDEV* pdev, uint16_t* type, uint32_t* size, void* value) {
    const int status = ReadRaw(item, pdev, type, size, value);
    if (status != kItemOk) return status;
    bool ok = false;
    if (item == 346) {
        const int32_t resolution = ReadGoverning(pdev, 20, 2, &ok);
        // Item 346 keeps its value only at a resolution of 600. If the resolution cannot be read,
        // the value stays as it is.
        if (ok && resolution != 600) StoreNumber(value, *size, 0);
        return kItemOk;
    }
    if (item == 8205) {
        // The read stands left of `&&`, so `ok` has been set by the time it is tested.
        if (ReadGoverning(pdev, 336, 1, &ok) == 1 && ok) StoreNumber(value, *size, 0x1010802);
        return kItemOk;
    }
    if (IsItemApplicable(item, pdev) != 1) return GetNeutralItemValue(item, *type, *size, value);
    return kItemOk;
}

// Asks for type 3 in two bytes, so a wider value is cut to its low 16 bits.
int GetSettingItemShort(uint16_t item, RENDER_PDEV* pdev, uint16_t* value) {
    if (!value) return kItemNotFound;
    uint16_t type = 3;
    uint32_t size = 2;
    return GetSettingItem(item, pdev, &type, &size, value);
}

// Type and size are passed by value, so the caller does not learn which form a read with size 0
// chose. Failures of the read and of the rules all come back as kItemError.
int GetItemChecked(uint16_t item, RENDER_PDEV* pdev, uint16_t type, uint32_t size, void* value) {
    uint16_t t = type;
    uint32_t s = size;
    if (ReadRaw(item, pdev, &t, &s, value) != kItemOk) return kItemError;
    bool ok = false;
    if (item == 346) {
        const int32_t resolution = ReadGoverning(pdev, 20, 2, &ok);
        if (ok && resolution != 600) StoreNumber(value, s, 0);
        return kItemOk;
    }
    if (item == 8205) {
        if (ReadGoverning(pdev, 336, 1, &ok) == 1 && ok) StoreNumber(value, s, 0x1010802);
        return kItemOk;
    }
    switch (IsItemApplicable(item, pdev)) {
        case 1:
            return kItemOk;
        case 2:
            return GetDependentNeutralValue(item, value, &s) == kItemOk ? kItemOk : kItemError;
        default:
            return kItemError;
    }
}

// Returns the value itself, or for type 6 the text pointer, as one integer; -1 reports failure.
intptr_t GetEffectiveItemValue(RENDER_PDEV* pdev, uint16_t item, uint16_t type, uint32_t size) {
    std::vector<uint8_t> buffer(1024, 0);
    if (size > buffer.size()) return -1;
    uint16_t t = type;
    uint32_t s = size;
    // The width and type the read will use, for the result's form.
    if (s == 0 || t == 0) {
        // Size 0 makes the search report the row's own type. The value it also writes is not
        // wanted and is cleared by the fill below, before the real read.
        if (FindItemOverride(pdev, 0, buffer.data(), item, &t) != kItemOk) {
            const ITEM_DEFAULT_ROW* row = FindItemDefault(pdev, item, nullptr);
            if (!row) return -1;
            t = static_cast<uint16_t>(row->typeOverride ? row->typeOverride : row->type);
        }
        s = t == 6 ? sizeof(void*) : GetItemWidth(t);
        std::fill(buffer.begin(), buffer.end(), 0);
    }
    if (GetItemChecked(item, pdev, t, s, buffer.data()) != kItemOk) return -1;
    if (t == 6) {
        const WCHAR* text = nullptr;
        std::memcpy(&text, buffer.data(), sizeof(text));
        // `buffer` held only the pointer, not the characters, so the result does not refer to
        // memory freed on return.
        return reinterpret_cast<intptr_t>(text);
    }
    // One- and two-byte values come back unsigned, so 0xFFFF gives 65535 and is not mistaken for
    // -1. Four-byte values keep their sign.
    if (s == 1) return buffer[0];
    if (s == 2) return static_cast<uint16_t>(ReadNumber(buffer.data(), 2));
    return static_cast<int32_t>(ReadNumber(buffer.data(), 4));
}

int SetSettingItem(uint16_t item, RENDER_PDEV* pdev, int32_t value) {
    if (!IsValidRenderPdev(pdev)) return kItemNotFound;
    const ITEM_DEFAULT_ROW* row = FindItemDefault(pdev, item, nullptr);
    // Only an item with a numeric row can be set; the row need not have a default. The value goes
    // to the model, so an active override row for the same item still answers first in ReadRaw.
    if (!row || row->type == 6 || row->type == 9) return kItemNotFound;
    ForgetPageHeaderItems(pdev);
    return SetItemIntById(ObjectOf(pdev), item, &value) ? kItemOk : kItemNotFound;
}

int SetSettingItemValue(RENDER_PDEV* pdev, uint16_t item, uint16_t type, uint32_t width,
                        const void* value) {
    if (!value || type == 6 || type == 9 || width == 0) return kItemNotFound;
    // Takes four bytes at most and extends them with zeros: a single byte 0xFF sets 255, not -1.
    return SetSettingItem(item, pdev, static_cast<int32_t>(ReadNumber(value, width)));
}

void LoadItemOverrides(RENDER_PDEV* pdev, bool fill) {
    if (!IsValidRenderPdev(pdev)) return;
    ForgetPageHeaderItems(pdev);
    pdev->optionWord &= ~kPdevItemOverridesLoaded;
    for (size_t i = 0; i < kItemOverrideRows; ++i) {
        ITEM_OVERRIDE& row = pdev->itemOverrides[i];
        // Rows are made inactive before the fill. Otherwise the reads below would find the old
        // frozen values through FindItemOverride and store them again.
        row = ITEM_OVERRIDE{};
        if (i < std::size(kOverrideTable)) {
            row.item = kOverrideTable[i].item;
            row.type = kOverrideTable[i].type;
            std::memcpy(row.value, &kOverrideTable[i].value, 4);
        }
    }
    if (!fill) return;
    for (size_t i = 0; i + 1 < kItemOverrideRows; ++i) {
        ITEM_OVERRIDE& row = pdev->itemOverrides[i];
        uint16_t type = row.type;
        uint32_t size = GetItemWidth(type);
        uint8_t value[8] = {};
        // A row whose read fails stays inactive, so later reads of that item pass it by and go on
        // to the model and the defaults.
        if (GetSettingItem(row.item, pdev, &type, &size, value) != kItemOk) continue;
        std::memcpy(row.value, value, 4);
        row.active = 1;
    }
    // Set even if some rows stayed inactive; without `fill` the flag stays clear.
    pdev->optionWord |= kPdevItemOverridesLoaded;
}

int FindItemOverride(RENDER_PDEV* pdev, uint32_t size, void* value, uint16_t item, uint16_t* type) {
    if (!IsValidRenderPdev(pdev) || !value || item == 0) return kItemNotFound;
    for (const ITEM_OVERRIDE& row : pdev->itemOverrides) {
        if (row.item == 0) break;
        if (row.item != item || !row.active) continue;
        // With size 0 the row's own width is used and *type receives its type. With a given size
        // the value is widened or cut to that size, four bytes at most, and *type is left alone.
        const uint32_t width = size ? std::min<uint32_t>(size, 4) : GetItemWidth(row.type);
        CopyWidened(value, width, row.value, GetItemWidth(row.type));
        if (type && size == 0) *type = row.type;
        return kItemOk;
    }
    return kItemNotFound;
}

// Gives two separate answers: a null return means the item has no row, while a row with *value
// null means a known item without a default. *value points into the static tables, so the caller
// must not free it, and its width is the one StoredWidth gives.
const ITEM_DEFAULT_ROW* FindItemDefault(RENDER_PDEV* pdev, uint16_t item, const void** value) {
    if (value) *value = nullptr;
    if (!pdev) return nullptr;
    for (const ITEM_DEFAULT_RANGE& range : GetItemDefaultRanges()) {
        if (item < range.first || item > range.last) continue;
        for (const ITEM_DEFAULT_ROW& row : range.rows) {
            if (static_cast<uint16_t>(row.item) != item) continue;
            if (!value) return &row;
            if (!range.constants.empty()) {
                // If the list does not name the item, *value stays null.
                for (const auto& constant : range.constants)
                    if (constant.first == item) *value = &constant.second;
                return &row;
            }
            if (row.offset == kNoDefault) return &row;
            const std::span<const uint8_t> image =
                GetItemDefaultImage(range.group, IsMonochrome(pdev));
            const uint32_t width = StoredWidth(row, false);
            if (row.offset + width > image.size()) return &row;
            if (item == kConditionalDefaultItem) {
                // Two 32-bit guards follow the 4-byte value of item 311, at +4 and +8. The colour
                // image holds 1 and 1, so the default is given; the monochrome one holds 1 and 2,
                // so there is none.
                if (row.offset + width + 8 > image.size()) return &row;
                uint32_t a = 0, b = 0;
                std::memcpy(&a, image.data() + row.offset + width, 4);
                std::memcpy(&b, image.data() + row.offset + width + 4, 4);
                if (a != b) return &row;
            }
            *value = image.data() + row.offset;
            return &row;
        }
        // The ranges do not overlap, so no later one can hold the item.
        return nullptr;
    }
    return nullptr;
}

// Copies the table's default alone, without asking the override rows, the model or the rules.
int ReadItemDefault(RENDER_PDEV* pdev, uint16_t item, void* buffer, uint32_t size) {
    const void* stored = nullptr;
    const ITEM_DEFAULT_ROW* row = FindItemDefault(pdev, item, &stored);
    if (!row || !stored || !buffer) return kItemNotFound;
    if (row->type == 6) {
        const auto* text = static_cast<const WCHAR*>(stored);
        const uint32_t limit = static_cast<uint32_t>(row->textWidth) / 2;
        uint32_t n = 0;
        while (n + 1 < limit && text[n] != 0) ++n;
        const uint32_t bytes = n * 2 + 2;
        // The size must cover the text and its NUL, or nothing is written. "QZ Sample 5500" has 14
        // characters and needs 30 bytes.
        if (size < bytes) return kItemNotFound;
        std::memcpy(buffer, text, n * 2);
        std::memset(static_cast<BYTE*>(buffer) + n * 2, 0, 2);
        return kItemOk;
    }
    const uint32_t width = StoredWidth(*row, IsConstantDefault(item));
    if (size < width) return kItemNotFound;
    std::memcpy(buffer, stored, width);
    return kItemOk;
}

// Lets a version from 0x3000000 to 0x3010000 through only when item 1332 reads as non-zero;
// otherwise the answer is 0x3000000. Item 1332 has no constant in its range's list, so without an
// override or model value it reads as 0.
uint32_t GetJobInfoHeaderVersion(uint32_t version, RENDER_PDEV* pdev) {
    if (version < 0x3000000 || version > 0x3010000) return 0x3000000;
    bool ok = false;
    const int32_t enabled = ReadGoverning(pdev, 1332, 1, &ok);
    return ok && enabled != 0 ? version : 0x3000000;
}

// Returns 0 for missing arguments, 1 for collated and 2 for not collated. `first` and `second` are
// only tested for null. `ok` is not looked at, so an item that cannot be read counts as 0.
int GetCollationKind(const void* first, RENDER_PDEV* pdev, const void* second) {
    if (!first || !second || !IsValidRenderPdev(pdev)) return 0;
    bool ok = false;
    const int32_t collate = ReadGoverning(pdev, 8206, 1, &ok);
    if (pdev->pdevObject && pdev->pdevObject->brillenFamily) {
        // For this family both items, 8206 and 1344, must be non-zero to give 1.
        const int32_t other = ReadGoverning(pdev, 1344, 1, &ok);
        return collate != 0 && other != 0 ? 1 : 2;
    }
    return collate == 0 ? 2 : 1;
}

// ---- the device utilities' bridge -------------------------------------------------

int RecordDeviceBridge::GetSettingValueA(const char* feature, DWORD size, char* buffer) {
    return ::GetSettingValueA(ObjectOf(pdev_), feature, size, buffer);
}
int RecordDeviceBridge::GetDescriptionValueA(const char* keyword, DWORD size, char* buffer) {
    return ::GetDescriptionValueA(ObjectOf(pdev_), keyword, size, buffer);
}
int RecordDeviceBridge::GetFeatureKeywordValueA(const char* feature, const char* keyword,
                                                DWORD size, char* buffer) {
    return ::GetFeatureKeywordValueA(ObjectOf(pdev_), feature, keyword, size, buffer);
}
int RecordDeviceBridge::IsValueInKeywordList(const char* keyword, const char* feature,
                                             const char* value) {
    return ::IsValueInKeywordList(ObjectOf(pdev_), keyword, feature, value);
}
int RecordDeviceBridge::GetDriverRegistryKeyPath(DWORD size, WCHAR* buffer) {
    COemPDEV* object = ObjectOf(pdev_);
    return object ? ::GetDriverRegistryKeyPath(object->printer, size, buffer) : 0;
}
int RecordDeviceBridge::GetSettingItem(uint16_t itemId, DWORD* width, void* value) {
    if (!width || !value) return kItemNotFound;
    uint16_t type = 0;
    uint32_t size = 0;
    // The width selects the form: room for a pointer asks for a text pointer, less asks for a
    // number. In a 64-bit build, 8 means text and 4 a number.
    if (*width >= sizeof(void*)) {
        type = 6;
        size = sizeof(void*);
    } else {
        const ITEM_DEFAULT_ROW* row = FindItemDefault(pdev_, itemId, nullptr);
        // An item without a row is read as type 5. With a *width of 0 the size stays 0, and
        // ReadRaw takes the form from the override or default row.
        type = row ? static_cast<uint16_t>(row->typeOverride ? row->typeOverride : row->type) : 5;
        if (type == 6 || type == 9) return kItemNotFound;
        size = *width;
    }
    const int status = ::GetSettingItem(itemId, pdev_, &type, &size, value);
    // *width changes only on success.
    if (status == kItemOk) *width = size;
    return status;
}
void RecordDeviceBridge::SetSettingItemValue(uint16_t itemId, uint32_t value) {
    SetSettingItem(itemId, pdev_, static_cast<int32_t>(value));
}

// Asks the record's core object rather than the functions above, and answers `fallback` when there
// is no record, no core or no value.
int32_t ReadSettingItem(RENDER_PDEV* pdev, uint32_t item, int32_t fallback) {
    int32_t value = 0;
    if (!pdev || !pdev->core || pdev->core->GetSettingItem(item, &value) != 0) return fallback;
    return value;
}
