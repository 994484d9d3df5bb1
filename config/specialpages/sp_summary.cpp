// The special-pages list as the "SpecialPagesSummary" value and back. The
// option fields are the "*Value:" codes of the options in the description;
// the value is always kept in an owned, zero-filled buffer of the summary's
// size, and a value that does not fit is refused rather than cut.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "config/specialpages/sp_list.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// The record count takes the first four bytes, so the first record starts at offset 4.
constexpr size_t kCountSize = 4;

// Low byte first: 300 is stored as 0x2C, 0x01. Higher bits are dropped silently, which is why
// BuildSummary runs ElementFits before any record is written.
void PutWord(BYTE* p, LONG v) {
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

bool FitsWord(LONG v) {
    return v >= 0 && v <= 0xFFFF;
}

// Keyword to code: the first code in order whose keyword matches; 0 when none does.
LONG CodeOf(const std::map<LONG, std::string>& table, const std::string& keyword) {
    // The map runs in ascending code order, so a keyword held under two codes gets the lower one.
    // A result of 0 can mean either "not found" or an option whose code really is 0.
    for (const auto& [code, name] : table)
        if (name == keyword) return code;
    return 0;
}

std::string KeywordOf(const std::map<LONG, std::string>& table, LONG code) {
    auto it = table.find(code);
    return it == table.end() ? std::string() : it->second;
}

// Adds to the table without clearing it, so several features can share one table. A feature whose
// options cannot be read adds nothing.
void AddFeatureCodes(IDataMgr* data, const char* feature, LONG mask,
                     std::map<LONG, std::string>& table) {
    std::vector<std::string> options;
    if (FAILED(data->GetOptionNames(feature, options, 0))) return;
    for (const std::string& option : options) {
        std::vector<std::string> values;
        // An option skipped here is in no table, so CodeOf later writes it as 0.
        if (FAILED(data->GetOptionAttributeValues(feature, option, "*Value:", values)) ||
            values.empty())
            continue;
        const long long value = std::strtoll(values.front().c_str(), nullptr, 10);
        // The mask cuts the code to the width of its record field: with 0xFF, 256 becomes 0 and -1
        // becomes 255. Assigning replaces an earlier option with the same code, so the last one
        // read keeps it.
        table[static_cast<LONG>(static_cast<unsigned long long>(value) &
                                static_cast<ULONG>(mask))] = option;
    }
}

// Every number of the element fits its 16-bit field.
bool ElementFits(const CSPElement& e) {
    // All record kinds carry the custom length and width, so these are checked before the kind.
    // Option codes need no check because the tables hold them already masked.
    if (!FitsWord(e.GetCustomLength()) || !FitsWord(e.GetCustomWidth())) return false;
    switch (e.GetKind()) {
        case kSPInsert:
            return FitsWord(e.GetQuantity()) && FitsWord(e.GetPage());
        case kSPException:
            return FitsWord(e.GetFirstPage()) && FitsWord(e.GetLastPage());
        default:
            return true;
    }
}

size_t RecordLength(LONG kind) {
    switch (kind) {
        case kSPFrontCover:
        case kSPBackCover:
            return kSPCoverRecordLength;
        case kSPInsert:
            return kSPInsertRecordLength;
        case kSPException:
            return kSPExceptionRecordLength;
        default:
            // Zero marks a kind that has no record; BuildSummary then refuses the whole list.
            return 0;
    }
}

}  // namespace

// Must run before codes are looked up in either direction. The order of calls matters where two
// features fill one table: in the sample, "Plain" and "Recycled" both have type code 1, and
// "Plain" from the second paper, read last, ends up owning it. Paper size is the only two-byte
// code, hence its wider mask.
void CSP_ListViewDisplayInfo::BuildOptionTables(IDataMgr* data) {
    if (data == nullptr) return;
    AddFeatureCodes(data, "CoverOptions", 0xFF, tables_.cover);
    AddFeatureCodes(data, "SPPaperSize", 0xFFFF, tables_.size);
    AddFeatureCodes(data, "SPPaperSize2nd", 0xFFFF, tables_.size);
    AddFeatureCodes(data, "SPPaperColor", 0xFF, tables_.color);
    AddFeatureCodes(data, "SPPaperColor2nd", 0xFF, tables_.color);
    AddFeatureCodes(data, "SPPaperType", 0xFF, tables_.type);
    AddFeatureCodes(data, "SPPaperType2nd", 0xFF, tables_.type);
    AddFeatureCodes(data, "CoverPrintingOptions", 0xFF, tables_.printing);
    AddFeatureCodes(data, "BackCoverPrintingOptions", 0xFF, tables_.printing);
    AddFeatureCodes(data, "InsertOptions", 0xFF, tables_.insert);
    AddFeatureCodes(data, "ExceptionDuplex", 0xFF, tables_.duplex);
    AddFeatureCodes(data, "SPTray8Inserter", 0xFF, tables_.tray8);
    AddFeatureCodes(data, "SPTray8Inserter2nd", 0xFF, tables_.tray8);
    AddFeatureCodes(data, "Units", 0xFF, tables_.units);
}

// Fills all 14 bytes of a cover record. The words sit at offsets 3, 10 and 12, some of them odd,
// so they are written bytewise; A4 with code 9 gives 9, 0 at offset 3.
void CSP_ListViewDisplayInfo::EncodeCover(BYTE* r, const CSPElement& e) const {
    r[0] = e.GetKind() == kSPFrontCover ? kSPKindFrontCover : kSPKindBackCover;
    r[1] = kSPCoverRecordLength;
    r[2] = static_cast<BYTE>(CodeOf(tables_.cover, e.GetCoverOption()));
    PutWord(r + 3, CodeOf(tables_.size, e.GetPaperSize()));
    r[5] = static_cast<BYTE>(CodeOf(tables_.color, e.GetPaperColor()));
    r[6] = static_cast<BYTE>(CodeOf(tables_.type, e.GetPaperType()));
    r[7] = static_cast<BYTE>(CodeOf(tables_.printing, e.GetPrintingOption()));
    r[8] = static_cast<BYTE>(CodeOf(tables_.tray8, e.GetTray8Inserter()));
    r[9] = static_cast<BYTE>(CodeOf(tables_.units, e.GetUnits()));
    PutWord(r + 10, e.GetCustomLength());
    PutWord(r + 12, e.GetCustomWidth());
}

// Fills 17 bytes. There is no printing option as in a cover, so the inserter code moves up to
// offset 7, and the quantity and page words follow the units.
void CSP_ListViewDisplayInfo::EncodeInsert(BYTE* r, const CSPElement& e) const {
    r[0] = kSPKindInsert;
    r[1] = kSPInsertRecordLength;
    r[2] = static_cast<BYTE>(CodeOf(tables_.insert, e.GetInsertOption()));
    PutWord(r + 3, CodeOf(tables_.size, e.GetPaperSize()));
    r[5] = static_cast<BYTE>(CodeOf(tables_.color, e.GetPaperColor()));
    r[6] = static_cast<BYTE>(CodeOf(tables_.type, e.GetPaperType()));
    r[7] = static_cast<BYTE>(CodeOf(tables_.tray8, e.GetTray8Inserter()));
    r[8] = static_cast<BYTE>(CodeOf(tables_.units, e.GetUnits()));
    PutWord(r + 9, e.GetQuantity());
    PutWord(r + 11, e.GetPage());
    PutWord(r + 13, e.GetCustomLength());
    PutWord(r + 15, e.GetCustomWidth());
}

// Fills 16 bytes. With no option byte after the length, the paper size starts at offset 2, one
// earlier than in the other records. Pages 5 to 7 are stored as 5, 0, 7, 0 from offset 8.
void CSP_ListViewDisplayInfo::EncodeException(BYTE* r, const CSPElement& e) const {
    r[0] = kSPKindException;
    r[1] = kSPExceptionRecordLength;
    PutWord(r + 2, CodeOf(tables_.size, e.GetPaperSize()));
    r[4] = static_cast<BYTE>(CodeOf(tables_.color, e.GetPaperColor()));
    r[5] = static_cast<BYTE>(CodeOf(tables_.type, e.GetPaperType()));
    r[6] = static_cast<BYTE>(CodeOf(tables_.duplex, e.GetDuplexOption()));
    r[7] = static_cast<BYTE>(CodeOf(tables_.units, e.GetUnits()));
    PutWord(r + 8, e.GetFirstPage());
    PutWord(r + 10, e.GetLastPage());
    PutWord(r + 12, e.GetCustomLength());
    PutWord(r + 14, e.GetCustomWidth());
}

// Works in two passes, first measuring and checking, then writing. A refusal returns null with
// length 0 and leaves the held summary untouched. The returned pointer refers to the list's own
// buffer, which the next build or load overwrites.
const BYTE* CSP_ListViewDisplayInfo::BuildSummary(DWORD& length) {
    length = 0;
    // Check everything first: a list the value cannot hold is not written at all.
    size_t bytes = kCountSize + 1;
    for (const auto& e : elements_) {
        const size_t record = RecordLength(e->GetKind());
        if (record == 0 || !ElementFits(*e)) return nullptr;
        bytes += record;
    }
    // The total includes the count and the end byte. With the 8283-byte summary, 486 inserts need
    // 4 + 486 * 17 + 1 = 8267 bytes and fit; 487 need 8284 and are refused.
    if (bytes > kSPSummaryBufferSize) return nullptr;
    if (!summary_) summary_ = std::make_unique<std::array<BYTE, kSPSummaryBufferSize>>();
    BYTE* buffer = summary_->data();
    // Wipes what a longer earlier list left behind, so equal lists give equal bytes for the
    // comparison in SetSummary.
    std::memset(buffer, 0, kSPSummaryBufferSize);
    const ULONG count = static_cast<ULONG>(elements_.size());
    // Low byte first, as in PutWord: four elements give 4, 0, 0, 0.
    for (size_t i = 0; i < kCountSize; ++i) buffer[i] = static_cast<BYTE>(count >> (8 * i));
    size_t pos = kCountSize;
    for (const auto& e : elements_) {
        switch (e->GetKind()) {
            case kSPInsert:
                EncodeInsert(buffer + pos, *e);
                break;
            case kSPException:
                EncodeException(buffer + pos, *e);
                break;
            default:
                // Only covers get here, since the first pass refused kinds without a record.
                EncodeCover(buffer + pos, *e);
                break;
        }
        pos += RecordLength(e->GetKind());
    }
    buffer[pos] = kSPKindEnd;
    // The length is that of the whole buffer, zero fill included, not just the part used.
    length = kSPSummaryBufferSize;
    return buffer;
}

// Takes the next record from the reader and appends it as an element, turning codes into keywords.
// A code missing from its table becomes an empty keyword and the record is still kept. False means
// that the reader gave no record, which ends the loop in SetSummary.
bool CSP_ListViewDisplayInfo::DecodeCover() {
    SPSummaryItem item{};
    if (!reader_.Next(item)) return false;
    const SPCoverItem& c = item.cover;
    SPPaper paper{KeywordOf(tables_.size, c.paperSize),
                  KeywordOf(tables_.color, c.paperColor),
                  KeywordOf(tables_.type, c.paperType),
                  KeywordOf(tables_.units, c.units),
                  c.customLength,
                  c.customWidth};
    elements_.push_back(std::make_unique<CSP_CoverElement>(
        c.kind == kSPKindFrontCover ? kSPFrontCover : kSPBackCover,
        KeywordOf(tables_.cover, c.coverOption), std::move(paper),
        KeywordOf(tables_.printing, c.printingOption), KeywordOf(tables_.tray8, c.inserterTray)));
    return true;
}

// Works as DecodeCover does, with the sheet count and page taken as stored.
bool CSP_ListViewDisplayInfo::DecodeInsert() {
    SPSummaryItem item{};
    if (!reader_.Next(item)) return false;
    const SPInsertItem& i = item.insert;
    SPPaper paper{KeywordOf(tables_.size, i.paperSize),
                  KeywordOf(tables_.color, i.paperColor),
                  KeywordOf(tables_.type, i.paperType),
                  KeywordOf(tables_.units, i.units),
                  i.customLength,
                  i.customWidth};
    elements_.push_back(std::make_unique<CSP_InsertElement>(
        KeywordOf(tables_.insert, i.insertOption), std::move(paper),
        KeywordOf(tables_.tray8, i.inserterTray), i.sheetCount, i.pageAfter));
    return true;
}

// The page range is passed on as stored; its order is not checked here.
bool CSP_ListViewDisplayInfo::DecodeException() {
    SPSummaryItem item{};
    if (!reader_.Next(item)) return false;
    const SPExceptionItem& x = item.exception;
    SPPaper paper{KeywordOf(tables_.size, x.paperSize),
                  KeywordOf(tables_.color, x.paperColor),
                  KeywordOf(tables_.type, x.paperType),
                  KeywordOf(tables_.units, x.units),
                  x.customLength,
                  x.customWidth};
    elements_.push_back(std::make_unique<CSP_ExceptionElement>(
        std::move(paper), KeywordOf(tables_.duplex, x.duplexOption), x.firstPage, x.lastPage));
    return true;
}

// True means the list was replaced, even if by an empty one. False covers two cases, a value that
// is too long and one equal to the summary held; both leave the elements alone.
bool CSP_ListViewDisplayInfo::SetSummary(IDataMgr* data, std::span<const BYTE> value) {
    if (value.size() > kSPSummaryBufferSize) return false;
    // The value as the summary holds it: zero-filled to the summary's size.
    std::array<BYTE, kSPSummaryBufferSize> incoming{};
    if (!value.empty()) std::memcpy(incoming.data(), value.data(), value.size());
    // Both sides are zero-filled, so a short value equals the same value with trailing zeros.
    // Before any summary exists there is nothing to compare with, so a first value loads even when
    // empty.
    if (summary_ && *summary_ == incoming) return false;
    if (!summary_) summary_ = std::make_unique<std::array<BYTE, kSPSummaryBufferSize>>();
    *summary_ = incoming;
    // The decoders look keywords up in these tables, so they are filled before the first record is
    // read.
    BuildOptionTables(data);
    backup_.clear();
    elements_.clear();
    // The reader gets the length of the value as given, not of the padded buffer. A result of 0
    // leaves the list empty, which still counts as loaded.
    if (reader_.Decode(summary_->data(), static_cast<DWORD>(value.size())) == 0) return true;
    for (;;) {
        // The kind is only peeked at, because the chosen decoder reads the whole record itself.
        // Any other kind leaves more false and ends the loop, keeping the elements decoded so far.
        const BYTE kind = reader_.PeekKind();
        bool more = false;
        if (kind == kSPKindFrontCover || kind == kSPKindBackCover)
            more = DecodeCover();
        else if (kind == kSPKindInsert)
            more = DecodeInsert();
        else if (kind == kSPKindException)
            more = DecodeException();
        if (!more) break;
    }
    return true;
}

bool CSP_ListViewDisplayInfo::LoadFromSettings(IDataMgr* data) {
    if (data == nullptr) return false;
    // Read into a zero-filled buffer of the summary's size: a longer value
    // fails the read and is refused.
    std::vector<BYTE> value(kSPSummaryBufferSize, 0);
    // Goes in as the buffer's capacity and is then used as the length of the stored value.
    DWORD size = kSPSummaryBufferSize;
    const bool read =
        SUCCEEDED(data->GetFeatureValue("SpecialPagesSummary", value.data(), &size)) &&
        size <= kSPSummaryBufferSize;
    // Trims the zero fill so that SetSummary sees the real length.
    if (read) value.resize(size);
    if (!read) {
        // An unreadable or oversized value changes nothing that is held.
        if (!summary_) summary_ = std::make_unique<std::array<BYTE, kSPSummaryBufferSize>>();
        return false;
    }
    // An unchanged value also stops here, so the selection and the modified flag stay as they
    // were.
    if (!SetSummary(data, value)) return false;
    // front() needs an element. A value without records skips these steps but still sets the
    // modified flag and returns true.
    if (!elements_.empty()) {  // the value held at least one record
        elements_.front()->SetListState(kSPSelected);
        SyncCoverOptions(data);
        PairCoverSelection();
        UpdateSequenceNumber(data);
    }
    modified_ = true;
    return true;
}

}  // namespace Qzpf
