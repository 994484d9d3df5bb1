/*
 * Turns one section of a .cfg file into enforced, default and display settings per device feature,
 * and writes them out as description text. The constructor finds the file, reads the section named
 * after the driver (or DEFAULT) and passes it to ParsePreConfigSection, which expands macros and
 * feeds single lines to ParsePreConfigLine. That step translates words to codes and codes to
 * option names through the tables below, then stores the result in one of three maps keyed by
 * feature. WriteText and the lookups only read those maps, so a missing, empty or refused file
 * makes them all return false.
 */
#include "framework/description/preconfig.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/util/file_helpers.h"
#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/profile.h"

namespace Qzpf {

namespace {

// Folds only A to Z, so the result does not depend on a locale, and bytes outside ASCII must match
// exactly.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A shorthand line of the section and the ordinary lines it stands for. The views point at string
// literals, so they stay valid for the whole run.
struct Macro {
    std::string_view name;
    std::vector<std::string_view> lines;
};

// The lines are in the file's own syntax because they go through ParsePreConfigLine like any
// other. BANNER_PRINT=on, for example, gives BannerSheet the display state DIMOUT and the enforced
// option StartPage (code 1).
const std::vector<Macro>& Macros() {
    static const std::vector<Macro> kMacros = {
        {"SECURE_PRINT",
         {"JobType.display=dimout", "JobType.enforced=secure_print",
          "Option_HardDisk.display=dimout", "Option_HardDisk.enforced=on"}},
        {"MONOCOLOR_PRINT", {"ColorMode.display=dimout", "ColorMode.enforced=gray"}},
        {"BANNER_PRINT", {"BannerSheet.display=dimout", "BannerSheet.enforced=1"}},
        {"DUPLEX_PRINT_LONG",
         {"Duplex.display=dimout", "Duplex.enforced=1", "Option_Duplex.display=dimout",
          "Option_Duplex.enforced=on"}},
        {"DUPLEX_PRINT_SHORT",
         {"Duplex.display=dimout", "Duplex.enforced=2", "Option_Duplex.display=dimout",
          "Option_Duplex.enforced=on"}},
    };
    return kMacros;
}

// The code is kept as text because ParsePreConfigLine puts it in place of the value and goes on
// comparing text.
struct Alias {
    std::string_view word;
    std::string_view code;
};

// One list serves all settings and the display states, so a word has the same code wherever it is
// used: "gray" is 1 for any setting. The search stops at the first match, so a second entry for
// the same word would have no effect.
constexpr Alias kAliases[] = {
    {"on", "1"},
    {"off", "0"},
    {"true", "1"},
    {"false", "0"},
    {"auto_color", "0"},
    {"gray", "1"},
    {"color", "2"},
    {"hide", "0"},
    {"dimout", "1"},
    {"show", "2"},
    {"normal_print", "0"},
    {"secure_print", "1"},
    {"sample_print", "2"},
    {"box_print", "3"},
    {"delay_print", "4"},
    {"dfax_print", "5"},
    {"use_setting", "0"},
    {"start_page", "1"},
    {"none", "2"},
    {"none_duplex", "0"},
    {"duplex_long", "1"},
    {"duplex_short", "2"},
    {"ab13in_series", "0"},
    {"ab_series", "1"},
    {"ab8k16k_series", "2"},
    {"ab13in14in_series", "3"},
    {"inch_series", "4"},
    {"trad", "0"},
    {"simp", "1"},
    {"LightFinisher", "1"},
    {"FinisherA", "10"},
    {"FinisherB", "2"},
    {"FinisherC", "3"},
    {"FinisherD", "4"},
    {"FinisherC_Booklet", "5"},
    {"FinisherD_CZFold", "6"},
    {"FinisherSB", "7"},
    {"option0", "0"},
    {"option1", "1"},
    {"option2", "2"},
    {"option3", "3"},
    {"option4", "4"},
    {"option5", "5"},
    {"option6", "6"},
    {"option7", "7"},
    {"option8", "8"},
    {"option9", "9"},
    {"hole_none", "0"},
    {"hole2", "1"},
    {"hole2or4", "2"},
    {"hole3", "3"},
    {"hole2or3", "4"},
    {"tray1", "0"},
    {"tray2", "1"},
    {"tray3", "2"},
    {"tray4", "3"},
    {"tray4hc", "4"},
    {"hcf_none", "0"},
    {"hcf1", "1"},
    {"hcf2", "2"},
    {"hcf1a3", "3"},
    {"hcf2a3", "4"},
};

// cfgName is matched against the text before the dot of a line; feature is the name used as map
// key and in the description text, and the two often differ (ColorMode becomes OutputColor).
struct Setting {
    std::string_view cfgName;
    std::string_view feature;
    // Option names by code; "(code)" pairs. Empty for the memory size.
    std::vector<std::pair<int, std::string_view>> codes;
};

using Codes = std::vector<std::pair<int, std::string_view>>;
// Copied into the table on the first call of Settings(), so this and kOnOff have to be constructed
// before that call.
const Codes kBool = {{0, "False"}, {1, "True"}};
const Codes kOnOff = {{0, "Off"}, {1, "On"}};

// Codes are looked up by value, not by position, so they may skip numbers and stand in any order:
// "FinisherA" becomes "10", which finds AFinisher. Option names must not be empty, since
// ParsePreConfigLine takes an empty result as "code not found".
const std::vector<Setting>& Settings() {
    static const std::vector<Setting> kSettings = {
        {"JobType",
         "JobType",
         {{0, "NormalPrint"},
          {1, "SecurePrint"},
          {2, "SamplePrint"},
          {3, "SaveToMailBox"},
          {4, "DelayedPrint"},
          {5, "Fax"}}},
        {"Option_HardDisk", "HardDisk", kBool},
        {"BannerSheet", "BannerSheet", {{0, "Printer"}, {1, "StartPage"}, {2, "None"}}},
        {"ColorMode", "OutputColor", {{0, "Auto"}, {1, "Gray"}, {2, "Color"}}},
        {"Option_Duplex", "DuplexOption", kBool},
        {"Duplex", "Duplex", {{0, "None"}, {1, "DuplexLongEdge"}, {2, "DuplexShortEdge"}}},
        {"Banner", "CoverType", {{0, "Off"}, {1, "PrintedCovers"}, {2, "BlankCovers"}}},
        {"Fonttype", "UseTrueTypeFontReplaceBitmapFont", kOnOff},
        {"Font_subst",
         "TrueTypeFont",
         {{0, "UseTrueTypeFontReplacePrinterFont"}, {1, "UseTrueTypeFont"}, {2, "UsePrinterFont"}}},
        {"AccountMode", "AccountMode", {{0, "Administrator"}, {1, "User"}}},
        {"Popup_admin", "AccountPopup_Admin", kOnOff},
        {"Popup_user", "AccountPopup_User", kOnOff},
        {"Option_HiCapacityTray",
         "HCFTray",
         {{0, "None"}, {1, "HCF1"}, {2, "HCF2"}, {3, "HCF1A3"}, {4, "HCF2A3"}}},
        {"Option_SideTray", "SideOutputTray", kBool},
        {"Option_FoldedPaperTray", "TriFoldOutputTray", kBool},
        {"Option_BookletTray", "BookletTray", kBool},
        {"Option_Interposer", "SeparatorsCoversTray", kBool},
        {"Punch_Hole",
         "HolePunchingSettings",
         {{0, "None"}, {1, "2_Holes"}, {2, "2_4_Holes"}, {3, "3_Holes"}, {4, "2_3_Holes"}}},
        {"Option_OCT", "OffsetCatchTray", kBool},
        {"Option_MemorySelect", "InstalledMemory", {}},
        {"Option_MailBox", "MailboxTray", kBool},
        {"Option_FaxKit", "FaxKit2", kBool},
        {"Paper_Setting",
         "RegionalPaperSetting",
         {{0, "Legal13"}, {1, "Mm"}, {2, "Kai"}, {3, "Legal"}, {4, "Inch"}}},
        {"Paper_Switch_8K16K", "SwitchPaperSize", {{0, "Taiwan"}, {1, "GCO"}}},
        {"Option_Glossy", "SpeedModeSetting", kBool},
        {"Option_Exit2", "InnerOutputTray", kBool},
        {"Option_PBExp", "PhonebookExpansion", kBool},
        {"Option_Intray",
         "TrayComposition",
         {{0, "1Tray"}, {1, "2Tray"}, {2, "3Tray"}, {3, "4Tray"}, {4, "4TrayHC"}}},
        {"Option_Finisher",
         "Finisher",
         {{0, "None"},
          {1, "Light"},
          {10, "AFinisher"},
          {2, "BFinisher"},
          {3, "CFinisher"},
          {4, "DFinisher"},
          {5, "CFinisherBooklet"},
          {6, "DFinisherFold"},
          {7, "SBFinisher"}}},
        {"Option_HCS", "Stacker", kBool},
        {"Option_GBCPuncher", "CoilPunch", kBool},
        {"Option_TrimmerSquareFold", "TrimmerSquareFold", kBool},
        {"Option_EnvelopeTray", "EnvelopeTraySetting", kBool},
        {"IndependentScaling", "IndependentScaling", kOnOff},
        {"ImageableAreaSetting", "ImageableAreaSetting", kOnOff},
    };
    return kSettings;
}

// The memory size is the only value that reaches the description text as
// written; it must be a plain number so that it cannot change the text's
// structure (braces, comments, quotes).
constexpr size_t kMaxMemoryDigits = 9;

bool IsMemorySize(std::string_view value) {
    // The empty text needs its own test, because all_of is true for an empty range. "512" passes,
    // while "512MB" fails on the M; the unit is added later by ParsePreConfigLine.
    if (value.empty() || value.size() > kMaxMemoryDigits) return false;
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every name written into the text is a plain token; anything else is not
// written (a guard for future table entries, not reachable from input).
bool IsPlainToken(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '_';
    });
}

// Splits at the first '=', so a further '=' stays in the value and then matches neither "on" nor
// "1".
std::string_view MacroValueOf(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

}  // namespace

// Takes one line of the form name.kind=value. The maps change only when it returns true; a
// malformed line, an unknown name or kind, an unusable value and a repeated setting all give
// false. Example: "JobType.enforced=secure_print" has its value turned into "1", which is
// SecurePrint, so enforced["JobType"] becomes "SecurePrint".
bool ParsePreConfigLine(std::string_view line, PreConfigMaps& maps) {
    const size_t dot = line.find('.');
    const size_t eq = line.find('=');
    // The first dot must come before the first '=', otherwise the length computed for kind would
    // wrap around. A dot inside the value does no harm.
    if (dot == std::string_view::npos || eq == std::string_view::npos || eq < dot) return false;
    const std::string_view cfgName = line.substr(0, dot);
    const std::string_view kind = line.substr(dot + 1, eq - dot - 1);
    std::string_view value = line.substr(eq + 1);
    // Runs before the value is checked, so the code below deals with numbers only. A value that is
    // no alias, such as "2", passes through unchanged.
    for (const Alias& alias : kAliases) {
        if (EqualsAsciiNoCase(value, alias.word)) {
            value = alias.code;
            break;
        }
    }
    const Setting* setting = nullptr;
    for (const Setting& s : Settings()) {
        if (EqualsAsciiNoCase(cfgName, s.cfgName)) {
            setting = &s;
            break;
        }
    }
    if (!setting) return false;

    std::map<std::string, std::string>* target = nullptr;
    std::string stored;
    if (EqualsAsciiNoCase(kind, "enforced") || EqualsAsciiNoCase(kind, "default")) {
        target = EqualsAsciiNoCase(kind, "enforced") ? &maps.enforced : &maps.defaults;
        // A setting without codes is the memory size, whose digits are kept and given a unit:
        // "512" is stored as "512MB".
        if (setting->codes.empty()) {
            if (!IsMemorySize(value)) return false;
            stored = std::string(value) + "MB";
        } else {
            for (const auto& [code, option] : setting->codes) {
                // Compared as text, so the number must be written exactly as to_string prints it:
                // "1" matches code 1, but "01" does not.
                if (value == std::to_string(code)) {
                    stored = option;
                    break;
                }
            }
            if (stored.empty()) return false;
        }
    } else if (EqualsAsciiNoCase(kind, "display")) {
        target = &maps.display;
        if (value == "0")
            stored = "HIDE";
        else if (value == "1")
            stored = "DIMOUT";
        else if (value == "2")
            stored = "SHOW";
        else
            return false;
    } else {
        return false;
    }
    // emplace keeps an existing entry, so the first line for a feature wins within each map, and a
    // later one returns false. ParsePreConfigSection relies on this to rank macros above plain
    // lines.
    return target->emplace(std::string(setting->feature), std::move(stored)).second;
}

// Expects texts separated by NULs and ended by an empty one; a last text without its NUL is still
// taken. The views into section are needed only during the call, as the maps hold their own
// strings.
void ParsePreConfigSection(std::string_view section, PreConfigMaps& maps) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < section.size()) {
        size_t end = section.find('\0', pos);
        if (end == std::string_view::npos) end = section.size();
        if (end == pos) break;  // the empty text that ends the list
        lines.push_back(section.substr(pos, end - pos));
        pos = end + 1;
    }

    // Macro lines are collected apart and parsed first, wherever they stand in the section. With
    // "ColorMode.enforced=color" followed by "MONOCOLOR_PRINT=on", Gray is stored first and the
    // color line is then ignored.
    std::vector<std::string_view> expanded;
    std::vector<std::string_view> rest;
    for (std::string_view line : lines) {
        const size_t eq = line.find('=');
        const Macro* macro = nullptr;
        if (eq != std::string_view::npos) {
            for (const Macro& m : Macros()) {
                if (EqualsAsciiNoCase(line.substr(0, eq), m.name)) {
                    macro = &m;
                    break;
                }
            }
        }
        if (!macro) {
            rest.push_back(line);
            continue;
        }
        const std::string_view value = MacroValueOf(line);
        // A macro line with any other value is dropped: it is neither expanded nor passed on as a
        // plain line.
        if (EqualsAsciiNoCase(value, "on") || value == "1")
            expanded.insert(expanded.end(), macro->lines.begin(), macro->lines.end());
    }
    for (std::string_view line : expanded) ParsePreConfigLine(line, maps);
    for (std::string_view line : rest) ParsePreConfigLine(line, maps);
}

// Writes display states first, then defaults, then enforced options, each in the maps' sorted
// feature order, so equal maps give equal text. Empty maps give an empty text, which WriteText
// treats as nothing to write.
std::string BuildPreConfigText(const PreConfigMaps& maps) {
    std::string text;
    auto plain = [](const std::string& f, const std::string& v) {
        return IsPlainToken(f) && IsPlainToken(v);
    };
    for (const auto& [f, v] : maps.display) {
        if (!plain(f, v)) continue;
        text += "*ForcedConstraintsArray: PreConfig_" + f + "_display_" + v + "\n{\n";
        text += "*Constraint: LIST(" + f + ", " + v + ", NONE)\n}\n";
    }
    for (const auto& [f, v] : maps.defaults) {
        if (!plain(f, v)) continue;
        text += "*Feature: " + f + "\n{\n*DefaultOption: " + v + "\n}\n";
    }
    // A feature that also has a default gets a second *Feature: block here, after the one from the
    // defaults loop. For OutputColor enforced to Gray, the first constraint reads
    // LIST(OutputColor.!Gray, SILENTCHANGE, OutputColor.Gray).
    for (const auto& [f, v] : maps.enforced) {
        if (!plain(f, v)) continue;
        text += "*Feature: " + f + "\n{\n*DefaultOption: " + v + "\n}\n";
        text += "*ForcedConstraintsArray: PreConfig_" + f + "_enforced_" + v + "\n{\n";
        text += "*Constraint: LIST(" + f + ".!" + v + ", SILENTCHANGE, " + f + "." + v + ")\n";
        text += "*Constraint: LIST(AllProp:OPEN, SILENTCHANGE, " + f + "." + v + ")\n";
        text += "*Constraint: LIST(Printing:START, SILENTCHANGE, " + f + "." + v + ")\n}\n";
        text += "*ConstraintsArray: PreConfig_" + f + "_dimout_" + v + "\n{\n";
        text += "*Constraint: LIST(" + f + ".!" + v + ", DIMOUT, NONE)\n}\n";
    }
    return text;
}

// Makes the section name to look for in the file: "AB C/1-2" becomes "AB_C_1_2". Characters other
// than space, slash and hyphen are kept.
std::u16string CPreConfigInfo::SectionNameFor(std::u16string_view driverName) {
    std::u16string name(driverName);
    for (char16_t& c : name) {
        if (c == u' ' || c == u'/' || c == u'-') c = u'_';
    }
    return name;
}

namespace {

// The section's lines as UTF-8 texts, each followed by a NUL.
std::string ReadSection(std::u16string_view section, const std::u16string& path, DWORD units) {
    std::u16string buffer(units, u'\0');
    const std::u16string name(section);
    const DWORD got = GetPrivateProfileSectionW(name.c_str(), buffer.data(), units, path.c_str());
    if (got == 0) return {};
    buffer.resize(std::min<size_t>(got, buffer.size()));
    return qz::ToUtf8(buffer);
}

// The whole size of a file (GetFileSize's 32 bits would wrap at 4 GiB); 0
// when it cannot be opened.
uint64_t FullFileSize(const std::u16string& path) {
    // Opening fails while another process holds the file open for writing, because only read
    // sharing is allowed; the constructor then goes on as if there were no file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    const BOOL ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return ok && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
}

}  // namespace

// An explicit cfgPath takes precedence over the search by extension. Each early return leaves the
// maps empty, but only the size refusal sets lastError_.
CPreConfigInfo::CPreConfigInfo(HANDLE printer, LPCWSTR cfgPath) : printer_(printer) {
    const std::u16string path =
        cfgPath ? std::u16string(cfgPath) : FindDependentFileByExtension(printer, u".cfg");
    if (path.empty()) return;
    const uint64_t size = FullFileSize(path);
    if (size == 0) return;
    // The section is read whole into memory; a file this large is not a
    // pre-configuration, and its size would not fit the buffer's count.
    if (size > kMaxConfigFileBytes) {
        lastError_ = qz::ToUtf8(path) + ": pre-configuration file of " + std::to_string(size) +
                     " bytes refused (at most " + std::to_string(kMaxConfigFileBytes) + ")";
        return;
    }
    // One unit per byte of the file and room for the list's two NULs: a
    // section never holds more characters than its file has bytes.
    const DWORD units = static_cast<DWORD>(size) + 2;
    std::string lines = ReadSection(SectionNameFor(GetPrinterDriverName(printer)), path, units);
    // DEFAULT is used only when the driver's section yields no text at all. A driver section whose
    // lines are all rejected does not fall back to it.
    if (lines.empty()) lines = ReadSection(u"DEFAULT", path, units);
    ParsePreConfigSection(lines, maps_);
}

CPreConfigInfo::~CPreConfigInfo() = default;

// On success the file stays on disk and outPath names it. On failure outPath is left as it was,
// and a temporary file already created is deleted.
bool CPreConfigInfo::WriteText(std::u16string& outPath) {
    const std::string text = BuildPreConfigText(maps_);
    if (text.empty()) return false;
    WCHAR folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    // A result that large is the length the call would have needed, not the length of a path in
    // folder.
    if (n == 0 || n >= MAX_PATH) return false;
    WCHAR file[MAX_PATH + 1] = {};
    // With 0 as the unique number, the call creates the file itself. That is why the open below
    // uses CREATE_ALWAYS on an existing file, and why even a failed open has to delete it.
    if (GetTempFileNameW(folder, u"DQD", 0, file) == 0) return false;
    HANDLE h =
        CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileW(file);
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // Must come before the DeleteFileW below: the handle was opened without sharing, so the file
    // could not be deleted while it is open.
    CloseHandle(h);
    if (!ok || written != text.size()) {
        DeleteFileW(file);
        return false;
    }
    outPath = file;
    return true;
}

// Expects the feature name, such as "OutputColor", in its exact case, not the name used in the
// .cfg file. option is written only when an entry is found.
bool CPreConfigInfo::GetEnforcedValue(const std::string& feature, std::string& option) const {
    auto it = maps_.enforced.find(feature);
    if (it == maps_.enforced.end()) return false;
    option = it->second;
    return true;
}

bool CPreConfigInfo::GetDefaultValue(const std::string& feature, std::string& option) const {
    auto it = maps_.defaults.find(feature);
    if (it == maps_.defaults.end()) return false;
    option = it->second;
    return true;
}

namespace {

// True only when the stored option, the option asked about and the current setting all agree. With
// Gray stored, asking about Gray while the current option is Color gives false. A non-zero result
// from settings counts as not in effect.
bool InEffect(const std::map<std::string, std::string>& map, const std::string& feature,
              const std::string& option, IPreConfigOptionSource& settings) {
    std::string current;
    if (settings.GetOption(feature, current) != 0) return false;
    auto it = map.find(feature);
    return it != map.end() && option == it->second && current == it->second;
}

}  // namespace

bool CPreConfigInfo::IsDefaultInEffect(const std::string& feature, const std::string& option,
                                       IPreConfigOptionSource& settings) const {
    return InEffect(maps_.defaults, feature, option, settings);
}

bool CPreConfigInfo::IsEnforcedInEffect(const std::string& feature, const std::string& option,
                                        IPreConfigOptionSource& settings) const {
    return InEffect(maps_.enforced, feature, option, settings);
}

// A feature without a display entry gives false, just like one marked HIDE or DIMOUT, so false
// does not mean that the feature is hidden.
bool CPreConfigInfo::IsDisplayShown(const std::string& feature) const {
    auto it = maps_.display.find(feature);
    return it != maps_.display.end() && it->second == "SHOW";
}

}  // namespace Qzpf
