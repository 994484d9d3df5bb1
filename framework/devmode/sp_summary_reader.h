// The special-pages summary ("SpecialPagesSummary"): the binary value in which
// the special-pages dialogs list a job's covers, inserts and exception pages.
// The reader turns the value back into one item per record. The value comes
// from a DEVMODE or stored settings, so every record is checked against the
// bytes given before it is read.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Bytes of the buffer the summary is kept in.
inline constexpr DWORD kSPSummaryBufferSize = 8283;

// Record kinds of the value (and of the decoded items).
inline constexpr BYTE kSPKindEnd = 0;
inline constexpr BYTE kSPKindFrontCover = 1;
inline constexpr BYTE kSPKindBackCover = 2;
inline constexpr BYTE kSPKindInsert = 3;
inline constexpr BYTE kSPKindException = 4;

// Fixed lengths of the records of the value.
inline constexpr BYTE kSPCoverRecordLength = 14;
inline constexpr BYTE kSPInsertRecordLength = 17;
inline constexpr BYTE kSPExceptionRecordLength = 16;

// The tray of every decoded exception item.
inline constexpr WORD kSPExceptionTray = 256;

// A decoded cover (kinds 1 and 2).
struct SPCoverItem {
    BYTE kind;
    BYTE coverOption;
    BYTE printingOption;
    BYTE reserved;
    WORD paperSize;
    WORD customLength;
    WORD customWidth;
    BYTE paperType;
    BYTE paperColor;
    WORD inserterTray;
    BYTE units;
    BYTE reserved2[3];
};
static_assert(sizeof(SPCoverItem) == 18);
static_assert(offsetof(SPCoverItem, inserterTray) == 12);

// The cover form that the cover list reads: the item without its last two bytes.
inline constexpr size_t kSPCoverFormSize = sizeof(SPCoverItem) - 2;

// A decoded insert (kind 3).
struct SPInsertItem {
    BYTE kind;
    BYTE insertOption;
    WORD paperSize;
    WORD customLength;
    WORD customWidth;
    BYTE paperType;
    BYTE paperColor;
    WORD inserterTray;
    BYTE units;
    BYTE reserved;
    WORD pageAfter;
    WORD sheetCount;
};
static_assert(sizeof(SPInsertItem) == 18);
static_assert(offsetof(SPInsertItem, pageAfter) == 14);

// A decoded exception page range (kind 4).
struct SPExceptionItem {
    BYTE kind;
    BYTE reserved;
    WORD paperSize;
    WORD customLength;
    WORD customWidth;
    BYTE paperType;
    BYTE paperColor;
    WORD tray;
    BYTE duplexOption;
    BYTE units;
    WORD firstPage;
    WORD lastPage;
};
static_assert(sizeof(SPExceptionItem) == 18);
static_assert(offsetof(SPExceptionItem, firstPage) == 14);

// One decoded item; `kind` tells which member holds it (0: the end item, all zero).
union SPSummaryItem {
    BYTE kind;
    SPCoverItem cover;
    SPInsertItem insert;
    SPExceptionItem exception;
};
static_assert(sizeof(SPSummaryItem) == 18);

class CSPSummaryReader {
  public:
    // Decodes `size` bytes of a summary value. Returns `size` when at least
    // one record was decoded, else 0. A value with an unknown kind, a record
    // shorter than its layout or than the bytes left, or no end mark inside
    // `size` decodes to nothing: the reader is then empty.
    DWORD Decode(const BYTE* value, DWORD size);
    // Kind of the item at the cursor; 0 at the end.
    BYTE PeekKind() const;
    // Copies the item at the cursor and advances; false at the end.
    bool Next(SPSummaryItem& item);
    // The cover form: the first kSPCoverFormSize bytes of the item.
    bool NextCoverForm(BYTE (&item)[kSPCoverFormSize]);
    void Clear();
    // Records decoded by the last Decode.
    DWORD GetRecordCount() const { return recordCount_; }

  private:
    std::vector<SPSummaryItem> items_;
    size_t cursor_ = 0;
    DWORD recordCount_ = 0;
};

}  // namespace Qzpf
