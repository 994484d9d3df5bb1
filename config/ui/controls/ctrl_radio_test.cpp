/*
 * Runs the radio group against a real dialog, made from a resource script, and a data manager
 * whose maps the tests fill by hand. The fixture describes one group over a feature with two
 * options and three buttons, so a surplus button is present unless a test changes the lists. Tests
 * adjust the maps, create the group, and then compare the windows' texts, checks and states, or
 * the set calls the data manager recorded. The last two use the same dialog for the unit group and
 * for a static unit text.
 */
#include "config/ui/controls/ctrl_radio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/core/prop_sheet.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/controls/testing/control_data.h"
#include "framework/constraints/cst_info.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace qztest {
namespace {

// The button ids run from 11 to 13 without a gap because they are checked as a range. The "Keep"
// texts show whether a button's text was overwritten. Control 20 lies outside the group: it serves
// as the foreign window and later holds the unit text.
constexpr char kRadioScript[] = R"rc(
100 DIALOGEX 0, 0, 200, 100
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    GROUPBOX        "", 10, 5, 5, 150, 50
    AUTORADIOBUTTON "Keep 1", 11, 10, 15, 100, 8, WS_GROUP
    AUTORADIOBUTTON "Keep 2", 12, 10, 25, 100, 8
    AUTORADIOBUTTON "Keep 3", 13, 10, 35, 100, 8
    LTEXT           "", 20, 5, 60, 50, 8
END
)rc";

// Returning true for WM_INITDIALOG accepts the default focus; for the other messages false leaves
// the handling to the dialog manager.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// Holds the data, the owner and the windows that a group refers to, so they outlive the groups
// made inside a test.
class RadioGroupTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        HINSTANCE module = LoadResources(kRadioScript, "radio_test");
        ASSERT_NE(module, nullptr);
        // The dialog template is a child window and needs a parent. The parent is visible because
        // a child counts as visible only while its ancestors are.
        host_ = CreateWindowExW(0, u"Static", u"Sheet", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
        dialog_ = CreateDialogParamW(module, MAKEINTRESOURCEW(100), host_, &PlainDialog, 0);
        ASSERT_NE(dialog_, nullptr);
        // Permission is granted here, since without it the buttons come out greyed and the state
        // tests could not tell the reasons apart.
        owner_.SetPermission(1);
        // A group over a feature with two options and three buttons.
        data_.options["Tone"] = "Dark";
        // The order matters: Light is option 0 and belongs to button 11, Dark is option 1 and
        // belongs to button 12, and button 13 is left over.
        data_.optionLists["Tone"] = {"Light", "Dark"};
        data_.featureNames["Tone"] = u"Tone";
        data_.optionNames[{"Tone", "Light"}] = u"&Light";
        data_.optionNames[{"Tone", "Dark"}] = u"Dark";
        data_.layoutTypes["RBN_T001_Tone"] = 15;
        data_.layoutFeature["RBN_T001_Tone"] = "Tone";
        // The group box serves both as the group's own control and as the place of its title,
        // hence the same id twice.
        data_.layoutResources[{"RBN_T001_Tone", "Resource"}] = 10;
        data_.layoutResources[{"RBN_T001_Tone", "Title"}] = 10;
        data_.layoutChildren["RBN_T001_Tone"] = {"RBT_1", "RBT_2", "RBT_3"};
        for (int i = 1; i <= 3; ++i)
            data_.layoutResources[{"RBT_" + std::to_string(i), "Resource"}] =
                static_cast<UINT>(10 + i);
    }
    void TearDown() override {
        // Destroying the host takes its child dialog along, so dialog_ needs no call of its own.
        if (host_) DestroyWindow(host_);
        UiTest::TearDown();
    }
    // Brings a group to the state in which it is on the screen. Initialize alone leaves the button
    // list empty; the display update fills it. Data that should affect the first display must be
    // set before this call.
    std::unique_ptr<Qzpf::CRadioButtons> Group() {
        auto group =
            std::make_unique<Qzpf::CRadioButtons>(&owner_, &data_, dialog_, "RBN_T001_Tone");
        EXPECT_TRUE(group->Initialize(nullptr));
        group->OnShowDisplay(0);
        return group;
    }
    HWND Item(int id) { return GetDlgItem(dialog_, id); }

    LayoutDataMgr data_;
    Qzpf::CSystemUIInfo owner_{Qzpf::kUIKindDocument, nullptr, nullptr, nullptr};
    HWND host_ = nullptr;
    HWND dialog_ = nullptr;
};

TEST_F(RadioGroupTest, ButtonsShowTheOptionsAndTheCurrentOneIsChecked) {
    auto group = Group();
    EXPECT_EQ(qz::ui::Text(Item(11)), u"&Light");
    EXPECT_EQ(qz::ui::Text(Item(12)), u"Dark");
    // A button without an option keeps its text.
    EXPECT_EQ(qz::ui::Text(Item(13)), u"Keep 3");
    // The fixture's current option is Dark, at index 1, so the second button carries the check.
    EXPECT_EQ(qz::ui::CheckState(Item(12)), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(qz::ui::CheckState(Item(11)), static_cast<UINT>(BST_UNCHECKED));
    // The group's title is the feature's name.
    EXPECT_EQ(qz::ui::Text(Item(10)), u"Tone");
}

TEST_F(RadioGroupTest, AClickSelectsTheButtonsOptionAndPostsOnce) {
    auto group = Group();
    // Sets the check that an automatic radio button would set by itself before it notifies its
    // parent. OnCommand looks at this check and not at the id in the message.
    CheckRadioButton(dialog_, 11, 13, 11);
    Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(11, BN_CLICKED),
                           reinterpret_cast<LPARAM>(Item(11)), dialog_);
    EXPECT_EQ(group->OnCommand(message), 1);
    EXPECT_EQ(data_.options["Tone"], "Light");
    EXPECT_TRUE(message.IsPosted());
    // With no button checked there is nothing to choose: the option stays.
    data_.setCalls.clear();
    // An id of 0 lies outside the range, so this clears all three buttons. The message still names
    // button 11, which shows that the check marks decide.
    CheckRadioButton(dialog_, 11, 13, 0);
    Qzpf::CMsgInfo none(WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), reinterpret_cast<LPARAM>(Item(11)),
                        dialog_);
    EXPECT_EQ(group->OnCommand(none), 1);
    EXPECT_TRUE(data_.setCalls.empty());
    EXPECT_FALSE(none.IsPosted());
    MSG msg;
    // Empties the queue so that the posted settings message does not reach a later test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(RadioGroupTest, ToolTipsKeepTheTextFromTheFirstBlankAndFitTheirBuffer) {
    struct Case {
        const char* what;
        std::u16string option;
        std::u16string tip;
    };
    // In the last case the text is "x", a blank and 120 letters. Cutting before the blank leaves
    // 121 units, and the buffer takes 79 of them: the blank and 78 letters.
    const std::u16string longWord(120, u'w');
    const Case cases[] = {
        {"blank", u"&Very Light", u" Light"},
        {"no blank", u"Li&ght", u"Light"},
        {"accelerator in brackets", u"Light (&L)", u" "},
        {"too long", u"x " + longWord, u" " + longWord.substr(0, 78)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.optionNames[{"Tone", "Light"}] = c.option;
        // A new group for each case, because the option name is changed before the group reads it.
        auto group = Group();
        NMTTDISPINFOW request{};
        // The tool is identified by its window handle, which is what the group compares with its
        // buttons.
        request.hdr.idFrom = reinterpret_cast<UINT_PTR>(Item(11));
        request.hdr.code = TTN_GETDISPINFOW;
        Qzpf::CMsgInfo message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request), dialog_);
        group->OnGetToolTipText(message);
        // The text has to be in the request's own buffer, as a pointer to a local string would be
        // stale after the call.
        ASSERT_EQ(request.lpszText, request.szText);
        EXPECT_EQ(std::u16string(request.szText), c.tip);
    }
}

TEST_F(RadioGroupTest, WithoutPermissionEveryButtonIsGreyed) {
    // Must come before the group is made, since the button states are worked out while it is
    // shown.
    owner_.SetPermission(0);
    auto group = Group();
    for (int id : {11, 12}) {
        EXPECT_TRUE(qz::ui::IsVisible(Item(id)));
        EXPECT_FALSE(qz::ui::IsEnabled(Item(id)));
    }
}

// An option the rules dim greys its own button; the others stay usable.
TEST_F(RadioGroupTest, ADimmedOptionGreysOnlyItsButton) {
    qztest::ControlCstHandler rules(data_);
    data_.cstHandler = &rules;
    // Only Light is dimmed, so button 11 must be disabled but visible, and button 12 must not be
    // affected.
    data_.optionStates["Tone"] = {{"Light", Qzpf::kCstDimOut}};
    auto group = Group();
    EXPECT_TRUE(qz::ui::IsVisible(Item(11)));
    EXPECT_FALSE(qz::ui::IsEnabled(Item(11)));
    EXPECT_TRUE(qz::ui::IsEnabled(Item(12)));
}

TEST_F(RadioGroupTest, AGroupWhoseFeatureIsMissingHidesEveryButton) {
    data_.layoutFeature["RBN_T001_Tone"] = "Missing";
    // Made by hand because Group() expects Initialize to succeed, and here it has to fail. No
    // display update follows, so the hiding is the work of Initialize alone.
    Qzpf::CRadioButtons group(&owner_, &data_, dialog_, "RBN_T001_Tone");
    EXPECT_FALSE(group.Initialize(nullptr));
    for (int id : {10, 11, 12, 13}) EXPECT_FALSE(qz::ui::IsVisible(Item(id)));
}

TEST_F(RadioGroupTest, AFeatureThatGoesAwayHidesTheWholeGroup) {
    auto group = Group();
    EXPECT_TRUE(qz::ui::IsVisible(Item(11)));
    // The model no longer lists the feature: the group and every button go.
    data_.options.erase("Tone");
    // Only the state is updated, with no new Initialize, so the group must notice by itself that
    // its feature is gone. The box with id 10 has to disappear too.
    group->UpdateState();
    for (int id : {10, 11, 12, 13}) EXPECT_FALSE(qz::ui::IsVisible(Item(id)));
}

TEST_F(RadioGroupTest, ACurrentOptionWithoutAButtonChecksNone) {
    // Four options meet three buttons. Black is index 3, past the last button, so none is checked;
    // Grey is index 2 and checks button 13.
    data_.optionLists["Tone"] = {"Light", "Dark", "Grey", "Black"};
    data_.options["Tone"] = "Black";
    auto group = Group();
    for (int id : {11, 12, 13})
        EXPECT_EQ(qz::ui::CheckState(Item(id)), static_cast<UINT>(BST_UNCHECKED)) << id;
    data_.options["Tone"] = "Grey";
    group->UpdateDisplay();
    EXPECT_EQ(qz::ui::CheckState(Item(13)), static_cast<UINT>(BST_CHECKED));
}

// The third button stands for no option of the two: it cannot be picked, and a
// click that reaches it anyway changes nothing, not even to a hidden option.
TEST_F(RadioGroupTest, AButtonWithoutAnOptionIsGreyedAndPicksNothing) {
    qztest::ControlCstHandler rules(data_);
    data_.cstHandler = &rules;
    // The second round hides Light, so that the positions among the shown options differ from the
    // option indexes. In both rounds the third button must lead to no change.
    for (const bool lightHidden : {false, true}) {
        SCOPED_TRACE(lightHidden ? "Light hidden" : "both shown");
        data_.optionStates["Tone"] = {};
        if (lightHidden) data_.optionStates["Tone"] = {{"Light", Qzpf::kCstHide}};
        data_.options["Tone"] = "Dark";
        auto group = Group();
        EXPECT_TRUE(qz::ui::IsVisible(Item(13)));
        EXPECT_FALSE(qz::ui::IsEnabled(Item(13)));
        EXPECT_EQ(qz::ui::Text(Item(13)), u"Keep 3");
        EXPECT_TRUE(qz::ui::IsEnabled(Item(12)));
        data_.setCalls.clear();
        // Checks the greyed button directly, as a user could not. Its index is 2, past the two
        // options, so no set call may be recorded.
        CheckRadioButton(dialog_, 11, 13, 13);
        Qzpf::CMsgInfo click(WM_COMMAND, MAKEWPARAM(13, BN_CLICKED),
                             reinterpret_cast<LPARAM>(Item(13)), dialog_);
        EXPECT_EQ(group->OnCommand(click), 1);
        EXPECT_EQ(data_.options["Tone"], "Dark");
        EXPECT_TRUE(data_.setCalls.empty());
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    data_.cstHandler = nullptr;  // the rules go with this test
}

// Messages of the group box and of each button belong to the group; others not.
TEST_F(RadioGroupTest, TheGroupOwnsItsBoxAndItsButtons) {
    // The buttons are known to the group only after it has been shown, so the ownership tests need
    // Group() and not just the constructor.
    auto group = Group();
    for (int id : {10, 11, 12, 13}) {
        EXPECT_TRUE(group->HasWindow(Item(id))) << id;
        EXPECT_TRUE(group->HasControlID(id)) << id;
    }
    // A neighbouring control and a null window must both be refused; otherwise the group would
    // claim messages that are not its own.
    EXPECT_FALSE(group->HasWindow(Item(20)));
    EXPECT_FALSE(group->HasWindow(nullptr));
    EXPECT_FALSE(group->HasControlID(20));
}

TEST_F(RadioGroupTest, UnitGroupsOpenOnTheDefaultUnit) {
    data_.options["Units"] = "Inches";
    data_.optionLists["Units"] = {"Millimeter", "Inches"};
    data_.featureAttributes[{"Units", "DefaultOption"}] = {"Millimeter"};
    data_.layoutFeature["RBN_T001_Tone"] = "Units";
    // The first round starts away from the default and expects one set call, the second starts on
    // it and expects none. Each round needs a new group, because one that has been initialized
    // would skip the default.
    for (const char* current : {"Inches", "Millimeter"}) {
        SCOPED_TRACE(current);
        data_.options["Units"] = current;
        data_.setCalls.clear();
        Qzpf::CRadioButtons_Units group(&owner_, &data_, dialog_, "RBN_T001_Tone");
        EXPECT_TRUE(group.Initialize(nullptr));
        EXPECT_EQ(data_.options["Units"], "Millimeter");
        // A group already on its default sets nothing.
        EXPECT_EQ(data_.setCalls.size(), std::string(current) == "Inches" ? 1u : 0u);
        // Once made, it is not set back again.
        data_.options["Units"] = "Inches";
        EXPECT_TRUE(group.Initialize(nullptr));
        EXPECT_EQ(data_.options["Units"], "Inches");
    }
}

TEST_F(RadioGroupTest, UnitTextsFollowTheUnitsSetting) {
    // The strings are found by number in the default string table. Pica has no entry here, and the
    // text must then be empty instead of keeping the previous unit.
    data_.defaultStrings = {{13093, u"mm"}, {13094, u"in."}, {35235, u"pt"}};
    data_.options["Width"] = "2100";
    data_.layoutFeature["TXT_T001_Unit"] = "Width";
    data_.layoutResources[{"TXT_T001_Unit", "Resource"}] = 20;
    Qzpf::CStaticText_Units text(&owner_, &data_, dialog_, "TXT_T001_Unit", "TAB_T001", 0);
    ASSERT_TRUE(text.Initialize(nullptr));
    for (const auto& [units, shown] : std::initializer_list<std::pair<const char*, std::u16string>>{
             {"Millimeter", u"mm"}, {"Inches", u"in."}, {"Point", u"pt"}, {"Pica", u""}}) {
        SCOPED_TRACE(units);
        data_.options["Units"] = units;
        // The same text object is updated for each unit, so it must read the Units option again on
        // each update and not keep the one from Initialize.
        text.UpdateDisplay();
        EXPECT_EQ(qz::ui::Text(Item(20)), shown);
    }
}

}  // namespace
}  // namespace qztest
