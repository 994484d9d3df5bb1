/*
 * Copies a fax cover record into strings of its own, so that the getters do not depend on the
 * record's memory after Take returns. Take starts from an empty object and so replaces any earlier
 * copy whole. The getters leave their output untouched when they return false.
 */
#include "config/printtime/fax_cover_sheet_data.h"

#include "platform/base/text.h"

namespace Qzpf {

void FaxCoverSheetData::Take(const FaxCoverSheetRecord* record) {
    *this = FaxCoverSheetData();
    if (!record) return;
    held_ = true;
    flag_ = record->coverSheet;
    paperKind_ = record->paperKind;
    destinationKind_ = record->destinationKind;
    firstBlock_ = record->firstBlock;
    if (record->destinationList) {
        // Set for an empty list too, so GetDestinationList tells an empty list from a missing one.
        hasList_ = true;
        for (const WCHAR* p = record->destinationList; *p;) {
            const std::u16string_view entry = qz::WView(p);
            list_.emplace_back(entry);
            // Skips the entry and its NUL: "0301234" moves on 8 characters. An empty string ends
            // the list.
            p += entry.size() + 1;
        }
    }
    // The order must match the Text enum, which GetText uses as the index.
    const WCHAR* texts[7] = {record->destinationText, record->comment,   record->blocks[0],
                             record->blocks[1],       record->blocks[2], record->blocks[3],
                             record->blocks[4]};
    for (size_t i = 0; i < 7; ++i)
        if (texts[i]) texts_[i] = std::u16string(qz::WView(texts[i]));
}

bool FaxCoverSheetData::GetCoverSheetFlag(DWORD& flag) const {
    if (!held_) return false;
    flag = flag_;
    return true;
}

bool FaxCoverSheetData::GetBytes(BYTE& paperKind, BYTE& destinationKind, BYTE& firstBlock) const {
    if (!held_) return false;
    paperKind = paperKind_;
    destinationKind = destinationKind_;
    firstBlock = firstBlock_;
    return true;
}

bool FaxCoverSheetData::GetText(Text which, std::u16string& text) const {
    if (!held_ || !texts_[which]) return false;
    text = *texts_[which];
    return true;
}

bool FaxCoverSheetData::GetDestinationList(std::vector<std::u16string>& list) const {
    if (!held_ || !hasList_) return false;
    list = list_;
    return true;
}

}  // namespace Qzpf
