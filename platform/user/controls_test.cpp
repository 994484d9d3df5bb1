/*
 * Drives buttons, edits, combo boxes, list boxes and statics and checks their state, their text
 * and the notifications they send. The fixture makes a dialog window whose dialog procedure is the
 * recorder's; a control made under it reports to that parent, and the test reads the names back in
 * the order they arrived. Input goes through the qz::ui helpers, while program calls go through
 * plain window messages. Making a control clears the record, so what an earlier step raised has to
 * be read before the next control is made. Tests that need the parent to answer install an
 * onMessage handler, and some subclass a control to record its own messages.
 */
#include "platform/user/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "testing/ui_fixture.h"
#include "testing/windows.h"

namespace {

using qztest::MessageRecorder;

// A dialog window whose procedure records, with controls made directly.
class ControlsTest : public qztest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        dlg_ = qztest::MakeWindow(u"#32770", u"Page", nullptr, 0, WS_VISIBLE);
        MoveWindow(dlg_, 0, 0, 400, 300, FALSE);
        SetWindowLongPtrW(dlg_, DWLP_DLGPROC,
                          reinterpret_cast<LONG_PTR>(&MessageRecorder::DialogProc));
    }
    // Places the control by its id: the offset is (30 * id) % 200, so id 1 lands at y = 40 and id
    // 7 at y = 20. The top is at most 200, which keeps the 20 pixel high control inside the 300
    // pixel dialog. The record is cleared last, so messages from creation and the move are not
    // counted, but neither is anything recorded before the call.
    HWND Make(const char16_t* cls, int id, DWORD style, const char16_t* text = u"") {
        HWND h = qztest::MakeWindow(cls, text, dlg_, id, WS_CHILD | WS_VISIBLE | style);
        MoveWindow(h, 10, 10 + 30 * id % 200, 120, 20, FALSE);
        recorder_.clear();
        return h;
    }
    std::vector<std::string> Seen() const { return recorder_.notifications(dlg_); }

    HWND dlg_ = nullptr;
    MessageRecorder recorder_;
};

TEST_F(ControlsTest, ButtonsChangeTheirCheckAsTheirKindSays) {
    struct Case {
        const char* name;
        DWORD style;
        // One expected state per click, so the length of the list is also the number of clicks
        // made and of BN_CLICKED expected.
        std::vector<UINT> checksAfterClicks;
    };
    // A three-state button goes from unchecked to checked, indeterminate and back to unchecked. An
    // auto radio button stays checked when clicked again. The push button and the plain check box
    // keep state 0, yet their clicks are still reported.
    const Case cases[] = {
        {"push", BS_PUSHBUTTON, {0, 0}},
        {"check box", BS_CHECKBOX, {0, 0}},  // the parent checks it
        {"auto check box", BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED}},
        {"auto three states", BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {"auto radio", BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED}},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND b = Make(u"Button", id++, c.style | WS_TABSTOP, u"&Go");
        for (UINT expected : c.checksAfterClicks) {
            EXPECT_TRUE(qz::ui::Click(b));
            EXPECT_EQ(qz::ui::CheckState(b), expected);
        }
        std::vector<std::string> clicks(c.checksAfterClicks.size(), "BN_CLICKED");
        EXPECT_EQ(Seen(), clicks);
        EXPECT_EQ(GetFocus(), b);
    }
    // Released outside itself a button is not clicked.
    HWND dragged = Make(u"Button", 19, BS_AUTOCHECKBOX | WS_TABSTOP);
    // The release point lies 3 pixels left of the button. The press alone already moves the focus,
    // which is why the focus is expected here although no click follows.
    EXPECT_TRUE(qz::ui::PressAndRelease(dragged, {-3, 2}));
    EXPECT_EQ(qz::ui::CheckState(dragged), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(GetFocus(), dragged);
    EXPECT_TRUE(Seen().empty());
    // A disabled or hidden button takes no click and says nothing.
    HWND off = Make(u"Button", 20, BS_AUTOCHECKBOX | WS_DISABLED);
    EXPECT_FALSE(qz::ui::Click(off));
    // Hidden first and enabled afterwards, so that the second refused click can only be due to the
    // missing WS_VISIBLE.
    ShowWindow(off, SW_HIDE);
    EnableWindow(off, TRUE);
    EXPECT_FALSE(qz::ui::Click(off));
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(qz::ui::CheckState(off), BST_UNCHECKED);
}

// WS_GROUP starts a group that runs up to the next control carrying it, so a and b form one group
// and c another. Clicking b last unchecks a and leaves c alone.
TEST_F(ControlsTest, AutoRadioButtonsUncheckTheirGroupOnly) {
    HWND a = Make(u"Button", 1, BS_AUTORADIOBUTTON | WS_GROUP);
    HWND b = Make(u"Button", 2, BS_AUTORADIOBUTTON);
    HWND c = Make(u"Button", 3, BS_AUTORADIOBUTTON | WS_GROUP);  // next group
    qz::ui::Click(a);
    qz::ui::Click(c);
    qz::ui::Click(b);
    EXPECT_EQ(qz::ui::CheckState(a), BST_UNCHECKED);
    EXPECT_EQ(qz::ui::CheckState(b), BST_CHECKED);
    EXPECT_EQ(qz::ui::CheckState(c), BST_CHECKED);
    // CheckRadioButton goes by the id range 1 to 3 and not by WS_GROUP, so this time c is
    // unchecked too, although it sits in another group than a.
    CheckRadioButton(dlg_, 1, 3, 1);
    EXPECT_EQ(qz::ui::CheckState(a), BST_CHECKED);
    EXPECT_EQ(qz::ui::CheckState(c), BST_UNCHECKED);
}

TEST_F(ControlsTest, EditTypingNotifiesAndKeepsLimitUndoAndSelection) {
    HWND e = Make(u"Edit", 1, ES_AUTOHSCROLL | WS_TABSTOP);
    SendMessageW(e, EM_LIMITTEXT, 4, 0);
    // Type still answers TRUE although the limit of 4 refuses the fifth character; the refusal
    // shows only in the text and in EN_MAXTEXT.
    EXPECT_TRUE(qz::ui::Type(e, u"12345"));
    EXPECT_EQ(qz::ui::Text(e), u"1234");
    // Four characters typed, the fifth refused.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"EN_SETFOCUS", "EN_UPDATE", "EN_CHANGE",
                                                "EN_UPDATE", "EN_CHANGE", "EN_UPDATE", "EN_CHANGE",
                                                "EN_UPDATE", "EN_CHANGE", "EN_MAXTEXT"}));
    EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 4);
    // One level of undo, the typed run as one step: undo, then undo the undo.
    EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
    // Undo swaps the text with the saved one, so the first call empties the edit and the second
    // brings 1234 back.
    EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
    EXPECT_EQ(qz::ui::Text(e), u"");
    EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
    EXPECT_EQ(qz::ui::Text(e), u"1234");
    // Emptying the buffer leaves nothing to swap with, so the next undo has to fail.
    SendMessageW(e, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageW(e, EM_UNDO, 0, 0));
    // Selection: out-of-range ends are clamped, -1 means the end.
    SendMessageW(e, EM_SETSEL, 1, -1);
    DWORD start = 0, end = 0;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 4u);
    // The selection from 1 to 4 covers 234, so replacing it with x leaves 1x.
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"x"));
    EXPECT_EQ(qz::ui::Text(e), u"1x");
    // Losing the focus tells the parent.
    HWND other = Make(u"Button", 30, 0);
    SetFocus(other);
    // Only the loss of focus is left in the record, because making the other button cleared what
    // the edit had raised before.
    EXPECT_EQ(Seen(), std::vector<std::string>{"EN_KILLFOCUS"});
    EXPECT_EQ(SendMessageW(e, WM_GETTEXTLENGTH, 0, 0), 2);
}

TEST_F(ControlsTest, EditUndoTakesBackTheRunOfTypingSinceTheCaretLastMoved) {
    HWND e = Make(u"Edit", 1, ES_AUTOHSCROLL | WS_TABSTOP);
    EXPECT_TRUE(qz::ui::Type(e, u"42"));
    EXPECT_TRUE(qz::ui::Type(e, u"2100"));
    // The two Type calls count as two runs, so one undo removes 2100 and leaves 42.
    EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
    EXPECT_EQ(qz::ui::Text(e), u"42");
    // Moving the caret, or a deletion, starts a new run.
    SendMessageW(e, EM_SETSEL, 2, 2);
    // The 5 gives 425 and the backspace takes it back to 42. The deletion closes that run, so 7
    // and 8 form a new one and a single undo turns 4278 into 42.
    SendMessageW(e, WM_CHAR, u'5', 0);
    SendMessageW(e, WM_CHAR, VK_BACK, 0);
    SendMessageW(e, WM_CHAR, u'7', 0);
    SendMessageW(e, WM_CHAR, u'8', 0);
    EXPECT_EQ(qz::ui::Text(e), u"4278");
    EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
    EXPECT_EQ(qz::ui::Text(e), u"42");
    // Text set by the program is no run to undo.
    SetWindowTextW(e, u"9");
    EXPECT_FALSE(SendMessageW(e, EM_UNDO, 0, 0));
}

TEST_F(ControlsTest, EditStylesFilterWhatIsTyped) {
    struct Case {
        DWORD style;
        const char16_t* typed;
        const char16_t* text;
        // The expected answer of Type. Dropping a character, as ES_NUMBER does with the a in 1a2,
        // still counts as accepted; only the read-only edit answers FALSE.
        bool accepted;
    };
    const Case cases[] = {
        {ES_NUMBER, u"1a2", u"12", true},
        {ES_UPPERCASE, u"ab", u"AB", true},
        {ES_LOWERCASE, u"AB", u"ab", true},
        {ES_READONLY, u"ab", u"", false},
    };
    int id = 1;
    for (const Case& c : cases) {
        HWND e = Make(u"Edit", id++, c.style);
        EXPECT_EQ(qz::ui::Type(e, c.typed), c.accepted);
        EXPECT_EQ(qz::ui::Text(e), c.text);
    }
    // A program setting the text of a single-line edit is reported too.
    HWND e = Make(u"Edit", 9, 0);
    SetWindowTextW(e, u"set");
    EXPECT_EQ(Seen(), (std::vector<std::string>{"EN_UPDATE", "EN_CHANGE"}));
}

TEST_F(ControlsTest, ComboBoxPickRaisesTheMouseSequence) {
    HWND c = Make(u"ComboBox", 1, CBS_DROPDOWNLIST | WS_TABSTOP);
    for (const char16_t* s : {u"A4", u"Letter", u"Legal"})
        SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Drops whatever filling the list has recorded, so that the sequence below starts with the
    // pick.
    recorder_.clear();
    EXPECT_TRUE(qz::ui::PickComboItem(c, 2));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"CBN_SETFOCUS", "CBN_DROPDOWN", "CBN_SELCHANGE",
                                                "CBN_SELENDOK", "CBN_CLOSEUP"}));
    EXPECT_EQ(qz::ui::Selection(c), 2);
    EXPECT_EQ(qz::ui::Text(c), u"Legal");
    // Picking the selected item again changes nothing but still ends OK.
    recorder_.clear();
    // The box already has the focus and the selection stays at 2, so both CBN_SETFOCUS and
    // CBN_SELCHANGE are absent this time.
    qz::ui::PickComboItem(c, 2);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"CBN_DROPDOWN", "CBN_SELENDOK", "CBN_CLOSEUP"}));
    recorder_.clear();
    EXPECT_TRUE(qz::ui::CancelCombo(c));
    EXPECT_EQ(Seen(),
              (std::vector<std::string>{"CBN_DROPDOWN", "CBN_SELENDCANCEL", "CBN_CLOSEUP"}));
    // The three items have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(qz::ui::PickComboItem(c, 3));
    HWND other = Make(u"Button", 30, 0);
    SetFocus(other);
    EXPECT_EQ(Seen(), std::vector<std::string>{"CBN_KILLFOCUS"});
}

TEST_F(ControlsTest, ComboBoxMessagesKeepItsList) {
    HWND c = Make(u"ComboBox", 1, CBS_DROPDOWNLIST | CBS_SORT);
    struct Step {
        UINT msg;
        WPARAM w;
        // Sent as the lParam. The CB_SETITEMHEIGHT steps put a plain number in it, cast to a
        // pointer, and must not be read as text.
        const char16_t* text;
        LRESULT result;
    };
    // The steps share one box and depend on their order. Sorting ignores case, so a goes in front
    // of b and C ends at index 2. A bad index such as 7 fails and also clears the selection. After
    // B is selected at index 1, deleting item 0 leaves two items and moves the selection to 0, so
    // it stays on the same string.
    const Step steps[] = {
        {CB_ADDSTRING, 0, u"b", 0},
        {CB_ADDSTRING, 0, u"a", 0},
        {CB_ADDSTRING, 0, u"C", 2},
        {CB_GETCOUNT, 0, nullptr, 3},
        {CB_SETCURSEL, 1, nullptr, 1},
        {CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"c", 2},
        {CB_FINDSTRING, 0, u"", 1},
        {CB_SETCURSEL, 7, nullptr, CB_ERR},
        {CB_GETCURSEL, 0, nullptr, -1},
        {CB_SELECTSTRING, static_cast<WPARAM>(-1), u"B", 1},
        {CB_DELETESTRING, 0, nullptr, 2},
        {CB_GETCURSEL, 0, nullptr, 0},
        {CB_GETLBTEXTLEN, 5, nullptr, CB_ERR},
        {CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), reinterpret_cast<const char16_t*>(20), 0},
        {CB_SETITEMHEIGHT, 0, reinterpret_cast<const char16_t*>(300), CB_ERR},
        {CB_SETMINVISIBLE, 5, nullptr, TRUE},
        {CB_GETMINVISIBLE, 0, nullptr, 5},
        {CB_RESETCONTENT, 0, nullptr, CB_OKAY},
        {CB_GETCOUNT, 0, nullptr, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.msg);
        EXPECT_EQ(SendMessageW(c, s.msg, s.w, reinterpret_cast<LPARAM>(s.text)), s.result);
    }
    // Index -1 stands for the selection field. It keeps the 20 set above; the refused height of
    // 300 was meant for the items.
    EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
    EXPECT_EQ(SendMessageW(c, CB_SETDROPPEDWIDTH, 50, 0), 120);  // never narrower than the box
    COMBOBOXINFO info{};
    // GetComboBoxInfo checks the structure size, so it must be filled in before the call.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(c, &info));
    EXPECT_EQ(info.hwndItem, c);  // no edit in a drop-down list
    EXPECT_TRUE(IsWindow(info.hwndList));
    // There is no edit whose text could be limited, so the message fails, unlike for the
    // CBS_DROPDOWN box in the next test.
    EXPECT_EQ(SendMessageW(c, CB_LIMITTEXT, 5, 0), CB_ERR);
}

TEST_F(ControlsTest, DropDownComboBoxTypesIntoItsEdit) {
    HWND c = Make(u"ComboBox", 1, CBS_DROPDOWN);
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"300"));
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(c, &info));
    ASSERT_NE(info.hwndItem, c);
    EXPECT_EQ(GetParent(info.hwndItem), c);
    EXPECT_EQ(SendMessageW(c, CB_LIMITTEXT, 3, 0), TRUE);
    recorder_.clear();
    // The limit of 3 keeps 600 of the typed 6000. That gives three pairs of notifications, and the
    // refused fourth character adds none: the combo box passes on nothing like EN_MAXTEXT.
    EXPECT_TRUE(qz::ui::Type(c, u"6000"));
    EXPECT_EQ(qz::ui::Text(c), u"600");
    EXPECT_EQ(Seen(), (std::vector<std::string>{"CBN_SETFOCUS", "CBN_EDITUPDATE", "CBN_EDITCHANGE",
                                                "CBN_EDITUPDATE", "CBN_EDITCHANGE",
                                                "CBN_EDITUPDATE", "CBN_EDITCHANGE"}));
    // Selecting an item puts its text in the edit, without edit notifications.
    recorder_.clear();
    SendMessageW(c, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(qz::ui::Text(c), u"300");
    EXPECT_TRUE(Seen().empty());
    HWND other = Make(u"Button", 30, 0);
    SetFocus(other);
    EXPECT_EQ(Seen(), std::vector<std::string>{"CBN_KILLFOCUS"});
}

TEST_F(ControlsTest, OwnerDrawnBoxesAskTheirParentToDrawItems) {
    std::vector<DRAWITEMSTRUCT> draws;
    std::vector<MEASUREITEMSTRUCT> measures;
    // Installed before the box is made, because WM_MEASUREITEM arrives while it is being created.
    // The handler has to outlast the clear() in Make, since the draws checked later come through
    // it too.
    recorder_.onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        if (m == WM_DRAWITEM) draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
        if (m == WM_MEASUREITEM) {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            // Copied before the height is written, so measures holds each request as the control
            // sent it.
            measures.push_back(*mi);
            mi->itemHeight = 24;
            return TRUE;
        }
        return FALSE;
    };
    HWND c = Make(u"ComboBox", 5, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
    ASSERT_EQ(measures.size(), 2u);  // the selection field (-1) and the items
    EXPECT_EQ(measures[0].itemID, static_cast<UINT>(-1));
    EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0), 24);
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"two"));
    SendMessageW(c, CB_SETCURSEL, 0, 0);
    // Forgets the draws caused by filling the list and selecting item 0, so that only those of the
    // pick are compared.
    draws.clear();
    qz::ui::PickComboItem(c, 1);
    // Opening draws every item (the selected one selected); the pick redraws old and new.
    struct Expected {
        UINT item, action, state;
        LONG top;
    };
    // The tops follow from the measured height: item 0 starts at 0 and item 1 at 24. The pick
    // first redraws item 0 without ODS_SELECTED and then item 1 with it.
    const Expected expected[] = {{0, ODA_DRAWENTIRE, ODS_SELECTED, 0},
                                 {1, ODA_DRAWENTIRE, 0, 24},
                                 {0, ODA_SELECT, 0, 0},
                                 {1, ODA_SELECT, ODS_SELECTED, 24}};
    ASSERT_EQ(draws.size(), std::size(expected));
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].CtlType, ODT_COMBOBOX);
        EXPECT_EQ(draws[i].CtlID, 5u);
        EXPECT_EQ(draws[i].itemID, expected[i].item);
        EXPECT_EQ(draws[i].itemAction, expected[i].action);
        EXPECT_EQ(draws[i].itemState, expected[i].state);
        EXPECT_EQ(draws[i].rcItem.top, expected[i].top);
        EXPECT_TRUE(draws[i].hDC);
    }
    // A disabled box draws its field disabled.
    EnableWindow(c, FALSE);
    draws.clear();
    SendMessageW(c, WM_PAINT, 0, 0);
    ASSERT_EQ(draws.size(), 1u);
    // The mask looks only at these two bits, so further state bits of the field do not matter
    // here.
    EXPECT_EQ(draws[0].itemState & (ODS_DISABLED | ODS_COMBOBOXEDIT),
              ODS_DISABLED | ODS_COMBOBOXEDIT);
}

TEST_F(ControlsTest, ListBoxSelectionNotifiesOnlyWithLbsNotify) {
    HWND quiet = Make(u"ListBox", 1, 0);
    HWND loud = Make(u"ListBox", 2, LBS_NOTIFY);
    for (HWND l : {quiet, loud})
        for (const char16_t* s : {u"x", u"y", u"z"})
            SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    recorder_.clear();
    EXPECT_TRUE(qz::ui::PickListItem(quiet, 1));
    EXPECT_TRUE(qz::ui::PickListItem(loud, 2));
    EXPECT_TRUE(qz::ui::PickListItem(loud, 2));  // already selected: nothing new
    // The box without LBS_NOTIFY contributes nothing, not even for the focus. The other reports
    // the focus once and one change, as its second pick selects the same item.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"LBN_SETFOCUS", "LBN_SELCHANGE"}));
    EXPECT_EQ(qz::ui::Selection(quiet), 1);
    EXPECT_EQ(SendMessageW(loud, LB_SETITEMHEIGHT, 0, MAKELPARAM(300, 0)), LB_ERR);
    // The three items end at index 2. Besides failing, the bad index clears the selection, which
    // is why Selection gives -1 further down.
    EXPECT_EQ(SendMessageW(loud, LB_SETCURSEL, 9, 0), LB_ERR);
    // The horizontal extent is kept as set (at most 65535 pixels).
    EXPECT_EQ(SendMessageW(loud, LB_GETHORIZONTALEXTENT, 0, 0), 0);
    SendMessageW(loud, LB_SETHORIZONTALEXTENT, 480, 0);
    EXPECT_EQ(SendMessageW(loud, LB_GETHORIZONTALEXTENT, 0, 0), 480);
    // The value is capped at 0xFFFF and not cut to its low word, which would be 0x5678.
    SendMessageW(loud, LB_SETHORIZONTALEXTENT, 0x12345678, 0);
    EXPECT_EQ(SendMessageW(loud, LB_GETHORIZONTALEXTENT, 0, 0), 0xFFFF);
    EXPECT_EQ(qz::ui::Selection(loud), -1);
    EXPECT_EQ(qz::ui::Items(loud), (std::vector<std::u16string>{u"x", u"y", u"z"}));
}

TEST_F(ControlsTest, PaintingReachesSubclassedStaticsOnlyWhenInvalid) {
    HWND s = Make(u"Static", 1, SS_LEFT, u"Note");
    // The recorder needs the old procedure under this handle to pass messages on; without it the
    // static could not do its own painting.
    recorder_.previous[s] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        s, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageRecorder::WindowProc)));
    // Both the dialog and the static are still unpainted, hence at least two.
    EXPECT_GE(qz::ui::Paint(dlg_), 2);  // new windows are painted once
    EXPECT_EQ(recorder_.names({WM_PAINT}, s), std::vector<std::string>{"WM_PAINT"});
    EXPECT_EQ(recorder_.names({WM_CTLCOLORSTATIC}, dlg_),
              std::vector<std::string>{"WM_CTLCOLORSTATIC"});
    recorder_.clear();
    EXPECT_EQ(qz::ui::Paint(dlg_), 0);
    SetWindowTextW(s, u"Changed");
    // New text makes only the static invalid, so the dialog is not painted again.
    EXPECT_EQ(qz::ui::Paint(dlg_), 1);
    EXPECT_EQ(recorder_.names({WM_PAINT}, s), std::vector<std::string>{"WM_PAINT"});
}

TEST_F(ControlsTest, MovingTheMouseSetsTheCursorAndEndsWithMouseLeave) {
    HWND link = Make(u"Static", 1, SS_NOTIFY, u"More");
    HWND other = Make(u"Static", 2, 0, u"Other");
    // The page's link asks for a hand and to hear when the mouse leaves.
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    std::vector<UINT> seen;
    recorder_.onMessage = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        // For WM_SETCURSOR the wParam names the window under the mouse, which tells the link from
        // the other static although both ask the same page.
        if (m == WM_SETCURSOR && reinterpret_cast<HWND>(w) == link) {
            seen.push_back(m);
            SetCursor(hand);
            TRACKMOUSEEVENT e{sizeof e, TME_LEAVE, link, 0};
            TrackMouseEvent(&e);
            // A dialog procedure answers this message through DWLP_MSGRESULT; the TRUE it returns
            // only says that it handled the message.
            SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    };
    // Subclassed because WM_MOUSEMOVE and WM_MOUSELEAVE go to the link itself and would not show
    // up in the dialog's record.
    recorder_.previous[link] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        link, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageRecorder::WindowProc)));
    EXPECT_TRUE(qz::ui::MouseOver(link, POINT{3, 3}));
    EXPECT_EQ(seen, std::vector<UINT>{WM_SETCURSOR});  // passed up to the page
    EXPECT_EQ(qz::CurrentCursor(), hand);
    EXPECT_EQ(qz::MouseLeaveRequests(), std::vector<HWND>{link});
    // Moving onto the other static is what delivers WM_MOUSELEAVE to the link. The request serves
    // once, so the list is empty afterwards.
    EXPECT_TRUE(qz::ui::MouseOver(other, POINT{3, 3}));
    EXPECT_EQ(recorder_.names({WM_MOUSEMOVE, WM_MOUSELEAVE}, link),
              (std::vector<std::string>{"WM_MOUSEMOVE", "WM_MOUSELEAVE"}));
    EXPECT_TRUE(qz::MouseLeaveRequests().empty());
}

TEST_F(ControlsTest, StaticsAskTheirParentForColoursAndKeepImages) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    recorder_.onMessage = [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // Colour messages are answered by the return value itself, so the brush goes back directly
        // and not through DWLP_MSGRESULT.
        return m == WM_CTLCOLORSTATIC ? reinterpret_cast<INT_PTR>(brush) : FALSE;
    };
    HWND s = Make(u"Static", 1, SS_LEFT, u"Hello");
    UpdateWindow(s);  // painted once made
    EXPECT_EQ(qz::GetLastControlColorBrush(s), brush);
    HWND icon = Make(u"Static", 2, SS_ICON);
    HICON h = LoadIconW(nullptr, IDI_WARNING);
    // The answer is the icon shown before, and a new static has none.
    EXPECT_EQ(SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(h), 0), 0);
    EXPECT_EQ(SendMessageW(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(h));
    // Asking for a bitmap gives 0, since the image held is an icon.
    EXPECT_EQ(SendMessageW(icon, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    HWND notify = Make(u"Static", 3, SS_NOTIFY);
    qz::ui::Click(notify);
    EXPECT_EQ(Seen(), std::vector<std::string>{"STN_CLICKED"});
    DeleteObject(brush);
}

}  // namespace

// A drop-down combo box is only as high as its selection field: the height of
// its template is the height of the list that drops below it. A simple combo
// box keeps its list inside and its height.
TEST_F(ControlsTest, DropDownComboBoxesAreAsHighAsTheirField) {
    struct Case {
        DWORD kind;
        // True where the box shrinks to its selection field, false where it keeps the full 100
        // pixels.
        bool field;
    };
    for (const Case& c :
         {Case{CBS_DROPDOWNLIST, true}, Case{CBS_DROPDOWN, true}, Case{CBS_SIMPLE, false}}) {
        // Created directly because Make would resize the box to 120 by 20, and the test is about
        // the height given at creation.
        HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | c.kind, 10, 10,
                                     150, 100, dlg_, reinterpret_cast<HMENU>(40), nullptr, nullptr);
        ASSERT_NE(combo, nullptr);
        RECT r{};
        GetClientRect(combo, &r);
        const LONG field = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0));
        EXPECT_EQ(r.bottom, c.field ? field : 100) << c.kind;
        EXPECT_EQ(r.right, 150) << c.kind;
        DestroyWindow(combo);
    }
}
