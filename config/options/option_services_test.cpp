/*
 * Tests the option services against a sheet's data manager whose model is extended per test with
 * extra option sites. Each such test picks the variant first, binds it, and then sets options and
 * asks the service for its answer. Null managers, and for the status monitor a manager of another
 * type, are checked as well.
 */
#include "config/options/option_services.h"

#include <gtest/gtest.h>

#include "config/testing/display_fixture.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "platform/user/shell_execute.h"

namespace qztest {
namespace {

// The feature set picks the device-communication switch: "GetTrayInfomation"
// for QZ and TNQ, "BiDirectionalCommunication" for KD.
const std::string kCommunicationSite =
    SitePickOne("pfsst_FeatureSet", "QZ", {"QZ", "TNQ", "KD", "Other"}) +
    SitePickOne("GetTrayInfomation", "Off", {"Off", "On"}) +
    SitePickOne("BiDirectionalCommunication", "Off", {"Off", "On"});

using OptionServicesTest = DisplayTest;

// Each row sets both switches, so a row such as "QZ" with "Off" and "On" shows that the other
// feature set's switch is not consulted. "Other" has both on and still answers false, because
// neither switch belongs to it.
TEST_F(OptionServicesTest, DeviceCommunicationFollowsTheFeatureSetsSwitch) {
    UseVariant(u"Talking Printer", kCommunicationSite);
    Bind();
    struct Case {
        const char* featureSet;
        const char* trays;
        const char* bidi;
        const char* protectedMode;
        bool enabled;
    };
    for (const Case& c :
         {Case{"QZ", "On", "Off", "False", true}, Case{"TNQ", "On", "Off", "False", true},
          Case{"QZ", "Off", "On", "False", false}, Case{"KD", "Off", "On", "False", true},
          Case{"KD", "On", "Off", "False", false}, Case{"QZ", "On", "Off", "True", false},
          Case{"Other", "On", "On", "False", false}}) {
        // The loop reuses one bound model, so the trace names the row that failed.
        SCOPED_TRACE(std::string(c.featureSet) + " " + c.trays + " " + c.bidi + " " +
                     c.protectedMode);
        Set("pfsst_FeatureSet", c.featureSet);
        Set("GetTrayInfomation", c.trays);
        Set("BiDirectionalCommunication", c.bidi);
        Set("IsIEProtectedProcess", c.protectedMode);
        EXPECT_EQ(Qzpf::IsDeviceCommunicationEnabled(&ui_->Data()), c.enabled);
        // The sample's device-configuration DLL is not installed here.
        EXPECT_FALSE(Qzpf::CBidiADCInitializer(&ui_->Data())
                         .Run(Qzpf::CBidiADCInitializer::kModeFirstOpen, nullptr));
    }
    EXPECT_FALSE(Qzpf::IsDeviceCommunicationEnabled(nullptr));
}

// The site's text starts as "4" and is overwritten by each row.
TEST_F(OptionServicesTest, ThePasscodeMinimumIsANumberFromZeroToTwelve) {
    UseVariant(u"Passcode Printer", SiteText("MinDigitPasscode", "4", 8));
    Bind();
    struct Case {
        const char* value;
        int digits;
    };
    // The rows cover both ends of the range and its nearest neighbours, 13 and -1. "4294967297" is
    // 2 to the power 32 plus 1, which would pass as 1 if it were parsed and cut to 32 bits;
    // compared as text it matches none of "0" to "12" and gives 0.
    for (const Case& c :
         {Case{"0", 0}, Case{"4", 4}, Case{"7", 7}, Case{"12", 12}, Case{"13", 0}, Case{"-1", 0},
          Case{"x", 0}, Case{"07", 0}, Case{" 7", 0}, Case{"", 0}, Case{"4294967297", 0}}) {
        Set("MinDigitPasscode", c.value);
        EXPECT_EQ(Qzpf::GetMinDigitPasscode(&ui_->Data()), c.digits) << "'" << c.value << "'";
    }
    EXPECT_EQ(Qzpf::GetMinDigitPasscode(nullptr), 0);
}

TEST_F(OptionServicesTest, IsDataMgrValueComparesTheCurrentOptionExactly) {
    Bind();
    Set("Orientation", "Landscape");
    const Qzpf::IsDataMgrValue is(&ui_->Data());
    EXPECT_TRUE(is("Orientation", "Landscape"));
    // The comparison is case-sensitive.
    EXPECT_FALSE(is("Orientation", "landscape"));
    EXPECT_FALSE(is("Orientation", "Portrait"));
    // A feature the model does not have is at no option, not even the empty one.
    EXPECT_FALSE(is("NoSuchFeature", ""));
    EXPECT_FALSE(Qzpf::IsDataMgrValue(nullptr)("Orientation", "Landscape"));
}

// Follows one start from the model's "*BidiEXE" entry to the recorded shell call, then checks the
// registry value that the start must have left behind.
TEST_F(OptionServicesTest, TheStatusMonitorStartsAfterTheSettingsAreWritten) {
    UseVariant(u"Monitored Printer",
               "\r\n*BidiEXE: \"qzmon.exe\"\r\n" + SiteText("NetworkAddress", "Host42", 64));
    Bind();
    // Calls recorded earlier would spoil the count of one below.
    qz::ClearShellExecuteCalls();
    EXPECT_TRUE(Qzpf::CBidiADCInitializer(&ui_->Data()).StartStatusMonitor());
    const auto calls = qz::ShellExecuteCalls();
    // An assertion that stops the test, since the lines below index the first call.
    ASSERT_EQ(calls.size(), 1u);
    // The last 9 characters are the length of "qzmon.exe", so the check holds whatever folder
    // precedes the name.
    EXPECT_EQ(calls[0].file.substr(calls[0].file.size() - 9), u"qzmon.exe");
    // Started to run, not to uninstall.
    EXPECT_EQ(calls[0].parameters.find(u"-u"), std::u16string::npos);
    // The device settings it reads were written first.
    std::u16string address;
    EXPECT_TRUE(Qzpf::ReadPrinterUserRegString(ui_->Data().GetPrinterHandle(), u"Printer Bidi",
                                               u"DeviceAddress", address));
    // The value comes from the "NetworkAddress" site given to the variant above.
    EXPECT_EQ(address, u"Host42");
    // Cleared again so that the final check sees only what the second initialiser does.
    qz::ClearShellExecuteCalls();
    // A data manager that is not a sheet's starts nothing.
    FakeDataMgr other;
    EXPECT_FALSE(Qzpf::CBidiADCInitializer(&other).StartStatusMonitor());
    EXPECT_TRUE(qz::ShellExecuteCalls().empty());
}

}  // namespace
}  // namespace qztest
