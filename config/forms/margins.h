// The user's margins table: up to six entries, each a paper size with its
// left, right, top and bottom margins in tenths of a millimetre, kept in the
// settings "MarginsEntry<n>_PaperSize", "_Left", "_Right", "_Top" and
// "_Bottom", and a seventh entry, the margins "Margins_Left" ... for every
// paper size that no entry names. An entry whose paper size is "NotDefined"
// (or empty, or the stored code "0") is not in use.
#pragma once

#include <array>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

struct MarginsEntry {
    std::string paperSize;
    LONG left = 0;
    LONG right = 0;
    LONG top = 0;
    LONG bottom = 0;
    bool InUse() const {
        return !paperSize.empty() && paperSize != "0" && paperSize != kNotDefined;
    }
    static constexpr const char* kNotDefined = "NotDefined";
};

class CMargins {
  public:
    // The numbered entries; entry kOtherSizes holds the margins of every
    // other paper size.
    static constexpr int kEntryCount = 6;
    static constexpr int kOtherSizes = 7;
    // The paper size the table gives the entry of the other sizes.
    static constexpr const char* kOtherSizesPaper = "dummy";

    // Reads the seven entries.
    explicit CMargins(IDataMgr* data);
    virtual ~CMargins() = default;

    // Reads every entry; an entry whose settings cannot all be read counts
    // as not in use. False when no numbered entry could be read.
    bool Read();
    // Entry 1 to 7 as last read.
    const MarginsEntry& Entry(int number) const;
    // The entry names a paper size.
    bool IsEntryDefined(int number) const { return number == kOtherSizes || Entry(number).InUse(); }
    void GetMargins(int number, LONG& left, LONG& top, LONG& right, LONG& bottom) const;
    const std::string& GetPaperSize(int number) const { return Entry(number).paperSize; }
    // Sets the entry's four margins to their description defaults (left,
    // right, top, bottom); a margin whose default cannot be read keeps its
    // value. False when a margin was not reset.
    bool ResetEntryToDefaults(int number);
    // Takes an entry out of use: its paper size becomes "NotDefined" and its
    // margins their description defaults. False when a setting could not be written.
    bool RemoveEntry(int number);

    static std::string SettingName(int number, const char* part);
    // "Margins" for the other sizes' entry, else "MarginsEntry<n>".
    static std::string Prefix(int number);

  private:
    IDataMgr* data_;
    std::array<MarginsEntry, kOtherSizes> entries_{};
};

}  // namespace Qzpf
