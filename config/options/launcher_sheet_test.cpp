// The launchers as a user meets them on the sample printer's document
// properties: the status button opens the device's web page at the address
// the device-configuration DLL reports (and nothing for an address that is
// no host), the monitor button and the link picture start the status
// monitor with the printer's name as one argument, and the link picture,
// polling on the timer clock, shows while the monitor reports a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/options/launcher_controls.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "framework/storage/current_user_reg.h"
#include "platform/modules/module.h"
#include "platform/user/messages.h"
#include "platform/user/shell_execute.h"
#include "platform/user/timer_clock.h"
#include "platform/user/user_driver.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr char kLauncherSite[] = R"(
#DEFINE LNT RESDLL.LaunchTest
*BidiEXE: "qzmon.exe"
*Feature: RESDLL
{
    *Option: LaunchTest
    {
        *Name: "qzlaunch_res.dll"
    }
}
*Feature: BiDirectionalCommunication
{
    *InputType: PickOne
    *DefaultOption: On
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: Off
    {
        *Value: 0
    }
    *Option: On
    {
        *Value: 1
    }
}
*Feature: InvokeEWS
{
    *OEMDataType: TEMPORARY
}
*Feature: InvokeBidi
{
    *OEMDataType: TEMPORARY
}
*Feature: BidiLinkPicture
{
    *OEMDataType: TEMPORARY
}
*Tab: TAB_T003_PaperOutput
{
    *Resource: LNT.3000
    *rcNameID: LNT.3001
    *PushButton: BTN_T003_InvokeEWS
    {
        *Resource: LNT.3002
        *Feature: InvokeEWS
    }
    *PushButton: BTN_T013_InvokeEWS
    {
        *Resource: LNT.3003
        *Feature: InvokeBidi
    }
    *Bitmap: BMP_T003_BidiLink
    {
        *Resource: LNT.3004
        *Feature: BidiLinkPicture
    }
}
*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T001_Basic
    *Tab: TAB_T003_PaperOutput
}
)";

constexpr char kLauncherResources[] = R"(// The launcher page of the test.
LANGUAGE 9, 1
STRINGTABLE
BEGIN
    3001, "Launchers"
END
3000 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
CAPTION "Launchers"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    PUSHBUTTON      "Web Page", 3002, 7, 7, 60, 14
    PUSHBUTTON      "Monitor", 3003, 70, 7, 60, 14
    LTEXT           "", 3004, 7, 30, 32, 32
END
)";

constexpr char16_t kProfile[] = u"C:\\adc\\device.txt";

class LauncherSheetTest : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return kLauncherSite; }
    std::vector<std::pair<std::string, std::string>> ExtraFiles() const override {
        return {{"qzlaunch_res.rc", kLauncherResources}};
    }
    void SetUp() override {
        SheetSessionTest::SetUp();
        UseFakeDeviceConfiguration(kProfile);
        qz::ClearShellExecuteCalls();
    }
    void TearDown() override {
        qz::ClearShellExecuteCalls();
        SheetSessionTest::TearDown();
    }
    void Device(const std::string& address) {
        writeFile(kProfile, "string _QZZADC_NetworkAddress " + address + "\n");
    }
    // The calls to the shell since the last look, as "verb|file|parameters|folder|show".
    static std::vector<std::u16string> Launched() {
        std::vector<std::u16string> out;
        for (const qz::ShellExecuteCall& c : qz::ShellExecuteCalls())
            out.push_back(c.verb + u"|" + c.file + u"|" + c.parameters + u"|" + c.directory + u"|" +
                          static_cast<char16_t>(u'0' + c.show));
        qz::ClearShellExecuteCalls();
        return out;
    }
    void SetLink(DWORD link) {
        std::u16string key;
        ASSERT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, key));
        ASSERT_TRUE(Qzpf::WritePrinterUserRegDword(printer_, u"Printer Bidi", u"BidiLink", link));
    }
};

TEST_F(LauncherSheetTest, TheStatusButtonOpensTheWebPageOfAHostTheDeviceGave) {
    RunSheet([&](HWND sheet) {
        SetLive("JobType", "NormalPrint");
        HWND page = OpenPage(sheet, u"Launchers");
        ASSERT_NE(page, nullptr);
        Pump();
        struct Case {
            const char* address;
            std::vector<std::u16string> launched;
        } cases[] = {
            {"192.168.7.7", {u"open|http://192.168.7.7/|||5"}},
            {"printer.example.com", {u"open|http://printer.example.com/|||5"}},
            {"fe80::1", {u"open|http://[fe80::1]/|||5"}},
            {"evil\" -x", {}},
            {"10.0.0.1/../admin", {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.address);
            Device(c.address);
            ASSERT_TRUE(qz::ui::Click(Control(page, 3002)));
            Pump();
            EXPECT_EQ(Launched(), c.launched);
        }
        // A failed address query opens nothing.
        std::filesystem::remove(native(kProfile));
        setEnvironment(u"QZ_ADC_PROFILE", std::u16string(u"C:\\adc\\missing.txt"));
        ASSERT_TRUE(qz::ui::Click(Control(page, 3002)));
        Pump();
        EXPECT_TRUE(Launched().empty());
        qz::ui::PressCancel(sheet);
    });
}

TEST_F(LauncherSheetTest, TheMonitorGetsThePrinterAsOneArgumentAndTheLinkShowsOnTheClock) {
    SetLink(0);
    RunSheet([&](HWND sheet) {
        SetLive("JobType", "NormalPrint");
        HWND page = OpenPage(sheet, u"Launchers");
        ASSERT_NE(page, nullptr);
        Pump();
        const std::u16string monitor = std::u16string(qz::kDriverFolder) + u"qzmon.exe";
        ASSERT_TRUE(qz::ui::Click(Control(page, 3003)));
        Pump();
        EXPECT_EQ(Launched(),
                  std::vector<std::u16string>{u"|" + monitor + u"|\"QZ Session Printer\" -u||5"});

        HWND link = Control(page, 3004);
        EXPECT_FALSE(qz::ui::IsVisible(link));
        // The monitor reports a link: the picture shows at the next tick.
        SetLink(1);
        qz::AdvanceTimerClock(Qzpf::kBidiLinkInterval - 1);
        Pump();
        EXPECT_FALSE(qz::ui::IsVisible(link));
        qz::AdvanceTimerClock(1);
        Pump();
        EXPECT_TRUE(qz::ui::IsVisible(link));
        EXPECT_TRUE(qz::ui::IsEnabled(link));
        // A click starts the monitor as the button does.
        SendMessageW(link, WM_LBUTTONDOWN, 0, 0);
        EXPECT_EQ(Launched(),
                  std::vector<std::u16string>{u"|" + monitor + u"|\"QZ Session Printer\" -u||5"});
        // Any other state hides it again.
        SetLink(2);
        qz::AdvanceTimerClock(Qzpf::kBidiLinkInterval);
        Pump();
        EXPECT_FALSE(qz::ui::IsVisible(link));
        qz::ui::PressCancel(sheet);
    });
}

}  // namespace
}  // namespace qztest
