// The buttons and pictures around the special-pages list, over a list of
// the test's own: when each can be used, what a click does to the list and
// the stored summary, the questions before deleting, which dialog edits a
// selection, the last action each records, and where the focus goes.
#include "config/options/sp_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_picture.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace qztest {
namespace {

// A list that answers what the test sets and records what it was asked to do.
class TestList : public Qzpf::ISpecialPagesList {
  public:
    LONG lastAction = 0;
    LONG openKind = 0;
    std::vector<LONG> openKinds;
    int elements = 3;
    bool selection = true, canEdit = true, canUp = true, canDown = true, canUndo = false;
    bool canInserts = true, canExceptions = true, changed = false, operationsSucceed = true;
    LONG kind = 3;
    std::vector<std::string> calls;
    std::vector<BYTE> block = {1, 2, 3};

    LONG GetLastAction() override { return lastAction; }
    void SetLastAction(LONG action) override { lastAction = action; }
    void SetOpenDialogKind(LONG k) override {
        openKind = k;
        openKinds.push_back(k);
    }
    bool DeleteSelected(Qzpf::IDataMgr*) override { return Do("delete"); }
    bool DeleteAll(Qzpf::IDataMgr*) override {
        if (operationsSucceed) elements = 0;
        return Do("delete all");
    }
    bool Undo(Qzpf::IDataMgr*) override { return Do("undo"); }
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
    bool Do(const char* what) {
        calls.push_back(what);
        block[0] = static_cast<BYTE>(calls.size() + 10);
        return operationsSucceed;
    }
};

TestList* list = nullptr;

// Records the stored summary value.
class SummaryData : public LayoutDataMgr {
  public:
    std::vector<BYTE> stored;
    HRESULT SetFeatureValue(const std::string& feature, const BYTE* data, DWORD size) override {
        if (feature == "SpecialPagesSummary") stored.assign(data, data + size);
        return S_OK;
    }
};

constexpr char kScript[] = R"rc(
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
END
)rc";

INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

class SpecialPagesButtonsTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        list = &list_;
        before_ =
            Qzpf::SetSpecialPagesListSource([]() -> Qzpf::ISpecialPagesList* { return list; });
        HINSTANCE module = LoadResources(kScript, "sp_test");
        ASSERT_NE(module, nullptr);
        host_ = CreateWindowExW(0, u"Static", u"Sheet", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
        dialog_ = CreateDialogParamW(module, MAKEINTRESOURCEW(100), host_, &PlainDialog, 0);
        ASSERT_NE(dialog_, nullptr);
        owner_.SetPermission(1);
        const char* names[] = {"BTN_T010_SpecialPagesEdit",      "BTN_T010_SpecialPagesDelete",
                               "BTN_T010_SpecialPagesDeleteAll", "BTN_T010_SpecialPagesUndo",
                               "BTN_T010_IncreasePageOrder",     "BTN_T010_DecreasePageOrder",
                               "BTN_T010_SpecialPagesHelp",      "BTN_T010_AddInserts"};
        // Each button over a feature of its own, as the layout binds them.
        for (UINT i = 0; i < 8; ++i) {
            data_.layoutResources[{names[i], "Resource"}] = 71 + i;
            data_.layoutFeature[names[i]] = std::string("SP") + std::to_string(i);
            data_.options[std::string("SP") + std::to_string(i)] = "Push";
        }
        Qzpf::SpecialPagesMoveFocusFlag() = false;
    }
    void TearDown() override {
        Qzpf::SetSpecialPagesListSource(before_);
        list = nullptr;
        if (host_) DestroyWindow(host_);
        UiTest::TearDown();
    }
    HWND Item(int id) { return GetDlgItem(dialog_, id); }
    bool Enabled(int id) { return IsWindowEnabled(Item(id)) != FALSE; }
    INT_PTR Click(Qzpf::CCtrlBase& button, int id) {
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                               reinterpret_cast<LPARAM>(Item(id)), dialog_);
        return button.OnCommand(message);
    }
    template <class Button>
    std::unique_ptr<Button> Make(const char* name) {
        return std::make_unique<Button>(&owner_, &data_, dialog_, name, "TAB_T010_SpecialPages");
    }

    TestList list_;
    SummaryData data_;
    Qzpf::CSystemUIInfo owner_{Qzpf::kUIKindDocument, nullptr, nullptr, nullptr};
    Qzpf::SpecialPagesListSource before_ = nullptr;
    HWND host_ = nullptr;
    HWND dialog_ = nullptr;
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
        std::vector<int> greyed;
    };
    const Case cases[] = {
        {"everything possible but undo", [](TestList&) {}, {74}},
        {"mixed kinds selected", [](TestList& l) { l.canEdit = false; }, {71, 74}},
        {"no selection",
         [](TestList& l) {
             l.selection = false;
             l.canEdit = false;
             l.canUp = false;
             l.canDown = false;
         },
         {71, 72, 74, 75, 76}},
        {"an empty list", [](TestList& l) { l.elements = 0; }, {73, 74}},
        {"250 inserts, undo possible",
         [](TestList& l) {
             l.canInserts = false;
             l.canUndo = true;
         },
         {78}},
        {"the first row selected", [](TestList& l) { l.canUp = false; }, {74, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list_ = TestList();
        c.set(list_);
        for (Qzpf::CCtrlBase* b : std::initializer_list<Qzpf::CCtrlBase*>{
                 edit.get(), remove.get(), all.get(), undo.get(), inserts.get(), &up, &down})
            b->UpdateState();
        for (int id = 71; id <= 78; ++id) {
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
    EXPECT_EQ(asked[0].style & 0xF, static_cast<UINT>(MB_YESNO));
    // Yes: deleted, recorded and stored; the button keeps the focus.
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDYES, false});
    Click(*remove, 72);
    EXPECT_EQ(list_.calls, (std::vector<std::string>{"delete"}));
    EXPECT_EQ(list_.lastAction, Qzpf::ISpecialPagesList::kDelete);
    EXPECT_EQ(data_.stored, list_.block);
    EXPECT_EQ(GetFocus(), Item(72));
    Click(*all, 73);
    EXPECT_EQ(list_.lastAction, Qzpf::ISpecialPagesList::kDeleteAll);
    EXPECT_EQ(data_.stored, list_.block);
    EXPECT_EQ(GetFocus(), Item(73));
    // A delete the list refuses records nothing and stores nothing.
    list_.operationsSucceed = false;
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
    list_.canUndo = true;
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
    SetFocus(Item(71));
    help.UpdateState();
    EXPECT_EQ(GetFocus(), Item(71));
    // Another action, then undo again: help takes it once more.
    list_.lastAction = Qzpf::ISpecialPagesList::kMove;
    help.UpdateState();
    list_.lastAction = Qzpf::ISpecialPagesList::kUndo;
    help.UpdateState();
    EXPECT_EQ(GetFocus(), Item(77));
    // A delete that leaves elements does not move the focus to undo.
    SetFocus(Item(71));
    list_.lastAction = Qzpf::ISpecialPagesList::kDelete;
    list_.canUndo = true;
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
    SetFocus(Item(75));
    EXPECT_EQ(Click(up, 75), 1);
    EXPECT_EQ(list_.calls, (std::vector<std::string>{"up"}));
    EXPECT_EQ(list_.lastAction, Qzpf::ISpecialPagesList::kMove);
    EXPECT_EQ(data_.stored, list_.block);
    EXPECT_TRUE(Qzpf::SpecialPagesMoveFocusFlag());
    up.UpdateState();
    EXPECT_FALSE(Enabled(75));
    down.UpdateState();
    EXPECT_EQ(GetFocus(), Item(76));
    EXPECT_FALSE(Qzpf::SpecialPagesMoveFocusFlag());
    // A click that cannot move does nothing.
    list_.calls.clear();
    Click(up, 75);
    EXPECT_TRUE(list_.calls.empty());
}

TEST_F(SpecialPagesButtonsTest, DialogsRecordTheirActionOrPutTheEarlierOneBack) {
    struct Case {
        const char* what;
        LONG kind, action;
        bool onlyWhenChanged, changed;
        INT_PTR result;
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
        list_.lastAction = 6;
        list_.changed = c.changed;
        LONG kindWhileOpen = -1;
        const INT_PTR result = Qzpf::OpenSpecialPagesDialog(
            [&](const std::string&) {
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
    EXPECT_EQ(Qzpf::OpenSpecialPagesDialog(
                  [&](const std::string&) {
                      opened = true;
                      return INT_PTR{IDOK};
                  },
                  "", 4, 4, true),
              0);
    EXPECT_FALSE(opened);
}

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
    list_.lastAction = 5;
    // Another dialog's name: nothing happens, not even the bookkeeping.
    EXPECT_EQ(inserts->OpenActionDialog("DLG_D035_AddCovers"), 0);
    EXPECT_TRUE(list_.openKinds.empty());
    // Its own name, but no such dialog in the layout: the earlier action stays.
    EXPECT_EQ(inserts->OpenActionDialog("DLG_D036_AddInserts"), 0);
    EXPECT_EQ(list_.openKinds, (std::vector<LONG>{2, 0}));
    EXPECT_EQ(list_.lastAction, 5);
}

}  // namespace
}  // namespace qztest
