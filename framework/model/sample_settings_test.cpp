// A settings session on the sample printer set up as the configuration
// plug-in sets one up, for both cores: changes made through the data manager
// are saved by storage kind 4 and read back by a fresh session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/model/testing/settings_session.h"
#include "framework/storage/testing/store_fixture.h"

namespace {

using namespace Qzpf;
using qztest::SessionCore;
using qztest::SettingsSession;

class SampleSettings : public storetest::StoreTest,
                       public ::testing::WithParamInterface<SessionCore> {};

std::string Current(CDataMgr& data, const std::string& feature) {
    std::string option;
    return data.GetOption(feature, option) == S_OK ? option : "<E_FAIL>";
}

TEST_P(SampleSettings, ChangesComeBackInAFreshSession) {
    // Kept per user or in printer data (saved by storage kind 4), and kept in
    // the document's DEVMODE.
    const std::vector<std::pair<std::string, std::string>> changes = {
        {"ConfirmJobSettings", "Off"},
        {"PopupNote", "Back at five"},
        {"InstalledMemory", "256MB"},
        {"EcoMode", "On"},
    };
    std::vector<BYTE> document;
    {
        SettingsSession first;
        std::string error;
        ASSERT_TRUE(first.Open(printer_, description_, GetParam(), &error)) << error;
        CDataMgr& data = first.Data();
        for (const auto& [feature, option] : changes) {
            ASSERT_NE(Current(data, feature), option) << feature << " starts changed";
            EXPECT_EQ(data.SetOption(feature, option), S_OK) << feature;
            EXPECT_EQ(Current(data, feature), option) << feature;
        }
        ASSERT_TRUE(data.SaveSettings(printer_, 4));
        document = first.Document();
    }
    SettingsSession second;
    std::string error;
    ASSERT_TRUE(second.Open(printer_, description_, GetParam(), &error, document)) << error;
    ASSERT_TRUE(second.DocumentUsed());
    EXPECT_TRUE(second.Data().IsSettingsLoaded());
    for (const auto& [feature, option] : changes)
        EXPECT_EQ(Current(second.Data(), feature), option) << feature;

    // Without the document, only what storage kind 4 saved comes back.
    SettingsSession fresh;
    ASSERT_TRUE(fresh.Open(printer_, description_, GetParam(), &error)) << error;
    EXPECT_EQ(Current(fresh.Data(), "ConfirmJobSettings"), "Off");
    EXPECT_EQ(Current(fresh.Data(), "PopupNote"), "Back at five");
    EXPECT_NE(Current(fresh.Data(), "EcoMode"), "On");
}

TEST_P(SampleSettings, EveryListedFeatureAnswers) {
    SettingsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(printer_, description_, GetParam(), &error)) << error;
    CDataMgr& data = session.Data();
    std::vector<std::string> names;
    ASSERT_EQ(data.GetFeatureNames(names), S_OK);
    ASSERT_FALSE(names.empty());
    for (const std::string& feature : names) {
        std::string option;
        std::vector<std::string> offered;
        // A setting the user picks from a list offers its current option.
        std::vector<std::string> input;
        if (data.GetFeatureAttributeValues(feature, "*InputType:", input) != S_OK ||
            input.empty() || input[0] != "PickOne")
            continue;
        if (data.GetOption(feature, option) != S_OK) continue;
        if (FAILED(data.GetOptionNames(feature, offered, 0)) || offered.empty()) continue;
        EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end())
            << feature << " = " << option;
    }
    // The system features answer but are not listed.
    EXPECT_EQ(std::count(names.begin(), names.end(), "PluginType"), 0);
    EXPECT_EQ(Current(data, "PluginType"),
              GetParam() == SessionCore::Unidrv ? "UniDrv" : "PScript");
}

INSTANTIATE_TEST_SUITE_P(BothCores, SampleSettings,
                         ::testing::Values(SessionCore::Unidrv, SessionCore::PostScript),
                         [](const auto& info) {
                             return info.param == SessionCore::Unidrv ? "Unidrv" : "PostScript";
                         });

}  // namespace
