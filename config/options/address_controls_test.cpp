// The e-mail and web-address dialogs as a user meets them: OK follows the
// text, and a cancelled web address that stays empty turns the browser off.
#include "config/options/address_controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The dialog ids are the keys under which the scripts are registered; the field ids find the
// address box inside the opened window.
constexpr int kEmailDialog = 2405, kEmailField = 3780;
constexpr int kUrlDialog = 2406, kUrlField = 3781;

// Builds displays by their layout name and lets a script play the user while Open runs, so the
// buttons, fields and commands are exercised together.
class AddressDialogsTest : public DisplayWindowTest {
  protected:
    void SetUp() override {
        DisplayWindowTest::SetUp();
        // Gives a message box that comes up an answer of OK, so that it does not wait for a user.
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    }
    void TearDown() override {
        // The scripts capture locals of their test by reference, so they must be gone before
        // another test could run them.
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    void Set(const char* feature, const std::string& value) {
        // A failed ASSERT leaves only this helper; the calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(Data().SetOption(feature, value), S_OK) << feature << "=" << value;
    }
    std::unique_ptr<Qzpf::CDspBase> Make(const char* name) {
        // The 1 stands where the job type button passes its owner's Permission().
        return Qzpf::CDspCreator::CreateDlgByName(Owner(), Data(), 1, name);
    }
};

// Covers both routes to the button: its state on opening comes from the empty stored option, the
// later states from the edits in the field.
TEST_F(AddressDialogsTest, TheEmailOkButtonFollowsTheTypedAddress) {
    Set("EMailAddress", "");
    // Declared outside the script, which fills it by reference during Open; it is compared after
    // the dialog has closed.
    std::vector<bool> enabled;
    std::unique_ptr<Qzpf::CDspBase> display = Make("DLG_D027_EMailJobConfirmation");
    auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
    ASSERT_NE(dialog, nullptr);
    qz::SetDialogScript(kEmailDialog, [&](HWND window) {
        HWND ok = GetDlgItem(window, IDOK);
        // Nothing has been typed yet, so this reading shows what binding the button made of the
        // empty option.
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kEmailField), u"a");
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kEmailField), u"");
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kEmailField), u"ann@example.test");
        enabled.push_back(qz::ui::IsEnabled(ok));
        // The last text is not empty, so OK is enabled again when it is pressed.
        qz::ui::PressDialogOk(window);
    });
    EXPECT_EQ(dialog->Open(), IDOK);
    // In order: opened empty, "a" typed, cleared, full address typed.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(Option("EMailAddress"), "ann@example.test");
}

// Enter in the field closes the dialog as OK does: the typed address is kept.
TEST_F(AddressDialogsTest, EnterInTheEmailFieldKeepsTheTypedAddress) {
    // Starting from another address lets the last check tell a kept edit from an option that was
    // left alone.
    Set("EMailAddress", "old@example.test");
    std::unique_ptr<Qzpf::CDspBase> display = Make("DLG_D027_EMailJobConfirmation");
    auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
    ASSERT_NE(dialog, nullptr);
    qz::SetDialogScript(kEmailDialog, [&](HWND window) {
        HWND field = GetDlgItem(window, kEmailField);
        qz::ui::Type(field, u"new@example.test");
        // IsDialogMessageW turns the Enter key into the command of the default button. No click on
        // OK takes the focus out of the field first, which is the case RunValidate exists for.
        MSG enter{field, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
        IsDialogMessageW(window, &enter);
    });
    EXPECT_EQ(dialog->Open(), IDOK);
    EXPECT_EQ(Option("EMailAddress"), "new@example.test");
}

TEST_F(AddressDialogsTest, TheUrlOkButtonFollowsTheTypedAddress) {
    // A stored address makes the first reading true, the reverse of the e-mail test's start, so
    // both opening states are covered between the two tests.
    Set("SpecifyURL", "https://print.example.test/");
    std::vector<bool> enabled;
    std::unique_ptr<Qzpf::CDspBase> display = Make("DLG_D075_EnterURL");
    auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
    ASSERT_NE(dialog, nullptr);
    qz::SetDialogScript(kUrlDialog, [&](HWND window) {
        HWND ok = GetDlgItem(window, IDOK);
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kUrlField), u"");
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kUrlField), u"h");
        enabled.push_back(qz::ui::IsEnabled(ok));
        // The dialog is left by Cancel although "h" has just enabled OK; the readings are what
        // matters here, and Open must report IDCANCEL.
        qz::ui::PressDialogCancel(window);
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
}

// Runs the command object instead of calling Open on the dialog, because the browser launch is
// switched off in the command's OnCancelled.
TEST_F(AddressDialogsTest, CancellingTheUrlDialogRestoresAndTurnsTheBrowserOffWithoutAnAddress) {
    struct Case {
        const char* what;
        std::string stored;
        std::u16string typed;
        std::string browserAfter;
    };
    // What counts is the address after the restore, not the typed one. In the first case the field
    // is cleared, but the stored address comes back and the browser stays "On"; in the second an
    // address is typed, but the restored option is empty, so the launch goes "Off".
    const Case cases[] = {
        {"an address kept", "https://print.example.test/", u"", "On"},
        {"an address typed, none kept", "", u"https://other.example.test/", "Off"},
        {"no address at all", "", u"", "Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set("SpecifyURL", c.stored);
        // Set anew in each round, since an earlier case may have left it "Off".
        Set("LaunchWebBrowser", "On");
        std::unique_ptr<Qzpf::CDspBase> display = Make("DLG_D075_EnterURL");
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        ASSERT_NE(dialog, nullptr);
        std::string storedWhileOpen;
        qz::SetDialogScript(kUrlDialog, [&](HWND window) {
            qz::ui::Type(GetDlgItem(window, kUrlField), c.typed);
            storedWhileOpen = Option("SpecifyURL");
            qz::ui::PressDialogCancel(window);
        });
        Qzpf::CUICmd_OpenDlg_SpecifyURL command(dialog, &Data());
        EXPECT_EQ(command.Execute(), IDCANCEL);
        // The typed text must leave no trace in the option, whichever way the browser setting
        // went.
        EXPECT_EQ(Option("SpecifyURL"), c.stored);
        EXPECT_EQ(Option("LaunchWebBrowser"), c.browserAfter);
    }
    // Without a dialog there is nothing to open.
    Qzpf::CUICmd_OpenDlg_SpecifyURL none(nullptr, &Data());
    EXPECT_EQ(none.Execute(), 0);
}

// ---- the fax tab's sender name ----------------------------------------------------------------

constexpr char kSenderScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    EDITTEXT        80, 5, 5, 100, 12, ES_AUTOHSCROLL
    EDITTEXT        81, 5, 25, 100, 12, ES_AUTOHSCROLL
    PUSHBUTTON      "Cancel", 2, 5, 45, 50, 14
END
)rc";

// Shows a small dialog with the name field 80, a second field 81 to move to, and a button with id
// 2, which is IDCANCEL.
class SenderNameTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kSenderScript, "sender_test");
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        // The box finds its window item and its feature through these layout entries, both under
        // its own name.
        data_.layoutResources[{"EDT_T012_SenderName", "Resource"}] = 80;
        data_.layoutFeature["EDT_T012_SenderName"] = "SenderName";
        // With a limit of 5, "Bo" and "Cy" fit, while "Too long" with its 8 characters is refused.
        data_.featureAttributes[{"SenderName", "*MaxLength:"}] = {"5"};
        data_.options["SenderName"] = "Ann";
    }
    LayoutDataMgr data_;
};

// Going to Cancel must make no difference: valid names are stored and overlong ones refused for
// either target of the focus.
TEST_F(SenderNameTest, EveryLossOfFocusChecksTheNameAlsoToCancel) {
    Qzpf::CEditBox_SenderName box(&owner_, &data_, dialog_, "EDT_T012_SenderName");
    ASSERT_TRUE(box.Initialize());
    // Fills the field from the option, which the next check relies on.
    box.OnShowDisplay(0);
    ASSERT_EQ(ItemText(80), u"Ann");
    struct Step {
        std::u16string typed;
        int focusTo;  // where the focus goes
        std::string stored;
        std::u16string shown;
        bool message;
    };
    // The steps build on one another: a refused text gives way to the name the step before has
    // stored. "Too long" therefore falls back to "Bo", and "Also too long" to "Cy".
    const Step steps[] = {
        {u"Bo", 81, "Bo", u"Bo", false},
        {u"Too long", 2, "Bo", u"Bo", true},  // to Cancel: still checked
        {u"Cy", 2, "Cy", u"Cy", false},
        {u"Also too long", 81, "Cy", u"Cy", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(qz::ToUtf8(step.typed));
        SetWindowTextW(Item(80), step.typed.c_str());
        // The focus really moves before the handler is called, so code that looks at GetFocus sees
        // the state it would have in use.
        SetFocus(Item(step.focusTo));
        // Empties the log after the focus change, so that only messages from the direct call below
        // are counted.
        qz::TakeMessageBoxLog();
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(80, EN_KILLFOCUS),
                               reinterpret_cast<LPARAM>(Item(80)), dialog_);
        EXPECT_EQ(box.OnKillFocus(message), 1);
        EXPECT_EQ(data_.options["SenderName"], step.stored);
        EXPECT_EQ(ItemText(80), step.shown);
        EXPECT_EQ(!qz::TakeMessageBoxLog().empty(), step.message);
        // After a refusal the focus must be back in the field, whichever control it had gone to.
        if (step.message) EXPECT_EQ(GetFocus(), Item(80));
    }
}

// ---- the e-mail field's check before its dialog closes ----------------------------------------

constexpr char kEmailScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    EDITTEXT        80, 5, 5, 100, 12, ES_AUTOHSCROLL
    PUSHBUTTON      "Keep", 3604, 5, 25, 50, 14
    PUSHBUTTON      "Other", 82, 60, 25, 50, 14
END
)rc";

// The dialog has the field 80, the item 3604 that IsCancelFocus looks for, and the item 82 that
// has no special role.
class EmailFieldTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kEmailScript, "email_test");
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        data_.layoutResources[{"EDT_D027_EMailAddress", "Resource"}] = 80;
        data_.layoutFeature["EDT_D027_EMailAddress"] = "EMailAddress";
        data_.featureAttributes[{"EMailAddress", "*MaxLength:"}] = {"8"};
        data_.options["EMailAddress"] = "a@b.c";
    }
    LayoutDataMgr data_;
};

// The OK buttons: "shown, disabled" while their dialog's text is empty or
// cannot be read, else what the constraints say; bound without a tool tip too.
TEST_F(EmailFieldTest, TheOkButtonsAreDisabledWhileTheirTextIsEmpty) {
    // The inner states differ, 0 and 8, so the first case proves that each handler passes on the
    // answer for its own feature and not a fixed value.
    ControlCstHandler inner(data_);
    data_.featureStates["EMailAddress"] = 0;
    data_.featureStates["SpecifyURL"] = 8;
    Qzpf::CCstHandler_EmailAddressOk email(&inner, &data_);
    Qzpf::CCstHandler_URLOk url(&inner, &data_);
    struct Case {
        const char* what;
        std::optional<std::string> text;
        LONG email;
        LONG url;
    };
    const Case cases[] = {
        {"a text", "x", 0, 8},
        {"empty", "", Qzpf::kCstDimOut, Qzpf::kCstDimOut},
        {"unreadable", std::nullopt, Qzpf::kCstDimOut, Qzpf::kCstDimOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Erased first, so that the "unreadable" case really has no option; otherwise it would
        // find the empty text of the case before and expect the same result for the wrong reason.
        data_.options.erase("EMailAddress");
        data_.options.erase("SpecifyURL");
        if (c.text) data_.options["EMailAddress"] = data_.options["SpecifyURL"] = *c.text;
        EXPECT_EQ(email.GetFeatureConstraintState("EMailAddress"), c.email);
        EXPECT_EQ(url.GetFeatureConstraintState("SpecifyURL"), c.url);
    }
    // The button binds through its handler, with or without a tool tip.
    data_.cstHandler = &inner;
    // The text is empty on purpose: the button must still bind and report success, because "shown,
    // disabled" is not the same as unavailable.
    data_.options["EMailAddress"] = "";
    data_.layoutResources[{"BTN_D027_OK", "Resource"}] = 82;
    data_.layoutFeature["BTN_D027_OK"] = "EMailAddress";
    Qzpf::CButton_EmailAddressOk ok(&owner_, &data_, dialog_, "BTN_D027_OK",
                                    "DLG_D027_EMailJobConfirmation");
    ASSERT_TRUE(ok.Initialize(nullptr));
    ASSERT_NE(ok.GetDspInfo(), nullptr);
    // The display information has to ask the button's own handler; if it asked the inner one, the
    // rule about empty text would be bypassed.
    EXPECT_EQ(ok.GetDspInfo()->GetCstHandler(), ok.GetOwnedCstHandler());
    EXPECT_TRUE(ok.Initialize(nullptr));  // bound once
}

// Walks through three ways out of the field: to an ordinary control, by closing with a valid
// address, and by closing with one that is too long.
TEST_F(EmailFieldTest, ClosingKeepsTheAddressAndMovesTheFocusToTheItemThatSkipsItsCheck) {
    Qzpf::CEditBox_EmailAddress box(&owner_, &data_, dialog_, "EDT_D027_EMailAddress");
    ASSERT_TRUE(box.Initialize());
    box.OnShowDisplay(0);
    ASSERT_EQ(ItemText(80), u"a@b.c");
    // Calls the handler directly with the notification that an edit control sends on losing the
    // focus.
    auto killFocus = [&] {
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(80, EN_KILLFOCUS),
                               reinterpret_cast<LPARAM>(Item(80)), dialog_);
        box.OnKillFocus(message);
    };
    // Leaving the field for another control checks it.
    SetWindowTextW(Item(80), u"much@too.long");
    SetFocus(Item(82));
    // Item 82 is not the exempt one, so the loss of focus that follows is checked.
    EXPECT_FALSE(box.IsCancelFocus(nullptr));
    qz::TakeMessageBoxLog();
    killFocus();
    // One message for the refused text; the option and the field both go back to the earlier
    // address.
    EXPECT_EQ(qz::TakeMessageBoxLog().size(), 1u);
    EXPECT_EQ(data_.options["EMailAddress"], "a@b.c");
    EXPECT_EQ(ItemText(80), u"a@b.c");

    // Closing with the focus in the field: a valid address is kept, then the
    // focus goes to item 3604, whose focus keeps the field from checking again.
    SetFocus(Item(80));
    SetWindowTextW(Item(80), u"x@y.z");
    EXPECT_TRUE(box.RunValidate());
    EXPECT_EQ(data_.options["EMailAddress"], "x@y.z");
    EXPECT_EQ(GetFocus(), Item(3604));
    // A null message is enough, since the item that has the focus decides before the base is
    // asked.
    EXPECT_TRUE(box.IsCancelFocus(nullptr));
    // An overlong text shows that the check is skipped: had it run, there would be a message as in
    // the first part.
    SetWindowTextW(Item(80), u"much@too.long");
    killFocus();
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    EXPECT_EQ(data_.options["EMailAddress"], "x@y.z");

    // An address the field cannot take keeps the dialog open with its
    // message, the focus and the last address kept in the field.
    SetFocus(Item(80));
    SetWindowTextW(Item(80), u"much@too.long");
    // Validate fails before RunValidate reaches its SetFocus, so item 3604 does not get the focus.
    EXPECT_FALSE(box.RunValidate());
    EXPECT_EQ(qz::TakeMessageBoxLog().size(), 1u);
    EXPECT_EQ(GetFocus(), Item(80));
    EXPECT_EQ(ItemText(80), u"x@y.z");
    EXPECT_EQ(data_.options["EMailAddress"], "x@y.z");
}

}  // namespace
}  // namespace qztest
