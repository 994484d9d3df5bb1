// Per-printer customisations of the render side: its built-in DEVMODE
// emulation definition, the settings a customisation file overrides for a
// printer model (enforced or default values and display modes), the default
// customisation record, and the form list held with the open database.
// Customisation files are outside input: keys, values and lines are bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/util/devmode_emulation.h"
#include "platform/base/wintypes.h"

struct DDD_HANDLE;

// ---- the built-in DEVMODE-emulation definition ----
// 1, or -1 for a null argument or no memory.
int CreateRenderDmeDefinition(Qzpf::DmeDefinition** out);
int FreeRenderDmeDefinition(Qzpf::DmeDefinition* definition);
// The definition's first word; 0 for none.
uint32_t GetCustomTableCount(const Qzpf::DmeDefinition* definition);
// Items 1-4 (collate, resolution, paper source, media type): 1 and the
// entry's value; -2 for another item, -1 for a null definition.
int GetCustomTableRowKind(const Qzpf::DmeDefinition* definition, int item, int16_t* out);

// ---- customisation files ----
// Flags of a setting read from a customisation file.
constexpr uint16_t CUSTOM_DEFAULT = 1;
constexpr uint16_t CUSTOM_ENFORCED = 2;
constexpr uint16_t CUSTOM_DISPLAY_0 = 4;
constexpr uint16_t CUSTOM_DISPLAY_1 = 8;
constexpr uint16_t CUSTOM_DISPLAY_2 = 16;

// Rows of the caller's tables (an empty name ends a table).
struct CUSTOM_SETTING_ROW {
    const char16_t* name;
    uint16_t id;
};
struct CUSTOM_VALUE_ROW {
    const char16_t* name;
    uint32_t value;
};

struct CUSTOM_SETTING {
    uint16_t id = 0;
    uint32_t value = 0;
    uint16_t flags = 0;
};
struct CUSTOM_PLAIN_VALUE {
    uint16_t id = 0;
    uint32_t value = 0;
};
// The result of a read: both arrays in reverse order of the tables.
struct CUSTOMISATION_RESULT {
    std::vector<CUSTOM_SETTING> settings;
    std::vector<CUSTOM_PLAIN_VALUE> values;
};

constexpr size_t kMaxCustomKeyPrefix = 46;
constexpr size_t kMaxCustomValue = 32;

// The model name with blanks, '-' and '/' as '_', or "default" when the file
// has no such section.
std::u16string GetCustomisationSectionName(const std::u16string& file, const std::u16string& model);
// The section's "key=value" lines (each ended by a NUL); empty when the
// file is empty or missing or the section is empty.
std::u16string ReadCustomisationSection(const std::u16string& file, const std::u16string& model);
// Null when the section cannot be read.
std::unique_ptr<CUSTOMISATION_RESULT> ReadCustomisationSettings(const std::u16string& model,
                                                                const std::u16string& file,
                                                                const CUSTOM_SETTING_ROW* first,
                                                                const CUSTOM_VALUE_ROW* values,
                                                                const CUSTOM_SETTING_ROW* second);
// The same over a section's text.
CUSTOMISATION_RESULT ParseCustomisationSettings(std::u16string_view section,
                                                const CUSTOM_SETTING_ROW* first,
                                                const CUSTOM_VALUE_ROW* values,
                                                const CUSTOM_SETTING_ROW* second);
// The first row whose name is the text, else the text's leading digits;
// false (not found) for an empty text or one that starts with another
// character.
bool ResolveCustomValue(const CUSTOM_VALUE_ROW* values, std::u16string_view text, uint32_t* out);
// The text after `prefix` in the first line longer than it that starts with
// it (without regard to case); false when there is none.
bool FindSectionValue(std::u16string_view section, std::u16string_view prefix, std::u16string* out);

// ---- the default customisation record ----
struct CUSTOM_RECORD {
    uint32_t values[3] = {};  // strings 5156, 5172, 5173
    uint8_t byteValue = 0;    // string 21090
    uint16_t words[2] = {};
    uint8_t bytes[7] = {};
    WCHAR name[33] = {};
};
void InitCustomRecordDefaults(CUSTOM_RECORD* record, HMODULE resources);

// ---- the form list of an open database ----
struct DDD_FORM_ENTRY {
    uint16_t id = 0;
    std::u16string name;
    uint32_t size[2] = {};
    uint16_t value = 0;
};
struct DDD_FORM_LIST {
    std::vector<DDD_FORM_ENTRY> entries;  // first part, then second part
    uint16_t firstCount = 0;
    uint16_t secondCount = 0;
};
int HasFormList(const DDD_HANDLE* handle);
// Kinds: 1 first count, 2 second, 3 both, 4 both less one when an entry of
// ID 0 is among the first part. -1 no handle, -2 no list, -100 another kind.
int GetFormCount(const DDD_HANDLE* handle, uint32_t* out, int kind);
// Kinds: 1 the value (u16), 2 the ID (u16), 3 the name's address
// (const char16_t*), 4 the sizes / 100 (two u32). -3 past the entries, -100
// another kind or no out.
int GetFormValue(const DDD_HANDLE* handle, uint32_t index, int kind, void* out);
