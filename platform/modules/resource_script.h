// Reader of resource modules: text files in a subset of the resource-script
// syntax (string tables; dialogs, menus, version blocks, bitmaps and icons kept
// by type and name). The layer's LoadLibraryExW serves these files as modules.
//
// Supported subset (UTF-8, optional BOM; UTF-16LE with BOM is converted):
//   // line and /* block */ comments
//   #define NAME value      value: a number, (number) or an earlier NAME
//   #include, #pragma, #undef and other directives are ignored, except that
//   conditional directives (#if, #ifdef, ...) are refused
//   LANGUAGE a, b            ignored
//   STRINGTABLE [options] BEGIN|{  id [,] "text" ["more"]...  END|}
//   name TYPE [options] "file"          (BITMAP, ICON, CURSOR, FONT, HTML, custom types)
//   name TYPE [header...] BEGIN ... END (DIALOG[EX], MENU[EX], VERSIONINFO, RCDATA,
//                                        ACCELERATORS, custom types): kept as raw text
// Strings: C escapes \n \t \r \a \\ \" \xHHHH \ooo, and "" for a quote inside.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace qz {

// A resource name or type: an integer (0-65535) or a name (ASCII upper-case).
struct ResourceId {
    uint16_t number = 0;
    std::u16string name;  // empty for an integer id

    static ResourceId Number(uint16_t n) { return ResourceId{n, {}}; }
    bool IsNumber() const { return name.empty(); }
    auto operator<=>(const ResourceId&) const = default;
};

// One resource of a script. String tables are stored as Windows lays them
// out in a module: blocks of 16 entries, each a 16-bit length and its units.
struct ScriptResource {
    std::vector<BYTE> data;  // the bytes LoadResource hands out (empty when `file` is used)
    std::string file;        // file named by the script (as written), relative to its folder
    int line = 0;            // where the resource starts in the script
};

class ResourceScriptError : public std::runtime_error {
  public:
    ResourceScriptError(int line, const std::string& message);
    int line() const { return line_; }

  private:
    int line_;
};

// Strings are kept in blocks of 16: string id n is entry n & 15 of the
// RT_STRING resource (n >> 4) + 1. A resource id is 16 bits wide, so the
// highest string id a module can hold is 0xFFFEF (block 0xFFFF).
constexpr uint32_t kMaxStringId = 0xFFFEF;

// The string id that LoadString's id names: its block, taken as a 16-bit
// resource id, and its entry in that block. Ids from 0xFFFF0 on wrap around
// (0x100005 is string 5); those of the block that wraps to 0 name nothing.
std::optional<uint32_t> StringIdOfLoadId(uint32_t loadId);

class ResourceScript {
  public:
    // Parses a whole script; throws ResourceScriptError with the line of the
    // first problem. Never reads past `text`.
    static ResourceScript Parse(std::string_view text);

    // The string with this id, or null. Zero-length strings count as absent,
    // as they do in a compiled module.
    const std::u16string* FindString(uint32_t id) const;
    const ScriptResource* Find(const ResourceId& type, const ResourceId& name) const;
    const std::map<uint32_t, std::u16string>& strings() const { return strings_; }
    const std::map<std::pair<ResourceId, ResourceId>, ScriptResource>& resources() const {
        return resources_;
    }
    // The script's numeric #define names with their values (as at the end of
    // the script), for statements kept as text that name them (dialogs).
    const std::map<std::string, uint32_t>& defines() const { return defines_; }

  private:
    friend class ResourceScriptParser;
    std::map<uint32_t, std::u16string> strings_;
    std::map<std::pair<ResourceId, ResourceId>, ScriptResource> resources_;
    std::map<std::string, uint32_t> defines_;
};

// Integer resource types, as the resource-script keywords map to them.
constexpr uint16_t kRtCursor = 1;
constexpr uint16_t kRtBitmap = 2;
constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtMenu = 4;
constexpr uint16_t kRtDialog = 5;
constexpr uint16_t kRtString = 6;
constexpr uint16_t kRtFontDir = 7;
constexpr uint16_t kRtFont = 8;
constexpr uint16_t kRtAccelerator = 9;
constexpr uint16_t kRtRcData = 10;
constexpr uint16_t kRtMessageTable = 11;
constexpr uint16_t kRtGroupCursor = 12;
constexpr uint16_t kRtGroupIcon = 14;
constexpr uint16_t kRtVersion = 16;
constexpr uint16_t kRtHtml = 23;

}  // namespace qz
