// The special-pages list of one property sheet: the covers, inserts and
// exception ranges of the job in job order, a copy of the list before the
// last change (one-step undo), the selection, the codes its callers keep
// around the element dialogs, and the binary "SpecialPagesSummary" value
// that carries the list in the job settings.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/specialpages/sp_element.h"
#include "framework/devmode/sp_summary_reader.h"

namespace Qzpf {

class IDataMgr;

using SPElementList = std::list<std::unique_ptr<CSPElement>>;

// At most this many inserts and as many exceptions in a list.
inline constexpr size_t kSPMaxInserts = 250;
inline constexpr size_t kSPMaxExceptions = 250;

// Last-operation codes the callers record.
inline constexpr LONG kSPOpNone = 0;
inline constexpr LONG kSPOpAddCovers = 1;
inline constexpr LONG kSPOpAddInserts = 2;
inline constexpr LONG kSPOpAddExceptions = 3;
inline constexpr LONG kSPOpEdit = 4;
inline constexpr LONG kSPOpDelete = 5;
inline constexpr LONG kSPOpDeleteAll = 6;
inline constexpr LONG kSPOpNoUndo = 7;
inline constexpr LONG kSPOpMove = 8;

// Selection kind of no selection or of a mixed one.
inline constexpr LONG kSPMixedSelection = 5;

// Answers of the add and edit operations.
inline constexpr LONG kSPDone = 0;
inline constexpr LONG kSPTooMany = 1;
inline constexpr LONG kSPTooManyExceptions = 3;
inline constexpr LONG kSPWrongSelection = 5;
// A page list, page, quantity or custom size that the summary cannot hold
// (the dialogs show their input-error message).
inline constexpr LONG kSPBadInput = 6;

// Open ends of a parsed page range.
inline constexpr LONG kSPOpenFirst = INT32_MIN;
inline constexpr LONG kSPOpenLast = INT32_MAX;

struct SPPageRange {
    LONG first;
    LONG last;
    bool operator==(const SPPageRange&) const = default;
};

// Longest page-list text and most ranges one text may give.
inline constexpr size_t kSPMaxPageListText = 4096;
inline constexpr size_t kSPMaxPageRanges = 1024;

// Appends the ranges of a page-list text ("1-3, 7, 10-", "-4"). The text
// may hold digits, "-", " " and ","; numbers above 16 bits stay above them
// (capped) so that callers refuse them. False, with `ranges` unchanged, for
// any other character, a text over kSPMaxPageListText characters or more
// than kSPMaxPageRanges ranges.
bool ParsePageList(std::string_view text, std::vector<SPPageRange>& ranges);

// The nine code tables of the summary: option "*Value:" code to keyword.
struct SPCodeTables {
    std::map<LONG, std::string> cover, size, color, type, printing, insert, duplex, tray8, units;
};

class CSP_ListViewDisplayInfo {
  public:
    CSP_ListViewDisplayInfo() = default;
    CSP_ListViewDisplayInfo(const CSP_ListViewDisplayInfo&) = delete;
    CSP_ListViewDisplayInfo& operator=(const CSP_ListViewDisplayInfo&) = delete;
    virtual ~CSP_ListViewDisplayInfo() = default;

    virtual LONG GetLastOperation() const { return lastOperation_; }
    virtual void SetLastOperation(LONG code) { lastOperation_ = code; }
    virtual LONG GetDialogMode() const { return dialogMode_; }
    virtual void SetDialogMode(LONG mode) { dialogMode_ = mode; }
    virtual bool DeleteSelectedAndSync(IDataMgr* data);
    virtual bool ClearAndSync(IDataMgr* data);
    virtual bool Undo(IDataMgr* data);
    virtual bool MoveSelectedUp();
    virtual bool MoveSelectedDown();
    virtual bool HasUniformSelection() const;
    virtual bool CanMoveUp(IDataMgr* data) const;
    virtual bool CanMoveDown(IDataMgr* data) const;
    virtual bool CanUndo(IDataMgr* data) const;
    virtual bool HasSelection() const;
    virtual bool HasElements() const { return !elements_.empty(); }
    virtual bool CanAddInsert() const { return CountInserts() < kSPMaxInserts; }
    virtual bool CanAddException() const { return CountExceptions() < kSPMaxExceptions; }
    // 1 or 2 only covers, 3 only inserts, 4 only exceptions, 5 none or mixed;
    // `count` the selected elements.
    virtual LONG GetSelectionKind(LONG& count) const;
    virtual LONG ApplyCoverOptions(IDataMgr* data);
    virtual bool RemoveFrontOnlyCover();
    virtual LONG AddInserts(IDataMgr* data);
    virtual LONG EditInserts(IDataMgr* data);
    virtual LONG AddExceptions(IDataMgr* data);
    virtual LONG EditExceptions(IDataMgr* data);
    virtual void PairCoverSelection();
    virtual bool IsModified() const { return modified_; }
    virtual bool UpdateSequenceNumber(IDataMgr* data);
    virtual void SetModified(bool modified) { modified_ = modified; }
    // The summary of the list, 8283 bytes; null with `length` 0 when an
    // element does not fit the value (a number outside 16 bits, or more
    // elements than the value has room for): nothing is then stored.
    virtual const BYTE* BuildSummary(DWORD& length);
    virtual bool LoadFromSettings(IDataMgr* data);
    // Rebuilds the list from a stored value; false when the value equals the
    // one held (the list and its selection stay) or is longer than the
    // summary (refused, nothing changes).
    virtual bool SetSummary(IDataMgr* data, std::span<const BYTE> value);
    virtual std::string GetExceptionPagesText(const CSPElement* element) const;
    virtual void Reset();
    virtual bool DeleteSelected();
    virtual bool DeleteAll();
    virtual void SyncCoverOptions(IDataMgr* data);
    virtual bool BackupHasBlockedElement(IDataMgr* data) const;
    virtual bool InsertPageChanged(IDataMgr* data, const CSPElement* element);

    bool IsMultiEdit() const;
    size_t CountInserts() const;
    size_t CountExceptions() const;
    LONG SequenceNumber() const { return sequence_; }
    const SPElementList& Elements() const { return elements_; }
    const SPElementList& Backup() const { return backup_; }
    // For the callers that build a list directly (tests, tools): appends an
    // element at the end, as the summary decoders do.
    void Append(std::unique_ptr<CSPElement> element) { elements_.push_back(std::move(element)); }
    const SPCodeTables& CodeTables() const { return tables_; }
    void BuildOptionTables(IDataMgr* data);

  private:
    void Snapshot();
    static SPElementList CloneList(const SPElementList& list);
    void AddInsertAfter(LONG quantity, LONG page, const SPPaper& paper, const std::string& tray8);
    void AddInsertBefore(LONG quantity, const SPPaper& paper, const std::string& tray8);
    LONG AddInsertsFromSettings(IDataMgr* data);
    void EncodeCover(BYTE* record, const CSPElement& element) const;
    void EncodeInsert(BYTE* record, const CSPElement& element) const;
    void EncodeException(BYTE* record, const CSPElement& element) const;
    bool DecodeCover();
    bool DecodeInsert();
    bool DecodeException();
    void DropLeadingBeforeInserts();

    LONG lastOperation_ = kSPOpNone;
    LONG dialogMode_ = 0;
    bool modified_ = false;
    SPElementList elements_;
    SPElementList backup_;
    std::unique_ptr<std::array<BYTE, kSPSummaryBufferSize>> summary_;
    CSPSummaryReader reader_;
    LONG sequence_ = 1;
    SPCodeTables tables_;
};

// Merges the exceptions of one paper: sorted by first page, ranges that
// overlap or touch become one.
void MergeSameExceptions(IDataMgr* data, SPElementList& group);
// Lets the ranges of `same` win over those of `other` (another paper) on the
// pages they share; `same` ends holding all of them in page order.
void OverrideExceptions(SPElementList& other, SPElementList& same);
// Places the exceptions of `group` into `list` in job order.
void MergeExceptionsIntoList(SPElementList& list, SPElementList& group);

}  // namespace Qzpf
