// The device model manager's constraint handler: made over the printer's
// description on first need, and at print start the perfect-binding reset
// and the resolution of "Printing"/"START". Over a small description with a
// manager whose settings are a map, and over the sample printer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/constraints/cst_engine.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/testing/settings_session.h"
#include "framework/model/testing/small_description.h"
#include "framework/storage/testing/store_fixture.h"

namespace Qzpf {
namespace {

// A real manager whose settings come from a map.
class MapManager : public CDeviceModelMgr {
  public:
    std::map<std::string, std::string> options;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::string> defaults;
    std::vector<std::pair<std::string, std::string>> sets;

    HRESULT GetOption(const std::string& feature, std::string& option) override {
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string text;
        if (GetOption(feature, text) != S_OK) return E_FAIL;
        option.assign(text.begin(), text.end());
        return S_OK;
    }
    HRESULT SetOption(const std::string& feature, const std::string& option) override {
        sets.emplace_back(feature, option);
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetFeatureNames(std::vector<std::string>& names) override {
        for (const auto& entry : options) names.push_back(entry.first);
        return S_OK;
    }
    HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& out,
                           DWORD) override {
        auto it = lists.find(feature);
        if (it == lists.end()) return E_FAIL;
        out.insert(out.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                      std::vector<std::string>& values) override {
        auto it = defaults.find(feature);
        if (keyword != "DefaultOption" || it == defaults.end()) return E_FAIL;
        values.push_back(it->second);
        return S_OK;
    }
};

constexpr char kBindingDescription[] =
    "*ConstraintsArray: Cover\n{\n"
    "    *Constraint: M( CoverPaperSize.A3 , MARKED , NONE )\n}\n"
    "*ConstraintsArray: Start\n{\n"
    "    *Constraint: S( Printing.START , SILENTCHANGE , Stamp.Off )\n}\n"
    "*ConstraintsArray: Hidden\n{\n"
    "    *Constraint: H( Stamp , HIDE , NONE )\n"
    "    *Constraint: D( Cover , DIMOUT , NONE )\n"
    "    *Constraint: N( Stamp.On , NORMAL , NONE )\n}\n"
    "*Tab: TAB_T018_PerfectBinding\n{\n"
    "    *CheckBox: CHK_Binding\n    {\n        *Feature: EnablePerfectBinding\n    }\n}\n"
    "*Dialog: DLG_Sizes\n{\n"
    "    *ComboBox: CMB_Finishing\n    {\n        *Feature: FinishingSize\n    }\n"
    "    *ComboBox: CMB_Cover\n    {\n        *Feature: CoverPaperSize\n    }\n}\n"
    "*LayoutHierarchy: DOCPROP\n{\n"
    "    *Tab: TAB_T018_PerfectBinding\n    {\n        *Dialog: DLG_Sizes\n    }\n}\n";

class PrintStart : public modeltest::SmallDescriptionTest {
  protected:
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        manager_.options = {{"EnablePerfectBinding", "True"},
                            {"FinishingSize", "A4"},
                            {"BodyPaperSize", "A4"},
                            {"CoverPaperSize", "A4"},
                            {"Stamp", "On"}};
        for (const char* f : {"FinishingSize", "BodyPaperSize", "CoverPaperSize"}) {
            manager_.lists[f] = {"A4", "A3", "B5"};
            manager_.defaults[f] = "B5";
        }
        manager_.SetPlugInDescription(Describe(kBindingDescription));
    }
    std::vector<std::pair<std::string, std::string>> TakeSets() {
        std::vector<std::pair<std::string, std::string>> sets = manager_.sets;
        manager_.sets.clear();
        return sets;
    }
    MapManager manager_;
};

using Sets = std::vector<std::pair<std::string, std::string>>;

TEST_F(PrintStart, TheHandlerIsMadeOnceAndItsStatesAnswerTheFeatureCheck) {
    EXPECT_EQ(manager_.GetCstHandler(), nullptr);
    // Stamp is hidden while it is on, Cover dimmed: both below DIMOUT fail.
    EXPECT_FALSE(manager_.CheckConstraint("Stamp"));
    ICstHandler* handler = manager_.GetCstHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(manager_.CheckConstraint("Cover"));
    EXPECT_TRUE(manager_.CheckConstraint("FinishingSize"));
    // A second set-up refreshes the same handler's states.
    manager_.options["Stamp"] = "Off";
    EXPECT_FALSE(manager_.CheckConstraint("Stamp"));
    EXPECT_TRUE(manager_.InitConstraintHandler());
    EXPECT_EQ(manager_.GetCstHandler(), handler);
    EXPECT_TRUE(manager_.CheckConstraint("Stamp"));
}

TEST(PrintStartWithoutDescription, NoHandlerCanBeMade) {
    MapManager manager;
    EXPECT_FALSE(manager.InitConstraintHandler());
    EXPECT_TRUE(manager.CheckConstraint("Anything"));
    CFinalSolutionsInfo solutions;
    EXPECT_FALSE(manager.EvaluateStartConstraints(solutions));
}

TEST_F(PrintStart, SizesThatAreOfferedAndNotMarkedStay) {
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    EXPECT_TRUE(TakeSets().empty());
    // "Printing"/"START" is resolved into the caller's result.
    EXPECT_TRUE(solutions.Contains("Printing", "START"));
    EXPECT_TRUE(solutions.Contains("Stamp", "Off"));
}

TEST_F(PrintStart, ASizeNotOfferedResetsTheTabsSettings) {
    manager_.options["BodyPaperSize"] = "Letter";
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    EXPECT_EQ(TakeSets(), (Sets{{"FinishingSize", "B5"}, {"CoverPaperSize", "B5"}}));
}

TEST_F(PrintStart, AMarkedSizeResetsTheTabsSettings) {
    manager_.options["CoverPaperSize"] = "A3";
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    EXPECT_EQ(TakeSets(), (Sets{{"FinishingSize", "B5"}, {"CoverPaperSize", "B5"}}));
    // Without perfect binding nothing is reset, and the start is still resolved.
    manager_.options["CoverPaperSize"] = "A3";
    manager_.options["EnablePerfectBinding"] = "False";
    CFinalSolutionsInfo second;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(second));
    EXPECT_TRUE(TakeSets().empty());
    EXPECT_TRUE(second.Contains("Printing", "START"));
}

TEST_F(PrintStart, TheOutputTrayFollowsTheFinisherBeforeTheStartIsResolved) {
    manager_.options["EnablePerfectBinding"] = "False";
    manager_.options["OutputBin"] = "Auto";
    manager_.options["Finisher"] = "DFinisher";
    manager_.options["Stacker"] = "True";
    manager_.options["OffsetStacking"] = "None";
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    EXPECT_EQ(TakeSets(), (Sets{{"OutputBin", "HCSTopTray"}}));
    // The tray is set on the manager, not handed to the caller.
    EXPECT_FALSE(solutions.Contains("OutputBin", "HCSTopTray"));
    EXPECT_TRUE(solutions.Contains("Printing", "START"));
    // A tray that already fits is left alone.
    CFinalSolutionsInfo again;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(again));
    EXPECT_TRUE(TakeSets().empty());
}

// ---- the sample printer -------------------------------------------------------------------

class SampleConstraints : public storetest::StoreTest {};

TEST_F(SampleConstraints, ChangesThroughTheDataManagerFollowTheRules) {
    qztest::SettingsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(printer_, description_, qztest::SessionCore::Unidrv, &error)) << error;
    CDeviceModelMgr& manager = session.Manager();
    ASSERT_TRUE(manager.InitConstraintHandler());
    auto* handler = dynamic_cast<CCstHandler*>(manager.GetCstHandler());
    ASSERT_NE(handler, nullptr);
    std::vector<DqdNodeRef> arrays;
    description_->FindAllByKeyword(nullptr, arrays, "*ConstraintsArray:");
    EXPECT_EQ(handler->GetArrays(false).size(), arrays.size());
    EXPECT_FALSE(arrays.empty());

    // The session's data manager has a handler of its own.
    CDataMgr& data = session.Data();
    ASSERT_NE(session.Constraints(), nullptr);
    EXPECT_EQ(data.GetCstHandler(), session.Constraints());
    std::string option;
    ASSERT_EQ(data.SetOption("InputBin", "Tray1"), S_OK);
    // The bypass tray allows simplex printing only: a silent change.
    ASSERT_EQ(data.SetOption("Duplex", "DuplexLongEdge"), S_OK);
    EXPECT_TRUE(data.TryChangeOption("InputBin", "Bypass", data.GetCstHandler()));
    ASSERT_EQ(data.GetOption("Duplex", option), S_OK);
    EXPECT_EQ(option, "None");
    ASSERT_EQ(data.GetOption("InputBin", option), S_OK);
    EXPECT_EQ(option, "Bypass");

    // The sample has no finisher settings: at print start its tray becomes
    // the centre tray.
    ASSERT_EQ(manager.GetOption("OutputBin", option), S_OK);
    EXPECT_EQ(option, "Auto");
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager.EvaluateStartConstraints(solutions));
    EXPECT_TRUE(solutions.Contains("Printing", "START"));
    ASSERT_EQ(manager.GetOption("OutputBin", option), S_OK);
    EXPECT_EQ(option, "CenterTray");
}

}  // namespace
}  // namespace Qzpf
