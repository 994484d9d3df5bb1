// The machine the layer plays: one directory (the machine root) holds its
// drives, registry hives and settings, and the machine's identity and
// environment (user, computer, process, OS version, locale, clock,
// environment variables) are settings that tests inject.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/wintypes.h"

namespace qz {

// Makes `root` the current machine (creating its folders: c/Windows/System32,
// the user's profile and temp folder) and loads its settings from
// "<root>/machine.ini" (defaults when that file is missing).
void SetMachineRoot(const std::filesystem::path& root);
// The current machine root; on first use it is $QZ_MACHINE, else
// ~/.local/share/qzdriver/machine.
std::filesystem::path MachineRoot();
// The root made current so far, without choosing the default.
std::optional<std::filesystem::path> CurrentMachineRootIfSet();
// The default root as above, without making it current.
std::filesystem::path DefaultMachineRoot();
// A number that changes whenever the machine root or its settings are replaced: what a caller
// derived from them (a file's place) stays good while it does not change.
uint64_t MachineGeneration();

// Maps a Windows path onto the machine: "C:\X\y" -> <root>/c/X/y (drive letter
// lower-cased, components kept as written; '\' and '/' both separate). A
// native absolute path ("/...") is returned as is; a relative path goes below
// the current folder a program set (SetCurrentDirectoryW), and stays relative
// (to the host process's own folder) until one is set.
// "\\server\share\..." maps to <root>/unc/server/share/...
std::filesystem::path NativePath(std::u16string_view winPath);
// The same, leaving in `found` the lstat of the whole path when the mapping looked the path up
// and found it (found->st_nlink is 0 when it did not), so a caller need not ask again.
std::filesystem::path NativePath(std::u16string_view winPath, struct stat* found);
// The same as text, for a caller that only hands the path to the system (a path object splits
// its text into components when it is made).
std::string NativePathText(std::u16string_view winPath, struct stat* found = nullptr);
// The current folder set on this machine (a Windows path), empty until a
// program sets one; a new machine root starts without.
std::u16string CurrentFolderIfSet();
void SetCurrentFolder(std::u16string folder);
// The reverse for paths below the root ("<root>/c/X" -> "C:\X"); other native
// paths are returned with '/' as they are.
std::u16string WindowsPath(const std::filesystem::path& native);

// One font the machine has: a face of a family installed on the computer
// (printer empty), or a device font of the printer named.
struct MachineFont {
    std::u16string family;
    std::u16string fullName;
    std::u16string style;
    // GDI font type bits: 1 raster, 2 device, 4 TrueType.
    DWORD type = 4;
    // NEWTEXTMETRICW.ntmFlags (0x20000: a PostScript OpenType font).
    DWORD metricFlags = 0;
    std::u16string printer;

    bool operator==(const MachineFont&) const = default;
};

// Identity and environment of the machine. Everything is readable text in
// "<root>/machine.ini".
struct MachineSettings {
    std::u16string userName = u"User";
    std::u16string computerName = u"QZHOST";
    // Full Windows path of the running process's image and its command line
    // (the first argument names the image, as GetCommandLineW gives it).
    std::u16string imageName = u"C:\\Windows\\System32\\spoolsv.exe";
    std::u16string commandLine = u"C:\\Windows\\System32\\spoolsv.exe";

    DWORD osMajor = 10;
    DWORD osMinor = 0;
    DWORD osBuild = 19045;
    DWORD osPlatformId = 2;  // VER_PLATFORM_WIN32_NT
    WORD servicePackMajor = 0;
    WORD servicePackMinor = 0;
    std::u16string csdVersion;
    WORD productType = 1;  // VER_NT_WORKSTATION
    // PROCESSOR_ARCHITECTURE_INTEL (0) or PROCESSOR_ARCHITECTURE_AMD64 (9).
    WORD processorArchitecture = 9;

    // User locale answers of GetLocaleInfoW(LOCALE_USER_DEFAULT, ...).
    LCID userLcid = 0x0409;
    std::u16string localeCountry = u"1";    // LOCALE_ICOUNTRY
    std::u16string localeMeasure = u"1";    // LOCALE_IMEASURE: 0 metric, 1 US
    std::u16string localePaperSize = u"1";  // LOCALE_IPAPERSIZE: 1 Letter, 9 A4
    std::u16string localeDecimal = u".";    // LOCALE_SDECIMAL
    // LOCALE_IDATE: 0 month/day/year, 1 day/month/year, 2 year/month/day.
    std::u16string localeDateOrder = u"0";
    std::u16string uiLanguage = u"en-US";  // GetUserPreferredUILanguages
    UINT ansiCodePage = 1252;

    // The clock: a fixed UTC time, or the real one when unset. Local time is
    // UTC plus the offset (minutes), or the host's zone when unset.
    std::optional<SYSTEMTIME> fixedUtcTime;
    std::optional<int> utcOffsetMinutes;

    // Environment variables; names compare without case. Defaults name the
    // user's profile and temp folder (TMP, TEMP), windir, SystemRoot, ...
    std::map<std::u16string, std::u16string, NoCaseLess> environment;

    std::u16string windowsDirectory = u"C:\\Windows";
    std::u16string systemDirectory = u"C:\\Windows\\System32";
    // The process's current folder (GetCurrentDirectoryW).
    std::u16string currentDirectory = u"C:\\Windows\\System32";

    // Where OutputDebugString text goes: "" drops it, "stderr", or a path
    // (Windows or native) of a log file it is appended to.
    std::u16string debugOutput;

    // The fonts GDI enumerates, in this order (section "Fonts": one line per
    // face, "type|flags|printer|family|full name|style"; a family name
    // cannot hold '|'). Defaults: a few TrueType families and a raster font.
    std::vector<MachineFont> fonts;

    // Settings with the default environment for this user filled in.
    static MachineSettings Defaults();
};

MachineSettings GetMachineSettings();
// Cheap reads of single settings for hot paths.
UINT MachineAnsiCodePage();
// The clock's settings alone (MachineSettings::fixedUtcTime, utcOffsetMinutes).
struct MachineClock {
    std::optional<SYSTEMTIME> fixedUtcTime;
    std::optional<int> utcOffsetMinutes;
};
MachineClock GetMachineClock();
// Replaces the current machine's settings; writes machine.ini when `persist`.
void SetMachineSettings(const MachineSettings& settings, bool persist = true);
// Read-modify-write under the machine lock.
void UpdateMachineSettings(const std::function<void(MachineSettings&)>& change,
                           bool persist = true);

// Text form of the settings (the content of machine.ini) and back. Parsing
// starts from Defaults() and ignores unknown or malformed lines.
std::string SerializeMachineSettings(const MachineSettings& settings);
MachineSettings ParseMachineSettings(std::string_view text);

// Environment of the machine: value or nullopt.
std::optional<std::u16string> GetMachineEnvironment(std::u16string_view name);
// Expands %NAME% references; unknown names stay as written, as on Windows.
std::u16string ExpandEnvironment(std::u16string_view text);

}  // namespace qz
