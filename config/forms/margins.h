// The user's margins table: up to six entries, each a paper size with its
// left, right, top and bottom margins in tenths of a millimetre, kept in the
// settings "MarginsEntry<n>_PaperSize", "_Left", "_Right", "_Top" and
// "_Bottom". An entry whose paper size is "NotDefined" (or empty, or the
// stored code "0") is not in use.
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
    static constexpr int kEntryCount = 6;

    explicit CMargins(IDataMgr* data) : data_(data) {}
    virtual ~CMargins() = default;

    // Reads every entry; an entry whose settings cannot all be read counts
    // as not in use. False when no entry could be read.
    virtual bool Read();
    // Entry 1 to 6 as last read.
    const MarginsEntry& Entry(int number) const;
    // Takes an entry out of use: its paper size becomes "NotDefined" and its
    // margins their description defaults. False when a setting could not be written.
    virtual bool RemoveEntry(int number);

    static std::string SettingName(int number, const char* part);

  private:
    IDataMgr* data_;
    std::array<MarginsEntry, kEntryCount> entries_{};
};

}  // namespace Qzpf
