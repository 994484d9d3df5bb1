#include "config/options/option_services.h"

#include <gtest/gtest.h>

#include "config/testing/display_fixture.h"

namespace qztest {
namespace {

// The feature set picks the device-communication switch: "GetTrayInfomation"
// for QZ and TNQ, "BiDirectionalCommunication" for KD.
const std::string kCommunicationSite =
    SitePickOne("pfsst_FeatureSet", "QZ", {"QZ", "TNQ", "KD", "Other"}) +
    SitePickOne("GetTrayInfomation", "Off", {"Off", "On"}) +
    SitePickOne("BiDirectionalCommunication", "Off", {"Off", "On"});

using OptionServicesTest = DisplayTest;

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

TEST_F(OptionServicesTest, ThePasscodeMinimumComesFromTheDescription) {
    struct Case {
        const char* minLength;  // nullptr: no such attribute
        int digits;
    };
    int run = 0;
    for (const Case& c :
         {Case{"6", 6}, Case{nullptr, 4}, Case{"0", 4}, Case{"x", 4}, Case{"-3", 4}}) {
        SCOPED_TRACE(c.minLength ? c.minLength : "none");
        std::string extra;
        if (c.minLength) extra = std::string("    *MinLength: ") + c.minLength + "\r\n";
        // The site's own "SecurePrintPasscode" stands for the one of the fixture.
        const std::u16string name = u"Passcode Printer " + qz::ToUtf16(std::to_string(run++));
        UseVariant(name, SiteText("SecurePrintPasscode", "", 16, extra));
        Bind();
        EXPECT_EQ(Qzpf::GetMinDigitPasscode(&ui_->Data()), c.digits);
        info_.reset();
        ui_->Release();
        ui_ = nullptr;
    }
    EXPECT_EQ(Qzpf::GetMinDigitPasscode(nullptr), Qzpf::kDefaultMinPasscodeDigits);
}

}  // namespace
}  // namespace qztest
