// The sample's installable options and device communication dialogs as a
// user meets them in the printer's properties through the cores'
// property-sheet host: a double-click steps an installable option and forgets
// the device's address, switching communication on reads the device's
// configuration through the device-configuration DLL (the fake of
// testing/fakes/adc) and shows the outcome, and OK keeps what changed in the
// printer's store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ui/controls/testing/sheet_session.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The device's address, which the sample does not keep: a manual change
// forgets it, a reading keeps it.
constexpr char kInstallableOptionsSite[] = R"(
*Feature: NetworkAddress
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(64)
    *OEMDataType: PRINTERDATA
    *Featuretype: PRINTER_PROPERTY
    *MaxLength: 64
}
)";

constexpr char16_t kInstallableOptionsDevice[] = u"C:\\adc\\installable.txt";

// The sample's buttons, dialogs and their controls.
constexpr int kOpenOptions = 5349, kOpenCommunication = 5352;
constexpr int kOptionsTemplate = 5380, kOptionsProduct = 5381, kOptionsSettings = 5382,
              kOptionsList = 5383;
constexpr int kCommunicationTemplate = 5390, kCommunicationOn = 30096, kCommunicationResult = 5392;

class InstallableOptionsSheetTest : public SheetSessionTest {
  protected:
    bool DocumentSheet() const override { return false; }
    std::string ExtraSite() const override { return kInstallableOptionsSite; }
    void SetUp() override {
        SheetSessionTest::SetUp();
        UseFakeDeviceConfiguration(kInstallableOptionsDevice);
        qz::TakeModalDialogLog();
    }
    // Opens the device options page and clicks `button`, whose dialog `script` runs.
    void OpenDialogFrom(HWND sheet, int button, int templateId, qz::DialogScript script) {
        HWND page = OpenPage(sheet, u"Device Options");
        ASSERT_NE(page, nullptr);
        qz::SetDialogScript(templateId, std::move(script));
        ASSERT_TRUE(qz::ui::Click(Control(page, button)));
        Pump();
        const std::vector<qz::ModalDialogRecord> log = qz::TakeModalDialogLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].result, IDOK);
    }
};

TEST_F(InstallableOptionsSheetTest, ADoubleClickStepsAnOptionAndForgetsTheAddress) {
    ASSERT_EQ(Kept("HardDisk"), "True");
    RunSheet([&](HWND sheet) {
        SetLive("NetworkAddress", "192.168.7.7");
        OpenDialogFrom(sheet, kOpenOptions, kOptionsTemplate, [&](HWND dialog) {
            EXPECT_FALSE(qz::ui::Text(GetDlgItem(dialog, kOptionsProduct)).empty());
            HWND list = GetDlgItem(dialog, kOptionsList);
            ASSERT_EQ(qz::ui::Items(list).size(), 2u);  // the hard disk and the fax unit
            ASSERT_TRUE(qz::ui::PickListItem(list, 0));
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kOptionsList, LBN_DBLCLK),
                         reinterpret_cast<LPARAM>(list));
            qz::PumpMessages();
            EXPECT_EQ(Live("HardDisk"), "False");
            EXPECT_EQ(Live("NetworkAddress"), "");
            // The other settings to change: the list follows.
            ASSERT_TRUE(qz::ui::PickComboItem(GetDlgItem(dialog, kOptionsSettings), 1));
            qz::PumpMessages();
            EXPECT_EQ(qz::ui::Items(list).size(), 2u);  // the trays and the memory
            qz::ui::PressDialogOk(dialog);
        });
        qz::ui::PressOk(sheet);
    });
    EXPECT_EQ(Kept("HardDisk"), "False");
    EXPECT_EQ(Kept("NetworkAddress"), "");
}

TEST_F(InstallableOptionsSheetTest, SwitchingCommunicationOnReadsTheDeviceFirst) {
    writeFile(kInstallableOptionsDevice,
              "string _QZZADC_NetworkAddress 192.168.7.7\n"
              "string _QZZADC_CommunityName public\n"
              "bool HardDisk 0\n"
              "bool FAXUnit 1\n");
    ASSERT_EQ(Kept("FaxModule"), "False");
    ASSERT_EQ(Kept("GetTrayInfomation"), "Off");
    RunSheet([&](HWND sheet) {
        OpenDialogFrom(sheet, kOpenCommunication, kCommunicationTemplate, [&](HWND dialog) {
            EXPECT_EQ(qz::ui::Text(GetDlgItem(dialog, kCommunicationResult)), u"");
            ASSERT_TRUE(qz::ui::Click(GetDlgItem(dialog, kCommunicationOn)));
            qz::PumpMessages();
            EXPECT_EQ(Live("GetTrayInfomation"), "On");
            EXPECT_EQ(Live("FaxModule"), "True");
            EXPECT_EQ(Live("HardDisk"), "False");
            EXPECT_FALSE(Live("ADCResult").empty());
            qz::ui::PressDialogOk(dialog);
        });
        qz::ui::PressOk(sheet);
    });
    EXPECT_EQ(Kept("GetTrayInfomation"), "On");
    EXPECT_EQ(Kept("FaxModule"), "True");
    EXPECT_EQ(Kept("HardDisk"), "False");
    EXPECT_EQ(Kept("NetworkAddress"), "192.168.7.7");
}

}  // namespace
}  // namespace qztest
