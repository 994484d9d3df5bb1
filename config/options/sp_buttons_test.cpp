// The buttons and pictures around the special-pages list, over a list of
// the test's own: when each can be used, what a click does to the list and
// the stored summary, the questions before deleting, which dialog edits a
// selection, the last action each records, and where the focus goes.
#include "config/options/sp_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/options/testing/option_dialog.h"
#include "config/specialpages/sp_shared.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_picture.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"
#include "testing/bmp_file.h"

namespace qztest {
namespace {

// A list that answers what the test sets and records what it was asked to do.
class TestList : public Qzpf::ISpecialPagesList {
  public:
    // Holds an Action value; 0 is kNone. The tests plant a value here to see whether a control
    // overwrites it or leaves it alone.
    LONG lastAction = 0;
    LONG openKind = 0;
    // Keeps the whole sequence of kinds, since openKind alone is back at 0 once a dialog is done.
    // One opening of the inserts dialog reads {2, 0}.
    std::vector<LONG> openKinds;
    // Only whether this is above zero counts; DeleteAll sets it to 0.
    int elements = 3;
    bool selection = true, canEdit = true, canUp = true, canDown = true, canUndo = false;
    // With operationsSucceed false the operations still log their call and change the block but
    // return false, so a test can tell a refused operation from one that was never asked for.
    bool canInserts = true, canExceptions = true, changed = false, operationsSucceed = true;
    LONG kind = 3;
    std::vector<std::string> calls;
    // The bytes offered as the summary. Do changes the first one at each operation, so a copy
    // stored earlier no longer matches.
    std::vector<BYTE> block = {1, 2, 3};

    LONG GetLastAction() override { return lastAction; }
    void SetLastAction(LONG action) override { lastAction = action; }
    void SetOpenDialogKind(LONG k) override {
        openKind = k;
        openKinds.push_back(k);
    }
    bool DeleteSelected(Qzpf::IDataMgr*) override { return Do("delete"); }
    // The elements go only when the operation is to succeed, so a refused delete all leaves
    // HasElements as it was. The undo button looks for an emptied list when it decides about the
    // focus.
    bool DeleteAll(Qzpf::IDataMgr*) override {
        if (operationsSucceed) elements = 0;
        return Do("delete all");
    }
    bool Undo(Qzpf::IDataMgr*) override { return Do("undo"); }
    // Acts as if the selected row had just reached the top: after one move CanMoveUp says no,
    // which is the state in which the up button has to hand the focus on.
    bool MoveSelectedUp() override {
        canUp = false;
        return Do("up");
    }
    bool MoveSelectedDown() override { return Do("down"); }
    bool CanEdit() override { return canEdit; }
    bool CanMoveUp(Qzpf::IDataMgr*) override { return canUp; }
    bool CanMoveDown(Qzpf::IDataMgr*) override { return canDown; }
    bool CanUndo(Qzpf::IDataMgr*) override { return canUndo; }
    bool HasSelection() override { return selection; }
    bool HasElements() override { return elements > 0; }
    bool CanAddInserts() override { return canInserts; }
    bool CanAddExceptions() override { return canExceptions; }
    // Kind 5 reports a count of 0, every other kind a count of 1, so this list never shows several
    // selected elements.
    LONG GetSelectedKind(LONG& count) override {
        count = kind == 5 ? 0 : 1;
        return kind;
    }
    bool IsChanged() override { return changed; }
    const BYTE* SpecialPagesSummaryBlock(DWORD& size) override {
        size = static_cast<DWORD>(block.size());
        return block.data();
    }

  private:
    // Logs the call and stamps the block with the length of the log plus 10: the first operation
    // makes the first byte 11, the second 12. A summary stored before the operation, or not stored
    // again after it, therefore differs from the block. Clearing calls starts the numbers over.
    bool Do(const char* what) {
        calls.push_back(what);
        block[0] = static_cast<BYTE>(calls.size() + 10);
        return operationsSucceed;
    }
};

// The source is a plain function pointer and cannot carry the fixture, so it reaches the running
// test's list through this variable. SetUp fills it and TearDown clears it.
TestList* list = nullptr;

// Records the stored summary value; its resource DLLs are one module.
class SummaryData : public LayoutDataMgr {
  public:
    // A copy of the last stored bytes; empty means that nothing was stored, or that the test
    // cleared it.
    std::vector<BYTE> stored;
    // Null unless a test loads bitmaps of its own.
    HMODULE resources = nullptr;
    HMODULE GetResourceModule(std::u16string_view, UINT, LPCWSTR, DWORD) override {
        return resources;
    }
    // Values of other features are accepted with S_OK and dropped, so a control that writes more
    // than the summary does not fail here.
    HRESULT SetFeatureValue(const std::string& feature, const BYTE* data, DWORD size) override {
        if (feature == "SpecialPagesSummary") stored.assign(data, data + size);
        return S_OK;
    }
};

// IDs 71 to 78 follow the order of the names in SetUp, which computes each ID as 71 plus the
// index; the two must change together. 79 and 80 are the static controls for the add pictures.
constexpr char kButtonsScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    PUSHBUTTON      "Edit", 71, 5, 5, 50, 14
    PUSHBUTTON      "Delete", 72, 60, 5, 50, 14
    PUSHBUTTON      "Delete All", 73, 115, 5, 50, 14
    PUSHBUTTON      "Undo", 74, 5, 25, 50, 14
    PUSHBUTTON      "Up", 75, 60, 25, 50, 14
    PUSHBUTTON      "Down", 76, 115, 25, 50, 14
    PUSHBUTTON      "Help", 77, 5, 45, 50, 14
    PUSHBUTTON      "Inserts", 78, 60, 45, 50, 14
    CONTROL         "", 79, "Static", SS_BITMAP, 5, 65, 20, 20
    CONTROL         "", 80, "Static", SS_BITMAP, 30, 65, 20, 20
END
)rc";

// Shows the dialog, ties its controls to layout names and puts list_ in place of the sheet's list.
// Each test builds only the buttons it needs over these windows and calls them directly, so a
// refresh happens only where a test asks for it.
class SpecialPagesButtonsTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kButtonsScript, "sp_test");
        list = &list_;
        // The lambda captures nothing, as it must to become a function pointer, and reads the
        // variable at each call. The source it replaces is kept for TearDown.
        before_ = Qzpf::SetSpecialPagesListSource(
            [](Qzpf::IDataMgr*) -> Qzpf::ISpecialPagesList* { return list; });
        const char* names[] = {"BTN_T010_SpecialPagesEdit",      "BTN_T010_SpecialPagesDelete",
                               "BTN_T010_SpecialPagesDeleteAll", "BTN_T010_SpecialPagesUndo",
                               "BTN_T010_IncreasePageOrder",     "BTN_T010_DecreasePageOrder",
                               "BTN_T010_SpecialPagesHelp",      "BTN_T010_AddInserts"};
        // Each button over a feature of its own, as the layout binds them.
        for (UINT i = 0; i < 8; ++i) {
            // Index 4, the up button, gets control 75 and feature SP4; index 5, the down button,
            // gets 76 and SP5. The picture test relies on these two feature names.
            data_.layoutResources[{names[i], "Resource"}] = 71 + i;
            data_.layoutFeature[names[i]] = std::string("SP") + std::to_string(i);
            data_.options[std::string("SP") + std::to_string(i)] = "Push";
        }
        // The flag is shared by the whole process; one left set by an earlier test would move the
        // focus in this one.
        Qzpf::SpecialPagesMoveFocusFlag() = false;
    }
    void TearDown() override {
        // The earlier source goes back before the pointer is cleared, so that no lookup in between
        // gets a null list from the test's source.
        Qzpf::SetSpecialPagesListSource(before_);
        list = nullptr;
        OptionDialogTest::TearDown();
    }
    // Hands the click straight to the button object, bypassing the window. A greyed window would
    // not send one, so this also reaches the button's own check of whether it may act.
    INT_PTR Click(Qzpf::CCtrlBase& button, int id) {
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                               reinterpret_cast<LPARAM>(Item(id)), dialog_);
        return button.OnCommand(message);
    }
    // Fits the buttons whose constructor ends with the target name. The edit and move buttons take
    // one more argument and are built in the tests themselves.
    template <class Button>
    std::unique_ptr<Button> Make(const char* name) {
        return std::make_unique<Button>(&owner_, &data_, dialog_, name, "TAB_T010_SpecialPages");
    }

    TestList list_;
    SummaryData data_;
    Qzpf::SpecialPagesListSource before_ = nullptr;
};

TEST_F(SpecialPagesButtonsTest, ButtonsAreGreyedWhileTheListSaysNo) {
    auto edit = std::make_unique<Qzpf::CButton_SP_Edit>(
        &owner_, &data_, dialog_, "BTN_T010_SpecialPagesEdit", "TAB_T010_SpecialPages", 0);
    auto remove = Make<Qzpf::CButton_SP_Delete>("BTN_T010_SpecialPagesDelete");
    auto all = Make<Qzpf::CButton_SP_DeleteAll>("BTN_T010_SpecialPagesDeleteAll");
    auto undo = Make<Qzpf::CButton_SP_Undo>("BTN_T010_SpecialPagesUndo");
    auto inserts = Make<Qzpf::CButton_SP_AddInserts>("BTN_T010_AddInserts");
    Qzpf::CButton_SP_Move up(&owner_, &data_, dialog_, "BTN_T010_IncreasePageOrder",
                             "TAB_T010_SpecialPages", 0);
    Qzpf::CButton_SP_Move down(&owner_, &data_, dialog_, "BTN_T010_DecreasePageOrder",
                               "TAB_T010_SpecialPages", 1);
    struct Case {
        const char* what;
        void (*set)(TestList&);
        // The IDs expected to be greyed; every other ID checked must be enabled, so a case fails
        // on a button greyed too many as well as on one too few.
        std::vector<int> greyed;
    };
    const Case cases[] = {
        {"everything possible but undo", [](TestList&) {}, {74}},
        {"mixed kinds selected", [](TestList& l) { l.canEdit = false; }, {71, 74}},
        {"no selection",
         [](TestList& l) {
             // Delete all (73) and add inserts (78) stay usable, because neither needs a
             // selection.
             l.selection = false;
             l.canEdit = false;
             l.canUp = false;
             l.canDown = false;
         },
         {71, 72, 74, 75, 76}},
        {"an empty list", [](TestList& l) { l.elements = 0; }, {73, 74}},
        {"250 inserts, undo possible",
         [](TestList& l) {
             // Undo becomes possible in the same case, so 74 is missing from the greyed IDs and
             // the undo button has to come back from grey.
             l.canInserts = false;
             l.canUndo = true;
         },
         {78}},
        {"the first row selected", [](TestList& l) { l.canUp = false; }, {74, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buttons live on through all cases while the list starts afresh, so each case also
        // checks that buttons greyed by the case before are enabled again.
        list_ = TestList();
        c.set(list_);
        for (Qzpf::CCtrlBase* b : std::initializer_list<Qzpf::CCtrlBase*>{
                 edit.get(), remove.get(), all.get(), undo.get(), inserts.get(), &up, &down})
            b->UpdateState();
        for (int id = 71; id <= 78; ++id) {
            // No help button is built here, so nothing sets the state of its window.
            if (id == 77) continue;
            const bool greyed = std::find(c.greyed.begin(), c.greyed.end(), id) != c.greyed.end();
            EXPECT_EQ(Enabled(id), !greyed) << id;
        }
    }
}

TEST_F(SpecialPagesButtonsTest, DeletingAsksFirstAndStoresTheList) {
    auto remove = Make<Qzpf::CButton_SP_Delete>("BTN_T010_SpecialPagesDelete");
    auto all = Make<Qzpf::CButton_SP_DeleteAll>("BTN_T010_SpecialPagesDeleteAll");
    // No: nothing happens, the refresh is still asked for.
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDNO, false});
    EXPECT_EQ(Click(*remove, 72), 1);
    EXPECT_TRUE(list_.calls.empty());
    EXPECT_TRUE(data_.stored.empty());
    std::vector<qz::MessageBoxRecord> asked = qz::TakeMessageBoxLog();
    ASSERT_EQ(asked.size(), 1u);
    // The low four bits of the style hold the set of buttons. Masking leaves out the icon and
    // default-button flags: MB_YESNO with MB_ICONQUESTION is 0x24, and 0x24 & 0xF is 4, MB_YESNO.
    EXPECT_EQ(asked[0].style & 0xF, static_cast<UINT>(MB_YESNO));
    // Yes: deleted, recorded and stored; the button keeps the focus.
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDYES, false});
    Click(*remove, 72);
    EXPECT_EQ(list_.calls, (std::vector<std::string>{"delete"}));
    EXPECT_EQ(list_.lastAction, Qzpf::ISpecialPagesList::kDelete);
    // The block's first byte is 11 by now; a summary stored before the delete would still begin
    // with 1.
    EXPECT_EQ(data_.stored, list_.block);
    EXPECT_EQ(GetFocus(), Item(72));
    // This second operation turns the first byte into 12, so the comparison below fails if only
    // the first delete was stored.
    Click(*all, 73);
    EXPECT_EQ(list_.lastAction, Qzpf::ISpecialPagesList::kDeleteAll);
    EXPECT_EQ(data_.stored, list_.block);
    EXPECT_EQ(GetFocus(), Item(73));
    // A delete the list refuses records nothing and stores nothing.
    list_.operationsSucceed = false;
    // Both traces of the earlier deletes are wiped, or the checks below would see the old values
    // instead of what the refused click did.
    list_.lastAction = 0;
    data_.stored.clear();
    Click(*remove, 72);
    EXPECT_EQ(list_.lastAction, 0);
    EXPECT_TRUE(data_.stored.empty());
    qz::TakeMessageBoxLog();
}

TEST_F(SpecialPagesButtonsTest, DeleteAllThenUndoGivesTheFocusToUndoThenHelp) {
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDYES, false});
    auto all = Make<Qzpf::CButton_SP_DeleteAll>("BTN_T010_SpecialPagesDeleteAll");
    auto undo = Make<Qzpf::CButton_SP_Undo>("BTN_T010_SpecialPagesUndo");
    Qzpf::CButton_SP_Help help(&owner_, &data_, dialog_, "BTN_T010_SpecialPagesHelp",
                               "TAB_T010_SpecialPages");
    Click(*all, 73);
    // The test's list does not work out by itself that something can be undone. Undo has to be
    // enabled before it can take the focus.
    list_.canUndo = true;
    // The focus moves in this refresh and not in the click on delete all, which leaves it on its
    // own button.
    undo->UpdateState();
    EXPECT_EQ(GetFocus(), Item(74));
    EXPECT_EQ(Click(*undo, 74), 1);
    EXPECT_EQ(list_.lastAction, Qzpf::ISpecialPagesList::kUndo);
    EXPECT_EQ(data_.stored, list_.block);
    // Undo recorded: undo is over, help takes the focus once.
    list_.canUndo = false;
    undo->UpdateState();
    EXPECT_FALSE(Enabled(74));
    help.UpdateState();
    EXPECT_EQ(GetFocus(), Item(77));
    // The focus is moved away so that a second grab by help, with undo still the last action,
    // would show.
    SetFocus(Item(71));
    help.UpdateState();
    EXPECT_EQ(GetFocus(), Item(71));
    // Another action, then undo again: help takes it once more.
    list_.lastAction = Qzpf::ISpecialPagesList::kMove;
    // This refresh lets help see the other action. Without it help would meet kUndo twice running,
    // the case just checked, in which the focus stays put.
    help.UpdateState();
    list_.lastAction = Qzpf::ISpecialPagesList::kUndo;
    help.UpdateState();
    EXPECT_EQ(GetFocus(), Item(77));
    // A delete that leaves elements does not move the focus to undo.
    SetFocus(Item(71));
    list_.lastAction = Qzpf::ISpecialPagesList::kDelete;
    list_.canUndo = true;
    // Undo is possible and a delete is the last action, so the two remaining elements are the only
    // thing that keeps the focus where it is.
    list_.elements = 2;
    undo->UpdateState();
    EXPECT_EQ(GetFocus(), Item(71));
    qz::TakeMessageBoxLog();
}

TEST_F(SpecialPagesButtonsTest, MovingTheFirstRowUpPassesTheFocusToDown) {
    Qzpf::CButton_SP_Move up(&owner_, &data_, dialog_, "BTN_T010_IncreasePageOrder",
                             "TAB_T010_SpecialPages", 0);
    Qzpf::CButton_SP_Move down(&owner_, &data_, dialog_, "BTN_T010_DecreasePageOrder",
                               "TAB_T010_SpecialPages", 1);
    // The handover happens only when the move button loses its use while it has the focus, so the
    // focus must be on it first.
    SetFocus(Item(75));
    EXPECT_EQ(Click(up, 75), 1);
    EXPECT_EQ(list_.calls, (std::vector<std::string>{"up"}));
    EXPECT_EQ(list_.lastAction, Qzpf::ISpecialPagesList::kMove);
    EXPECT_EQ(data_.stored, list_.block);
    // The click on up sets the flag, because the list now refuses another move up; the refresh of
    // down below takes the focus and clears it.
    EXPECT_TRUE(Qzpf::SpecialPagesMoveFocusFlag());
    up.UpdateState();
    EXPECT_FALSE(Enabled(75));
    down.UpdateState();
    EXPECT_EQ(GetFocus(), Item(76));
    EXPECT_FALSE(Qzpf::SpecialPagesMoveFocusFlag());
    // A click that cannot move does nothing.
    list_.calls.clear();
    // CanMoveUp is still false from the first click. The direct call gets past the greyed window,
    // so the button itself has to turn the click down.
    Click(up, 75);
    EXPECT_TRUE(list_.calls.empty());
}

TEST_F(SpecialPagesButtonsTest, DialogsRecordTheirActionOrPutTheEarlierOneBack) {
    struct Case {
        const char* what;
        LONG kind, action;
        // The change counts only together with onlyWhenChanged: the plain inserts case has no
        // change and is recorded all the same.
        bool onlyWhenChanged, changed;
        INT_PTR result;
        // The last action afterwards: the case's own action, or 6 when the earlier one must come
        // back.
        LONG recorded;
    };
    const Case cases[] = {
        {"covers, OK with a change", 1, 1, true, true, IDOK, 1},
        {"covers, OK without a change", 1, 1, true, false, IDOK, 6},
        {"inserts, OK", 2, 2, false, false, IDOK, 2},
        {"exceptions, cancelled", 3, 3, false, true, IDCANCEL, 6},
        {"edit, OK with a change", 4, 4, true, true, IDOK, 4},
        {"edit, no dialog made", 4, 4, true, true, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list_ = TestList();
        // The earlier action is 6, which no case uses as its own action, so a restored value
        // cannot be mistaken for a recorded one.
        list_.lastAction = 6;
        list_.changed = c.changed;
        // No dialog has kind -1, so an opener that was never called fails the check of the kind.
        LONG kindWhileOpen = -1;
        const INT_PTR result = Qzpf::OpenSpecialPagesDialog(
            &data_,
            [&](const std::string&) {
                // Read from inside the opener, since the kind has to be set before the dialog
                // opens and is 0 again once it has closed.
                kindWhileOpen = list_.openKind;
                return c.result;
            },
            "DLG_Any", c.kind, c.action, c.onlyWhenChanged);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(kindWhileOpen, c.kind);
        EXPECT_EQ(list_.openKind, 0);
        EXPECT_EQ(list_.lastAction, c.recorded);
    }
    // No name: nothing opens.
    bool opened = false;
    // A dialog that could not be made gives 0 too, so the result alone does not show that the
    // opener was left out; the opened flag does.
    EXPECT_EQ(Qzpf::OpenSpecialPagesDialog(
                  &data_,
                  [&](const std::string&) {
                      opened = true;
                      return INT_PTR{IDOK};
                  },
                  "", 4, 4, true),
              0);
    EXPECT_FALSE(opened);
}

// Element kinds and dialog kinds are numbered differently: a selected insert is element kind 3,
// while the dialog that adds inserts has kind 2. This table goes by element kinds; 0 is none of
// them and gets no dialog, like 5.
TEST_F(SpecialPagesButtonsTest, TheSelectionsKindChoosesTheEditDialog) {
    const std::pair<LONG, const char*> cases[] = {{1, "DLG_D035_AddCovers"},
                                                  {2, "DLG_D035_AddCovers"},
                                                  {3, "DLG_D036_AddInserts"},
                                                  {4, "DLG_D037_AddExceptions"},
                                                  {5, ""},
                                                  {0, ""}};
    for (const auto& [kind, dialog] : cases) {
        list_.kind = kind;
        EXPECT_EQ(Qzpf::SpecialPagesEditDialog(list_), dialog) << kind;
    }
}

TEST_F(SpecialPagesButtonsTest, AddButtonsOpenOnlyTheirOwnDialog) {
    auto inserts = Make<Qzpf::CButton_SP_AddInserts>("BTN_T010_AddInserts");
    // A delete stands as the last action, so a wrongly recorded add of inserts (2) would show.
    list_.lastAction = 5;
    // Another dialog's name: nothing happens, not even the bookkeeping.
    EXPECT_EQ(inserts->OpenActionDialog("DLG_D035_AddCovers"), 0);
    EXPECT_TRUE(list_.openKinds.empty());
    // Its own name, but no such dialog in the layout: the earlier action stays.
    EXPECT_EQ(inserts->OpenActionDialog("DLG_D036_AddInserts"), 0);
    // Both calls return 0, and this sequence tells them apart: here the kind was set to 2 and
    // taken back to 0 although no dialog came up.
    EXPECT_EQ(list_.openKinds, (std::vector<LONG>{2, 0}));
    EXPECT_EQ(list_.lastAction, 5);
}

TEST_F(SpecialPagesButtonsTest, ThePicturesAddOnlyWhileOneMoreFits) {
    // Each picture over a feature whose action opens its dialog.
    const char* names[] = {"BMP_T010_AddInserts", "BMP_T010_AddExceptions"};
    const char* dialogs[] = {"DLG_D036_AddInserts", "DLG_D037_AddExceptions"};
    for (int i = 0; i < 2; ++i) {
        const std::string feature = std::string("SPAdd") + std::to_string(i);
        data_.layoutFeature[names[i]] = feature;
        data_.options[feature] = "Push";
        // A click on the picture runs this action, which leads to the picture's OpenDialog with
        // the dialog's name. The layout holds no such dialog, so the kinds the list records are
        // the trace of the attempt.
        data_.featureAttributes[{feature, "*Action:"}] = {"OpenDialog", dialogs[i]};
    }
    Qzpf::CActionBitmap_Inserts inserts(&owner_, &data_, dialog_, names[0]);
    Qzpf::CActionBitmap_Exceptions exceptions(&owner_, &data_, dialog_, names[1]);
    ASSERT_TRUE(inserts.Initialize(nullptr));
    ASSERT_TRUE(exceptions.Initialize(nullptr));
    inserts.GetDspInfo()->Refresh("SPAdd0");
    exceptions.GetDspInfo()->Refresh("SPAdd1");
    Qzpf::CMsgInfo click(WM_LBUTTONDOWN, 0, 0, dialog_);
    struct Case {
        bool canInserts, canExceptions;
        std::vector<LONG> kinds;  // the dialogs the two clicks tried to open
    };
    const Case cases[] = {{true, true, {2, 0, 3, 0}},
                          {false, true, {3, 0}},
                          {true, false, {2, 0}},
                          {false, false, {}}};
    for (const Case& c : cases) {
        list_ = TestList();
        list_.canInserts = c.canInserts;
        list_.canExceptions = c.canExceptions;
        // The result is 1 even when no more inserts fit; whether the click did something shows
        // only in the recorded kinds.
        EXPECT_EQ(inserts.OnPictureClick(click), 1);
        EXPECT_EQ(exceptions.OnPictureClick(click), 1);
        EXPECT_EQ(list_.openKinds, c.kinds);
    }
    MSG msg;
    // Takes whatever the clicks left in the message queue and dispatches none of it, so that it
    // does not reach a later test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(SpecialPagesButtonsTest, OnlyAClickActs) {
    // With Yes as the standing answer, a delete button that reacted to the wrong message would go
    // through with the delete and leave a call in the list.
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDYES, false});
    auto remove = Make<Qzpf::CButton_SP_Delete>("BTN_T010_SpecialPagesDelete");
    auto undo = Make<Qzpf::CButton_SP_Undo>("BTN_T010_SpecialPagesUndo");
    Qzpf::CButton_SP_Move up(&owner_, &data_, dialog_, "BTN_T010_IncreasePageOrder",
                             "TAB_T010_SpecialPages", 0);
    // A button can report gaining and losing the focus through WM_COMMAND as well; acting on these
    // codes would delete or move pages while the user tabs through the dialog.
    for (WORD code : {WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS)}) {
        for (auto [button, id] :
             {std::pair<Qzpf::CCtrlBase*, int>{remove.get(), 72}, {undo.get(), 74}, {&up, 75}}) {
            Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(id, code),
                                   reinterpret_cast<LPARAM>(Item(id)), dialog_);
            EXPECT_EQ(button->OnCommand(message), 0);
        }
        // A click's code in another message is no click either.
        Qzpf::CMsgInfo notify(WM_NOTIFY, MAKEWPARAM(72, BN_CLICKED), 0, dialog_);
        EXPECT_EQ(remove->OnCommand(notify), 0);
    }
    EXPECT_TRUE(list_.calls.empty());
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
}

// The colour at the middle of a button as the screen shows it.
COLORREF CentreColour(HWND dialog, HWND button) {
    HBITMAP picture = qz::RenderWindow(dialog);
    RECT page{}, r{};
    // Both rectangles are in screen coordinates; taking off the dialog's corner gives a point in
    // the picture. With the dialog at x 100 and a button from 150 to 250, the centre is 200 - 100
    // = 100.
    GetWindowRect(dialog, &page);
    GetWindowRect(button, &r);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    const COLORREF colour =
        GetPixel(dc, (r.left + r.right) / 2 - page.left, (r.top + r.bottom) / 2 - page.top);
    // The bitmap must be out of the device context before it is deleted, as GDI does not delete a
    // selected one. The caller of RenderWindow owns the bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    return colour;
}

TEST_F(SpecialPagesButtonsTest, MoveButtonsShowTheirPictureOrTheGreyedArrow) {
    // Pictures of 6 by 6 pixels with a magenta corner: green (the up
    // button's own), red and blue (the greyed up and down arrows).
    const std::u16string folder = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";
    auto picture = [&](const char16_t* file, COLORREF colour) {
        BmpSpec spec;
        spec.width = 6;
        spec.height = 6;
        // 36 is 6 times 6; the count must follow the width and height above.
        spec.pixels.assign(36, colour);
        spec.pixels[0] = RGB(255, 0, 255);
        writeFile(folder + file, MakeBmp(spec));
    };
    picture(u"up.bmp", RGB(0, 160, 0));
    picture(u"greyup.bmp", RGB(200, 0, 0));
    picture(u"greydown.bmp", RGB(0, 0, 200));
    data_.resources = LoadResources(
        "600 BITMAP \"up.bmp\"\n54448 BITMAP \"greyup.bmp\"\n54449 BITMAP \"greydown.bmp\"\n",
        "sppictures");
    ASSERT_NE(data_.resources, nullptr);
    // 600 is in the module and 601 is left out of it, which gives the down button a picture number
    // without a picture for the last checks.
    data_.featureAttributes[{"SP4", "*Bitmap:"}] = {"sppictures", "600"};
    data_.featureAttributes[{"SP5", "*Bitmap:"}] = {"sppictures", "601"};
    Qzpf::CButton_SP_Move up(&owner_, &data_, dialog_, "BTN_T010_IncreasePageOrder",
                             "TAB_T010_SpecialPages", 0);
    Qzpf::CButton_SP_Move down(&owner_, &data_, dialog_, "BTN_T010_DecreasePageOrder",
                               "TAB_T010_SpecialPages", 1);
    ASSERT_TRUE(up.Initialize(nullptr));
    ASSERT_TRUE(down.Initialize(nullptr));
    // The down button must now choose the greyed arrow, 54449, over its own 601, while up still
    // shows its own picture.
    list_.canDown = false;
    up.UpdateDisplay();
    down.UpdateDisplay();
    EXPECT_EQ(up.GetPictureId(), 600u);
    EXPECT_EQ(down.GetPictureId(), 54449u);
    EXPECT_FALSE(Enabled(76));
    // Painted over the button, centred, the magenta corner letting the button show.
    EXPECT_EQ(CentreColour(dialog_, Item(75)), RGB(0, 160, 0));
    HBITMAP shot = qz::RenderWindow(dialog_);
    RECT page{}, r{};
    GetWindowRect(dialog_, &page);
    GetWindowRect(Item(75), &r);
    RECT client{};
    GetClientRect(Item(75), &client);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    // Works out the picture's left edge from its centring: in a client area 50 wide, (50 - 6) / 2
    // = 22 pixels from the button's edge. The pixel at this corner is the magenta one, and one
    // further in both ways is already green.
    const int left = r.left - page.left + (client.right - 6) / 2;
    const int top = r.top - page.top + (client.bottom - 6) / 2;
    EXPECT_EQ(GetPixel(dc, left + 1, top + 1), RGB(0, 160, 0));
    EXPECT_NE(GetPixel(dc, left, top), RGB(255, 0, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);

    // The first row moved up: the greyed arrow, and the focus passes on.
    list_.canUp = false;
    list_.canDown = true;
    // Set by hand, as no click comes before this refresh; down takes the focus and clears the flag
    // as it would after a move.
    Qzpf::SpecialPagesMoveFocusFlag() = true;
    up.UpdateDisplay();
    down.UpdateDisplay();
    EXPECT_EQ(up.GetPictureId(), 54448u);
    // The number follows from the list's state alone; that no bitmap 601 exists changes only what
    // gets painted.
    EXPECT_EQ(down.GetPictureId(), 601u);
    EXPECT_EQ(GetFocus(), Item(76));
    EXPECT_FALSE(Qzpf::SpecialPagesMoveFocusFlag());
    EXPECT_EQ(CentreColour(dialog_, Item(75)), RGB(200, 0, 0));
    // No such picture in the DLL: the button stays as it painted itself.
    EXPECT_NE(CentreColour(dialog_, Item(76)), RGB(0, 0, 200));
    EXPECT_NE(CentreColour(dialog_, Item(76)), RGB(0, 160, 0));
}

TEST_F(SpecialPagesButtonsTest, TheAddPicturesShowTheHandOnlyWhileOneMoreFits) {
    const char* names[] = {"BMP_T010_AddInserts", "BMP_T010_AddExceptions", "BMP_T010_AddCovers"};
    for (int i = 0; i < 2; ++i) {
        // The mouse needs a real window to be over, so here the pictures are tied to controls 79
        // and 80, unlike in the click test.
        data_.layoutResources[{names[i], "Resource"}] = 79 + i;
        data_.layoutFeature[names[i]] = std::string("SPAdd") + std::to_string(i);
        data_.options[std::string("SPAdd") + std::to_string(i)] = "Push";
    }
    Qzpf::CActionBitmap_Inserts inserts(&owner_, &data_, dialog_, names[0]);
    Qzpf::CActionBitmap_Exceptions exceptions(&owner_, &data_, dialog_, names[1]);
    ASSERT_TRUE(inserts.Initialize(nullptr));
    ASSERT_TRUE(exceptions.Initialize(nullptr));
    inserts.OnShowDisplay(0);
    exceptions.OnShowDisplay(0);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), hand = LoadCursorW(nullptr, IDC_HAND);
    struct Case {
        bool canInserts, canExceptions;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        list_.canInserts = c.canInserts;
        list_.canExceptions = c.canExceptions;
        // A hand left over from the check before would hide a picture that sets no cursor, so each
        // check starts from the arrow.
        SetCursor(arrow);
        ASSERT_TRUE(qz::ui::MouseOver(Item(79), {2, 2}));
        EXPECT_EQ(qz::CurrentCursor(), c.canInserts ? hand : arrow);
        SetCursor(arrow);
        ASSERT_TRUE(qz::ui::MouseOver(Item(80), {2, 2}));
        EXPECT_EQ(qz::CurrentCursor(), c.canExceptions ? hand : arrow);
    }
}

// Without a source of the test's own, the buttons see the sheet's list of
// the special-pages model.
TEST_F(SpecialPagesButtonsTest, TheSheetsListAnswersThroughTheModel) {
    Qzpf::SetSpecialPagesListSource(nullptr);
    // The model is looked up by data_, and the view below has to be asked for with the same data_
    // to show this list.
    Qzpf::CSP_ListViewDisplayInfo* model = Qzpf::GetSheetSPList(&data_);
    ASSERT_NE(model, nullptr);
    Qzpf::ISpecialPagesList* view = Qzpf::FindSpecialPagesList(&data_);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->HasElements());
    EXPECT_FALSE(view->CanEdit());
    // One insert is selected and the other is not, so the count of 1 below shows that only
    // selected elements are counted, while the kind comes out as 3, insert.
    model->Append(std::make_unique<Qzpf::CSP_InsertElement>("Blank", Qzpf::SPPaper{}, "", 1, 3,
                                                            Qzpf::kSPSelected));
    model->Append(std::make_unique<Qzpf::CSP_InsertElement>("Blank", Qzpf::SPPaper{}, "", 1, 5));
    EXPECT_TRUE(view->HasElements());
    EXPECT_TRUE(view->HasSelection());
    EXPECT_TRUE(view->CanEdit());
    EXPECT_TRUE(view->CanAddInserts());
    LONG count = 0;
    EXPECT_EQ(view->GetSelectedKind(count), 3);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Qzpf::SpecialPagesEditDialog(*view), "DLG_D036_AddInserts");
    // The view hands numbers to the model unchanged, so the Action values and the model's own
    // operation constants must stay equal.
    view->SetLastAction(Qzpf::ISpecialPagesList::kMove);
    EXPECT_EQ(model->GetLastOperation(), Qzpf::kSPOpMove);
    view->SetOpenDialogKind(2);
    EXPECT_EQ(model->GetDialogMode(), 2);
    model->SetModified(true);
    EXPECT_TRUE(view->IsChanged());
    // Starts at 0 so that the check below proves that the call filled it in.
    DWORD size = 0;
    EXPECT_NE(view->SpecialPagesSummaryBlock(size), nullptr);
    EXPECT_GT(size, 0u);
    // Lets go of the sheet's pages while data_, by which they were found, still exists; it ends
    // with the fixture.
    Qzpf::ReleaseSheetSpecialPages(&data_);
}

}  // namespace
}  // namespace qztest
