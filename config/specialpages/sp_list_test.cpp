/*
 * These tests drive the special-pages list through its public operations and compare the result as
 * short text, in which a star marks a selected element. Most of them build a list from strings
 * such as "F I3 E6-8 B", select rows by index, run an operation and check the text together with
 * the backup, the modified flag and the cover setting. The fixture gives each test a fresh list
 * and data manager. The last two tests go through the per-sheet registry and the defaults command
 * instead, and have to release their sheets themselves.
 */
#include "config/specialpages/sp_list.h"

#include <gtest/gtest.h>

#include "config/specialpages/sp_shared.h"
#include "config/specialpages/testing/sp_test_data.h"
#include "config/ui/commands/ui_cmd.h"

namespace {

using namespace Qzpf;
using qztest::Back;
using qztest::Describe;
using qztest::Exception;
using qztest::Front;
using qztest::Insert;
using qztest::Paper;
using qztest::Select;

class SPListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.optionNames[{"InsertOptions", "Before"}] = u"Before";
        data_.options["CoverOptions"] = "None";
    }
    // Drops whatever a test had registered for this data manager, so nothing stays tied to its
    // address once the fixture is gone.
    void TearDown() override { ReleaseSheetSpecialPages(&data_); }
    // "F I0 I5 E6-8 B" and friends (see Describe).
    void Build(std::initializer_list<const char*> items) {
        // Elements are appended in the order given, with no sorting or checking, so each case has
        // to be written in job order. A second call adds to what is already there.
        for (std::string item : items) {
            if (item == "F")
                list_.Append(Front());
            else if (item == "B")
                list_.Append(Back());
            else if (item[0] == 'I')
                list_.Append(Insert(std::stoi(item.substr(1))));
            else {
                // For "E6-8" the dash is at index 2, which gives 6 from the one character before
                // it and 8 from the rest. An exception therefore needs both ends, even for a
                // single page: "E5-5".
                const size_t dash = item.find('-');
                list_.Append(Exception(std::stoi(item.substr(1, dash - 1)),
                                       std::stoi(item.substr(dash + 1))));
            }
        }
    }
    std::string Text() const { return Describe(list_.Elements()); }

    qztest::SPDataMgr data_;
    CSP_ListViewDisplayInfo list_;
};

// Rows are indexes into "F I3 I5 E6-8 B". Both covers together report the front cover's kind,
// whereas an insert next to an exception or a cover is mixed.
TEST_F(SPListTest, SelectionKinds) {
    struct Case {
        std::initializer_list<size_t> rows;
        LONG kind;
        LONG count;
    };
    const Case cases[] = {
        {{}, kSPMixedSelection, 0},     {{0}, kSPFrontCover, 1},        {{0, 4}, kSPFrontCover, 2},
        {{4, 0}, kSPFrontCover, 2},     {{1, 2}, kSPInsert, 2},         {{3}, kSPException, 1},
        {{2, 3}, kSPMixedSelection, 2}, {{0, 1}, kSPMixedSelection, 2},
    };
    Build({"F", "I3", "I5", "E6-8", "B"});
    for (const Case& c : cases) {
        Select(list_, c.rows);
        // Starts at -1 so that the empty selection shows whether the count is really set to 0.
        LONG count = -1;
        EXPECT_EQ(list_.GetSelectionKind(count), c.kind) << Text();
        EXPECT_EQ(count, c.count) << Text();
        EXPECT_EQ(list_.HasUniformSelection(), c.kind != kSPMixedSelection && c.count > 0);
        EXPECT_EQ(list_.HasSelection(), c.count > 0);
    }
}

// Either cover pulls in the other. The second Select drops the first selection, so the star on the
// front cover comes from the pairing.
TEST_F(SPListTest, CoverPairIsSelectedTogether) {
    Build({"F", "I3", "B"});
    Select(list_, {0});
    list_.PairCoverSelection();
    EXPECT_EQ(Text(), "F* I3 B*");
    Select(list_, {2});
    list_.PairCoverSelection();
    EXPECT_EQ(Text(), "F* I3 B*");
    // Without a front cover first nothing is paired.
    CSP_ListViewDisplayInfo other;
    other.Append(Insert(1));
    other.Append(Back());
    Select(other, {1});
    other.PairCoverSelection();
    EXPECT_EQ(Describe(other.Elements()), "I1 B*");
}

// Each case selects rows of "I2 I3 I5 E6-8", deletes them and looks at where the selection lands.
TEST_F(SPListTest, DeletingPassesTheSelectionOn) {
    struct Case {
        std::initializer_list<size_t> rows;
        const char* after;
    };
    const Case cases[] = {
        {{1}, "I2 I5* E6-8"},  // a middle element: the one after it
        {{3}, "I2* I3 I5"},    // the last one: the first remaining
        {{1, 2}, "I2 E6-8*"},  // a run: the element after the run
        {{0, 2}, "I3* E6-8"},  // two apart: only the first passes it on
        {{0, 1, 2, 3}, ""},    // everything
    };
    for (const Case& c : cases) {
        // Also clears the modified flag and the backup, which would otherwise carry over and make
        // the checks below pass without the delete.
        list_.Reset();
        Build({"I2", "I3", "I5", "E6-8"});
        Select(list_, c.rows);
        EXPECT_TRUE(list_.DeleteSelected());
        EXPECT_EQ(Text(), c.after);
        EXPECT_TRUE(list_.IsModified());
        // The backup holds the list as it was before the delete, so it has four elements however
        // many rows went.
        EXPECT_EQ(list_.Backup().size(), 4u);
    }
    list_.Reset();
    Build({"I2"});
    EXPECT_FALSE(list_.DeleteSelected());  // nothing selected
    list_.Reset();
    EXPECT_FALSE(list_.DeleteSelected());  // empty
}

// Goes through the synchronizing delete, then checks that one undo restores the elements, their
// selection and the cover setting.
TEST_F(SPListTest, UndoBringsBackTheListBeforeTheLastChange) {
    Build({"F", "I3", "E6-8", "B"});
    Select(list_, {1});
    ASSERT_TRUE(list_.DeleteSelectedAndSync(&data_));
    EXPECT_EQ(Text(), "F E6-8* B");
    // The list does not record the operation by itself; without a code, CanUndo and Undo would
    // both refuse.
    list_.SetLastOperation(kSPOpDelete);
    ASSERT_TRUE(list_.CanUndo(&data_));
    ASSERT_TRUE(list_.Undo(&data_));
    // A delete keeps the selection the backup had.
    EXPECT_EQ(Text(), "F I3* E6-8 B");
    EXPECT_TRUE(list_.Backup().empty());
    // The fixture set "None", so this value comes from the front cover at the head of the restored
    // list.
    EXPECT_EQ(data_.options["CoverOptions"], "Both");

    // The backup is empty by now, so an undo that got through would wipe the list.
    for (LONG op : {kSPOpNone, kSPOpNoUndo}) {
        list_.SetLastOperation(op);
        EXPECT_FALSE(list_.CanUndo(&data_));
        EXPECT_FALSE(list_.Undo(&data_));
        EXPECT_EQ(Text(), "F I3* E6-8 B");
    }
}

// In the first case I3 is the first element without an equal in the backup, and I2, which precedes
// it, is selected. In the second I0 has nothing before it, so the choice falls on the first
// element of the old list.
TEST_F(SPListTest, UndoOfAnAdditionSelectsWhatStoodBeforeIt) {
    struct Case {
        std::initializer_list<const char*> before;
        std::initializer_list<const char*> after;
        const char* undone;
    };
    const Case cases[] = {
        {{"I2", "I5", "E6-8"}, {"I2", "I3", "I5", "E6-8"}, "I2* I5 E6-8"},
        {{"I2", "I5"}, {"I0", "I2", "I5"}, "I2* I5"},  // added first: the first element
        {{"I2", "I5"}, {"I2", "I5"}, "I2* I5"},        // nothing new: the first element
        {{}, {"I4"}, ""},
    };
    for (const Case& c : cases) {
        list_.Reset();
        Build(c.before);
        list_.SetLastOperation(kSPOpAddInserts);
        list_.DeleteAll();  // the old list is now the backup
        // DeleteAll has emptied the list, so this builds the state after the addition from
        // nothing. For the case with no old elements DeleteAll does nothing and the backup is
        // still empty from Reset.
        Build(c.after);
        Select(list_, {1});
        ASSERT_TRUE(list_.Undo(&data_));
        EXPECT_EQ(Text(), c.undone);
    }
}

// A list without elements is refused first, since there is nothing to back up.
TEST_F(SPListTest, DeleteAllIsUndone) {
    EXPECT_FALSE(list_.DeleteAll());
    Build({"I1", "E2-3"});
    Select(list_, {1});
    // No summary is stored in this data manager, so the load that comes before the clearing has to
    // leave the built list as it is.
    ASSERT_TRUE(list_.ClearAndSync(&data_));
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(data_.options["CoverOptions"], "None");
    list_.SetLastOperation(kSPOpDeleteAll);
    ASSERT_TRUE(list_.Undo(&data_));
    EXPECT_EQ(Text(), "I1 E2-3*");
}

// Rows 4 and 5 can go up because row 3 is also an insert at page 3, but not down, where the
// exception follows. Row 1 has the front cover above it and another I0 below, so only down is
// allowed. Rows 3 and 5 fail both ways, as the neighbours outside them do not share their
// position.
TEST_F(SPListTest, OnlyInsertsAtOnePositionMove) {
    struct Case {
        std::initializer_list<size_t> rows;
        bool up;
        bool down;
    };
    // F I0 I0 I3 I3 I3 E4-5 I5 B
    const Case cases[] = {
        {{}, false, false},     {{0}, false, false}, {{1}, false, true},    {{2}, true, false},
        {{3}, false, true},     {{4}, true, true},   {{4, 5}, true, false}, {{3, 4}, false, true},
        {{5}, true, false},     {{6}, false, false}, {{7}, false, false},   {{8}, false, false},
        {{3, 5}, false, false},
    };
    Build({"F", "I0", "I0", "I3", "I3", "I3", "E4-5", "I5", "B"});
    for (const Case& c : cases) {
        Select(list_, c.rows);
        EXPECT_EQ(list_.CanMoveUp(&data_), c.up) << Text();
        EXPECT_EQ(list_.CanMoveDown(&data_), c.down) << Text();
    }
}

// All four inserts are at page 3, so their quantities 1 to 4 serve as names. Two selected
// neighbours go up twice and down twice and have to stay together in the same order.
TEST_F(SPListTest, MovesTakeTheSelectedRunOnePlace) {
    list_.Append(Insert(3, 1));
    list_.Append(Insert(3, 2));
    list_.Append(Insert(3, 3));
    list_.Append(Insert(3, 4));
    auto quantities = [&] {
        std::string q;
        for (const auto& e : list_.Elements())
            q += std::to_string(e->GetQuantity()) + (e->IsSelected() ? "*" : "");
        return q;
    };
    Select(list_, {2, 3});
    ASSERT_TRUE(list_.MoveSelectedUp());
    EXPECT_EQ(quantities(), "13*4*2");
    ASSERT_TRUE(list_.MoveSelectedUp());
    EXPECT_EQ(quantities(), "3*4*12");
    ASSERT_TRUE(list_.MoveSelectedDown());
    EXPECT_EQ(quantities(), "13*4*2");
    ASSERT_TRUE(list_.MoveSelectedDown());
    EXPECT_EQ(quantities(), "123*4*");
    EXPECT_TRUE(list_.IsModified());
    // The backup is the list before the last move.
    std::string backup;
    for (const auto& e : list_.Backup()) backup += std::to_string(e->GetQuantity());
    // This is the order the third move left; the fourth one took its copy just before it changed
    // the list.
    EXPECT_EQ(backup, "1342");
}

// Each case starts from a given list and applies one cover request. Requests that bring in a new
// front cover drop the leading I0 elements, while "BackOnly" keeps them. "BothDifferent" ends with
// the same two covers as "Both".
TEST_F(SPListTest, CoverRequests) {
    data_.options = {{"SPPaperSize", "A4"},         {"SPPaperColor", "White"},
                     {"SPPaperType", "Plain"},      {"CoverPrintingOptions", "Blank"},
                     {"SPTray8Inserter", "Off"},    {"Units", "Millimeter"},
                     {"SPCustomPageLength", "0"},   {"SPCustomPageWidth", "0"},
                     {"SPPaperSize2nd", "A4"},      {"SPPaperColor2nd", "White"},
                     {"SPPaperType2nd", "Plain"},   {"BackCoverPrintingOptions", "Blank"},
                     {"SPTray8Inserter2nd", "Off"}, {"SPCustomPageLength2nd", "0"},
                     {"SPCustomPageWidth2nd", "0"}};
    struct Case {
        const char* request;
        std::initializer_list<const char*> before;
        const char* after;
        bool changed;
    };
    const Case cases[] = {
        {"None", {"F", "I3", "B"}, "I3", true},
        {"None", {"F", "I3"}, "I3", true},
        {"None", {"I3", "B"}, "I3", true},
        {"None", {"I3"}, "I3", false},
        {"FrontOnly", {"F", "I3", "B"}, "F I3", true},
        {"FrontOnly", {"I3", "B"}, "F I3", true},
        {"FrontOnly", {"I0", "I0", "I3", "E5-6"}, "F I3 E5-6", true},
        {"BackOnly", {"F", "I3", "B"}, "I3 B", true},
        {"BackOnly", {"F", "I3"}, "I3 B", true},
        {"BackOnly", {"I0", "I3"}, "I0 I3 B", true},
        {"Both", {"F", "I3"}, "F I3 B", true},
        {"Both", {"I0", "I3", "B"}, "F I3 B", true},
        {"BothDifferent", {"I0", "I3"}, "F I3 B", true},
    };
    for (const Case& c : cases) {
        // Clears the flag and the backup left by the previous case, so that both checks below
        // speak for this request alone.
        list_.Reset();
        Build(c.before);
        data_.options["CoverOptions"] = c.request;
        EXPECT_EQ(list_.ApplyCoverOptions(&data_), 0);
        EXPECT_EQ(Text(), c.after) << c.request;
        EXPECT_EQ(list_.IsModified(), c.changed) << c.request;
        if (c.changed) {
            EXPECT_FALSE(list_.Backup().empty());
        }
    }
}

// Options missing from this map read as empty or 0 each time, so two covers built from the same
// settings come out equal.
TEST_F(SPListTest, AnUnchangedCoverRequestChangesNothing) {
    data_.options = {
        {"CoverOptions", "FrontOnly"}, {"SPPaperSize", "A4"}, {"CoverPrintingOptions", "Printed"}};
    ASSERT_EQ(list_.ApplyCoverOptions(&data_), 0);
    ASSERT_EQ(Text(), "F");
    EXPECT_EQ(list_.Elements().front()->GetPrintingOption(), "Printed");
    EXPECT_EQ(list_.Elements().front()->GetCoverOption(), "FrontOnly");
    // The first request set the flag; clearing it shows whether the repeated one sets it again.
    list_.SetModified(false);
    ASSERT_TRUE(list_.Backup().empty());  // the list before was empty
    ASSERT_EQ(list_.ApplyCoverOptions(&data_), 0);
    EXPECT_FALSE(list_.IsModified());
    // The list now holds a cover, so a backup taken by the repeated request would not be empty.
    EXPECT_TRUE(list_.Backup().empty());
    // A changed setting replaces the front cover.
    data_.options["SPPaperSize"] = "A3";
    ASSERT_EQ(list_.ApplyCoverOptions(&data_), 0);
    EXPECT_EQ(list_.Elements().front()->GetPaperSize(), "A3");
    EXPECT_EQ(list_.Elements().size(), 1u);
    // "Both" with equal covers changes nothing either.
    data_.options["CoverOptions"] = "Both";
    // Only a front cover is there, so this request still changes the list; the repeat below finds
    // both covers equal and returns early.
    ASSERT_EQ(list_.ApplyCoverOptions(&data_), 0);
    list_.SetModified(false);
    ASSERT_EQ(list_.ApplyCoverOptions(&data_), 0);
    EXPECT_FALSE(list_.IsModified());
}

// The second call finds an insert in front and refuses. A front cover that carries "Both" stays as
// well, which shows that the option inside the element decides.
TEST_F(SPListTest, FrontOnlyCoverIsRemovedOnRequest) {
    list_.Append(Front(Paper(), "Blank", "FrontOnly"));
    list_.Append(Insert(3));
    EXPECT_TRUE(list_.RemoveFrontOnlyCover());
    EXPECT_EQ(Text(), "I3");
    EXPECT_FALSE(list_.RemoveFrontOnlyCover());
    list_.Reset();
    list_.Append(Front(Paper(), "Blank", "Both"));
    EXPECT_FALSE(list_.RemoveFrontOnlyCover());
}

// The delete leaves both elements in the backup. Undo is then blocked in two ways, first by the
// state of the dialog's opener and then by a constraint on the paper of the insert.
TEST_F(SPListTest, UndoIsBlockedByWhatTheDialogsNoLongerAllow) {
    Build({"I3", "E5-6"});
    Select(list_, {0});
    list_.DeleteSelected();
    list_.SetLastOperation(kSPOpDelete);
    EXPECT_TRUE(list_.CanUndo(&data_));
    data_.featureStates["OpenAddInserts"] = 9;
    EXPECT_FALSE(list_.CanUndo(&data_));
    data_.featureStates["OpenAddInserts"] = 10;  // only the dimmed state blocks
    EXPECT_TRUE(list_.CanUndo(&data_));
    data_.featureStates.clear();
    // A paper type the insert dialog dims.
    data_.optionStates["SPPaperType"] = {{"Plain", 9}};
    // Lets the constraint manager take in the changed option states before CanUndo asks it.
    GetSPConstraintMgr(&data_)->Refresh(&data_);
    EXPECT_FALSE(list_.CanUndo(&data_));
    data_.optionStates.clear();
    GetSPConstraintMgr(&data_)->Refresh(&data_);
    EXPECT_TRUE(list_.CanUndo(&data_));
    ReleaseSheetSpecialPages(&data_);
}

// The list starts at number 1, so reading "1" is no change and only "3" reports one. The failed
// read at the start has to keep the old number.
TEST_F(SPListTest, SequenceNumberAndExceptionPagesText) {
    EXPECT_EQ(list_.SequenceNumber(), 1);
    EXPECT_FALSE(list_.UpdateSequenceNumber(&data_));  // unreadable
    data_.options["NumberInSequence"] = "1";
    EXPECT_FALSE(list_.UpdateSequenceNumber(&data_));
    data_.options["NumberInSequence"] = "3";
    EXPECT_TRUE(list_.UpdateSequenceNumber(&data_));
    EXPECT_EQ(list_.SequenceNumber(), 3);
    EXPECT_EQ(list_.GetExceptionPagesText(Exception(5, 5).get()), "5");
    EXPECT_EQ(list_.GetExceptionPagesText(Exception(5, 9).get()), "5-9");
    EXPECT_EQ(list_.GetExceptionPagesText(Insert(5).get()), "");
    EXPECT_EQ(list_.GetExceptionPagesText(nullptr), "");
}

// The 250th insert reaches the limit, while exceptions have a limit of their own and can still be
// added. Multi-edit needs both dialog mode 4 and more than one selected row.
TEST_F(SPListTest, LimitsAndMultiEdit) {
    for (int i = 1; i <= 249; ++i) list_.Append(Insert(i));
    EXPECT_TRUE(list_.CanAddInsert());
    list_.Append(Insert(250));
    EXPECT_FALSE(list_.CanAddInsert());
    EXPECT_TRUE(list_.CanAddException());
    Select(list_, {0, 1});
    EXPECT_FALSE(list_.IsMultiEdit());
    list_.SetDialogMode(4);
    EXPECT_TRUE(list_.IsMultiEdit());
    Select(list_, {0});
    EXPECT_FALSE(list_.IsMultiEdit());
    list_.Reset();
    EXPECT_EQ(list_.GetDialogMode(), 0);
    EXPECT_EQ(list_.GetLastOperation(), kSPOpNone);
}

// Two sheets in one process keep their own lists and constraint managers;
// a released sheet starts afresh.
TEST(SPSheets, EachSheetHasItsOwnList) {
    qztest::SPDataMgr first;
    qztest::SPDataMgr second;
    CSP_ListViewDisplayInfo* a = GetSheetSPList(&first);
    CSP_ListViewDisplayInfo* b = GetSheetSPList(&second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a, b);
    // The sheet list is the one filed under kSPSheetList; another list code gives a second list
    // for the same data manager.
    EXPECT_EQ(a, FindOrCreateSPListViewDisplayInfo(&first, kSPSheetList));
    EXPECT_NE(a, FindOrCreateSPListViewDisplayInfo(&first, kSPFavoriteList));
    a->Append(Insert(3));
    EXPECT_FALSE(b->HasElements());
    first.optionStates["SPPaperSize"] = {{"A3", 9}};
    GetSPConstraintMgr(&first)->Refresh(&first);
    GetSPConstraintMgr(&second)->Refresh(&second);
    EXPECT_EQ(GetSPConstraintMgr(&first)->PaperSizes().count("A3"), 1u);
    EXPECT_EQ(GetSPConstraintMgr(&second)->PaperSizes().count("A3"), 0u);
    ReleaseSheetSpecialPages(&first);
    EXPECT_FALSE(GetSheetSPList(&first)->HasElements());
    EXPECT_TRUE(GetSPConstraintMgr(&first)->PaperSizes().empty());
    // The two checks above asked for the list and the manager of a released sheet and so created
    // them anew; they are released again before the data manager goes out of scope.
    ReleaseSheetSpecialPages(&first);
    ReleaseSheetSpecialPages(&second);
    EXPECT_EQ(GetSheetSPList(nullptr), nullptr);
    EXPECT_EQ(GetSPConstraintMgr(nullptr), nullptr);
}

}  // namespace

namespace {

// The defaults command empties the sheet's list as "delete all" does: the
// stored summary becomes the empty one, and undo brings the list back.
TEST(SPDefaults, TheDefaultsCommandEmptiesTheListUndoably) {
    qztest::SPDataMgr data;
    std::vector<BYTE> stored = {1, 0, 0, 0, 3, 17, 0, 8, 0, 4, 7, 1, 1, 2, 0, 5, 0, 0, 0, 0, 0, 0};
    // The stored value is shorter than the full summary buffer and still has to load as one
    // element, which the undo below brings to light.
    data.values["SpecialPagesSummary"] = stored;
    Qzpf::CUICmd_Default command(&data, "DLG_D045_SpecialPages", 1);
    command.ResetFeatures({"SpecialPagesSummary"}, false);
    CSP_ListViewDisplayInfo* list = GetSheetSPList(&data);
    EXPECT_FALSE(list->HasElements());
    // The command records the code itself; without it the undo below would refuse.
    EXPECT_EQ(list->GetLastOperation(), kSPOpDeleteAll);
    // An emptied list is written back at the full summary length, not as a missing or zero-length
    // value.
    EXPECT_EQ(data.values["SpecialPagesSummary"], std::vector<BYTE>(kSPSummaryBufferSize, 0));
    EXPECT_EQ(data.options["CoverOptions"], "None");
    // Works only if the stored list was loaded before it was cleared, as the backup would
    // otherwise be empty.
    ASSERT_TRUE(list->Undo(&data));
    ASSERT_EQ(list->Elements().size(), 1u);
    EXPECT_EQ(list->Elements().front()->GetPage(), 5);
    ReleaseSheetSpecialPages(&data);
}

}  // namespace
