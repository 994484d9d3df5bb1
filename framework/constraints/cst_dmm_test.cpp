/*
 * Checks the view and its overlay against a fake manager whose tables are filled before each test.
 * The tests write assumptions through the view and read them back through the view's own getters,
 * through GetOverlay and, for the stored option, from the fake. Comparing the overlay with a
 * std::map checks order as well as content, since the comparison walks both in step. Other tests
 * cover text conversion, plain forwarding, which features count as evaluable, and the macro switch
 * map.
 */
#include "framework/constraints/cst_dmm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/model/testing/fake_device_model_mgr.h"

namespace Qzpf {
namespace {

// The view keeps a bare pointer to the manager, so manager_ must be declared before view_: it is
// then built first and destroyed last.
class CstDmmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        manager_.options = {{"Duplex", "None"}, {"PaperSize", "A4"}};
        manager_.optionLists["Duplex"] = {"None", "On"};
        // The key pairs a feature with a selector: selector 28 yields only this list, while
        // selector 0 yields the full one set below.
        manager_.filteredOptionLists[{"PaperSize", 28}] = {"User1"};
        manager_.optionLists["PaperSize"] = {"A4", "A3"};
        manager_.globals["*ColorModel:"] = "Color";
        manager_.featureAttributes[{"Duplex", "*FactoryDefault:"}] = {"On"};
        manager_.optionAttributes[{"PaperSize", "A4", "PaperDimension"}] = {"2100", "2970"};
    }

    qztest::FakeDeviceModelMgr manager_;
    CCstDMM view_{&manager_};
};

// Duplex is stored as None and assumed as On, so each getter shows by its answer which of the two
// sources it read.
TEST_F(CstDmmTest, OverlayComesBeforeTheStoredOption) {
    std::string option;
    std::u16string wide;
    EXPECT_EQ(view_.GetCurrentOption("Duplex", option), S_OK);
    EXPECT_EQ(option, "None");
    EXPECT_EQ(view_.SetOverlay("Duplex", "On"), S_OK);
    EXPECT_EQ(view_.GetCurrentOption("Duplex", option), S_OK);
    EXPECT_EQ(option, "On");
    EXPECT_EQ(view_.GetCurrentOptionName("Duplex", wide), S_OK);
    EXPECT_EQ(wide, u"On");
    EXPECT_EQ(view_.GetStoredOption("Duplex", option), S_OK);
    EXPECT_EQ(option, "None");
    // The overlay never reaches the manager.
    EXPECT_TRUE(manager_.setCalls.empty());

    // A feature the manager lacks is readable once assumed.
    EXPECT_EQ(view_.GetCurrentOption("Staple", option), E_FAIL);
    EXPECT_EQ(view_.GetCurrentOptionName("Staple", wide), E_FAIL);
    // The number is kept as decimal text with its sign, so it reads back as "-12".
    EXPECT_EQ(view_.SetOverlayNumber("Staple", -12), S_OK);
    EXPECT_EQ(view_.GetCurrentOption("Staple", option), S_OK);
    EXPECT_EQ(option, "-12");
    // The assumption does not leak into the stored reading, which still fails.
    EXPECT_EQ(view_.GetStoredOption("Staple", option), E_FAIL);

    // With the assumption gone, reads fall through to the manager again.
    view_.EraseOverlay("Duplex");
    EXPECT_EQ(view_.GetCurrentOption("Duplex", option), S_OK);
    EXPECT_EQ(option, "None");
    EXPECT_EQ(view_.GetCurrentOptionName("Duplex", wide), S_OK);
    EXPECT_EQ(wide, u"None");
    // Erasing a feature that is not assumed does nothing, so Staple remains the sole entry.
    view_.EraseOverlay("NotThere");
    EXPECT_EQ(view_.GetOverlay(), (std::map<std::string, std::string>{{"Staple", "-12"}}));
    view_.ClearOverlay();
    EXPECT_TRUE(view_.GetOverlay().empty());
}

// Upper case sorts before lower case because bytes are compared: B is 0x42, a is 0x61, b is 0x62.
// Setting b twice must leave one entry with the later option.
TEST_F(CstDmmTest, OverlayIsOrderedByFeatureName) {
    view_.SetOverlay("b", "1");
    view_.SetOverlay("B", "2");
    view_.SetOverlay("a", "3");
    view_.SetOverlay("b", "4");  // replaces
    std::vector<std::pair<std::string, std::string>> order(view_.GetOverlay().begin(),
                                                           view_.GetOverlay().end());
    EXPECT_EQ(order, (std::vector<std::pair<std::string, std::string>>{
                         {"B", "2"}, {"a", "3"}, {"b", "4"}}));

    // Byte order as std::string's: unsigned bytes, a prefix first, and names
    // that differ only past their first eight bytes.
    view_.ClearOverlay();
    // The names go in unsorted. The accented name starts with byte 0xC3, which must sort after z
    // (0x7A); compared as signed chars it would come first.
    const std::vector<std::string> names{"\xC3\xA9t\xC3\xA9", "PageOutputQualityB", "z",
                                         "PageOutputQuality", "PageOutputQualityA", "Page"};
    for (const std::string& name : names) view_.SetOverlay(name, name + "!");
    std::map<std::string, std::string> expected;
    for (const std::string& name : names) expected[name] = name + "!";
    EXPECT_EQ(view_.GetOverlay(), expected);
    for (const std::string& name : names) {
        std::string option;
        EXPECT_EQ(view_.GetCurrentOption(name, option), S_OK) << name;
        EXPECT_EQ(option, name + "!");
    }
    // One name is a stored name short of its last byte, the other differs from stored names in the
    // last byte only, so a comparison that stops early would wrongly find them.
    EXPECT_EQ(view_.GetOverlay().Find("PageOutputQualit"), nullptr);
    EXPECT_EQ(view_.GetOverlay().Find("PageOutputQualityC"), nullptr);
}

// Entries dropped from the overlay are filled again by later changes: each round must hold
// exactly its own features and options, in order, also with more entries than are kept.
TEST_F(CstDmmTest, OverlayEntriesDroppedEarlierHoldOnlyTheNewChange) {
    // One hundred entries also take Find past its short scan into the binary search, which the
    // smaller tests do not reach.
    for (int round = 0; round < 3; ++round) {
        std::map<std::string, std::string> expected;
        for (int i = 0; i < 100; ++i) {
            // 37 shares no factor with 100, so i from 0 to 99 gives each number once, in scattered
            // order: round 1 starts F1, F38, F75, F12. Insertions therefore land all over the
            // table, and each round fills the places in a different order.
            const std::string feature = "F" + std::to_string((i * 37 + round) % 100);
            const std::string option = "Option of a long name " + std::to_string(round * 1000 + i);
            view_.SetOverlay(feature, option);
            expected[feature] = option;
        }
        // This is the feature set at i = 0. Erasing it leaves 99 live entries and one spare, which
        // "A" then takes and carries to the front, as A sorts before F.
        view_.EraseOverlay("F" + std::to_string(round));
        expected.erase("F" + std::to_string(round));
        view_.SetOverlay("A", std::to_string(round));
        expected["A"] = std::to_string(round);
        EXPECT_EQ(view_.GetOverlay(), expected) << round;
        std::string option;
        EXPECT_EQ(view_.GetCurrentOption("A", option), S_OK);
        EXPECT_EQ(option, std::to_string(round));
        view_.ClearOverlay();
        EXPECT_TRUE(view_.GetOverlay().empty());
    }
}

// Wide text is stored as UTF-8 and widened again by GetCurrentOptionName, so both forms are
// checked.
TEST_F(CstDmmTest, WideOverlayValues) {
    std::string option;
    EXPECT_EQ(view_.SetOverlayWide("Owner", u"J\u00f6rg \u6771"), S_OK);
    EXPECT_EQ(view_.GetCurrentOption("Owner", option), S_OK);
    EXPECT_EQ(option, "J\xc3\xb6rg \xe6\x9d\xb1");
    std::u16string wide;
    EXPECT_EQ(view_.GetCurrentOptionName("Owner", wide), S_OK);
    EXPECT_EQ(wide, u"J\u00f6rg \u6771");
    // A pair of surrogates is one character.
    EXPECT_EQ(view_.SetOverlayWide("Owner", u"\U0001F600"), S_OK);
    EXPECT_EQ(view_.GetCurrentOption("Owner", option), S_OK);
    EXPECT_EQ(option, "\xf0\x9f\x98\x80");
    // A text ends at its NUL.
    EXPECT_EQ(view_.SetOverlayWide("Owner", std::u16string(u"ab\0cd", 5)), S_OK);
    EXPECT_EQ(view_.GetCurrentOption("Owner", option), S_OK);
    EXPECT_EQ(option, "ab");
    // An empty option is still an assumption: the read succeeds with empty text instead of asking
    // the manager.
    EXPECT_EQ(view_.SetOverlayWide("Owner", u""), S_OK);
    EXPECT_EQ(view_.GetCurrentOption("Owner", option), S_OK);
    EXPECT_EQ(option, "");
    // A lone surrogate cannot be converted: refused, the overlay unchanged.
    EXPECT_EQ(view_.SetOverlayWide("Owner", std::u16string(1, char16_t(0xD800)) + u"x"), E_FAIL);
    EXPECT_EQ(view_.SetOverlayWide("Other", std::u16string(1, char16_t(0xDC00))), E_FAIL);
    EXPECT_EQ(view_.GetCurrentOption("Owner", option), S_OK);
    EXPECT_EQ(option, "");
    EXPECT_EQ(view_.GetOverlay().count("Other"), 0u);
}

TEST_F(CstDmmTest, ReadsPassThroughToTheManager) {
    std::vector<std::string> names;
    EXPECT_EQ(view_.GetFeatureNames(names), S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Duplex", "PaperSize"}));
    names.clear();
    EXPECT_EQ(view_.GetOptionNames("PaperSize", names, 28), S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"User1"}));
    // GetOptionNameList appends, so the name already in the vector must stay in front.
    names = {"kept"};
    EXPECT_EQ(view_.GetOptionNameList("PaperSize", names, 0), S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "A4", "A3"}));
    EXPECT_EQ(view_.GetOptionNameList("Nothing", names, 0), E_FAIL);
    EXPECT_EQ(view_.GetOptionNames("Nothing", names, 0), E_FAIL);
    std::string text;
    EXPECT_EQ(view_.GetGlobalAttributeString("*ColorModel:", text), S_OK);
    EXPECT_EQ(text, "Color");
    EXPECT_EQ(view_.GetGlobalAttributeString("*Nothing:", text), E_FAIL);
    std::vector<std::string> values;
    EXPECT_EQ(view_.GetFeatureAttributeValues("Duplex", "*FactoryDefault:", values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"On"}));
    EXPECT_EQ(view_.GetFeatureAttributeValues("Duplex", "*Other:", values), E_FAIL);
    values.clear();
    EXPECT_EQ(view_.GetOptionAttributeValues("PaperSize", "A4", "PaperDimension", values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"2100", "2970"}));
    // A3 is a listed option, but the fixture gives it no attribute, so the manager's failure must
    // come through.
    EXPECT_EQ(view_.GetOptionAttributeValues("PaperSize", "A3", "PaperDimension", values), E_FAIL);
    EXPECT_EQ(view_.GetDeviceModelMgr(), &manager_);
}

TEST_F(CstDmmTest, EvaluableFeatures) {
    EXPECT_TRUE(view_.IsFeatureEvaluable("Duplex"));
    EXPECT_TRUE(view_.IsFeatureEvaluable("PageOrder"));  // answered by the core driver
    EXPECT_FALSE(view_.IsFeatureEvaluable("Staple"));
    // The empty name gets no special treatment; it is simply not listed.
    EXPECT_FALSE(view_.IsFeatureEvaluable(""));
    // Assuming a value does not make a feature exist.
    view_.SetOverlay("Staple", "On");
    EXPECT_FALSE(view_.IsFeatureEvaluable("Staple"));
}

// The map belongs to the test; the view only passes the pointer along, and null detaches it.
TEST_F(CstDmmTest, MacroSwitchMap) {
    EXPECT_EQ(view_.GetMacroSwitchMap(), nullptr);
    CMacroSwitchMap map;
    view_.SetMacroSwitchMap(&map);
    EXPECT_EQ(view_.GetMacroSwitchMap(), &map);
    EXPECT_EQ(map.Set("Duplex", "On"), S_OK);
    EXPECT_EQ(map.Set("Color", "Mono"), S_OK);
    // The second value for Duplex replaces On, so two entries remain after three calls.
    EXPECT_EQ(map.Set("Duplex", "None"), S_OK);
    EXPECT_EQ(map.GetMap(),
              (std::map<std::string, std::string>{{"Color", "Mono"}, {"Duplex", "None"}}));
    map.Clear();
    EXPECT_TRUE(map.GetMap().empty());
    view_.SetMacroSwitchMap(nullptr);
    EXPECT_EQ(view_.GetMacroSwitchMap(), nullptr);
}

}  // namespace
}  // namespace Qzpf
