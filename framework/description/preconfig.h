// Pre-configuration of a driver by its administrator: the ".cfg" file's
// section for the driver names default, enforced and display settings, which
// are turned into description text merged into the printer's description.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// What the pre-configuration asks of the settings it checks against: the
// current option of a feature (the data manager answers it).
class IPreConfigOptionSource {
  public:
    virtual ~IPreConfigOptionSource() = default;
    virtual HRESULT GetOption(const std::string& feature, std::string& option) = 0;
};

// The three maps of a pre-configuration, by canonical feature name.
struct PreConfigMaps {
    std::map<std::string, std::string> display;   // "HIDE", "DIMOUT" or "SHOW"
    std::map<std::string, std::string> defaults;  // option name
    std::map<std::string, std::string> enforced;  // option name
};

// Reads the lines of a section (a list of NUL-terminated "key=value" texts,
// ended by an empty text or by the end of the bytes) into `maps`: macros
// expanded, aliases applied, invalid lines skipped, the first line for a
// feature kept.
void ParsePreConfigSection(std::string_view section, PreConfigMaps& maps);
// Splits one line into its cfgname, kind and value and stores it; false when
// the line is ignored.
bool ParsePreConfigLine(std::string_view line, PreConfigMaps& maps);
// The description text of the maps (display, default, enforced parts).
std::string BuildPreConfigText(const PreConfigMaps& maps);

class CPreConfigInfo {
  public:
    // `cfgPath` null: the driver's ".cfg" dependent file. A missing or empty
    // file leaves every map empty; so does a file larger than
    // kMaxConfigFileBytes, which is refused with its reason in LastError().
    CPreConfigInfo(HANDLE printer, LPCWSTR cfgPath);

    static constexpr uint64_t kMaxConfigFileBytes = 1u << 20;
    virtual ~CPreConfigInfo();

    // Writes the description text to a new temporary file ("DQD" prefix) and
    // gives its path; false when there is nothing to write or a step failed
    // (no file is left behind then).
    virtual bool WriteText(std::u16string& outPath);
    virtual bool GetEnforcedValue(const std::string& feature, std::string& option) const;
    virtual bool GetDefaultValue(const std::string& feature, std::string& option) const;

    bool IsDefaultInEffect(const std::string& feature, const std::string& option,
                           IPreConfigOptionSource& settings) const;
    bool IsEnforcedInEffect(const std::string& feature, const std::string& option,
                            IPreConfigOptionSource& settings) const;
    bool IsDisplayShown(const std::string& feature) const;

    const PreConfigMaps& Maps() const { return maps_; }
    // Why the ".cfg" file was refused; empty when it was read or missing.
    const std::string& LastError() const { return lastError_; }
    std::string Text() const { return BuildPreConfigText(maps_); }

    // The section name for a driver name: blanks, '/' and '-' become '_'.
    static std::u16string SectionNameFor(std::u16string_view driverName);

  private:
    HANDLE printer_;
    PreConfigMaps maps_;
    std::string lastError_;
};

}  // namespace Qzpf
