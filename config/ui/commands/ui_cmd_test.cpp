// Opening dialogs from a control's option action: the dialog runs modally
// under the control's dialog, with a script acting as the user; OK keeps
// what was changed inside, Cancel puts the settings of before back and runs
// the dialog kind's own cancel step.
#include "config/ui/commands/ui_cmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "platform/user/activation.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// A feature whose options open dialogs, the job-type dialog on the test's
// template, the state the custom paper-size dialog reads, and a dialog
// holding the control of the feature.
constexpr char kActionSite[] = R"(
*Feature: DspTestAction
{
    *InputType: PickOne
    *DefaultOption: Stay
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: Stay
    {
        *Value: 0
    }
    *Option: Plain
    {
        *Value: 1
        *Action: OpenDialog
        {
            *Target: DLG_D900_DisplayTest
        }
    }
    *Option: Secure
    {
        *Value: 2
        *Action: OpenDialog
        {
            *Target: DLG_D002_SecurePrint
        }
    }
    *Option: Missing
    {
        *Value: 3
        *Action: OpenDialog
        {
            *Target: DLG_D999_Missing
        }
    }
    *Option: NotADialog
    {
        *Value: 4
        *Action: OpenDialog
        {
            *Target: CHK_D900_EcoMode
        }
    }
    *Option: Reset
    {
        *Value: 5
        *Action: Default
    }
}
*Feature: IsCustomDlgReadyToClose
{
    *InputType: PickOne
    *DefaultOption: False
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: False
    {
        *Value: 0
    }
    *Option: True
    {
        *Value: 1
    }
}
*Dialog: DLG_D002_SecurePrint
{
    *Resource: DSP.2900
    *rcNameID: DSP.2901
}
*Feature: DspTestOpen
{
    *OEMDataType: TEMPORARY
    *Action: OpenDialog
    {
        *Target: DLG_D900_DisplayTest
    }
}
*Feature: ContextHelp
{
    *OEMDataType: TEMPORARY
}
*Dialog: DLG_D903_ActionHost
{
    *Resource: DSP.2900
    *rcNameID: DSP.2901
    *ComboBox: CMB_D903_Action
    {
        *Resource: DSP.2904
        *Feature: DspTestAction
        *HelpTopic: "action.htm"
    }
    *ComboBox: CMB_D903_NoHelp
    {
        *Feature: DspTestAction
    }
}
*Menu: MN_ContextMenu
{
    *MenuSeparator: SEP_Ctx_Lead
    *MenuItem: MI_Ctx_Help
    {
        *Feature: ContextHelp
    }
    *MenuSeparator: SEP_Ctx_One
    *MenuSeparator: SEP_Ctx_Two
    *MenuItem: MI_Ctx_Open
    {
        *Feature: DspTestOpen
    }
}
)";

// The fixture adds the features and dialogs of kActionSite to the sheet the base fixture sets up.
// It keeps one window, host_, as the dialog the tested controls sit in. A test installs a script
// for the dialog template, starts a command or a control's action, and the script presses a button
// while the modal call is still running.
class UICommandTest : public DisplayWindowTest {
  protected:
    std::string ExtraSite() const override { return kActionSite; }
    // The base fixture comes first. The host has the system's dialog class and is never shown; it
    // only has to exist as the parent of what the tests open.
    void SetUp() override {
        DisplayWindowTest::SetUp();
        host_ = CreateWindowExW(0, u"#32770", u"Host", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    }
    // The scripts capture locals of the test by reference, so they are dropped here and cannot run
    // once the test body has returned.
    void TearDown() override {
        if (host_) DestroyWindow(host_);
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    // A failed ASSERT in this helper returns from the helper only. The failure is recorded, but
    // the calling test goes on with the old setting.
    void Set(const std::string& feature, const std::string& option) {
        ASSERT_EQ(Data().SetOption(feature, option), S_OK) << feature << " := " << option;
    }
    // Gives an empty string both for an empty ID and for a failed read, so a caller cannot tell
    // the two apart.
    std::u16string UserID() {
        // An empty text reads as a failure.
        std::u16string id;
        return SUCCEEDED(Data().GetOptionW("SecurePrintUserID", id)) ? id : std::u16string();
    }
    // OnSelectAction and the list box positions work with option indices, not with names, so tests
    // translate through here.
    int OptionIndex(const std::string& option) {
        return static_cast<int>(Data().GetOptionIndex("DspTestAction", option));
    }

    HWND host_ = nullptr;
};

// Each row sets the job type and user ID, picks an option whose action opens a dialog, and lets
// the script change both settings before it presses a button. Example: row four starts with
// SecurePrint and no ID, the script picks DelayedPrint and cancels. The old SecurePrint comes
// back, but the job-type dialog does not keep it without an ID, so NormalPrint is expected. Row
// three does the same through a plain dialog and keeps SecurePrint.
TEST_F(UICommandTest, AnOptionActionOpensItsDialogAndCancelRestoresTheSettings) {
    TestUIInfo& owner = Owner();
    struct Case {
        const char* what;
        const char* option;    // the picked option of DspTestAction
        const char* jobType;   // before the dialog opens
        const char* userId;    // before the dialog opens
        bool ok;               // the user's button
        const char* changeTo;  // the job type the user picks inside
        INT_PTR result;
        const char* jobTypeAfter;
    };
    const Case cases[] = {
        {"OK keeps the change", "Plain", "NormalPrint", "", true, "SamplePrint", IDOK,
         "SamplePrint"},
        {"Cancel restores", "Plain", "NormalPrint", "", false, "SamplePrint", IDCANCEL,
         "NormalPrint"},
        {"Cancel of a plain dialog keeps a job type without ID", "Plain", "SecurePrint", "", false,
         "SamplePrint", IDCANCEL, "SecurePrint"},
        {"job type cancelled without ID falls back", "Secure", "SecurePrint", "", false,
         "DelayedPrint", IDCANCEL, "NormalPrint"},
        {"job type cancelled with ID is restored", "Secure", "SecurePrint", "alice", false,
         "DelayedPrint", IDCANCEL, "SecurePrint"},
        {"job type confirmed without ID", "Secure", "NormalPrint", "", true, "SecurePrint", IDOK,
         "SecurePrint"},
    };
    for (const Case& c : cases) {
        // Both settings are written anew for each row, since a row confirmed with OK leaves its
        // changes behind.
        Set("JobType", c.jobType);
        Set("SecurePrintUserID", c.userId);
        Qzpf::CCtrlBase control(&owner, &Data(), host_, "CMB_D903_Action", 0);
        ASSERT_TRUE(control.Initialize()) << c.what;
        control.UpdateDisplay();
        ASSERT_EQ(control.GetFeatureName(), "DspTestAction");
        HWND parent = nullptr;
        int runs = 0;
        // One script serves both targets, because the job-type dialog of the test site is declared
        // on the same template. It refers to this row's locals, so every row installs its own
        // before the dialog opens.
        qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
            ++runs;
            parent = GetParent(window);
            Set("JobType", c.changeTo);
            // The ID changes in every row, which gives Cancel a second setting to undo besides the
            // job type.
            ASSERT_EQ(Data().SetOptionW("SecurePrintUserID", u"inside"), S_OK);
            if (c.ok)
                qz::ui::PressDialogOk(window);
            else
                qz::ui::PressDialogCancel(window);
        });
        // The answer is the ID of the button that closed the dialog, IDOK or IDCANCEL, which
        // differs from the 0 of an action that opens nothing.
        EXPECT_EQ(control.OnSelectAction(OptionIndex(c.option)), c.result) << c.what;
        EXPECT_EQ(runs, 1) << c.what;
        // For a popup, GetParent gives the owner window, so this proves the dialog was opened
        // under the window the control was built with.
        EXPECT_EQ(parent, host_) << c.what;
        EXPECT_EQ(Option("JobType"), c.jobTypeAfter) << c.what;
        // Every other change made inside goes with Cancel too.
        EXPECT_EQ(UserID(),
                  c.ok ? u"inside" : std::u16string(c.userId, c.userId + strlen(c.userId)))
            << c.what;
    }
}

// Takes the way of a real pick: a combo box window, its selection message, and then the option's
// action.
TEST_F(UICommandTest, PickingAnOptionInAComboBoxOpensItsDialog) {
    TestUIInfo& owner = Owner();
    // The window's ID is 2904, the number in the *Resource entry of CMB_D903_Action. The control
    // has to find the box among the children of host_ by it, so the box is made before the
    // CComboBox.
    HWND box = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0,
                               100, 100, host_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(2904)),
                               nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    Qzpf::CComboBox combo(&owner, &Data(), host_, "CMB_D903_Action");
    ASSERT_EQ(combo.GetWindow(), box);
    ASSERT_TRUE(combo.Initialize());
    combo.UpdateDisplay();
    Set("JobType", "NormalPrint");
    int runs = 0;
    qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
        ++runs;
        Set("JobType", "SamplePrint");
        qz::ui::PressDialogOk(window);
    });
    struct Case {
        const char* option;
        int runsAfter;
    };
    // Picking "Plain" opens the dialog, picking it again (already current)
    // opens it again; an option without action opens nothing.
    for (const Case& c : {Case{"Plain", 1}, Case{"Plain", 2}, Case{"Stay", 2}}) {
        // Every option is shown: list position and option index agree.
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(OptionIndex(c.option)), 0);
        // CB_SETCURSEL moves the selection without notifying the parent, so the test builds the
        // WM_COMMAND itself: control ID in the low word, CBN_SELENDOK in the high word.
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(2904, CBN_SELENDOK),
                               reinterpret_cast<LPARAM>(box), host_);
        // The answer 1 does not tell whether a dialog ran: "Stay" gets it too, while the run count
        // stays at 2.
        EXPECT_EQ(combo.OnSelEndOK(message), 1) << c.option;
        EXPECT_EQ(runs, c.runsAfter) << c.option;
        EXPECT_EQ(Option("DspTestAction"), c.option);
    }
    EXPECT_EQ(Option("JobType"), "SamplePrint");
    DestroyWindow(box);
}

// Covers an option without an action, targets that are no dialog, an action of another kind, bad
// names and bad indices. All of them answer 0.
TEST_F(UICommandTest, AnActionThatOpensNoDialogAnswersZero) {
    TestUIInfo& owner = Owner();
    Qzpf::CCtrlBase control(&owner, &Data(), host_, "CMB_D903_Action", 0);
    ASSERT_TRUE(control.Initialize());
    control.UpdateDisplay();
    int runs = 0;
    // Should a dialog open by mistake, the script counts it and closes it, so the error shows in
    // runs.
    qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
        ++runs;
        qz::ui::PressDialogOk(window);
    });
    Set("JobType", "SecurePrint");
    for (const char* option : {"Stay", "Missing", "NotADialog", "Reset"})
        EXPECT_EQ(control.OnSelectAction(OptionIndex(option)), 0) << option;
    // The same lookup without an option in between, down to the empty name.
    for (const char* name : {"DLG_D999_Missing", "CHK_D900_EcoMode", "CTAB_C901_First", ""})
        EXPECT_EQ(control.OpenDialog(name), 0) << name;
    // Indices outside the option list, below and above it, are answered like an option without an
    // action.
    EXPECT_EQ(control.OnSelectAction(-1), 0);
    EXPECT_EQ(control.OnSelectAction(999), 0);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Option("JobType"), "SecurePrint");
    // A control without a sheet context or a data manager opens nothing.
    Qzpf::CCtrlBase orphan(nullptr, &Data(), host_, "CMB_D903_Action", 0);
    // This is the dialog that "Plain" opens in the other tests, so only the null sheet context can
    // explain the 0.
    EXPECT_EQ(orphan.OpenDialog("DLG_D900_DisplayTest"), 0);
    EXPECT_EQ(runs, 0);
}

// With no dialog to run, a command must answer 0 and skip its cancel handling as well. The job
// type SecurePrint would reveal a fallback to NormalPrint.
TEST_F(UICommandTest, CommandsWithoutADialogLeaveTheSettingsAlone) {
    Set("JobType", "SecurePrint");
    EXPECT_EQ(Qzpf::CUICmd_OpenDlg(nullptr, &Data()).Execute(), 0);
    EXPECT_EQ(Qzpf::CUICmd_OpenDlg_JobType(nullptr, &Data(), "DLG_D002_SecurePrint").Execute(), 0);
    EXPECT_EQ(Option("JobType"), "SecurePrint");
}

// Execute takes the snapshot and Restore writes it back, so only changes made between the two
// calls are undone.
TEST_F(UICommandTest, TheBackupRestoresEveryChangedFeature) {
    Set("JobType", "SecurePrint");
    Qzpf::CUICmd_SettingsBackup backup(&Data());
    // Without a snapshot there is nothing to restore.
    EXPECT_EQ(backup.Restore(), 1);
    EXPECT_EQ(Option("JobType"), "SecurePrint");
    // From here on the snapshot holds SecurePrint and the ready flag at False.
    EXPECT_EQ(backup.Execute(), 1);
    Set("JobType", "DelayedPrint");
    Set("IsCustomDlgReadyToClose", "True");
    EXPECT_EQ(backup.Restore(), 1);
    EXPECT_EQ(Option("JobType"), "SecurePrint");
    // The test never set this flag before the snapshot, so a feature still at its declared default
    // is restored like one that was set.
    EXPECT_EQ(Option("IsCustomDlgReadyToClose"), "False");
}

// Runs the same dialog once with OK and once with Cancel. The script raises the ready flag both
// times, and only OK may leave it raised.
TEST_F(UICommandTest, ACancelledPaperSizeDialogLeavesTheReadyFlagDown) {
    TestUIInfo& owner = Owner();
    const std::string paper = Option("PaperSize");
    for (bool ok : {true, false}) {
        // Here the dialog object is built by hand and not by a control, so its parent window has
        // to be set before the command runs it.
        Qzpf::CDspDlg dialog(&owner, &Data(), "DLG_D900_DisplayTest", 1);
        dialog.SetParentWindow(host_);
        qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
            Set("IsCustomDlgReadyToClose", "True");
            if (ok)
                qz::ui::PressDialogOk(window);
            else
                qz::ui::PressDialogCancel(window);
        });
        EXPECT_EQ(Qzpf::CUICmd_OpenDlg_CustomPaperSize(&dialog, &Data(), host_).Execute(),
                  ok ? IDOK : IDCANCEL);
        EXPECT_EQ(Option("IsCustomDlgReadyToClose"), ok ? "True" : "False") << ok;
        EXPECT_EQ(Option("PaperSize"), paper) << ok;
        // The OK round leaves the flag at True; the Cancel round must start from False as the
        // first one did.
        Set("IsCustomDlgReadyToClose", "False");
    }
}

TEST_F(UICommandTest, TheContextMenuShowsHelpAndRunsItsItemsActions) {
    TestUIInfo& owner = Owner();
    // The help request further down joins this path and the control's topic with "::".
    owner.helpFile = u"C:\\help\\qz.chm";
    Qzpf::CCtrlBase control(&owner, &Data(), host_, "CMB_D903_Action", 0);
    ASSERT_TRUE(control.Initialize());
    control.UpdateDisplay();
    // Right click at (-5, 300): the coordinates are signed.
    Qzpf::CMsgInfo click(WM_CONTEXTMENU, 0, MAKELPARAM(static_cast<WORD>(-5), 300), host_);
    // Both logs are emptied first, so the size checks below count only what the right clicks of
    // this test produce.
    qz::TakeMenuLog();
    qz::TakeHelpRequests();

    // Nothing chosen.
    qz::PushMenuAnswer(0);
    // An answer of 0 from the menu means that it was closed without a choice, and the handler
    // passes that on as 0.
    EXPECT_EQ(control.OnContextMenu(click), 0);
    std::vector<qz::MenuRecord> log = qz::TakeMenuLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].owner, host_);
    // The low word of the click is 0xFFFB. Read as unsigned it would place the menu at 65531 and
    // not at -5, which matters on a monitor left of the primary one.
    EXPECT_EQ(log[0].at.x, -5);
    EXPECT_EQ(log[0].at.y, 300);
    // The leading separator stays, the doubled one goes.
    std::vector<std::pair<UINT, UINT>> items;
    for (const qz::MenuItemRecord& item : log[0].items) items.emplace_back(item.id, item.type);
    // Five entries are declared and four remain. Separators use up IDs too, and the dropped one
    // leaves no gap, so the help item is 2 and the open item is 4, not 5.
    const std::vector<std::pair<UINT, UINT>> expected = {
        {1, MFT_SEPARATOR}, {2, MFT_STRING}, {3, MFT_SEPARATOR}, {4, MFT_STRING}};
    EXPECT_EQ(items, expected);

    // The help item opens the help on the control's topic.
    qz::PushMenuAnswer(2);
    EXPECT_EQ(control.OnContextMenu(click), 1);
    std::vector<qz::HelpRequest> help = qz::TakeHelpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].file, u"C:\\help\\qz.chm::action.htm");
    EXPECT_EQ(help[0].command, HH_DISPLAY_TOPIC);

    // The action item opens its dialog; Cancel undoes what was changed.
    Set("JobType", "NormalPrint");
    int runs = 0;
    // The job type is changed inside and then cancelled, so the menu's way to a dialog has to
    // include the same backup as a control's.
    qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
        ++runs;
        Set("JobType", "SamplePrint");
        qz::ui::PressDialogCancel(window);
    });
    // 4 is the open item in the list checked above. Its feature carries the action itself and has
    // no options.
    qz::PushMenuAnswer(4);
    // The item counts as handled although the user cancelled the dialog it opened.
    EXPECT_EQ(control.OnContextMenu(click), 1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Option("JobType"), "NormalPrint");
    for (const qz::HelpRequest& request : qz::TakeHelpRequests())
        EXPECT_NE(request.command, HH_DISPLAY_TOPIC);

    // A control without a help topic has no context menu.
    qz::TakeMenuLog();
    // This combo box is bound to the same feature and lacks the *HelpTopic line, so the missing
    // topic is what keeps the menu away.
    Qzpf::CCtrlBase plain(&owner, &Data(), host_, "CMB_D903_NoHelp", 0);
    ASSERT_TRUE(plain.Initialize());
    plain.UpdateDisplay();
    // If a menu did appear, this answer would choose its help item; the empty log shows that none
    // was built.
    qz::PushMenuAnswer(2);
    EXPECT_EQ(plain.OnContextMenu(click), 0);
    EXPECT_TRUE(qz::TakeMenuLog().empty());
}

}  // namespace
}  // namespace qztest
