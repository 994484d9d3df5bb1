// The fax cover sheet record the fax DLL fills in its cover-sheet dialog
// (texts it allocated and frees itself), and one deep copy of it that the
// document-event object keeps for the job.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// As the DLL fills it: three bytes after the flag, then seven text pointers
// (the destination list is double-NUL-terminated; any may be null).
struct FaxCoverSheetRecord {
    DWORD coverSheet;      // not 0: a cover sheet is wanted
    BYTE paperKind;        // 0 "A4", 1 "Letter"
    BYTE destinationKind;  // 1 list, 2 text
    BYTE firstBlock;
    BYTE reserved;
    const WCHAR* destinationList;
    const WCHAR* destinationText;
    const WCHAR* comment;
    const WCHAR* blocks[5];  // first-block texts A to E
};

class FaxCoverSheetData {
  public:
    // The seven texts in record order.
    enum Text { kDestinationText, kComment, kBlockA, kBlockB, kBlockC, kBlockD, kBlockE };

    // Drops any copy held and copies `record` (null: drops only).
    void Take(const FaxCoverSheetRecord* record);
    bool HasCopy() const { return held_; }

    // Each false when no copy is held.
    bool GetCoverSheetFlag(DWORD& flag) const;
    bool GetBytes(BYTE& paperKind, BYTE& destinationKind, BYTE& firstBlock) const;
    // False also for a text the record did not have.
    bool GetText(Text which, std::u16string& text) const;
    // The list up to its first empty string.
    bool GetDestinationList(std::vector<std::u16string>& list) const;

  private:
    bool held_ = false;
    DWORD flag_ = 0;
    BYTE paperKind_ = 0, destinationKind_ = 0, firstBlock_ = 0;
    std::vector<std::u16string> list_;
    bool hasList_ = false;
    std::array<std::optional<std::u16string>, 7> texts_;
};

}  // namespace Qzpf
