/*
 * Drives dialogs made from a small resource script through creation, modal runs and the item
 * helpers, and checks what a caller would see. The fixture loads the script into a module before
 * each test. Modeless tests create a dialog and inspect its controls directly, while modal tests
 * first register a script for the template id, because DialogBoxParamW returns only once the
 * dialog has ended. Messages reach a recorder through its static dialog procedure, and a test's
 * onMessage handler decides the answers and calls EndDialog. Modal results and message boxes are
 * read back from logs shared by the whole process.
 */
#include "platform/user/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc_seams.h"
#include "platform/user/commctrl.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "testing/ui_fixture.h"

namespace {

using qztest::MessageRecorder;

// These two ids repeat the IDC_DUPLEX and IDC_DETAILS defines inside kScript, which C++ can't see,
// so the two places must change together.
constexpr int kDuplex = 1001;
constexpr int kDetails = 1002;

// The tests depend on details here: the order of the controls is the tab order, Cancel drops its
// tab stop with NOT, and neither STYLE line has WS_VISIBLE. Template 200 holds an unknown
// statement on purpose; the module still has to load with it, and only making that dialog fails.
constexpr char kScript[] = R"(#define IDD_OPTIONS 100
#define IDD_CONFIRM 101
#define IDC_COPIES 1000
#define IDC_DUPLEX 1001
#define IDC_DETAILS 1002
STRINGTABLE BEGIN 1, "unused" END
IDD_OPTIONS DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Options"
FONT 8, "MS Shell Dlg", 700, 0, 0x1
BEGIN
    LTEXT           "&Copies:", -1, 7, 9, 40, 8
    EDITTEXT        IDC_COPIES, 50, 7, 40, 14, ES_NUMBER
    CONTROL         "Duplex", IDC_DUPLEX, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 30, 100, 10
    PUSHBUTTON      "Details...", IDC_DETAILS, 7, 50, 50, 14
    DEFPUSHBUTTON   "OK", IDOK, 90, 80, 50, 14
    PUSHBUTTON      "Cancel", IDCANCEL, 143, 80, 50, 14, NOT WS_TABSTOP
END
IDD_CONFIRM DIALOGEX 0, 0, 100, 40
STYLE WS_POPUP | WS_CAPTION
CAPTION "Sure?"
BEGIN
    DEFPUSHBUTTON   "Yes", IDOK, 5, 20, 40, 14
    PUSHBUTTON      "No", IDCANCEL, 55, 20, 40, 14
END
200 DIALOGEX 0, 0, 10, 10
BEGIN
    FANCYCONTROL "x", 1, 0, 0, 1, 1
END
)";

class DialogTest : public qztest::UiTest {
  protected:
    // The base fixture is set up before resources are loaded. A failed ASSERT here makes gtest
    // skip the test body, so the tests use module_ without checking it.
    void SetUp() override {
        UiTest::SetUp();
        module_ = LoadResources(kScript);
        ASSERT_TRUE(module_);
        qz::ResetMessageBoxes();
    }
    // Message box answers and logs live outside the fixture, so they are cleared on both sides of
    // a test; an unused answer would otherwise reach the next one.
    void TearDown() override {
        qz::ResetMessageBoxes();
        UiTest::TearDown();
    }
    HINSTANCE module_ = nullptr;
};

TEST_F(DialogTest, TemplateMakesTheDialogAndItsControls) {
    MessageRecorder recorder;
    HWND dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr,
                                  &MessageRecorder::DialogProc, 77);
    ASSERT_TRUE(dlg);
    WCHAR caption[32] = {};
    GetWindowTextW(dlg, caption, 32);
    EXPECT_EQ(std::u16string(caption), u"Options");
    // WM_SETFONT before WM_INITDIALOG, which carries the caller's value.
    ASSERT_EQ(recorder.names({WM_SETFONT, WM_INITDIALOG}, dlg),
              (std::vector<std::string>{"WM_SETFONT", "WM_INITDIALOG"}));
    for (const auto& s : recorder.seen()) {
        if (s.message == WM_INITDIALOG) {
            EXPECT_EQ(s.lParam, 77);
        }
    }

    struct Case {
        int id;
        const char16_t* cls;
        DWORD styleBits;
        // Left, top, right and bottom relative to the dialog's window corner, x being units * 6 /
        // 4 and y units * 13 / 8, rounded to nearest. For 1001 at 7, 30, 100, 10: left 10.5
        // becomes 11, top 48.75 becomes 49, width is 150 and height 16.25 becomes 16, giving 11,
        // 49, 161, 65.
        RECT pixels;  // dialog units at the fixed 6 x 13 base
    };
    const Case cases[] = {
        {1000,
         u"Edit",
         ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_CHILD | WS_VISIBLE,
         {75, 11, 135, 34}},
        {1001, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, {11, 49, 161, 65}},
        {IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, {135, 130, 210, 153}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HWND item = GetDlgItem(dlg, c.id);
        ASSERT_TRUE(item);
        WCHAR cls[32] = {};
        GetClassNameW(item, cls, 32);
        EXPECT_EQ(std::u16string(cls), c.cls);
        // Only the listed bits are compared, so a control may carry more. For the edit, the
        // template line names just ES_NUMBER; the border, tab stop, child and visible bits have to
        // come from the EDITTEXT defaults.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(item, GWL_STYLE)) & c.styleBits, c.styleBits);
        RECT r{};
        GetWindowRect(item, &r);
        RECT d{};
        GetWindowRect(dlg, &d);
        EXPECT_EQ(r.left - d.left, c.pixels.left);
        EXPECT_EQ(r.top - d.top, c.pixels.top);
        EXPECT_EQ(r.right - d.left, c.pixels.right);
        EXPECT_EQ(r.bottom - d.top, c.pixels.bottom);
    }
    // NOT removes a default style; the static's -1 id is kept as it is.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, IDCANCEL), GWL_STYLE) & WS_TABSTOP, 0);
    // The template text is "&Copies:", so this lookup also relies on the mnemonic ampersand being
    // left out of the comparison.
    EXPECT_TRUE(qz::ui::FindControlByText(dlg, u"Static", u"Copies:"));
    EXPECT_EQ(GetDlgCtrlID(qz::ui::FindControlByText(dlg, u"Static", u"")), -1);
    // The dialog font is the template's, bold as asked, and every control has it.
    EXPECT_TRUE(qz::ui::IsBold(GetDlgItem(dlg, kDuplex)));
    // TRUE from WM_INITDIALOG: the first tab stop has the focus.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1000));
    RECT units{4, 8, 0, 0};
    MapDialogRect(dlg, &units);
    EXPECT_EQ(units.left, 6);
    EXPECT_EQ(units.top, 13);
}

TEST_F(DialogTest, DialogUnitsAndMetricsFollowTheScreenResolution) {
    struct Case {
        int dpi;
        LONG x, y, smallIcon;
    };
    // At 144 dpi everything grows by 1.5: 6 becomes 9, 13 becomes 19.5 and rounds to 20, and the
    // small icon goes from 16 to 24.
    const Case cases[] = {{96, 6, 13, 16}, {144, 9, 20, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // The resolution is set before the dialog is made, since its size is mapped from units at
        // creation.
        qz::SetScreenDeviceCaps(LOGPIXELSX, c.dpi);
        qz::SetScreenDeviceCaps(LOGPIXELSY, c.dpi);
        HWND dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(101), nullptr,
                                      &MessageRecorder::DialogProc, 0);
        ASSERT_TRUE(dlg);
        RECT units{4, 8, 8, 16};
        MapDialogRect(dlg, &units);
        EXPECT_EQ(units.left, c.x);
        EXPECT_EQ(units.top, c.y);
        EXPECT_EQ(units.right, 2 * c.x);
        EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), c.smallIcon);
        RECT r{};
        GetWindowRect(dlg, &r);
        // Template 101 is 100 units wide: 100 * 6 / 4 = 150 pixels at 96 dpi and 100 * 9 / 4 = 225
        // at 144.
        EXPECT_EQ(r.right - r.left, MulDiv(100, c.x, 4));
        DestroyWindow(dlg);
    }
    qz::ResetScreenDeviceCaps();
}

TEST_F(DialogTest, MissingOrUnreadableTemplatesFailCleanly) {
    EXPECT_EQ(CreateDialogParamW(module_, MAKEINTRESOURCEW(999), nullptr,
                                 &MessageRecorder::DialogProc, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(
        DialogBoxParamW(module_, MAKEINTRESOURCEW(200), nullptr, &MessageRecorder::DialogProc, 0),
        -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // Neither failure may leave a partly built dialog or control behind.
    EXPECT_EQ(qz::WindowCount(), 0u);
}

TEST_F(DialogTest, ModalScriptRunsAfterInitDialogAndItsEndDialogValueComesBack) {
    MessageRecorder recorder;
    recorder.onMessage = [](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
            // The values 7 and 3 differ from the button ids, so the result below proves that
            // EndDialog's argument is returned and not the id of the button pressed.
            EndDialog(h, LOWORD(w) == IDOK ? 7 : 3);
            return TRUE;
        }
        return FALSE;
    };
    HWND seenDialog = nullptr;
    qz::SetDialogScript(100, [&](HWND dlg) {
        seenDialog = dlg;
        // The template has no WS_VISIBLE, so it is the modal run that must have shown the dialog
        // before the script starts.
        EXPECT_TRUE(IsWindowVisible(dlg));
        EXPECT_TRUE(qz::ui::Type(GetDlgItem(dlg, 1000), u"3"));
        EXPECT_TRUE(qz::ui::Click(GetDlgItem(dlg, 1001)));
        EXPECT_TRUE(qz::ui::PressDialogOk(dlg));
    });
    HWND owner = CreateWindowExW(0, u"#32770", u"Owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    EXPECT_EQ(
        DialogBoxParamW(module_, MAKEINTRESOURCEW(100), owner, &MessageRecorder::DialogProc, 0), 7);
    EXPECT_FALSE(IsWindow(seenDialog));  // destroyed when the call returns
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Typing gives the edit its focus, update and change notifications; clicking the check box
    // takes the focus away and sends the first BN_CLICKED, and OK sends the second. The destroyed
    // window's handle serves only as a key into the recording.
    EXPECT_EQ(recorder.notifications(seenDialog),
              (std::vector<std::string>{"EN_SETFOCUS", "EN_UPDATE", "EN_CHANGE", "EN_KILLFOCUS",
                                        "BN_CLICKED", "BN_CLICKED"}));
    auto log = qz::TakeModalDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].templateName, u"#100");
    EXPECT_EQ(log[0].result, 7);
    EXPECT_FALSE(log[0].abandoned);
}

// Answers WM_INITDIALOG with `g_initAnswer`, having set the focus itself
// when it answers FALSE.
INT_PTR g_initAnswer = TRUE;
INT_PTR CALLBACK FocusingProc(HWND h, UINT m, WPARAM, LPARAM) {
    if (m != WM_INITDIALOG) return FALSE;
    // Details is not the first tab stop, so a dialog that wrongly moved the focus itself would
    // show 1000 instead of 1002.
    if (!g_initAnswer) SetFocus(GetDlgItem(h, kDetails));
    return g_initAnswer;
}

TEST_F(DialogTest, InitDialogsAnswerSaysWhoSetsTheFocus) {
    // TRUE: the first tab stop gets it; FALSE: the procedure chose one itself.
    for (const INT_PTR answer : {TRUE, FALSE}) {
        g_initAnswer = answer;
        int focused = 0;
        qz::SetDialogScript(100, [&](HWND dlg) {
            // The focus has to be read inside the script, which runs after WM_INITDIALOG; by the
            // time DialogBoxParamW returns, the dialog is gone.
            focused = GetDlgCtrlID(GetFocus());
            EndDialog(dlg, IDCANCEL);
        });
        DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &FocusingProc, 0);
        EXPECT_EQ(focused, answer ? 1000 : kDetails) << answer;
    }
}

TEST_F(DialogTest, NestedModalDialogsAndMessageBoxesRunTheirOwnScripts) {
    // Details... opens a confirmation dialog, which asks a message box; the
    // outer dialog ends with what the inner ones answered.
    MessageRecorder recorder;
    HINSTANCE module = module_;
    recorder.onMessage = [module](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m != WM_COMMAND) return FALSE;
        if (LOWORD(w) == kDetails) {
            INT_PTR inner =
                DialogBoxParamW(module, MAKEINTRESOURCEW(101), h, &MessageRecorder::DialogProc, 0);
            EndDialog(h, 100 + inner);
            return TRUE;
        }
        // One handler serves both dialogs. The outer one is made without an owner, so GetParent is
        // null for it and only the inner dialog's OK asks the message box.
        if (LOWORD(w) == IDOK && GetParent(h)) {
            const int answer = MessageBoxW(h, u"Really?", u"Sure?", MB_YESNO);
            EndDialog(h, answer == IDYES ? IDOK : IDCANCEL);
            return TRUE;
        }
        return FALSE;
    };
    // Queued before any dialog runs, because the box opens deep inside the DialogBoxParamW call
    // below. IDYES makes the inner dialog return IDOK, which is 1, and the outer one 100 + 1 =
    // 101.
    qz::PushMessageBoxAnswer({IDYES, false});
    // Starts as true so that the check below also fails if the inner script never runs.
    bool outerEnabledDuringInner = true;
    qz::SetDialogScript(100, [](HWND dlg) { qz::ui::Click(GetDlgItem(dlg, kDetails)); });
    qz::SetDialogScript(101, [&](HWND dlg) {
        outerEnabledDuringInner = IsWindowEnabled(GetParent(dlg)) != FALSE;
        qz::ui::PressDialogOk(dlg);
    });
    EXPECT_EQ(
        DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &MessageRecorder::DialogProc, 0),
        100 + IDOK);
    EXPECT_FALSE(outerEnabledDuringInner);
    auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Really?");
    auto log = qz::TakeModalDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].templateName, u"#101");  // the inner one ends first
    EXPECT_EQ(log[1].templateName, u"#100");
    EXPECT_EQ(qz::WindowCount(), 0u);
}

TEST_F(DialogTest, ADialogNobodyEndsIsCancelledAndLogged) {
    MessageRecorder recorder;
    recorder.onMessage = [](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
            EndDialog(h, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    };
    // No script at all: the dialog is cancelled at once; nothing waits.
    EXPECT_EQ(
        DialogBoxParamW(module_, MAKEINTRESOURCEW(101), nullptr, &MessageRecorder::DialogProc, 0),
        IDCANCEL);
    auto log = qz::TakeModalDialogLog();
    ASSERT_EQ(log.size(), 1u);
    // Both runs in this test return IDCANCEL, so only this flag tells a dialog that was cancelled
    // for want of an ending from one its own messages ended.
    EXPECT_TRUE(log[0].abandoned);
    // A script that only posts: the posted messages run before the dialog ends.
    qz::SetDialogScript(
        101, [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    EXPECT_EQ(
        DialogBoxParamW(module_, MAKEINTRESOURCEW(101), nullptr, &MessageRecorder::DialogProc, 0),
        IDCANCEL);
    log = qz::TakeModalDialogLog();
    // The count is 1 again, not 2, because taking the log also empties it.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(log[0].abandoned);
}

TEST_F(DialogTest, DialogItemHelpers) {
    HWND dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr,
                                  &MessageRecorder::DialogProc, 0);
    ASSERT_TRUE(dlg);
    struct IntCase {
        const char16_t* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    };
    // The rows sit on the limits: 4294967295 is the largest unsigned 32-bit value and the next
    // number fails, while 2147483648 is one past the largest signed one. A minus sign is accepted
    // only when signed, and trailing letters fail the whole text instead of giving 12.
    const IntCase ints[] = {
        {u"42", FALSE, 42, TRUE},         {u"-5", TRUE, static_cast<UINT>(-5), TRUE},
        {u"-5", FALSE, 0, FALSE},         {u"4294967295", FALSE, 4294967295u, TRUE},
        {u"4294967296", FALSE, 0, FALSE}, {u"2147483648", TRUE, 0, FALSE},
        {u"12a", FALSE, 0, FALSE},        {u"", FALSE, 0, FALSE},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        SetDlgItemTextW(dlg, 1000, c.text);
        // Neither TRUE nor FALSE, so the comparison below fails if GetDlgItemInt leaves the flag
        // unwritten.
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(dlg, 1000, &ok, c.isSigned), c.value);
        EXPECT_EQ(ok, c.translated);
    }
    EXPECT_TRUE(CheckDlgButton(dlg, 1001, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1001), BST_CHECKED);
    // Id 1000 is the edit control, so the visible effect is on 1001, which lies in the range, is
    // not the chosen id and must lose its check.
    CheckRadioButton(dlg, 1000, 1001, 1000);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1001), BST_UNCHECKED);
    // Tab order: visible, enabled tab stops, wrapping; Cancel has no tab stop.
    HWND edit = GetDlgItem(dlg, 1000);
    EXPECT_EQ(GetNextDlgTabItem(dlg, edit, FALSE), GetDlgItem(dlg, 1001));
    // OK is the last tab stop since Cancel has none, so the search wraps past the label to the
    // edit.
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDOK), FALSE), edit);
    // With the check box disabled, the step from the edit must skip 1001 and land on Details.
    EnableWindow(GetDlgItem(dlg, 1001), FALSE);
    EXPECT_EQ(GetNextDlgTabItem(dlg, edit, FALSE), GetDlgItem(dlg, kDetails));
}

}  // namespace
