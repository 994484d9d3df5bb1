// The secure-print dialog as a user meets it: typing a user ID (double-byte
// text cut at the field's byte limit, never inside a character), emptying it
// (the passcode goes with it), blanks refused when the field is left, OK
// without a user ID or with a passcode shorter than the minimum, and Cancel of
// a dialog opened without a user ID.
#include <gtest/gtest.h>

#include "config/options/testing/job_type_ids.h"
#include "config/testing/display_fixture.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The template number under which Run registers its script; the accounting site text further down
// names the same number as RES.2110.
constexpr int kSecurePrintDialog = 2110;
// The control number has to agree with RES.1270 in the site text below, which carries the
// five-byte limit the typing test relies on.
constexpr int kDialogUserIdField = 1270;
constexpr int kDialogPasscodeField = 1272;

// A short user ID (five bytes), and the passcode minimum as a setting.
constexpr char kDialogSite[] = R"(
*Feature: MinDigitPasscode
{
    *InputType: PickOne
    *DefaultOption: 4
    *OEMDataType: TEMPORARY
    *Option: 4
    {
    }
    *Option: 7
    {
    }
}
*Feature: SecurePrintUserID
{
    *rcNameID: RES.1270
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(8)
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinLength: 2
    *MaxLength: 5
}
)";

// Puts the data into a secure-print job, then lets a test drive the dialog through a script that
// runs while Open is still waiting. Options set between two calls of Run count for the later one,
// because Run creates the display object anew.
class SecurePrintDialogTest : public DisplayWindowTest {
  protected:
    std::string ExtraSite() const override { return kDialogSite; }
    void SetUp() override {
        DisplayWindowTest::SetUp();
        // Message boxes are answered with OK by themselves, so a script that provokes one goes on
        // without a user.
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        owner_ = &Owner();
        Set("PDLKind", "ZLT");
        Set("JobType", "SecurePrint");
        // The minimum is 4 unless a test sets another value before it opens the dialog.
        Set("MinDigitPasscode", "4");
    }
    void TearDown() override {
        // The registered scripts hold references to locals of the test body, which no longer exist
        // at this point, so they are dropped before the base fixture takes its windows down.
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    void Set(const char* feature, const std::string& value) {
        // A failed ASSERT leaves this helper, not the calling test, which carries on with the
        // failure recorded; the feature name tells which setting was refused.
        ASSERT_EQ(Data().SetOption(feature, value), S_OK) << feature;
    }
    // Opens the dialog and runs `script` in it; the dialog's result.
    INT_PTR Run(const std::function<void(HWND)>& script) {
        // The display object is owned here and must outlive Open, so it is destroyed when the
        // dialog has already closed.
        std::unique_ptr<Qzpf::CDspBase> display =
            Qzpf::CDspCreator::CreateDlgByName(*owner_, Data(), 1, "DLG_D002_SecurePrint");
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        // EXPECT with an early return, because ASSERT cannot be used in a function that returns a
        // value. The 0 is neither IDOK nor IDCANCEL, so a test that compares the result fails as
        // well.
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return 0;
        qz::SetDialogScript(kSecurePrintDialog, script);
        // Emptied just before opening, so boxes caused by the preparation are not counted for the
        // dialog.
        qz::TakeMessageBoxLog();
        // Returns once the script has closed the dialog, hence a script has to end with OK or
        // Cancel.
        return dialog->Open();
    }
    // Takes the log rather than looking at it: call it once after Run and keep the result, as a
    // second call would find the boxes gone.
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> captions;
        for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog())
            captions.push_back(box.caption);
        return captions;
    }

    // Not owned. SetUp fills it in, and Run dereferences it without a check.
    TestUIInfo* owner_ = nullptr;
};

TEST_F(SecurePrintDialogTest, TypedUserIdsAreCutAtTheByteLimitOfTheCodePage) {
    struct Case {
        UINT codePage;
        const char16_t* typed;
        const char16_t* kept;
    };
    // In code page 1252 a letter is one byte, so seven letters are cut to five and five stay
    // whole. In 932, "a" with two kana is 1 + 2 + 2 = 5 bytes and just fits, while "ab" with two
    // kana would be 6, so the last kana goes and 4 bytes remain.
    for (const Case& c : {Case{1252, u"abcdefg", u"abcde"}, Case{1252, u"abcde", u"abcde"},
                          // Two bytes each: the third would split the limit.
                          Case{932, u"\u3042\u3044\u3046", u"\u3042\u3044"},
                          Case{932, u"a\u3042\u3044\u3046", u"a\u3042\u3044"},
                          Case{932, u"ab\u3042\u3044", u"ab\u3042"}}) {
        SCOPED_TRACE(qz::ToUtf8(c.typed) + " in " + std::to_string(c.codePage));
        // Set before the dialog opens, so the field is created and typed into under the code page
        // of the case.
        setAnsiCodePage(c.codePage);
        std::u16string shown;
        Run([&](HWND dialog) {
            HWND user = GetDlgItem(dialog, kDialogUserIdField);
            qz::ui::Type(user, c.typed);
            // Read inside the script, since the control is gone once Cancel has closed the dialog.
            shown = qz::ui::Text(user);
            qz::ui::PressDialogCancel(dialog);
        });
        EXPECT_EQ(shown, c.kept);
    }
}

TEST_F(SecurePrintDialogTest, EmptyingTheUserIdEmptiesAndGreysThePasscode) {
    Set("SecurePrintUserID", "anna");
    Set("SecurePrintPasscode", "4711");
    // The three flags start as the opposite of what is expected, so a script that did not run
    // cannot pass.
    bool enabledAtFirst = false, enabledAfter = true, enabledAgain = false;
    std::u16string passcodeAfter;
    std::string storedAfter;
    Run([&](HWND dialog) {
        HWND user = GetDlgItem(dialog, kDialogUserIdField);
        HWND passcode = GetDlgItem(dialog, kDialogPasscodeField);
        enabledAtFirst = qz::ui::IsEnabled(passcode);
        // The focus stays where it is: the passcode has to react to the change of text itself, not
        // to leaving the field.
        qz::ui::Type(user, u"");
        enabledAfter = qz::ui::IsEnabled(passcode);
        passcodeAfter = qz::ui::Text(passcode);
        // Read while the dialog is still open, which shows that the stored passcode is emptied
        // along with the field and does not wait for OK.
        Data().GetOption("SecurePrintPasscode", storedAfter);
        // A new user ID makes the passcode field usable again; the old passcode was already
        // checked to be gone.
        qz::ui::Type(user, u"bo");
        enabledAgain = qz::ui::IsEnabled(passcode);
        qz::ui::PressDialogCancel(dialog);
    });
    EXPECT_TRUE(enabledAtFirst);
    EXPECT_FALSE(enabledAfter);
    EXPECT_EQ(passcodeAfter, u"");
    EXPECT_EQ(storedAfter, "");
    EXPECT_TRUE(enabledAgain);
}

// "anna" is the last accepted text here. Three blanks replace it in the field, and the check on
// leaving the field has to bring it back.
TEST_F(SecurePrintDialogTest, BlanksAreRefusedWhenTheFieldIsLeft) {
    Set("SecurePrintUserID", "anna");
    std::u16string shown;
    Run([&](HWND dialog) {
        HWND user = GetDlgItem(dialog, kDialogUserIdField);
        qz::ui::Type(user, u"   ");
        // Moving the focus is what triggers the check, so the text is read after it and not
        // straight after typing.
        qz::ui::SetFocusTo(GetDlgItem(dialog, kDialogPasscodeField));
        shown = qz::ui::Text(user);
        qz::ui::PressDialogCancel(dialog);
    });
    // The field's message, and the last accepted text back.
    const auto captions = Captions();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), u"Text Length");
    EXPECT_EQ(shown, u"anna");
}

// The steps share one opening of the dialog, so each begins with what the step before left in the
// fields. A refused OK must leave the window open for the next step.
TEST_F(SecurePrintDialogTest, OkNeedsAUserIdAndAPasscodeOfTheMinimumLength) {
    struct Step {
        const char16_t* user;
        const char16_t* passcode;
        std::u16string caption;  // empty: the dialog closes
    };
    // Replaces the 4 from SetUp, so that six digits are one short and seven are just enough.
    Set("MinDigitPasscode", "7");
    const Step steps[] = {
        {u"", u"", u"Settings Conflict"},
        {u"anna", u"123456", u"Value Too Long"},
        {u"anna", u"1234567", u""},
    };
    std::vector<std::u16string> captions;
    std::vector<bool> open;
    const INT_PTR result = Run([&](HWND dialog) {
        for (const Step& step : steps) {
            qz::ui::Type(GetDlgItem(dialog, kDialogUserIdField), step.user);
            // The first step has no user ID, and the passcode field is greyed without one, so
            // nothing is typed there.
            if (*step.passcode)
                qz::ui::Type(GetDlgItem(dialog, kDialogPasscodeField), step.passcode);
            // Drops boxes raised while typing or changing fields; what is logged afterwards comes
            // from OK.
            qz::TakeMessageBoxLog();
            qz::ui::PressDialogOk(dialog);
            const auto boxes = qz::TakeMessageBoxLog();
            captions.push_back(boxes.empty() ? u"" : boxes.back().caption);
            // Both calls are needed: a closed dialog may be destroyed already or merely hidden,
            // and either counts as closed.
            open.push_back(IsWindow(dialog) && IsWindowVisible(dialog));
            // The window handles are no longer usable after closing, so the remaining steps must
            // not run.
            if (!open.back()) return;
        }
        // Reached when no step closed the dialog. Cancel lets Open return, and the check for IDOK
        // then fails instead of the test hanging.
        qz::ui::PressDialogCancel(dialog);
    });
    EXPECT_EQ(result, IDOK);
    // Fatal, since the loop below indexes both vectors up to 2. A dialog that closed too early
    // would have left fewer entries.
    ASSERT_EQ(captions.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(captions[i], steps[i].caption) << i;
        // A step with a caption expects the dialog to stay open, one without expects it to be
        // closed.
        EXPECT_EQ(open[i], !steps[i].caption.empty()) << i;
    }
    std::string user, passcode;
    // OK must have stored the values of the last step, with nothing left of the refused six-digit
    // passcode.
    Data().GetOption("SecurePrintUserID", user);
    Data().GetOption("SecurePrintPasscode", passcode);
    EXPECT_EQ(user, "anna");
    EXPECT_EQ(passcode, "1234567");
}

// The announcement needs both conditions: no user ID on opening and the kind ZLT. The second case
// breaks the first condition, the third breaks the other, and both must stay silent.
TEST_F(SecurePrintDialogTest, CancelOfADialogOpenedWithoutAUserIdAnnouncesNormalPrinting) {
    struct Case {
        const char* opening;
        const char* pdl;
        bool announced;
    };
    for (const Case& c :
         {Case{"", "ZLT", true}, Case{"anna", "ZLT", false}, Case{"", "RXPL", false}}) {
        SCOPED_TRACE(std::string("'") + c.opening + "' " + c.pdl);
        // Both options are written for each case, because the data keeps its values from one
        // opening to the next.
        Set("SecurePrintUserID", c.opening);
        Set("PDLKind", c.pdl);
        EXPECT_EQ(Run([&](HWND dialog) { qz::ui::PressDialogCancel(dialog); }), IDCANCEL);
        const auto captions = Captions();
        EXPECT_EQ(captions.size(), c.announced ? 1u : 0u);
        // The count above is checked without stopping the test, so front() needs its own guard
        // against an empty list.
        if (c.announced && !captions.empty()) EXPECT_EQ(captions.front(), u"Settings Changed");
    }
}

}  // namespace
}  // namespace qztest

namespace qztest {
namespace {

// The user-details pop-up of the sample package (its layout, template and
// the account settings that hide what is typed).
class UserDetailsPopupTest : public DisplayWindowTest {
  protected:
    // The scripts refer to locals of a finished test and are removed before the base class cleans
    // up.
    void TearDown() override {
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
};

TEST_F(UserDetailsPopupTest, HiddenAccountSettingsAreMaskedForTheModeOfTheSheet) {
    struct Case {
        const char* mode;
        const char* hideOwner[2];  // user, admin
        const char* hideAccount[2];
        char16_t owner, account, billing;  // the password characters shown
    };
    // The two values of a pair always differ, so reading the setting of the wrong mode gives the
    // wrong mask. In the first case the mode is User, so "True" masks the owner and "False" leaves
    // the account readable. The billing field is expected to show the same character as the owner
    // field in these cases.
    for (const Case& c :
         {Case{"User", {"True", "False"}, {"False", "True"}, u'*', 0, u'*'},
          Case{"User", {"False", "True"}, {"True", "False"}, 0, u'*', 0},
          Case{"Administrator", {"False", "True"}, {"False", "True"}, u'*', u'*', u'*'},
          Case{"Administrator", {"True", "False"}, {"True", "False"}, 0, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(Data().SetOption("AccountMode", c.mode), S_OK);
        Data().SetOption("HideJobOwnerName_User", c.hideOwner[0]);
        Data().SetOption("HideJobOwnerName_Admin", c.hideOwner[1]);
        Data().SetOption("HideAccountID_User", c.hideAccount[0]);
        Data().SetOption("HideAccountID_Admin", c.hideAccount[1]);
        std::unique_ptr<Qzpf::CDspBase> display =
            Qzpf::CDspCreator::CreateDlgByName(Owner(), Data(), 1, "DLG_D030_EnterUserDetails");
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        ASSERT_NE(dialog, nullptr);
        // 1 is neither of the expected values 0 and '*', so a field that was not asked cannot
        // match by chance.
        char16_t shown[3] = {1, 1, 1};
        std::u16string typed;
        qz::SetDialogScript(2117, [&](HWND window) {
            int i = 0;
            // The order of the control numbers has to follow the members owner, account and
            // billing, as the answers go into shown[0] to shown[2]. The message returns 0 for a
            // field that shows its text plainly.
            for (int id : {1281, 1282, 1283})
                shown[i++] = static_cast<char16_t>(
                    SendMessageW(GetDlgItem(window, id), EM_GETPASSWORDCHAR, 0, 0));
            // What is typed stays what it is; only the window hides it.
            qz::ui::Type(GetDlgItem(window, 1281), u"anna");
            typed = qz::ui::Text(GetDlgItem(window, 1281));
            qz::ui::PressDialogCancel(window);
        });
        EXPECT_EQ(dialog->Open(), IDCANCEL);
        EXPECT_EQ(shown[0], c.owner);
        EXPECT_EQ(shown[1], c.account);
        EXPECT_EQ(shown[2], c.billing);
        EXPECT_EQ(typed, u"anna");
    }
}

// Types into one field and empties it again while watching OK. BillingID makes the billing entry
// required and JobOwner with UserID the owner name; with the other two selections OK is enabled
// from the start.
TEST_F(UserDetailsPopupTest, OkWaitsForTheEntryTheAccountSettingsRequire) {
    struct Case {
        const char* specify;
        const char* selection;
        int field;               // the entry typed into
        bool okBefore, okTyped;  // OK enabled on opening, and with text typed
    } cases[] = {
        {"BillingID", "None", 1283, false, true},
        {"JobOwner", "UserID", 1281, false, true},
        {"JobOwner", "None", 1281, true, true},  // the owner name is optional
        {"JobOwner", "AccountID", 1281, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.specify) + "/" + c.selection);
        ASSERT_EQ(Data().SetOption("AccountMode", "User"), S_OK);
        Data().SetOption("DisplayPreviousAccountSettings_User", "True");
        ASSERT_EQ(Data().SetOption("AccountSpecify", c.specify), S_OK);
        ASSERT_EQ(Data().SetOption("SelectAccountingID", c.selection), S_OK);
        // Both entries are emptied for each case, so OK on opening is judged without text kept
        // from elsewhere.
        Data().SetOptionW("JobOwnerName_Popup", u"");
        Data().SetOptionW("BillingID_Popup", u"");
        std::unique_ptr<Qzpf::CDspBase> display =
            Qzpf::CDspCreator::CreateDlgByName(Owner(), Data(), 1, "DLG_D030_EnterUserDetails");
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        ASSERT_NE(dialog, nullptr);
        bool before = false, typed = false, cleared = true;
        qz::SetDialogScript(2117, [&](HWND window) {
            HWND ok = GetDlgItem(window, IDOK);
            before = IsWindowEnabled(ok) != FALSE;
            qz::ui::Type(GetDlgItem(window, c.field), u"B7");
            typed = IsWindowEnabled(ok) != FALSE;
            // Emptying the field has to bring back the state found on opening, which is why
            // cleared is compared with okBefore below.
            qz::ui::Type(GetDlgItem(window, c.field), u"");
            cleared = IsWindowEnabled(ok) != FALSE;
            qz::ui::PressDialogCancel(window);
        });
        EXPECT_EQ(dialog->Open(), IDCANCEL);
        EXPECT_EQ(before, c.okBefore);
        EXPECT_EQ(typed, c.okTyped);
        EXPECT_EQ(cleared, c.okBefore);
    }
}

TEST_F(UserDetailsPopupTest, ABillingIdOfBlanksIsRefusedWhenTheFieldIsLeft) {
    ASSERT_EQ(Data().SetOption("AccountMode", "User"), S_OK);
    Data().SetOption("DisplayPreviousAccountSettings_User", "True");
    // Serves as the last accepted text, to which the refused blanks must return.
    Data().SetOptionW("BillingID_Popup", u"B-1");
    std::unique_ptr<Qzpf::CDspBase> display =
        Qzpf::CDspCreator::CreateDlgByName(Owner(), Data(), 1, "DLG_D030_EnterUserDetails");
    auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
    ASSERT_NE(dialog, nullptr);
    std::vector<std::u16string> shown;
    size_t messages = 0;
    qz::SetDialogScript(2117, [&](HWND window) {
        HWND billing = GetDlgItem(window, 1283);
        // Both entries are typed in the same opening: the first is refused, and the field must
        // still accept the second afterwards.
        for (std::u16string_view typed : {u"   ", u"B 7"}) {
            qz::TakeMessageBoxLog();
            qz::ui::Type(billing, typed);
            // Leaving the billing field starts its check, so the box and the restored text are
            // looked at after this line.
            qz::ui::SetFocusTo(GetDlgItem(window, 1281));
            messages += qz::TakeMessageBoxLog().size();
            shown.push_back(qz::ui::Text(billing));
        }
        qz::ui::PressDialogCancel(window);
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    // Blanks only: the message and the last accepted text back; a name with a blank stays.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"B-1", u"B 7"}));
    // The sum over both entries: one box for the blanks, none for "B 7".
    EXPECT_EQ(messages, 1u);
}

// The accounting dialog over the secure-print template: its owner name
// bound to the login name (the "Login" layout) or to a name the user types.
std::string AccountingSite(const char* ownerFeature) {
    // Defines both owner names, with limits of 7 and 31, whichever of them the dialog uses. The
    // dialog block then ties control 1270 of template 2110 to the feature passed in, so the
    // derived fixtures differ in that name alone.
    return SiteText("JobOwnerName_LoginName", "", 32, "    *MaxLength: 7\r\n") +
           SiteText("JobOwnerName_User", "", 32, "    *MaxLength: 31\r\n") +
           "\r\n*Dialog: DLG_D001_Accounting\r\n{\r\n    *Resource: RES.2110\r\n"
           "    *EditBox: EDT_D001_JobOwnerName\r\n    {\r\n        *Resource: RES.1270\r\n"
           "        *Feature: " +
           ownerFeature + "\r\n    }\r\n}\r\n";
}

// Shares the opening of the accounting dialog; a derived fixture supplies its layout through
// ExtraSite.
class AccountingDialogTest : public DisplayWindowTest {
  protected:
    void TearDown() override {
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    INT_PTR Run(const std::function<void(HWND)>& script) {
        std::unique_ptr<Qzpf::CDspBase> display =
            Qzpf::CDspCreator::CreateDlgByName(Owner(), Data(), 1, "DLG_D001_Accounting");
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return 0;
        // The accounting dialog is drawn on the secure-print template, so the script is registered
        // under that number and not under one of its own.
        qz::SetDialogScript(kSecurePrintTemplate, script);
        qz::TakeMessageBoxLog();
        return dialog->Open();
    }
};

class LoginNameOwnerTest : public AccountingDialogTest {
  protected:
    std::string ExtraSite() const override { return AccountingSite("JobOwnerName_LoginName"); }
};

// Runs the dialog for a short, a long and an empty login name. "administrator" has 13 bytes and
// keeps the first 7, "adminis"; "Unknown" has exactly 7.
TEST_F(LoginNameOwnerTest, TheLoginNameIsShownReadOnlyCutAtACharacterAndStored) {
    struct Case {
        std::u16string user;
        std::u16string shown;  // at most 7 bytes in the ANSI code page (1252 here)
    } cases[] = {{u"anna", u"anna"},
                 {u"administrator", u"adminis"},
                 {u"", u"Unknown"}};  // no user name: string 13076, cut too
    for (const Case& c : cases) {
        // Set before opening, because the field is expected to hold the name by the time the
        // script runs.
        setUserName(c.user);
        std::u16string shown;
        bool readOnly = false;
        const INT_PTR result = Run([&](HWND dialog) {
            HWND field = GetDlgItem(dialog, kUserIdField);
            shown = qz::ui::Text(field);
            readOnly = (GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY) != 0;
            qz::ui::PressDialogOk(dialog);
        });
        // OK passes whatever the field holds.
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(readOnly);
        std::u16string stored;
        // Read after OK: the option must hold the shortened name the field showed, not the full
        // login name.
        ASSERT_EQ(Data().GetOptionW("JobOwnerName_LoginName", stored), S_OK);
        EXPECT_EQ(stored, c.shown);
        EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    }
}

class TypedOwnerTest : public AccountingDialogTest {
  protected:
    std::string ExtraSite() const override { return AccountingSite("JobOwnerName_User"); }
};

TEST_F(TypedOwnerTest, OkWithAnEmptyEnabledOwnerNameAsksForIt) {
    std::vector<std::u16string> captions;
    // The handles outlive the dialog but are merely compared afterwards, which needs no living
    // window.
    HWND focus = nullptr, field = nullptr;
    bool readOnly = true;
    const INT_PTR result = Run([&](HWND dialog) {
        field = GetDlgItem(dialog, kUserIdField);
        readOnly = (GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY) != 0;
        qz::ui::PressDialogOk(dialog);  // empty: refused
        // Taken between the two presses of OK, so the captions belong to the refused one.
        for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog())
            captions.push_back(box.caption);
        // The refusal must put the focus on the field to be filled in; it is read before the field
        // is disabled.
        focus = qz::ui::Focus();
        // A disabled owner name is not asked for.
        EnableWindow(field, FALSE);
        qz::ui::PressDialogOk(dialog);
    });
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(captions.size(), 1u);
    EXPECT_EQ(focus, field);
    EXPECT_EQ(result, IDOK);
}

// The accounting dialog with a billing ID and its password (the secure-print
// template's two fields): the password is asked for only beside a billing
// ID, and only in a field the user can reach.
class BillingPasswordTest : public AccountingDialogTest {
  protected:
    // Ties the template's two fields to the billing ID and its password, so kUserIdField and
    // kPasscodeField in the test reach these entries.
    std::string ExtraSite() const override {
        return "\r\n*Dialog: DLG_D001_Accounting\r\n{\r\n    *Resource: RES.2110\r\n"
               "    *EditBox: EDT_D001_BillingID\r\n    {\r\n        *Resource: RES.1270\r\n"
               "        *Feature: BillingID_User\r\n    }\r\n"
               "    *EditBox: EDT_D001_BillingIDPassword\r\n    {\r\n"
               "        *Resource: RES.1272\r\n        *Feature: BillingIDPassword_User\r\n"
               "    }\r\n}\r\n";
    }
};

TEST_F(BillingPasswordTest, OkAsksForTheBillingPasswordOnlyBesideABillingId) {
    enum Field { kShown, kDimmed, kHidden };
    struct Case {
        const char* what;
        const char16_t* billingId;
        const char16_t* password;
        Field field;
        bool taken;
    };
    // With a minimum of 4, "12" is refused and "1234" taken. The last two rows have a billing ID
    // without a password, as in the refused second row, and pass because the field is disabled or
    // hidden.
    const Case cases[] = {
        {"no billing ID, no password", u"", u"", kShown, true},
        {"billing ID, no password", u"B7", u"", kShown, false},
        {"billing ID, short password", u"B7", u"12", kShown, false},
        {"billing ID, password", u"B7", u"1234", kShown, true},
        {"billing ID, dimmed password field", u"B7", u"", kDimmed, true},
        {"billing ID, hidden password field", u"B7", u"", kHidden, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Data().SetOption("AccountMode", "User"), S_OK);
        ASSERT_EQ(Data().SetOption("MinDigitPasscode", "4"), S_OK);
        // An accepted round stores its entries. Without this reset the "1234" of the fourth row
        // could fill the dimmed field of the fifth, and that row would prove nothing.
        Data().SetOption("BillingID_User", "");
        Data().SetOption("BillingIDPassword_User", "");
        size_t boxes = 0;
        const INT_PTR result = Run([&](HWND dialog) {
            qz::ui::Type(GetDlgItem(dialog, kUserIdField), c.billingId);
            HWND password = GetDlgItem(dialog, kPasscodeField);
            if (*c.password) qz::ui::Type(password, c.password);
            if (c.field == kDimmed) EnableWindow(password, FALSE);
            if (c.field == kHidden) ShowWindow(password, SW_HIDE);
            qz::ui::PressDialogOk(dialog);
            boxes = qz::TakeMessageBoxLog().size();
            // A box means that OK was refused and the dialog is still open, so Cancel has to close
            // it. That is where the expected IDCANCEL comes from.
            if (boxes) qz::ui::PressDialogCancel(dialog);
        });
        EXPECT_EQ(result, c.taken ? IDOK : IDCANCEL);
        EXPECT_EQ(boxes, c.taken ? 0u : 1u);
        // After a refusal nothing was kept by OK, so there is no stored ID to compare.
        if (!c.taken) continue;
        // What OK kept is what the fields held.
        std::string id;
        ASSERT_EQ(Data().GetOption("BillingID_User", id), S_OK);
        EXPECT_EQ(id, qz::ToUtf8(c.billingId));
    }
}

}  // namespace
}  // namespace qztest
