// The list operations of the special-pages list: selection, moves, deletion,
// undo and the covers.
#include "config/specialpages/sp_list.h"

#include <algorithm>
#include <iterator>

#include "config/specialpages/sp_constraint_mgr.h"
#include "config/specialpages/sp_shared.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// Undo works out a selection of its own after these operations; after the others the backup keeps
// the one it had.
bool IsAddition(LONG op) {
    return op == kSPOpAddCovers || op == kSPOpAddInserts || op == kSPOpAddExceptions;
}

// A failed read gives an empty string, whatever the call may have left in the value, so the cover
// builders need no error path of their own.
std::string Read(IDataMgr* data, const char* feature) {
    std::string value;
    if (FAILED(data->GetOption(feature, value))) value.clear();
    return value;
}

// A number that cannot be read counts as 0.
LONG ReadInt(IDataMgr* data, const char* feature) {
    LONG value = 0;
    if (FAILED(data->GetOptionInt(feature, &value))) value = 0;
    return value;
}

// Builds the cover the current settings describe without touching the list, so that
// ApplyCoverOptions can compare it with the present one before deciding on a change.
std::unique_ptr<CSPElement> NewFrontCover(IDataMgr* data) {
    SPPaper paper{Read(data, "SPPaperSize"),           Read(data, "SPPaperColor"),
                  Read(data, "SPPaperType"),           Read(data, "Units"),
                  ReadInt(data, "SPCustomPageLength"), ReadInt(data, "SPCustomPageWidth")};
    return std::make_unique<CSP_CoverElement>(kSPFrontCover, Read(data, "CoverOptions"),
                                              std::move(paper), Read(data, "CoverPrintingOptions"),
                                              Read(data, "SPTray8Inserter"));
}

// The back cover has paper, custom size, printing and tray options of its own but shares Units and
// CoverOptions with the front one.
std::unique_ptr<CSPElement> NewBackCover(IDataMgr* data) {
    SPPaper paper{Read(data, "SPPaperSize2nd"),           Read(data, "SPPaperColor2nd"),
                  Read(data, "SPPaperType2nd"),           Read(data, "Units"),
                  ReadInt(data, "SPCustomPageLength2nd"), ReadInt(data, "SPCustomPageWidth2nd")};
    return std::make_unique<CSP_CoverElement>(
        kSPBackCover, Read(data, "CoverOptions"), std::move(paper),
        Read(data, "BackCoverPrintingOptions"), Read(data, "SPTray8Inserter2nd"));
}

}  // namespace

SPElementList CSP_ListViewDisplayInfo::CloneList(const SPElementList& list) {
    SPElementList copy;
    for (const auto& e : list) copy.push_back(e->Clone());
    return copy;
}

// Replaces the single undo copy, so it has to run before the first change of an operation and only
// once in it; a second call would overwrite the old state with a half-changed list.
void CSP_ListViewDisplayInfo::Snapshot() {
    backup_ = CloneList(elements_);
}

size_t CSP_ListViewDisplayInfo::CountInserts() const {
    return static_cast<size_t>(std::count_if(elements_.begin(), elements_.end(), [](const auto& e) {
        return e->GetKind() == kSPInsert;
    }));
}

size_t CSP_ListViewDisplayInfo::CountExceptions() const {
    return static_cast<size_t>(std::count_if(elements_.begin(), elements_.end(), [](const auto& e) {
        return e->GetKind() == kSPException;
    }));
}

bool CSP_ListViewDisplayInfo::HasSelection() const {
    return std::any_of(elements_.begin(), elements_.end(),
                       [](const auto& e) { return e->IsSelected(); });
}

// The first selected element sets the kind; later ones keep it or turn it to mixed. Covers of both
// sorts go together: a selected front and back cover give kSPFrontCover with a count of 2, while a
// front cover and an insert give kSPMixedSelection.
LONG CSP_ListViewDisplayInfo::GetSelectionKind(LONG& count) const {
    LONG kind = kSPMixedSelection;
    count = 0;
    for (const auto& e : elements_) {
        if (!e->IsSelected()) continue;
        if (count++ == 0) {
            kind = e->GetKind();
            continue;
        }
        const bool coverRun = (kind == kSPFrontCover || kind == kSPBackCover) && e->IsCover();
        if (!coverRun && e->GetKind() != kind) kind = kSPMixedSelection;
    }
    return kind;
}

bool CSP_ListViewDisplayInfo::HasUniformSelection() const {
    LONG count = 0;
    // The call has to stay on the left, because it fills the count that the right side reads.
    return GetSelectionKind(count) != kSPMixedSelection && count > 0;
}

bool CSP_ListViewDisplayInfo::IsMultiEdit() const {
    LONG count = 0;
    const LONG kind = GetSelectionKind(count);
    return dialogMode_ == 4 && (kind == kSPInsert || kind == kSPException) && count > 1;
}

// Pairs only when a front cover opens the list and a back cover ends it. In a list of one element
// both pointers are the same object, so a lone cover fails the kind test. A selection is added
// here, never cleared.
void CSP_ListViewDisplayInfo::PairCoverSelection() {
    if (elements_.empty()) return;
    CSPElement* front = elements_.front().get();
    CSPElement* back = elements_.back().get();
    if (front->GetKind() != kSPFrontCover || back->GetKind() != kSPBackCover) return;
    if (back->IsSelected())
        front->SetListState(kSPSelected);
    else if (front->IsSelected())
        back->SetListState(kSPSelected);
}

// The test runs from the neighbour above the first selected element to the last selected one, and
// all of them must be inserts with the same position text. Unselected inserts in between do no
// harm. In "I0 I3 I3" the last element can move up, but the middle one cannot, as its neighbour
// stands at another position.
bool CSP_ListViewDisplayInfo::CanMoveUp(IDataMgr* data) const {
    if (elements_.empty() || !HasSelection() || elements_.front()->IsSelected()) return false;
    auto first = std::find_if(elements_.begin(), elements_.end(),
                              [](const auto& e) { return e->IsSelected(); });
    auto last = std::find_if(elements_.rbegin(), elements_.rend(),
                             [](const auto& e) { return e->IsSelected(); });
    const std::u16string position = (*first)->GetPositionText(data);
    for (auto it = std::prev(first); it != last.base(); ++it)
        if ((*it)->GetKind() != kSPInsert || (*it)->GetPositionText(data) != position) return false;
    return true;
}

// Mirrors CanMoveUp with the neighbour below the last selected element included. The early return
// for a selected last element guarantees that this neighbour exists.
bool CSP_ListViewDisplayInfo::CanMoveDown(IDataMgr* data) const {
    if (elements_.empty() || !HasSelection() || elements_.back()->IsSelected()) return false;
    auto first = std::find_if(elements_.begin(), elements_.end(),
                              [](const auto& e) { return e->IsSelected(); });
    auto last = std::find_if(elements_.rbegin(), elements_.rend(),
                             [](const auto& e) { return e->IsSelected(); });
    const std::u16string position = (*first)->GetPositionText(data);
    // last.base() is the element just after the last selected one.
    for (auto it = first; it != std::next(last.base()); ++it)
        if ((*it)->GetKind() != kSPInsert || (*it)->GetPositionText(data) != position) return false;
    return true;
}

// Walks forward so that a run keeps its order: 1 2 3* 4* becomes 1 3* 2 4* and then 1 3* 4* 2.
// CanMoveUp should have agreed first, since the position rule is not checked again here.
bool CSP_ListViewDisplayInfo::MoveSelectedUp() {
    Snapshot();
    for (auto it = elements_.begin(); it != elements_.end();) {
        // Taken before the splice, because the iterator follows its element to the new place and
        // would otherwise visit the passed element again.
        auto next = std::next(it);
        if ((*it)->IsSelected() && it != elements_.begin())
            elements_.splice(std::prev(it), elements_, it);
        it = next;
    }
    modified_ = true;
    return true;
}

// Walks backward for the same reason that MoveSelectedUp walks forward: 1 3* 4* 2 becomes 1 3* 2
// 4* and then 1 2 3* 4*.
bool CSP_ListViewDisplayInfo::MoveSelectedDown() {
    Snapshot();
    auto it = elements_.end();
    while (it != elements_.begin()) {
        --it;
        auto successor = std::next(it);
        if ((*it)->IsSelected() && successor != elements_.end()) {
            elements_.splice(std::next(successor), elements_, it);
            // The successor now stands where the moved element was, so the next step back reaches
            // the element that preceded it.
            it = successor;
        }
    }
    modified_ = true;
    return true;
}

// Leaves a selection behind whenever elements remain. With I2 and I5 deleted from "I2 I3 I5 E6-8",
// I3 becomes selected and I5 passes nothing on, which gives "I3* E6-8".
bool CSP_ListViewDisplayInfo::DeleteSelected() {
    if (elements_.empty() || !HasSelection()) return false;
    Snapshot();
    bool passedOn = false;
    for (auto it = elements_.begin(); it != elements_.end();) {
        if (!(*it)->IsSelected()) {
            ++it;
            continue;
        }
        auto next = std::next(it);
        if (!passedOn && next != elements_.end() && !(*next)->IsSelected()) {
            // The selection passes to the element after the first deleted one.
            (*next)->SetListState(kSPSelected);
            passedOn = true;
            elements_.erase(it);
            // Steps over the element just selected; the loop would otherwise take it for one of
            // those to delete.
            it = std::next(next);
        } else {
            it = elements_.erase(it);
        }
    }
    // Reached without a successor when the deleted elements ran to the end of the list, so the
    // first remaining element is selected instead.
    if (!passedOn && !elements_.empty()) elements_.front()->SetListState(kSPSelected);
    modified_ = true;
    return true;
}

// The elements themselves become the backup, with no cloning, and so keep their selection for
// Undo.
bool CSP_ListViewDisplayInfo::DeleteAll() {
    if (elements_.empty()) return false;
    backup_ = std::move(elements_);
    // A moved-from list is valid but its content is unspecified, hence the explicit clear.
    elements_.clear();
    modified_ = true;
    return true;
}

bool CSP_ListViewDisplayInfo::DeleteSelectedAndSync(IDataMgr* data) {
    const bool deleted = DeleteSelected();
    SyncCoverOptions(data);
    return deleted;
}

bool CSP_ListViewDisplayInfo::ClearAndSync(IDataMgr* data) {
    // Without a summary buffer the list has not been taken from the settings yet; loading it first
    // gives DeleteAll something to back up.
    if (!summary_) LoadFromSettings(data);
    const bool deleted = DeleteAll();
    SyncCoverOptions(data);
    return deleted;
}

void CSP_ListViewDisplayInfo::SyncCoverOptions(IDataMgr* data) {
    if (data == nullptr) return;
    if (!elements_.empty() && elements_.front()->IsCover())
        data->SetOption("CoverOptions", elements_.front()->GetCoverOption());
    else
        data->SetOption("CoverOptions", "None");
}

// Puts the backup in place of the list and leaves the backup empty. After an addition the
// selection goes to what stood before the first new element: going back from "I2 I3 I5" to "I2 I5"
// selects I2.
bool CSP_ListViewDisplayInfo::Undo(IDataMgr* data) {
    if (lastOperation_ == kSPOpNone || lastOperation_ == kSPOpNoUndo) return false;
    if (IsAddition(lastOperation_)) {
        for (auto& b : backup_) b->SetListState(0);
        // Elements are matched by content through Differs, as the backup can hold clones whose
        // addresses match nothing in the list.
        auto equalInBackup = [&](const CSPElement* e) -> CSPElement* {
            for (auto& b : backup_)
                if (!b->Differs(e)) return b.get();
            return nullptr;
        };
        const CSPElement* before = nullptr;
        bool marked = false;
        for (const auto& e : elements_) {
            if (equalInBackup(e.get()) == nullptr) {
                // The first added element: select what stood before it.
                CSPElement* place = before ? equalInBackup(before)
                                           : (backup_.empty() ? nullptr : backup_.front().get());
                if (place) place->SetListState(kSPSelected);
                marked = true;
                break;
            }
            before = e.get();
        }
        if (!marked && !backup_.empty()) backup_.front()->SetListState(kSPSelected);
    }
    elements_ = std::move(backup_);
    backup_.clear();
    // The selection restored above may have hit just one cover of a pair.
    PairCoverSelection();
    modified_ = true;
    SyncCoverOptions(data);
    return true;
}

// Looks at the whole backup and not just at the elements that were removed, because an undo puts
// all of it back. One blocked element is enough to refuse; an empty backup blocks nothing.
bool CSP_ListViewDisplayInfo::BackupHasBlockedElement(IDataMgr* data) const {
    if (data == nullptr) return false;
    const CSPConstraintMgr* rules = GetSPConstraintMgr(data);
    for (const auto& e : backup_) {
        const char* opener = e->IsCover()                   ? "OpenAddCovers"
                             : e->GetKind() == kSPInsert    ? "OpenAddInserts"
                             : e->GetKind() == kSPException ? "OpenAddExceptions"
                                                            : nullptr;
        if (opener && data->GetFeatureConstraintState(opener) == kCstDimOut) return true;
        if (rules && rules->IsElementConstrained(data, e.get())) return true;
    }
    return false;
}

bool CSP_ListViewDisplayInfo::CanUndo(IDataMgr* data) const {
    return lastOperation_ != kSPOpNone && lastOperation_ != kSPOpNoUndo &&
           !BackupHasBlockedElement(data);
}

// Inserts at page 0 go before the first page, a place that a new front cover takes over. Only the
// leading run is removed.
void CSP_ListViewDisplayInfo::DropLeadingBeforeInserts() {
    while (!elements_.empty() && elements_.front()->GetKind() == kSPInsert &&
           elements_.front()->GetPage() == 0)
        elements_.pop_front();
}

// Brings the covers in line with the settings. Fresh covers are built first and compared, so a
// request that already holds returns before the backup and the modified flag are touched.
LONG CSP_ListViewDisplayInfo::ApplyCoverOptions(IDataMgr* data) {
    if (data == nullptr) return 0;
    const std::string request = Read(data, "CoverOptions");
    auto front = std::find_if(elements_.begin(), elements_.end(),
                              [](const auto& e) { return e->GetKind() == kSPFrontCover; });
    auto backRev = std::find_if(elements_.rbegin(), elements_.rend(),
                                [](const auto& e) { return e->GetKind() == kSPBackCover; });
    const bool hasFront = front != elements_.end();
    const bool hasBack = backRev != elements_.rend();
    // A reverse iterator's base is one past its element, so one step back gives the forward
    // iterator that erase needs.
    const auto back = hasBack ? std::prev(backRev.base()) : elements_.end();
    // Erasing from a list leaves other iterators valid, so one cover can go without spoiling the
    // other's. Dropping leading inserts beforehand is harmless too, as neither iterator points to
    // an insert.
    auto eraseCovers = [&](bool f, bool b) {
        if (b) elements_.erase(back);
        if (f) elements_.erase(front);
    };
    auto change = [&] {
        Snapshot();
        modified_ = true;
    };
    if (request == "None") {
        if (!hasFront && !hasBack) return 0;
        change();
        eraseCovers(hasFront, hasBack);
    } else if (request == "FrontOnly") {
        auto fresh = NewFrontCover(data);
        if (hasFront && !hasBack && !fresh->Differs(front->get())) return 0;
        change();
        if (!hasFront && !hasBack) DropLeadingBeforeInserts();
        eraseCovers(hasFront, hasBack);
        elements_.push_front(std::move(fresh));
    } else if (request == "BackOnly") {
        auto fresh = NewBackCover(data);
        if (hasBack && !hasFront && !fresh->Differs(back->get())) return 0;
        change();
        eraseCovers(hasFront, hasBack);
        elements_.push_back(std::move(fresh));
    } else {
        auto freshFront = NewFrontCover(data);
        auto freshBack = NewBackCover(data);
        if (hasFront && hasBack && !freshFront->Differs(front->get()) &&
            !freshBack->Differs(back->get()))
            return 0;
        change();
        if (!hasFront) DropLeadingBeforeInserts();
        eraseCovers(hasFront, hasBack);
        elements_.push_front(std::move(freshFront));
        elements_.push_back(std::move(freshBack));
    }
    return 0;
}

// Goes by the option stored in the cover, not by the current setting. It takes no backup and does
// not set the modified flag.
bool CSP_ListViewDisplayInfo::RemoveFrontOnlyCover() {
    if (elements_.empty() || elements_.front()->GetKind() != kSPFrontCover ||
        elements_.front()->GetCoverOption() != "FrontOnly")
        return false;
    elements_.pop_front();
    return true;
}

// An unreadable value counts as unchanged and keeps the old number.
bool CSP_ListViewDisplayInfo::UpdateSequenceNumber(IDataMgr* data) {
    LONG value = 0;
    if (data == nullptr || FAILED(data->GetOptionInt("NumberInSequence", &value))) return false;
    const bool changed = value != sequence_;
    sequence_ = value;
    return changed;
}

std::string CSP_ListViewDisplayInfo::GetExceptionPagesText(const CSPElement* element) const {
    if (element == nullptr || element->GetKind() != kSPException) return {};
    std::string text = std::to_string(element->GetFirstPage());
    if (element->GetFirstPage() != element->GetLastPage())
        text += "-" + std::to_string(element->GetLastPage());
    return text;
}

// Dropping the summary buffer makes the next ClearAndSync load from the settings again. The
// sequence number and the code tables stay.
void CSP_ListViewDisplayInfo::Reset() {
    summary_.reset();
    elements_.clear();
    backup_.clear();
    lastOperation_ = kSPOpNone;
    dialogMode_ = 0;
    modified_ = false;
}

}  // namespace Qzpf
