// The installable options list and the device information controls: rows in
// two columns, a double-click that steps a changeable option and forgets the
// device's address (and nothing for a dimmed option or a user without
// permission), the settings-to-change choice and the Defaults button that
// forget it too, the result box emptied when shown, and the communication
// switch that reads the device only when switched on.
#include "config/options/device_info_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"

namespace qztest {
namespace {

// The list is only 14 units high, enough for one row, which lets a test see the scroll bar come
// and go. Item 30096 has to match kBidiOnItem, or the switch would not recognise its "On" button.
constexpr char kDeviceScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 200
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    LTEXT           "Options", 89, 5, 5, 100, 10
    LISTBOX         90, 5, 15, 200, 14, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY
    COMBOBOX        91, 5, 60, 100, 60, CBS_DROPDOWNLIST
    PUSHBUTTON      "Defaults", 92, 5, 80, 50, 14
    EDITTEXT        93, 5, 100, 200, 14, ES_READONLY
    AUTORADIOBUTTON "On", 30096, 5, 120, 50, 10
    AUTORADIOBUTTON "Off", 30097, 60, 120, 50, 10
END
)rc";

// Pairs a real dialog with an in-memory data manager. Tests build a control over both, send it
// messages directly, and then check the data's options, the order of its set calls, or the state
// of the dialog items.
class DeviceInfoTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kDeviceScript, "device");
        data_.cstHandler = &constraints_;
        // Item 89 is registered as the list's title, which the state test expects to be greyed and
        // hidden along with the list.
        Element("LST_D032_InstallableOptionList", "InstallableOptionList", 90, 89);
        Element("CMB_D032_SettingsToChange", "SettingsToChange", 91);
        Element("BTN_D032_OptionsDefault", "OptionsDefault", 92);
        Element("EDT_D038_ADCResult", "ADCResult", 93);
        // The switch itself has a feature but no dialog item, so the id is 0; its two buttons
        // below have items but no feature, and the children entry ties them together.
        Element("RBN_D038_BiDirectionalCommunication", "BiDirectionalCommunication", 0);
        Element("RBN_D038_BiDirectionalCommunication_On", "", 30096);
        Element("RBN_D038_BiDirectionalCommunication_Off", "", 30097);
        data_.layoutChildren["RBN_D038_BiDirectionalCommunication"] = {
            "RBN_D038_BiDirectionalCommunication_Off", "RBN_D038_BiDirectionalCommunication_On"};
        // The options of this list are names of other features. HardDisk is an option here and
        // also has its own values "Off" and "On" further down.
        data_.optionLists["InstallableOptionList"] = {"HardDisk", "Finisher", "FaxModule"};
        data_.options["InstallableOptionList"] = "HardDisk";
        // The ampersands, here at the start and in "Fa&x" inside the word, check that mnemonics
        // are removed from the name column.
        data_.optionNames[{"InstallableOptionList", "HardDisk"}] = u"&Hard Disk";
        data_.optionNames[{"InstallableOptionList", "Finisher"}] = u"Finisher";
        data_.optionNames[{"InstallableOptionList", "FaxModule"}] = u"Fa&x";
        Options("HardDisk", {"Off", "On"}, "Off");
        data_.optionNames[{"HardDisk", "Off"}] = u"Not Installed";
        data_.optionNames[{"HardDisk", "On"}] = u"Installed";
        Options("Finisher", {"None", "Standard"}, "None");
        // The values of this feature get no display names on purpose, so its value column must
        // stay blank.
        Options("FaxModule", {"Off", "On"}, "On");
        Options("BiDirectionalCommunication", {"Off", "On"}, "Off");
        Options("SettingsToChange", {"Options", "Paper"}, "Options");
        // Starts non-empty, as does the result below, so that a test can tell a cleared value from
        // one that was never set.
        data_.options["NetworkAddress"] = "10.0.0.1";
        data_.options["ADCResult"] = "done";
        data_.options["OptionsDefault"] = "A";
    }
    // An empty feature or a zero id registers nothing, so one helper serves groups, buttons and
    // titled controls.
    void Element(const char* name, const char* feature, UINT id, UINT title = 0) {
        if (*feature) data_.layoutFeature[name] = feature;
        if (id) data_.layoutResources[{name, "Resource"}] = id;
        if (title) data_.layoutResources[{name, "Title"}] = title;
    }
    void Options(const char* feature, std::vector<std::string> options, const char* current) {
        data_.optionLists[feature] = std::move(options);
        data_.options[feature] = current;
    }
    // The position of the first call that set `feature`, or -1.
    int SetAt(const char* feature) const {
        // Stops at the first match, so a later write of the same feature does not alter the
        // answer. Tests clear setCalls beforehand to measure one action alone.
        for (size_t i = 0; i < data_.setCalls.size(); ++i)
            if (data_.setCalls[i].first == feature) return static_cast<int>(i);
        return -1;
    }
    INT_PTR DoubleClick(Qzpf::CListBox_OptionList& list, int row, bool& posted) {
        // The handler asks the list box for its selection instead of reading a row from the
        // message, so the row must be selected first.
        SendMessageW(Item(90), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(90, LBN_DBLCLK),
                               reinterpret_cast<LPARAM>(Item(90)), dialog_);
        const INT_PTR handled = list.OnCommand(message);
        // Each call builds a fresh message, so posted reflects this double-click alone and not an
        // earlier one.
        posted = message.IsPosted();
        return handled;
    }

    LayoutDataMgr data_;
    ControlCstHandler constraints_{data_};
};

TEST_F(DeviceInfoTest, RowsShowEachOptionAndItsValue) {
    Qzpf::CListBox_OptionList list(&owner_, &data_, dialog_, "LST_D032_InstallableOptionList");
    ASSERT_TRUE(list.Initialize(nullptr));
    list.UpdateDisplay();
    // One row for each of the three entries in the list's option list.
    EXPECT_EQ(SendMessageW(Item(90), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(list.ColumnName(0), u"Hard Disk");
    EXPECT_EQ(list.ColumnValue(0), u"Not Installed");
    EXPECT_EQ(list.ColumnName(2), u"Fax");
    EXPECT_EQ(list.ColumnValue(2), u"");  // an option without a display name
    EXPECT_EQ(list.ColumnName(3), u"");
    // Position -1 is what an empty selection yields, and 3 is the first one past the rows; both
    // must give blank text, not the first option.
    EXPECT_EQ(list.ColumnName(-1), u"");
    // Three rows do not fit into the list of one row: the vertical scroll bar shows.
    EXPECT_GT(list.GetRowHeight(), 0);
    EXPECT_NE(GetWindowLongPtrW(Item(90), GWL_STYLE) & WS_VSCROLL, 0);
    // Shrinking the option list behind the control's back checks that the next update refills the
    // rows and takes the scroll bar away again.
    data_.optionLists["InstallableOptionList"] = {"HardDisk"};
    list.UpdateDisplay();
    EXPECT_EQ(SendMessageW(Item(90), LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(GetWindowLongPtrW(Item(90), GWL_STYLE) & WS_VSCROLL, 0);
}

TEST_F(DeviceInfoTest, ADoubleClickStepsAChangeableOptionAndForgetsTheAddress) {
    Qzpf::CListBox_OptionList list(&owner_, &data_, dialog_, "LST_D032_InstallableOptionList");
    ASSERT_TRUE(list.Initialize(nullptr));
    list.UpdateDisplay();
    bool posted = false;
    // Row 0 is HardDisk, currently "Off" out of {"Off", "On"}, so the step lands on "On".
    EXPECT_EQ(DoubleClick(list, 0, posted), 1);
    EXPECT_TRUE(posted);
    EXPECT_EQ(data_.options["HardDisk"], "On");
    EXPECT_EQ(data_.options["NetworkAddress"], "");
    EXPECT_EQ(list.ColumnValue(0), u"Installed");

    // A dimmed option changes nothing and keeps the address.
    data_.options["NetworkAddress"] = "10.0.0.1";
    // A constraint state of 9 makes a feature greyed, which is no longer the normal state the
    // double-click requires, so row 1 returns 0.
    data_.featureStates["Finisher"] = 9;
    EXPECT_EQ(DoubleClick(list, 1, posted), 0);
    EXPECT_FALSE(posted);
    EXPECT_EQ(data_.options["Finisher"], "None");
    EXPECT_EQ(data_.options["NetworkAddress"], "10.0.0.1");

    // Without permission to change settings, nothing happens.
    owner_.SetPermission(0);
    // The result is 1, unlike the dimmed case, because a refusal for lack of permission counts as
    // handled. HardDisk keeps the "On" of the first double-click.
    EXPECT_EQ(DoubleClick(list, 0, posted), 1);
    EXPECT_FALSE(posted);
    EXPECT_EQ(data_.options["HardDisk"], "On");
    EXPECT_EQ(data_.options["NetworkAddress"], "10.0.0.1");
}

TEST_F(DeviceInfoTest, TheListIsGreyedOrHiddenWithItsTitle) {
    Qzpf::CListBox_OptionList list(&owner_, &data_, dialog_, "LST_D032_InstallableOptionList");
    ASSERT_TRUE(list.Initialize(nullptr));
    struct Case {
        LONG constraint;  // of the list's feature
        bool shown, enabled;
    } cases[] = {{0, true, true}, {9, true, false}, {10, false, false}};
    // State 0 leaves the list usable, 9 greys it and 10 hides it. One control runs through all
    // three in turn, so each update must replace the state left by the one before.
    for (const Case& c : cases) {
        data_.featureStates["InstallableOptionList"] = c.constraint;
        list.UpdateDisplay();
        EXPECT_EQ(Shown(90), c.shown) << c.constraint;
        EXPECT_EQ(Shown(89), c.shown) << c.constraint;
        EXPECT_EQ(Enabled(90), c.enabled) << c.constraint;
        EXPECT_EQ(Enabled(89), c.enabled) << c.constraint;
    }
}

TEST_F(DeviceInfoTest, ChangesByHandForgetTheAddressFirst) {
    Qzpf::CComboBox_SettingsToChange settings(&owner_, &data_, dialog_,
                                              "CMB_D032_SettingsToChange");
    ASSERT_TRUE(settings.Initialize(nullptr));
    // The notification code sits in the high word of wParam and is what the combo box tests; the
    // window handle in lParam is left at 0.
    Qzpf::CMsgInfo change(WM_COMMAND, MAKEWPARAM(91, CBN_SELCHANGE), 0, dialog_);
    settings.OnCommand(change);
    EXPECT_EQ(data_.options["NetworkAddress"], "");

    // The Defaults button: the address, the options' defaults and the creep sizes.
    data_.options["NetworkAddress"] = "10.0.0.1";
    // Covers both outcomes of the default lookup: the first of two values is taken, so "12"
    // becomes "3", while the empty list leaves ThickPaperCreepSize at "7".
    data_.featureAttributes[{"NormalPaperCreepSize", "DefaultOption"}] = {"3", "12"};
    data_.featureAttributes[{"ThickPaperCreepSize", "DefaultOption"}] = {};
    data_.options["NormalPaperCreepSize"] = "12";
    data_.options["ThickPaperCreepSize"] = "7";
    // Drops the calls recorded so far, so that position 0 below means the very first write made by
    // ExecuteDefault.
    data_.setCalls.clear();
    Qzpf::CButton_DefaultOptions defaults(&owner_, &data_, dialog_, "BTN_D032_OptionsDefault",
                                          "DLG_D032");
    defaults.ExecuteDefault();
    EXPECT_EQ(SetAt("NetworkAddress"), 0);
    EXPECT_EQ(data_.options["NetworkAddress"], "");
    EXPECT_EQ(data_.options["NormalPaperCreepSize"], "3");
    EXPECT_EQ(data_.options["ThickPaperCreepSize"], "7");

    // The result box is emptied each time it is shown.
    Qzpf::CEdit_ADCResult result(&owner_, &data_, dialog_, "EDT_D038_ADCResult");
    ASSERT_TRUE(result.Initialize(nullptr));
    // SetUp put "done" into the result, and showing the box has to remove it.
    result.OnShowDisplay(0);
    EXPECT_EQ(data_.options["ADCResult"], "");
}

TEST_F(DeviceInfoTest, SwitchingCommunicationOnReadsTheDeviceFirst) {
    // The text the retrieval reports when it cannot read a device; finding it in ADCResult proves
    // that a retrieval ran.
    data_.defaultStrings[30108] = u"The device could not be read.";
    Qzpf::CRadioButtons_BiDirectionalCommunication bidi(&owner_, &data_, dialog_,
                                                        "RBN_D038_BiDirectionalCommunication");
    ASSERT_TRUE(bidi.Initialize(nullptr));
    bidi.UpdateDisplay();
    struct Case {
        int button;
        const char* option;
        bool reads;
    } cases[] = {{30097, "Off", false}, {30096, "On", true}};
    // "Off" comes first and must not touch the result; "On" then makes a real change, since the
    // option is "Off" by that time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        data_.setCalls.clear();
        // The click goes straight to the handler and no button is really pressed, so the checked
        // state the handler looks at has to be set by hand.
        CheckRadioButton(dialog_, 30096, 30097, c.button);
        Qzpf::CMsgInfo click(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(Item(c.button)), dialog_);
        EXPECT_EQ(bidi.OnCommand(click), 1);
        EXPECT_EQ(data_.options["BiDirectionalCommunication"], c.option);
        const int read = SetAt("ADCResult");
        if (!c.reads) {
            // No recorded write of ADCResult means that no retrieval took place.
            EXPECT_EQ(read, -1);
            continue;
        }
        // No device to read here: the outcome is reported, before the switch moves.
        ASSERT_GE(read, 0);
        EXPECT_EQ(data_.options["ADCResult"], "The device could not be read.");
        // Compares positions in the recorded calls. If the switch had never been set, SetAt would
        // give -1 and the check would fail too.
        EXPECT_LT(read, SetAt("BiDirectionalCommunication"));
    }
    // The get-printer-information button reads the device on a click only.
    Element("BTN_D038_GetPrinterInfomation", "OptionsDefault", 92);
    Qzpf::CButton_GetprinterInfomation get(&owner_, &data_, dialog_,
                                           "BTN_D038_GetPrinterInfomation", "DLG_D038");
    // Cleared because the loop left the failure text behind, which would otherwise hide whether
    // the focus message started a retrieval.
    data_.options["ADCResult"] = "";
    Qzpf::CMsgInfo focus(WM_COMMAND, MAKEWPARAM(92, BN_SETFOCUS), 0, dialog_);
    get.OnCommand(focus);
    EXPECT_EQ(data_.options["ADCResult"], "");
    Qzpf::CMsgInfo click(WM_COMMAND, MAKEWPARAM(92, BN_CLICKED), 0, dialog_);
    get.OnCommand(click);
    EXPECT_EQ(data_.options["ADCResult"], "The device could not be read.");
    // The "On" button is still checked from the last pass of the loop. The unknown name has no
    // layout resource, so it counts as not checked.
    EXPECT_TRUE(bidi.IsButtonChecked("RBN_D038_BiDirectionalCommunication_On"));
    EXPECT_FALSE(bidi.IsButtonChecked("RBN_D038_BiDirectionalCommunication_Off"));
    EXPECT_FALSE(bidi.IsButtonChecked("RBN_D038_Unknown"));
}

}  // namespace
}  // namespace qztest
