// The TrueType font substitution table: for each TrueType font installed on
// the computer, the printer-resident font the printer uses instead, or none.
// With the PostScript core the core keeps the table and the object forwards
// through the data manager; with the Unidrv core the object keeps the table
// and stores it in printer data ("FontSubTable", "FontSubTableSize").
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// TrueType face name -> display name of the device font (ordinal order).
using FontSubstitutionMap = std::map<std::u16string, std::u16string>;

// The pairs (face name, metrics name) of a "FontSubTable" value, in order:
// NUL-terminated UTF-16LE texts, read until an empty face name or the end of
// the bytes. A pair cut by the end of the bytes is left out, as is an odd
// last byte.
std::vector<std::pair<std::u16string, std::u16string>> ParseFontSubTable(
    std::span<const BYTE> bytes);
// The value for `pairs`: each text with its NUL, then one more NUL.
std::vector<BYTE> BuildFontSubTable(
    const std::vector<std::pair<std::u16string, std::u16string>>& pairs);

class CFontSubstitute {
  public:
    // Neither the data manager nor the printer is owned.
    CFontSubstitute(IDataMgr* dataMgr, HANDLE printer);
    CFontSubstitute(const CFontSubstitute&) = delete;
    CFontSubstitute& operator=(const CFontSubstitute&) = delete;
    virtual ~CFontSubstitute();

    // The choices offered for a font, the don't-substitute text first.
    virtual HRESULT GetSubstituteChoices(std::vector<std::u16string>& list);
    // Inserts the TrueType fonts at the front of `list`; E_FAIL when none was found.
    virtual HRESULT GetTrueTypeFonts(std::vector<std::u16string>& list);
    virtual HRESULT GetSubstitution(const std::u16string& font, std::u16string& choice);
    virtual HRESULT SetSubstitution(const std::u16string& font, const std::u16string& choice);
    // Makes the table permanent; a failed write is reported (E_FAIL or the
    // data manager's answer), never passed over.
    virtual HRESULT Save();
    virtual void Load();
    // The description's default substitutions, saved; the answer of the save.
    virtual HRESULT ResetToDefaults();
    virtual void GetTable(FontSubstitutionMap& map);
    virtual void SetTable(const FontSubstitutionMap& map);
    virtual void AddTrueTypeFont(const std::u16string& name);
    // Enumerates the fonts (in the kinds), then sorts the TrueType fonts and
    // drops duplicates.
    virtual void Build();

  protected:
    // The display name of the don't-substitute choice; false when it cannot be read.
    bool GetDontSubstituteText(std::u16string& text);

    IDataMgr* dataMgr_;
    HANDLE printer_;
    HDC screen_;
    std::vector<std::u16string> trueTypeFonts_;
};

class CFontSubstitutePS : public CFontSubstitute {
  public:
    CFontSubstitutePS(IDataMgr* dataMgr, HANDLE printer);
    ~CFontSubstitutePS() override;

    HRESULT GetSubstituteChoices(std::vector<std::u16string>& list) override;
    HRESULT GetSubstitution(const std::u16string& font, std::u16string& choice) override;
    HRESULT SetSubstitution(const std::u16string& font, const std::u16string& choice) override;
    HRESULT Save() override;
    void Build() override;
    virtual void AddDeviceFont(const std::u16string& name);

  private:
    HDC printerIC_ = nullptr;
    std::vector<std::u16string> deviceFonts_;
};

class CFontSubstituteUni : public CFontSubstitute {
  public:
    using CFontSubstitute::CFontSubstitute;

    HRESULT GetSubstituteChoices(std::vector<std::u16string>& list) override;
    HRESULT GetSubstitution(const std::u16string& font, std::u16string& choice) override;
    HRESULT SetSubstitution(const std::u16string& font, const std::u16string& choice) override;
    HRESULT Save() override;
    void Load() override;
    HRESULT ResetToDefaults() override;
    void GetTable(FontSubstitutionMap& map) override;
    void SetTable(const FontSubstitutionMap& map) override;
    void Build() override;

  private:
    // Device-font display name -> metrics name ("*KFMName:"), or the reverse.
    std::map<std::u16string, std::u16string> MetricsNames(bool byMetricsName);

    FontSubstitutionMap map_;
};

// The kind for the core named by "PluginType" ("PScript": PostScript, any
// other value Unidrv), built.
std::unique_ptr<CFontSubstitute> CreateFontSubstitute(IDataMgr* dataMgr, HANDLE printer);

}  // namespace Qzpf
