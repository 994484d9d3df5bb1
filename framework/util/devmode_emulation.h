// DEVMODE emulation: a section "DME,<n>" of the driver's ".cfg" file that says
// how values of an incoming public DEVMODE (trays, media types, collation,
// Windows' standard codes) map onto this driver's values and which public
// fields stay valid. The definition is read once and never written back.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

// Items of a definition, by index.
inline constexpr int kDmeFields = 0;
inline constexpr int kDmeCollate = 1;
inline constexpr int kDmeResolution = 2;
inline constexpr int kDmeBin = 3;
inline constexpr int kDmeMedia = 4;
inline constexpr int kDmeColor = 5;
inline constexpr int kDmeItemCount = 6;

// Result codes of the emulation's questions.
inline constexpr LONG kDmeSuccess = 1;
inline constexpr LONG kDmeNoDefinition = -1;  // also a null argument
inline constexpr LONG kDmeItemNotAllowed = -2;
inline constexpr LONG kDmeNoMemory = -3;

// Limits on what a ".cfg" file can make us hold: a bigger file is not read,
// and mappings beyond the cap are skipped.
inline constexpr DWORD kDmeMaxFileBytes = 1u << 20;
inline constexpr size_t kDmeMaxValueMapRecords = 1024;

// One value mapping: this driver's value and the incoming value it is taken
// from (for the "fields" item: the action, 1 clear the field bit, 2 set it).
struct DmeValueRecord {
    DWORD driverValue = 0;
    DWORD incomingValue = 0;
    BYTE differs = 0;
};

struct DmeItem {
    DWORD code = 0;
    DWORD modified = 0;
    // -1 means unset.
    SHORT merge = -1;
    SHORT defaultValue = -1;
    SHORT mode = -1;
    SHORT windowsValue = -1;
    std::vector<DmeValueRecord> valueMap;
};

struct DmeDefinition {
    DWORD sectionFound = 0;
    BYTE formDbMode = 0;
    WORD itemCount = kDmeItemCount;
    std::array<DmeItem, kDmeItemCount> items;
};

// A changed mapping handed to callers: {driver value, incoming value}.
struct DmeValuePair {
    DWORD driverValue;
    DWORD incomingValue;
};
static_assert(sizeof(DmeValuePair) == 8);

// The definition before any line of the section is applied.
DmeDefinition MakeStartDefinition();
// Applies the section's lines ("key=value" texts, each ended by a NUL; the
// text may end without one) to `definition`. Lines that do not parse are
// ignored; nothing is read outside `lines`.
void ApplyEmulationSection(DmeDefinition& definition, std::u16string_view lines);

class CDevmodeEmulation {
  public:
    // Loads section "DME,<number>" of the private-profile file `path`; a
    // missing or oversized file loads nothing.
    CDevmodeEmulation(LPCWSTR path, int number);
    CDevmodeEmulation(const CDevmodeEmulation&) = delete;
    CDevmodeEmulation& operator=(const CDevmodeEmulation&) = delete;
    virtual ~CDevmodeEmulation();

    void FreeDefinition();
    // 1 when the section exists; 0 when it does not or nothing is loaded.
    DWORD GetHeaderWord() const;
    bool IsFormDbMode() const;
    // The merge setting of items 1 to 4.
    LONG LookupValue(int item, SHORT* value) const;
    // The mode setting of items 2 and 5.
    LONG GetModeValue(int item, SHORT* value) const;
    // The dmFields to keep for an incoming DEVMODE with `fields` and `collate`.
    LONG EvaluateItems(DWORD fields, SHORT collate, DWORD* out) const;
    // Rewrites dmCollate, dmDefaultSource and dmMediaType (each only when the
    // DEVMODE's dmSize covers it).
    LONG TranslateDevmode(DEVMODEW* devmode) const;
    // Items 1, 3, 4: the mappings whose two values differ, in a GlobalAlloc
    // block the caller frees with GlobalFree (null when there are none).
    LONG GetChangedValueMap(int item, DWORD* count, DmeValuePair** pairs) const;

    // The loaded definition, or null.
    const DmeDefinition* GetDefinition() const { return definition_.get(); }

    // `value` through the item's mappings (a differing mapping first), else
    // the item's non-zero default, else unchanged.
    static DWORD MapValue(const DmeItem& item, DWORD value);

  private:
    void Load(LPCWSTR path, int number);

    std::unique_ptr<DmeDefinition> definition_;
};

}  // namespace Qzpf
