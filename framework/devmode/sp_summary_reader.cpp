/*
 * Turns a packed byte value into a list of fixed-size items and hands them out one at a time.
 * Decode walks the records, picks a converter by kind byte and appends a zero item as end mark;
 * PeekKind, Next and NextCoverForm then share one cursor over that list. Decoding is all or
 * nothing, so a failure also drops records already converted.
 */
#include "framework/devmode/sp_summary_reader.h"

#include <cstring>

namespace Qzpf {
namespace {

// The 4-byte record count at the head of the value; the reader does not use it.
constexpr DWORD kCountSize = 4;

// Joins two bytes low byte first, so 0x09 0x01 gives 0x0109; words in a record can start at odd
// offsets.
WORD Word(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

SPSummaryItem CoverItem(const BYTE* r) {
    SPSummaryItem item{};
    SPCoverItem& c = item.cover;
    c.kind = r[0];
    c.coverOption = r[2];
    c.paperSize = Word(r + 3);
    c.paperColor = r[5];
    c.paperType = r[6];
    c.printingOption = r[7];
    c.inserterTray = r[8];
    c.units = r[9];
    c.customLength = Word(r + 10);
    c.customWidth = Word(r + 12);
    return item;
}

// From the tray on, offsets are one lower than in a cover, which has a printing option byte at 7.
// The tray byte is widened unsigned: 0xFE becomes 0x00FE.
SPSummaryItem InsertItem(const BYTE* r) {
    SPSummaryItem item{};
    SPInsertItem& i = item.insert;
    i.kind = r[0];
    i.insertOption = r[2];
    i.paperSize = Word(r + 3);
    i.paperColor = r[5];
    i.paperType = r[6];
    i.inserterTray = r[7];
    i.units = r[8];
    i.sheetCount = Word(r + 9);
    i.pageAfter = Word(r + 11);
    i.customLength = Word(r + 13);
    i.customWidth = Word(r + 15);
    return item;
}

SPSummaryItem ExceptionItem(const BYTE* r) {
    SPSummaryItem item{};
    SPExceptionItem& e = item.exception;
    e.kind = r[0];
    e.paperSize = Word(r + 2);
    e.paperColor = r[4];
    e.paperType = r[5];
    e.duplexOption = r[6];
    e.units = r[7];
    e.firstPage = Word(r + 8);
    e.lastPage = Word(r + 10);
    e.customLength = Word(r + 12);
    e.customWidth = Word(r + 14);
    e.tray = kSPExceptionTray;
    return item;
}

}  // namespace

DWORD CSPSummaryReader::Decode(const BYTE* value, DWORD size) {
    Clear();
    if (value == nullptr || size <= kCountSize) return 0;
    size_t pos = kCountSize;
    DWORD records = 0;
    while (pos < size) {
        const BYTE kind = value[pos];
        if (kind == kSPKindEnd) {
            items_.push_back(SPSummaryItem{});
            cursor_ = 0;
            recordCount_ = records;
            // Bytes after the end mark are not examined, yet the full size is returned.
            return records > 0 ? size : 0;
        }
        BYTE fixed = 0;
        SPSummaryItem (*decode)(const BYTE*) = nullptr;
        switch (kind) {
            case kSPKindFrontCover:
            case kSPKindBackCover:
                fixed = kSPCoverRecordLength;
                decode = CoverItem;
                break;
            case kSPKindInsert:
                fixed = kSPInsertRecordLength;
                decode = InsertItem;
                break;
            case kSPKindException:
                fixed = kSPExceptionRecordLength;
                decode = ExceptionItem;
                break;
            default:
                break;
        }
        // An unknown kind, a record cut by the end of the value or a length
        // byte below the layout's length fails the whole value.
        if (decode == nullptr || size - pos < fixed || value[pos + 1] < fixed) break;
        items_.push_back(decode(value + pos));
        ++records;
        // Steps by the stored length, not the fixed one, so longer records keep the walk aligned.
        // A length of 255 at position 4 of 40 bytes gives 259, which ends the loop and fails the
        // value.
        pos += value[pos + 1];
    }
    Clear();
    return 0;
}

BYTE CSPSummaryReader::PeekKind() const {
    return cursor_ < items_.size() ? items_[cursor_].kind : kSPKindEnd;
}

bool CSPSummaryReader::Next(SPSummaryItem& item) {
    if (PeekKind() == kSPKindEnd) return false;
    item = items_[cursor_++];
    return true;
}

// Works for any kind: an insert loses its sheetCount, an exception its lastPage.
bool CSPSummaryReader::NextCoverForm(BYTE (&item)[kSPCoverFormSize]) {
    if (PeekKind() == kSPKindEnd) return false;
    std::memcpy(item, &items_[cursor_++], kSPCoverFormSize);
    return true;
}

void CSPSummaryReader::Clear() {
    items_.clear();
    cursor_ = 0;
    recordCount_ = 0;
}

}  // namespace Qzpf
