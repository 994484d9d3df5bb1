// The accounting dialog's choices and the user-details pop-up's OK over a
// data manager of the test's own: which entry the pop-up needs and the OK
// state that follows, the accounting tool offered only with its component
// installed (a real in-process server in the class table, or none), the
// owner-name source's silent changes and emptied password, and the
// Defaults button of a user without rights.
#include "config/options/accounting_controls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "framework/constraints/cst_info.h"
#include "platform/com/combase.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "testing/user_id_server.h"

namespace qztest {
namespace {

using Options = std::map<std::string, std::string>;

// The sheet's handler: a conflict of the kind the test sets.
class SheetHandler : public ControlCstHandler {
  public:
    using ControlCstHandler::ControlCstHandler;
    // Zero until a test sets it, so the sheet reports no conflict by default.
    LONG conflict = 0;
    // The kind is both recorded in why and returned, as the handler under test must later override
    // both.
    LONG CheckConstraint(DWORD, DWORD, const char*, const char*, Qzpf::CWhyCstInfo& why,
                         bool) override {
        why.SetResult(conflict);
        return conflict;
    }
};

// A data manager whose solver answers as the test says.
class AccountingData : public LayoutDataMgr {
  public:
    // When false, the solver adds nothing and reports failure, which lets a test see that no
    // password is emptied either.
    bool solves = true;
    // The solution carries the feature's name plus "Partner" and the requested option, so it can
    // be told apart from the emptied password that the handler adds.
    bool SolveConstraintFor(DWORD, DWORD, const char* feature, const char* option,
                            Qzpf::CFinalSolutionsInfo& solutions) override {
        if (solves) solutions.SetSolution(std::string(feature) + "Partner", option);
        return solves;
    }
};

// The IDs 60 to 63 must follow the order of the controls array in SetUp, which hands them out by
// counting up from 60.
constexpr char kScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    COMBOBOX        60, 5, 5, 100, 60, CBS_DROPDOWNLIST
    COMBOBOX        61, 5, 25, 100, 60, CBS_DROPDOWNLIST
    PUSHBUTTON      "OK", 62, 5, 45, 50, 14
    PUSHBUTTON      "Defaults", 63, 60, 45, 50, 14
END
)rc";

// Each test creates the control it needs over the shared dialog, data manager and sheet handler;
// the fixture only prepares their layout and options.
class AccountingControlsTest : public OptionDialogTest {
  protected:
    // Calls UiTest's set-up directly and shows this file's own dialog script. The layout entries
    // tie each control name to its dialog ID and feature before any control is built.
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kScript, "accounting");
        // The handlers under test wrap whatever the data manager gives out as the sheet's handler,
        // so this has to be in place before a control is initialised.
        data_.cstHandler = &sheet_;
        const std::pair<const char*, const char*> controls[] = {
            {"CMB_D001_AccountingSystem", "AccountingSystem"},
            {"CMB_D001_SpecifyJobOwnerName", "SpecifyJobOwnerName_User"},
            {"BTN_D030_OK", "EnterUserDetailsOk"},
            {"BTN_D001_Defaults", "AccountingDefaults"}};
        // Counts up through the array: the accounting system gets 60, the owner-name source 61, OK
        // 62 and Defaults 63.
        UINT id = 60;
        for (const auto& [name, feature] : controls) {
            data_.layoutResources[{name, "Resource"}] = id++;
            data_.layoutFeature[name] = feature;
        }
        // The tool is the stored choice from the start, which gives the fallback to "None"
        // something to replace.
        data_.options["AccountingSystem"] = "UseTool";
        data_.optionLists["AccountingSystem"] = {"None", "UseTool"};
        data_.options["SpecifyJobOwnerName_User"] = "LoginName";
        data_.optionLists["SpecifyJobOwnerName_User"] = {"LoginName", "Specify"};
        data_.options["EnterUserDetailsOk"] = "Push";
        data_.options["AccountingDefaults"] = "Push";
    }
    // Runs after every test, whether or not it installed the server, so the results of the two
    // removals are not checked. Without them a registered component could carry over into the next
    // test.
    void TearDown() override {
        qz::UnregisterBuiltinModule(u"qzuserid.dll");
        RegDeleteKeyW(HKEY_CLASSES_ROOT, kServerKey);
        OptionDialogTest::TearDown();
    }
    void InstallComponent(HRESULT answer);

    static constexpr const char16_t* kServerKey = FakeUserIdServer::kServerKey;
    // Declared before sheet_, which is built from it; members are initialised in order of
    // declaration.
    AccountingData data_;
    SheetHandler sheet_{data_};
};

// The answer is set before the module is installed and registered, so the server is never
// available with the previous case's result. A failed assertion ends only this helper, not the
// test that called it.
void AccountingControlsTest::InstallComponent(HRESULT answer) {
    FakeUserIdServer::CreateAnswer() = answer;
    FakeUserIdServer::InstallModule();
    ASSERT_TRUE(FakeUserIdServer::Register());
}

// Calls the function directly, without a control or dialog. The cases cover each branch: the owner
// name under its selections, the billing ID, a kind that needs nothing, and the fallback used when
// "AccountSpecify" is absent.
TEST(UserDetailsOk, TheRequiredEntryFollowsTheAccountSettings) {
    struct Case {
        const char* what;
        Options options;
        std::string entry;
    } cases[] = {
        {"owner name with a user ID to pick",
         {{"AccountSpecify", "JobOwner"}, {"SelectAccountingID", "UserID"}},
         "JobOwnerName_Popup"},
        {"owner name, account ID chosen",
         {{"AccountSpecify", "JobOwner"}, {"SelectAccountingID", "AccountID"}},
         ""},
        {"owner name, no accounting ID",
         {{"AccountSpecify", "JobOwner"}, {"SelectAccountingID", "None"}},
         ""},
        {"owner name, selection unreadable", {{"AccountSpecify", "JobOwner"}}, ""},
        {"billing ID", {{"AccountSpecify", "BillingID"}}, "BillingID_Popup"},
        {"another kind", {{"AccountSpecify", "AccountID"}}, ""},
        {"unreadable on a Brillen device with an owner name",
         {{"pfsst_DevicePF", "Brillen"}, {"JobOwnerName_Popup", ""}},
         "JobOwnerName_Popup"},
        {"unreadable on a Brillen device without one",
         {{"pfsst_DevicePF", "Brillen"}},
         "BillingID_Popup"},
        {"unreadable elsewhere", {{"pfsst_DevicePF", "Other"}, {"JobOwnerName_Popup", ""}}, ""},
    };
    for (const Case& c : cases) {
        // A fresh manager for each case keeps options left out of the table unreadable, which
        // several cases depend on.
        LayoutDataMgr data;
        for (const auto& [feature, value] : c.options) data.options[feature] = value;
        EXPECT_EQ(Qzpf::RequiredUserDetailsEntry(&data), c.entry) << c.what;
    }
}

// Checks both the handler's answer and its effect on the real button. The inner state is what the
// sheet reports: 0 becomes 9 when the required entry is empty, while 10 stays 10 when the entry is
// filled.
TEST_F(AccountingControlsTest, OkIsDimmedWhileTheRequiredEntryIsEmpty) {
    Qzpf::CButton_EnterUserDetailsOk ok(&owner_, &data_, dialog_, "BTN_D030_OK", "DLG_D030");
    ASSERT_TRUE(ok.Initialize(nullptr));
    Qzpf::ICstHandler* handler = ok.GetOwnedCstHandler();
    ASSERT_NE(handler, nullptr);
    struct Case {
        const char* what;
        Options options;
        LONG inner;
        LONG state;
    } cases[] = {
        {"billing ID empty", {{"AccountSpecify", "BillingID"}, {"BillingID_Popup", ""}}, 0, 9},
        {"billing ID given", {{"AccountSpecify", "BillingID"}, {"BillingID_Popup", "B-7"}}, 0, 0},
        {"billing ID given, sheet hides it",
         {{"AccountSpecify", "BillingID"}, {"BillingID_Popup", "B"}},
         10,
         10},
        {"billing ID unreadable", {{"AccountSpecify", "BillingID"}}, 0, 0},
        {"owner name empty",
         {{"AccountSpecify", "JobOwner"},
          {"SelectAccountingID", "UserID"},
          {"JobOwnerName_Popup", ""}},
         0,
         9},
        {"owner name not required",
         {{"AccountSpecify", "JobOwner"},
          {"SelectAccountingID", "None"},
          {"JobOwnerName_Popup", ""}},
         0,
         0},
    };
    for (const Case& c : cases) {
        // Clears what the previous case set, since the data manager is shared; "billing ID
        // unreadable" would otherwise still find the text of the case before it.
        for (const char* f :
             {"AccountSpecify", "SelectAccountingID", "BillingID_Popup", "JobOwnerName_Popup"})
            data_.options.erase(f);
        for (const auto& [feature, value] : c.options) data_.options[feature] = value;
        // Set as the sheet's answer for the button's own feature, which the handler reads before
        // looking at the entry.
        data_.featureStates["EnterUserDetailsOk"] = c.inner;
        EXPECT_EQ(handler->GetFeatureConstraintState("EnterUserDetailsOk"), c.state) << c.what;
        // The window changes only when the display is refreshed, so this must come before the
        // enabled check.
        ok.UpdateDisplay();
        EXPECT_EQ(Enabled(62), c.state == 0) << c.what;
    }
}

// The tool needs all three conditions: the matching feature set, a registered server, and a server
// that creates its object. Each failing case breaks exactly one of them.
TEST_F(AccountingControlsTest, TheToolIsOfferedOnlyWithItsComponentInstalled) {
    struct Case {
        const char* what;
        const char* featureSet;
        bool registered;
        HRESULT create;
        bool offered;
    } cases[] = {
        {"installed", "QZ", true, S_OK, true},
        {"not installed", "QZ", false, S_OK, false},
        {"server refuses", "QZ", true, E_OUTOFMEMORY, false},
        {"another feature set", "XY", true, S_OK, false},
    };
    for (const Case& c : cases) {
        // Starts every case without a component. The second case would otherwise find the server
        // registered by the first.
        qz::UnregisterBuiltinModule(u"qzuserid.dll");
        RegDeleteKeyW(HKEY_CLASSES_ROOT, kServerKey);
        if (c.registered) InstallComponent(c.create);
        data_.options["pfsst_FeatureSet"] = c.featureSet;
        // Stored again for each case, because a case without the tool turns it into "None".
        data_.options["AccountingSystem"] = "UseTool";
        // A new combo box per case is needed, since the installed flag is fixed at the first
        // initialisation.
        Qzpf::CComboBox_AccountingSystem combo(&owner_, &data_, dialog_,
                                               "CMB_D001_AccountingSystem");
        ASSERT_TRUE(combo.Initialize(nullptr)) << c.what;
        // A stored tool choice without the tool falls back to none.
        EXPECT_EQ(data_.options["AccountingSystem"], c.offered ? "UseTool" : "None") << c.what;
        // The cast proves that the installed handler is the accounting one and gives access to its
        // flag.
        auto* handler =
            dynamic_cast<Qzpf::CCstHandler_AccountingSystem*>(combo.GetOwnedCstHandler());
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->IsComponentInstalled(), c.offered) << c.what;
        // The display information must use the override itself, or the hidden tool would never
        // reach the list.
        EXPECT_EQ(combo.GetDspInfo()->GetCstHandler(), handler);
        // Filled by the handler from empty. With the component installed nothing is added, so the
        // list may be empty and is checked before front() is used.
        Qzpf::CCstOptionsInfo constrained;
        handler->GetConstrainedOptions(0, 0, "AccountingSystem", constrained);
        const bool hidden = !constrained.GetList().empty() &&
                            constrained.GetList().front().option == "UseTool" &&
                            constrained.GetList().front().state == Qzpf::kCstHide;
        EXPECT_EQ(hidden, !c.offered) << c.what;
        // A second initialisation keeps what the first made.
        EXPECT_TRUE(combo.Initialize(nullptr));
        EXPECT_EQ(combo.GetOwnedCstHandler(), handler);
    }
}

// Covers the two halves of the handler: how a conflict is reported, and what a solution contains.
TEST_F(AccountingControlsTest, TheOwnerNameSourceChangesSilentlyAndEmptiesThePassword) {
    Qzpf::CComboBox_SpecifyJobOwnerName combo(&owner_, &data_, dialog_,
                                              "CMB_D001_SpecifyJobOwnerName");
    ASSERT_TRUE(combo.Initialize(nullptr));
    Qzpf::ICstHandler* handler = combo.GetOwnedCstHandler();
    ASSERT_NE(handler, nullptr);
    // One kind without a conflict and two with one: the first must come back as it is, the others
    // both as a silent change.
    for (LONG conflict : {Qzpf::kCstNormal, Qzpf::kCstChange, Qzpf::kCstSelection}) {
        sheet_.conflict = conflict;
        Qzpf::CWhyCstInfo why;
        const LONG expected =
            conflict == Qzpf::kCstNormal ? Qzpf::kCstNormal : Qzpf::kCstSilentChange;
        EXPECT_EQ(handler->CheckConstraintDefault(0, 0, "SpecifyJobOwnerName_User", "Specify", why),
                  expected);
        // Checked for conflicts only, where the handler rewrites the recorded result along with
        // the returned one.
        if (conflict != Qzpf::kCstNormal) EXPECT_EQ(why.GetResult(), Qzpf::kCstSilentChange);
    }
    // A null mode stands for an unreadable "AccountMode", which falls to the user password. The
    // last case has the solver fail, so nothing may be cleared.
    struct Case {
        const char* mode;
        bool solves;
        std::vector<std::string> cleared;
    } cases[] = {{"Administrator", true, {"JobOwnerNamePassword_Admin"}},
                 {"User", true, {"JobOwnerNamePassword_User"}},
                 {nullptr, true, {"JobOwnerNamePassword_User"}},
                 {"User", false, {}}};
    for (const Case& c : cases) {
        // Removed first so that the null case really leaves the option unset and does not inherit
        // "User" from the case before.
        data_.options.erase("AccountMode");
        if (c.mode) data_.options["AccountMode"] = c.mode;
        data_.solves = c.solves;
        Qzpf::CFinalSolutionsInfo solutions;
        EXPECT_EQ(
            handler->ResolveConstraints(0, 0, "SpecifyJobOwnerName_User", "Specify", solutions),
            c.solves);
        // Gathers the features whose solution is empty. The solver's partner solution carries
        // "Specify" and is left out, so for "User" exactly one name remains.
        std::vector<std::string> cleared;
        for (const Qzpf::CstSolution& s : solutions.GetSolutionList())
            if (s.option.empty()) cleared.push_back(s.feature);
        EXPECT_EQ(cleared, c.cleared) << (c.mode ? c.mode : "no mode");
        // The sheet's own solution stays part of it.
        EXPECT_EQ(solutions.Contains("SpecifyJobOwnerName_UserPartner", "Specify"), c.solves);
    }
}

// Follows the reset from start to end: choices go back to their defaults, texts are emptied, and
// an administrator's setting must survive.
TEST_F(AccountingControlsTest, DefaultsOfAUserWithoutRightsResetOnlyTheUsersOwnSettings) {
    const Options user = {{"AccountPopup_User", "On"},
                          {"DisplayPreviousAccountSettings_User", "False"},
                          {"HideJobOwnerName_User", "True"},
                          {"HideAccountID_User", "False"},
                          {"SpecifyJobOwnerName_User", "Specify"},
                          {"JobOwnerName_User", "anna"},
                          {"JobOwnerNamePassword_User", "secret"},
                          {"AccountID_User", "12"},
                          {"BillingID_User", "B-1"},
                          {"BillingIDPassword_User", "0000"},
                          {"JobOwnerName_Admin", "root"}};
    for (const auto& [feature, value] : user) data_.options[feature] = value;
    // Default and current value differ here, so the button has to write. "HideJobOwnerName_User"
    // below already equals its default and has to come out the same.
    data_.featureAttributes[{"AccountPopup_User", "DefaultOption"}] = {"Off"};
    data_.featureAttributes[{"DisplayPreviousAccountSettings_User", "DefaultOption"}] = {"True"};
    data_.featureAttributes[{"HideJobOwnerName_User", "DefaultOption"}] = {"True"};
    // "HideAccountID_User" has no default to go back to.
    data_.featureAttributes[{"SpecifyJobOwnerName_User", "DefaultOption"}] = {"LoginName"};
    data_.options["AccountMode"] = "User";
    // Together with the "User" mode this meets both conditions for the restricted reset.
    owner_.SetPermission(0);
    Qzpf::CButton_DefaultAccounting defaults(&owner_, &data_, dialog_, "BTN_D001_Defaults",
                                             "DLG_D001_Accounting");
    ASSERT_TRUE(defaults.Initialize(nullptr));
    // The state stands: this user may reset the own settings.
    for (int state : {Qzpf::kStateNormal, Qzpf::kStateGreyed})
        EXPECT_EQ(defaults.AdjustStateForDevice(state), state);
    defaults.ExecuteDefault();
    // "HideAccountID_User" keeps "False" because it has no default, and "JobOwnerName_Admin" keeps
    // "root" because it is in neither list of the user's settings. The five texts end up empty
    // whatever they held.
    const Options expected = {{"AccountPopup_User", "Off"},
                              {"DisplayPreviousAccountSettings_User", "True"},
                              {"HideJobOwnerName_User", "True"},
                              {"HideAccountID_User", "False"},
                              {"SpecifyJobOwnerName_User", "LoginName"},
                              {"JobOwnerName_User", ""},
                              {"JobOwnerNamePassword_User", ""},
                              {"AccountID_User", ""},
                              {"BillingID_User", ""},
                              {"BillingIDPassword_User", ""},
                              {"JobOwnerName_Admin", "root"}};
    // Compares feature by feature, so the other options the fixture stored do not matter.
    for (const auto& [feature, value] : expected)
        EXPECT_EQ(data_.options[feature], value) << feature;

    // In another mode, or with rights, it is an ordinary Defaults button:
    // greyed for a user without rights.
    data_.options["AccountMode"] = "Administrator";
    // Permission is still withheld, but the mode no longer matches, so the decision goes to the
    // base class, which greys the button.
    EXPECT_EQ(defaults.AdjustStateForDevice(Qzpf::kStateNormal), Qzpf::kStateGreyed);
    data_.options["AccountMode"] = "User";
    // With permission granted the restricted reset does not apply even in "User" mode, so the base
    // class decides the state again.
    owner_.SetPermission(1);
    data_.options["JobOwnerName_User"] = "anna";
    EXPECT_EQ(defaults.AdjustStateForDevice(Qzpf::kStateNormal), Qzpf::kStateGreyed);
}

}  // namespace
}  // namespace qztest
