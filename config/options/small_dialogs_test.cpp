// The small dialogs as a user meets them through the property-sheet host:
// the CAC password (a wrong password keeps the dialog, Cancel changes
// nothing, the password is compared in protected form), the mailbox dialogs'
// OK and Cancel, the mailbox number, and the perfect-binding details sheet
// with its body-finishing and edge-erase pages.
#include "config/options/small_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config/testing/display_fixture.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/protected_secret.h"
#include "platform/base/text.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/prsht.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Templates and fields of the sample's dialogs.
constexpr int kCacDialog = 2404, kCacField = 3779;
constexpr int kPrivateMailbox = 2113, kPublicMailbox = 2114, kUserIdField = 1270,
              kPasscodeField = 1272;
constexpr int kSaveToMailbox = 2112, kMailboxNumberField = 1273;
constexpr int kWidthField = 3774, kLengthField = 3776;

// The scripts run inside an open dialog and write what they see into the test's locals; most
// checks then follow once Run has returned. opened_ lets a script reach the display's controls and
// not just its window, and is valid only during Run, which destroys the display on return.
class SmallDialogsTest : public DisplayWindowTest {
  protected:
    void SetUp() override {
        DisplayWindowTest::SetUp();
        // Message boxes get OK as their default answer, so a test that provokes a refusal needs no
        // answer of its own.
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        owner_ = &Owner();
        // Taken and dropped, so that captions counted later come from the test itself.
        TakeMessageCaptions();
    }
    // The scripts hold references to the locals of the test that set them, so they are dropped
    // here and cannot run in a later test.
    void TearDown() override {
        qz::ClearDialogScripts();
        qz::ClearPropertySheetScripts();
        DisplayWindowTest::TearDown();
    }
    // A failed ASSERT leaves just this helper: the test is marked as failed but goes on with the
    // old value.
    void Set(const char* feature, const std::string& value) {
        ASSERT_EQ(Data().SetOption(feature, value), S_OK) << feature << "=" << value;
    }
    // Opens the dialog `name` (template `id`) and runs `script` in it; its result.
    INT_PTR Run(const char* name, int id, const std::function<void(HWND)>& script) {
        // The display is owned here and destroyed when Run returns, so options read after Run
        // already show what the dialog's destructor did.
        std::unique_ptr<Qzpf::CDspBase> display =
            Qzpf::CDspCreator::CreateDlgByName(*owner_, Data(), 1, name);
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        EXPECT_NE(dialog, nullptr) << name;
        // 0 is neither IDOK nor IDCANCEL, so a caller's check of the result fails as well.
        if (!dialog) return 0;
        opened_ = dialog;
        // The script has to be in place before Open, which comes back only with the dialog's
        // result.
        qz::SetDialogScript(id, script);
        return dialog->Open();
    }
    // A window that still exists but is hidden counts as closed.
    static bool IsOpen(HWND dialog) { return IsWindow(dialog) && IsWindowVisible(dialog); }

    TestUIInfo* owner_ = nullptr;
    Qzpf::CDspDlg* opened_ = nullptr;
};

// ---- CAC password ----------------------------------------------------------------------------

TEST_F(SmallDialogsTest, TheCacPasswordIsComparedInProtectedFormOnOk) {
    const std::string kept = Qzpf::ProtectSecret(u"Gr\u00fcn-7");
    // If the kept form were still the plain text, the case that types the stored form would be the
    // right password and prove nothing.
    ASSERT_TRUE(Qzpf::IsProtectedSecret(kept));
    struct Case {
        const char* what;
        std::string stored;
        std::u16string typed;
        bool accepted;
    };
    // The stored value comes in three kinds: protected, plain text from before protection, and
    // empty. Plain text still matches itself, and an empty one is matched by typing nothing,
    // whereas "x" against an empty one is refused. Case and a trailing space both count.
    const Case cases[] = {
        {"the right password", kept, u"Gr\u00fcn-7", true},
        {"another case", kept, u"gr\u00fcn-7", false},
        {"one character more", kept, u"Gr\u00fcn-7 ", false},
        {"the stored form itself", kept, qz::ToUtf16(kept), false},
        {"nothing typed", kept, u"", false},
        {"a password kept before protection", "Gr\u00fcn-7", u"Gr\u00fcn-7", true},
        {"no password kept, none typed", "", u"", true},
        {"no password kept, one typed", "", u"x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set("CACPassword", c.stored);
        Set("CACMode", "True");
        bool openAfterOk = false;
        HWND focus = nullptr, field = nullptr;
        std::vector<std::u16string> captions;
        const INT_PTR result = Run("DLG_D094_CACPassword", kCacDialog, [&](HWND dialog) {
            field = GetDlgItem(dialog, kCacField);
            qz::ui::Type(field, c.typed);
            qz::ui::PressDialogOk(dialog);
            // Captions, visibility and focus are read before Cancel is pressed, so they show the
            // effect of OK alone.
            captions = TakeMessageCaptions();
            openAfterOk = IsOpen(dialog);
            focus = qz::ui::Focus();
            // A refused password leaves the dialog open, and the script has to close it for Open
            // to return. That is why refused cases end with IDCANCEL.
            if (openAfterOk) qz::ui::PressDialogCancel(dialog);
        });
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        EXPECT_EQ(openAfterOk, !c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(captions.empty());
        } else {
            // ASSERT rather than EXPECT, because the next line indexes the first caption.
            ASSERT_EQ(captions.size(), 1u);
            EXPECT_EQ(captions[0], u"CAC Password");
            // After a refusal the focus is back in the password field, ready for another try.
            EXPECT_EQ(focus, field);
        }
        // Neither OK nor Cancel touches the mode, and the typed text is not kept.
        EXPECT_EQ(Option("CACMode"), "True");
        EXPECT_EQ(Option("CACPasswordUI"), "");
        EXPECT_EQ(Option("CACPassword"), c.stored);
    }
}

// The script types the matching password before it cancels, so the result shows that Cancel wins
// even where OK would have been accepted. Both modes are tried, since one alone could pass merely
// by being the default.
TEST_F(SmallDialogsTest, CancelInTheCacPasswordDialogCancelsAndKeepsTheMode) {
    Set("CACPassword", Qzpf::ProtectSecret(u"pin"));
    for (const char* mode : {"True", "False"}) {
        SCOPED_TRACE(mode);
        Set("CACMode", mode);
        // A leftover from an earlier run: the field must open empty although the option held text.
        Set("CACPasswordUI", "left over");
        // The question mark cannot come from the dialog, so a script that never ran fails the
        // check for an empty field.
        std::u16string shown = u"?";
        const INT_PTR result = Run("DLG_D094_CACPassword", kCacDialog, [&](HWND dialog) {
            shown = qz::ui::Text(GetDlgItem(dialog, kCacField));
            qz::ui::Type(GetDlgItem(dialog, kCacField), u"pin");
            qz::ui::PressDialogCancel(dialog);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(shown, u"");  // the dialog opens with an empty field
        EXPECT_EQ(Option("CACMode"), mode);
        EXPECT_EQ(Option("CACPasswordUI"), "");
        EXPECT_TRUE(TakeMessageCaptions().empty());
    }
}

// ---- mailbox dialogs -------------------------------------------------------------------------

TEST_F(SmallDialogsTest, MailboxDialogsCloseWithTheirButtons) {
    // Both values are filled in so that the private dialog has no empty field when OK is pressed.
    Set("SecurePrintUserID", "anna");
    Set("SecurePrintPasscode", "4711");
    for (const auto& [name, id] : {std::pair{"DLG_D092_PrivateMailBox", kPrivateMailbox},
                                   std::pair{"DLG_D093_PublicMailBox", kPublicMailbox}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run(name, id, [](HWND dialog) { qz::ui::PressDialogOk(dialog); }), IDOK);
        EXPECT_EQ(Run(name, id, [](HWND dialog) { qz::ui::PressDialogCancel(dialog); }), IDCANCEL);
    }
}

// Follows one dialog through three states: user ID given, user ID emptied, user ID given again.
// Emptying the ID must disable the passcode and also clear its stored value, so no passcode is
// left without a user.
TEST_F(SmallDialogsTest, ThePrivateMailboxPasscodeFollowsTheUserId) {
    Set("SecurePrintUserID", "anna");
    Set("SecurePrintPasscode", "4711");
    // Each flag starts as the opposite of what is expected, so a script that did not run cannot
    // pass.
    bool enabledAtFirst = false, enabledEmpty = true, enabledAgain = false;
    std::string storedEmpty = "?";
    const INT_PTR result = Run("DLG_D092_PrivateMailBox", kPrivateMailbox, [&](HWND dialog) {
        HWND passcode = GetDlgItem(dialog, kPasscodeField);
        enabledAtFirst = qz::ui::IsEnabled(passcode);
        qz::ui::Type(GetDlgItem(dialog, kUserIdField), u"");
        enabledEmpty = qz::ui::IsEnabled(passcode);
        // Read while the dialog is open, because the passcode typed further down overwrites the
        // stored value.
        storedEmpty = Option("SecurePrintPasscode");
        qz::ui::Type(GetDlgItem(dialog, kUserIdField), u"bo");
        enabledAgain = qz::ui::IsEnabled(passcode);
        qz::ui::Type(passcode, u"1234");
        qz::ui::PressDialogOk(dialog);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(enabledAtFirst);
    EXPECT_FALSE(enabledEmpty);
    EXPECT_EQ(storedEmpty, "");
    EXPECT_TRUE(enabledAgain);
    EXPECT_EQ(Option("SecurePrintUserID"), "bo");
    EXPECT_EQ(Option("SecurePrintPasscode"), "1234");
}

// IsInvalidInput both judges the text and may shorten it in place, so the flag and the text left
// behind are checked together. A number over the range loses one digit a call: "98765" becomes
// "9876", which is still above 999. Text with anything but digits is refused and left as typed.
// "0001000" counts as 1000 and comes back as "100", without its zeros, while "007" is in range and
// keeps them. The 24-digit case would overflow a 64-bit integer, yet it too loses just its last
// digit.
TEST_F(SmallDialogsTest, TheMailboxNumberShowsZeroEmptyAndDropsTheLastDigitOfTooLargeNumbers) {
    struct Case {
        std::u16string typed;
        bool invalid;
        std::u16string after;
    };
    // The sample's mailbox numbers go from 0 to 999.
    const Case cases[] = {
        {u"", false, u""},          {u"0", false, u"0"},
        {u"999", false, u"999"},    {u"007", false, u"007"},
        {u"1000", true, u"100"},    {u"98765", true, u"9876"},
        {u"12a", true, u"12a"},     {u"-1", true, u"-1"},
        {u" 5", true, u" 5"},       {u"\uff11", true, u"\uff11"},  // a full-width digit is no digit
        {u"0001000", true, u"100"}, {u"123456789012345678901234", true, u"12345678901234567890123"},
    };
    Set("MailboxNumber", "0");
    std::u16string shownForZero = u"?";
    // Holds one entry for each case, followed by two for the SetText calls, whose flag is a mere
    // filler.
    std::vector<std::pair<bool, std::u16string>> seen;
    Run("DLG_D005_SaveToMailbox", kSaveToMailbox, [&](HWND dialog) {
        shownForZero = qz::ui::Text(GetDlgItem(dialog, kMailboxNumberField));
        // The script is handed a window, but the methods under test belong to the control object,
        // so it is looked up by type among the dialog's controls.
        Qzpf::CEditBox_MailBoxNumber* box = nullptr;
        for (size_t i = 0; i < opened_->ControlCount(); ++i)
            if (auto* found = dynamic_cast<Qzpf::CEditBox_MailBoxNumber*>(opened_->ControlAt(i)))
                box = found;
        ASSERT_NE(box, nullptr);
        for (const Case& c : cases) {
            // A copy, because the call may shorten the text and the typed original is needed for
            // the failure message.
            std::u16string text = c.typed;
            const bool invalid = box->IsInvalidInput(text);
            seen.emplace_back(invalid, text);
        }
        // Exactly "0" is shown as an empty field, while "00" is shown as it stands.
        // IsInvalidInput, by contrast, leaves a typed "0" alone.
        box->SetText(u"0");
        seen.emplace_back(false, qz::ui::Text(GetDlgItem(dialog, kMailboxNumberField)));
        box->SetText(u"00");
        seen.emplace_back(false, qz::ui::Text(GetDlgItem(dialog, kMailboxNumberField)));
        qz::ui::PressDialogCancel(dialog);
    });
    EXPECT_EQ(shownForZero, u"");
    // An ASSERT inside the script leaves just the script, so the count is checked here before seen
    // is indexed: 12 cases and 2 texts make 14.
    ASSERT_EQ(seen.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(seen[i].first, cases[i].invalid) << qz::ToUtf8(cases[i].typed);
        EXPECT_EQ(seen[i].second, cases[i].after) << qz::ToUtf8(cases[i].typed);
    }
    EXPECT_EQ(seen[std::size(cases)].second, u"");
    EXPECT_EQ(seen[std::size(cases) + 1].second, u"00");
}

// ---- perfect-binding details sheet -----------------------------------------------------------

class PerfectBindingSheetTest : public SmallDialogsTest {
  protected:
    // Opens the details sheet and runs `script` in it; the sheet's result.
    INT_PTR RunSheet(const std::function<void(HWND, Qzpf::CDspPropSheet&)>& script) {
        std::unique_ptr<Qzpf::CDspBase> display = Qzpf::CDspCreator::CreateDlgByName(
            *owner_, Data(), 1, "DLG_D095_PerfectBindingDetails");
        auto* sheet = dynamic_cast<Qzpf::CDspPropSheet*>(display.get());
        EXPECT_NE(sheet, nullptr);
        if (!sheet) return 0;
        // The scripts address the pages by position: 0 is the body-finishing page, 1 the
        // edge-erase page.
        EXPECT_EQ(sheet->PageCount(), 2u);
        // The script refers to the sheet and to the caller's function, which both live until Open
        // returns.
        qz::PushPropertySheetScript([&](HWND window) { script(window, *sheet); });
        return sheet->Open();
    }
};

// The option is read after each switch, so entering the page must set it and leaving must reset
// it, before the sheet closes.
TEST_F(PerfectBindingSheetTest, TheEdgeErasePageTellsTheRulesWhileItIsActive) {
    std::string onFirstPage, onEdgeErase, backOnFirst;
    const INT_PTR result = RunSheet([&](HWND window, Qzpf::CDspPropSheet&) {
        onFirstPage = Option("IsOpenEdgeErasePropPage");
        ASSERT_TRUE(qz::ui::SwitchPage(window, 1));
        onEdgeErase = Option("IsOpenEdgeErasePropPage");
        ASSERT_TRUE(qz::ui::SwitchPage(window, 0));
        backOnFirst = Option("IsOpenEdgeErasePropPage");
        qz::ui::PressCancel(window);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(onFirstPage, "False");
    EXPECT_EQ(onEdgeErase, "True");
    EXPECT_EQ(backOnFirst, "False");
}

TEST_F(PerfectBindingSheetTest, OkSwapsAFinishedLengthShorterThanItsWidth) {
    struct Case {
        const char16_t* width;
        const char16_t* length;
        const char* storedWidth;
        const char* storedLength;
    };
    // Sizes are typed with a decimal and stored in tenths, so 250.0 becomes "2500". Typing 250.0
    // by 200.0 must store width 2000 and length 2500, since the longer side becomes the length.
    const Case cases[] = {
        {u"250.0", u"200.0", "2000", "2500"},  // swapped
        {u"200.0", u"250.0", "2000", "2500"},  // kept
        {u"210.0", u"210.0", "2100", "2100"},  // a square stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.width) + " x " + qz::ToUtf8(c.length));
        // Set anew for each case, because the previous one left "SpecifySize" and "FinishingSize"
        // behind.
        Set("FinishingSize", "A4");
        Set("CenterPaperSize", "CoverPaperSize");
        std::string centred;
        const INT_PTR result = RunSheet([&](HWND window, Qzpf::CDspPropSheet& sheet) {
            // Read on opening, before anything is typed: the page must already have replaced
            // "CoverPaperSize" by "BodyPaperSize". OK then leaves "FinishingSize".
            centred = Option("CenterPaperSize");
            HWND page = sheet.PageAt(0)->GetWindow();
            qz::ui::Type(GetDlgItem(page, kWidthField), c.width);
            qz::ui::Type(GetDlgItem(page, kLengthField), c.length);
            qz::ui::SetFocusTo(GetDlgItem(page, kWidthField));
            qz::ui::PressOk(window);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(centred, "BodyPaperSize");
        // A typed size is a custom one.
        EXPECT_EQ(Option("FinishingSize"), "SpecifySize");
        EXPECT_EQ(Option("CenterPaperSize"), "FinishingSize");
        EXPECT_EQ(Option("FinishingSizeWidth"), c.storedWidth);
        EXPECT_EQ(Option("FinishingSizeLength"), c.storedLength);
    }
}

// Covers both moments at which a marked size matters. On opening, the layout falls back to its
// defaults; on OK, the page refuses and stays.
TEST_F(PerfectBindingSheetTest, ConstrainedSizesResetTheBindingAndKeepThePageOnOk) {
    // An A4 cover of an A3 body is marked: the page opens on the defaults.
    Set("BodyPaperSize", "A3");
    Set("CoverPaperSize", "A4");
    // Cut method and shift get values other than their defaults, so the checks show that the whole
    // layout is reset and not just the two sizes.
    Set("CutMethod", "FACE");
    Set("FinishingSizeShift_HeadTail", "12");
    std::string body, cover, cut, shift;
    INT_PTR result = RunSheet([&](HWND window, Qzpf::CDspPropSheet&) {
        body = Option("BodyPaperSize");
        cover = Option("CoverPaperSize");
        cut = Option("CutMethod");
        shift = Option("FinishingSizeShift_HeadTail");
        qz::ui::PressCancel(window);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(body, "A4");
    EXPECT_EQ(cover, "A3");
    EXPECT_EQ(cut, "OFF");
    EXPECT_EQ(shift, "0");

    // Marked again while the page is open: OK brings message 117 and keeps it.
    std::vector<std::u16string> captions;
    // -1 is none of the PSNRET answers, so an unread result cannot look like a valid one.
    LONG_PTR answer = -1;
    bool keptOpen = false;
    result = RunSheet([&](HWND window, Qzpf::CDspPropSheet& sheet) {
        Set("BodyPaperSize", "A3");
        Set("CoverPaperSize", "A4");
        // The sizes were set directly in the data and not through the page's controls, so the
        // constraint state is brought up to date before OK is pressed.
        Data().RefreshConstraintState();
        // Drops whatever was shown so far; the single caption expected below must come from OK.
        TakeMessageCaptions();
        qz::ui::PressOk(window);
        captions = TakeMessageCaptions();
        // A property page leaves its answer to the apply notification in DWLP_MSGRESULT. It has to
        // be read while the page's window still exists, before Cancel.
        answer = GetWindowLongPtrW(sheet.PageAt(0)->GetWindow(), DWLP_MSGRESULT);
        keptOpen = IsWindow(window) && IsWindowVisible(window);
        qz::ui::PressCancel(window);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], u"Perfect Binding");
    EXPECT_EQ(answer, PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(keptOpen);
}

}  // namespace
}  // namespace qztest
