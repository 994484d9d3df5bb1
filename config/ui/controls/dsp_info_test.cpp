/*
 * Checks the feature bindings against two sources: a real data manager built from the sample
 * printer's description, and a fake whose options, attributes and constraint actions each case
 * sets. The first fixture covers the choice of kind and the loaded limits. The second goes through
 * reads, writes, state mapping, list reloads and option picks, mostly by changing the fake's
 * answers between calls and checking both the returned flag and the cache. Its helper creates,
 * refreshes and reads a binding, so cases that need to see the first read or bind create theirs
 * directly.
 */
#include "config/ui/controls/dsp_info.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "config/core/oem_ui.h"
#include "config/testing/config_fixture.h"
#include "config/ui/controls/testing/control_data.h"

namespace qztest {
namespace {

using Qzpf::CDspInfo;
using Qzpf::CDspInfo_Select;
using Qzpf::CDspInfo_SelectText;
using Qzpf::CDspInfo_Text;
using Qzpf::CDspInfo_Value;

// The binding over the sample printer's description.
class DspInfoTest : public ConfigTest {
  protected:
    // The interface is released before the base fixture is torn down, and only if the case called
    // Data().
    void TearDown() override {
        if (ui_) ui_->Release();
        ConfigTest::TearDown();
    }
    // Builds the data manager in the order the interface needs: helper published, printer
    // attached, then the data built. Call it once per test, as a second call would overwrite the
    // pointer that TearDown releases.
    Qzpf::CDataMgr& Data() {
        ui_ = new Qzpf::IOemUI();
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions only work in functions
        // that return void.
        EXPECT_EQ(ui_->PublishDriverInterface(Helper(Core::Unidrv)), S_OK);
        EXPECT_EQ(ui_->AttachPrinter(printer_, nullptr, {}), S_OK);
        ui_->BuildDataManager();
        return ui_->Data();
    }
    Qzpf::IOemUI* ui_ = nullptr;
};

TEST_F(DspInfoTest, KindsAndLimitsFromTheSampleDescription) {
    Qzpf::CDataMgr& data = Data();
    auto duplex = Qzpf::CreateDspInfo(&data, "Duplex", nullptr);
    // Fatal, since the lines below use the option list of this kind.
    ASSERT_NE(dynamic_cast<CDspInfo_Select*>(duplex.get()), nullptr);
    EXPECT_TRUE(duplex->IsOptionKind());
    // The factory only chooses the kind: nothing is bound yet.
    EXPECT_EQ(duplex->GetFeatureName(), "");
    EXPECT_EQ(duplex->GetOptionCount(), 0);
    EXPECT_TRUE(duplex->BindFeature("Duplex"));
    ASSERT_EQ(duplex->GetOptionCount(), 3);
    EXPECT_EQ(duplex->GetOptionName(1), "DuplexLongEdge");
    EXPECT_NE(duplex->GetDisplayName(), u"");
    // Just before the list, just past its three options, and far outside: the getters answer with
    // empty values instead of indexing.
    for (int outside : {-1, 3, 1000}) {
        EXPECT_EQ(duplex->GetOptionName(outside), "");
        EXPECT_EQ(duplex->GetOptionText(outside), u"");
        EXPECT_EQ(duplex->GetOptionState(outside), 0);
    }
    // Same feature and same list, so nothing is reported as changed.
    EXPECT_FALSE(duplex->BindFeature("Duplex"));

    auto width = Qzpf::CreateDspInfo(&data, "CustomPageWidth", nullptr);
    ASSERT_NE(dynamic_cast<CDspInfo_Value*>(width.get()), nullptr);
    EXPECT_TRUE(width->BindFeature("CustomPageWidth"));
    EXPECT_EQ(width->GetMaxValue(), 2970);
    // The length comes from the limit's text: the four characters of 2970.
    EXPECT_EQ(width->GetMaxLength(), 4);
    EXPECT_EQ(width->GetMinLength(), 1);

    auto user = Qzpf::CreateDspInfo(&data, "SecurePrintUserID", nullptr);
    ASSERT_NE(dynamic_cast<CDspInfo_Text*>(user.get()), nullptr);
    EXPECT_TRUE(user->BindFeature("SecurePrintUserID"));
    // For a text feature the length is the parsed number of "*MaxLength:", not the size of its
    // text.
    EXPECT_EQ(user->GetMaxLength(), 63);

    // A feature the description does not have, and none at all: the plain kind.
    for (const char* feature : {"", "NoSuchFeature"}) {
        auto plain = Qzpf::CreateDspInfo(&data, feature, nullptr);
        // typeid gives the dynamic type through a reference to the object. It demands the exact
        // class, where a dynamic_cast to the base would accept any kind.
        const CDspInfo& kind = *plain;
        EXPECT_EQ(typeid(kind), typeid(CDspInfo)) << feature;
        EXPECT_FALSE(plain->IsOptionKind());
    }
}

// The binding over a data manager whose answers each case chooses.
class DspInfoFakeTest : public ::testing::Test {
  protected:
    // The common feature: three options with "B" current, so a fresh binding starts at index 1,
    // and texts such as "Text A".
    void SetUp() override {
        data_.cstHandler = &cst_;
        data_.optionLists["Paper"] = {"A", "B", "C"};
        data_.options["Paper"] = "B";
        for (const char* o : {"A", "B", "C"})
            data_.optionDisplayNames[{"Paper", o}] = u"Text " + std::u16string(1, o[0]);
    }
    // Refresh has to come before ReadValue, which looks up the current option in the list that
    // Refresh loads. Constraint actions set before this call are therefore already in the returned
    // states.
    std::unique_ptr<CDspInfo> Bound(const std::string& feature) {
        auto info = Qzpf::CreateDspInfo(&data_, feature, nullptr);
        info->Refresh(feature);
        info->ReadValue();
        return info;
    }
    ControlData data_;
    // Declared after data_, because members are initialized in declaration order and this one is
    // built from it.
    ControlCstHandler cst_{data_};
};

// Covers each branch of the factory and its order: "Name" has options and a length, "Copies" has
// both a value and a length, and "Empty" has the attribute without any value.
TEST_F(DspInfoFakeTest, FactoryKinds) {
    data_.optionLists["Name"] = {"Standard"};
    data_.featureAttributes[{"Name", "*MaxLength:"}] = {"20"};
    data_.featureAttributes[{"Title", "*MaxLength:"}] = {"20"};
    data_.featureAttributes[{"Copies", "*MaxValue:"}] = {"999"};
    data_.featureAttributes[{"Copies", "*MaxLength:"}] = {"3"};
    data_.featureAttributes[{"Empty", "*MaxValue:"}] = {};
    data_.optionLists["NoOptions"] = {};
    const struct {
        const char* feature;
        // A reference, as type_info objects cannot be copied.
        const std::type_info& kind;
    } cases[] = {
        {"Paper", typeid(CDspInfo_Select)}, {"Name", typeid(CDspInfo_SelectText)},
        {"Title", typeid(CDspInfo_Text)},   {"Copies", typeid(CDspInfo_Value)},
        {"Empty", typeid(CDspInfo)},        {"NoOptions", typeid(CDspInfo)},
        {"PushButton", typeid(CDspInfo)},
    };
    for (const auto& c : cases) {
        auto info = Qzpf::CreateDspInfo(&data_, c.feature, nullptr);
        const CDspInfo& kind = *info;
        EXPECT_EQ(typeid(kind), c.kind) << c.feature;
    }
    // The plain kind: name, display name and state, no value and no options.
    data_.displayNames["PushButton"] = u"Defaults";
    // Each operation the plain kind does not support must answer false or empty and leave the data
    // manager unwritten.
    auto plain = Bound("PushButton");
    EXPECT_EQ(plain->GetDisplayName(), u"Defaults");
    EXPECT_FALSE(plain->ReadValue());
    EXPECT_FALSE(plain->WriteValue());
    EXPECT_FALSE(plain->ChangeValue(nullptr, 3));
    EXPECT_FALSE(plain->ChangeSelection(nullptr, 1));
    EXPECT_EQ(plain->GetOptionCount(), 0);
    EXPECT_EQ(plain->GetText(), u"");
    EXPECT_TRUE(data_.setCalls.empty());
}

// The rows cover a sign that makes the minimum the longer text, an absent minimum, a leading plus,
// unreadable text, trailing characters and overflow. "junk" gives the value 0 but still the length
// 4, and "-99999999999" gives INT_MIN with the length 12.
TEST_F(DspInfoFakeTest, ValueLimitsFromTheAttributeTexts) {
    const struct {
        std::vector<std::string> max, min;  // empty: absent
        int maxValue, minValue, maxLength;
    } cases[] = {
        {{"9999"}, {"-100"}, 9999, -100, 4},
        {{"9999"}, {"-1000"}, 9999, -1000, 5},
        {{"400"}, {}, 400, 0, 3},
        {{"+50"}, {"10"}, 50, 10, 3},
        {{"junk"}, {"7x"}, 0, 7, 4},
        {{"99999999999"}, {"-99999999999"}, INT_MAX, INT_MIN, 12},
    };
    for (const auto& c : cases) {
        data_.featureAttributes[{"Zoom", "*MaxValue:"}] = c.max;
        // The fake keeps its attributes from row to row, so an absent minimum has to be erased.
        if (c.min.empty())
            data_.featureAttributes.erase({"Zoom", "*MinValue:"});
        else
            data_.featureAttributes[{"Zoom", "*MinValue:"}] = c.min;
        // A new binding for each row: the old one would see the same feature name and not read the
        // limits again.
        auto info = Qzpf::CreateDspInfo(&data_, "Zoom", nullptr);
        ASSERT_TRUE(info->BindFeature("Zoom"));
        EXPECT_EQ(info->GetMaxValue(), c.maxValue) << c.max[0];
        EXPECT_EQ(info->GetMinValue(), c.minValue) << c.max[0];
        EXPECT_EQ(info->GetMaxLength(), c.maxLength) << c.max[0];
        EXPECT_EQ(info->GetMinLength(), 1);
    }
}

TEST_F(DspInfoFakeTest, ValuesReadWriteAndChange) {
    data_.featureAttributes[{"Zoom", "*MaxValue:"}] = {"400"};
    data_.options["Zoom"] = "100";
    auto info = Bound("Zoom");
    EXPECT_EQ(info->GetValue(), 100);
    // The first read happened in Bound, so the same value again is no change.
    EXPECT_FALSE(info->ReadValue());
    // A failed read keeps the cached value.
    data_.options.erase("Zoom");
    EXPECT_FALSE(info->ReadValue());
    EXPECT_EQ(info->GetValue(), 100);
    data_.options["Zoom"] = "100";
    // Writes only what differs.
    EXPECT_FALSE(info->WriteValue());
    // Only the cache changes here; the feature gets 150 from the write that follows.
    info->SetValue(150);
    EXPECT_TRUE(info->WriteValue());
    EXPECT_EQ(data_.options["Zoom"], "150");
    // Equal to the cached value, so the request never reaches the data manager.
    EXPECT_FALSE(info->ChangeValue(nullptr, 150));
    EXPECT_TRUE(info->ChangeValue(nullptr, 200));
    // Only the change to 200 is recorded: the earlier write of 150 did not go through the
    // constraint path.
    EXPECT_EQ(data_.changes, (std::vector<std::pair<std::string, std::string>>{{"Zoom", "200"}}));
}

TEST_F(DspInfoFakeTest, TextsReadAndWrite) {
    data_.featureAttributes[{"Owner", "*MaxLength:"}] = {"8"};
    data_.featureAttributes[{"Owner", "*MinLength:"}] = {"2"};
    data_.options["Owner"] = "ann";
    auto info = Bound("Owner");
    EXPECT_EQ(info->GetText(), u"ann");
    EXPECT_EQ(info->GetMaxLength(), 8);
    EXPECT_EQ(info->GetMinLength(), 2);
    // Without a stored value the read fails, and the cache goes from "ann" to empty, which counts
    // as a change.
    data_.options.erase("Owner");
    EXPECT_TRUE(info->ReadValue());  // an unreadable text reads as empty
    EXPECT_EQ(info->GetText(), u"");
    info->SetText(u"bob");
    EXPECT_TRUE(info->WriteValue());
    // The first write made the feature equal to the cache, so the second has nothing to do.
    EXPECT_FALSE(info->WriteValue());
    EXPECT_EQ(data_.options["Owner"], "bob");
}

// The feature holds a display text here, not an option name: "Invoice" belongs to F2, hence index
// 1.
TEST_F(DspInfoFakeTest, SelectTextFindsTheOptionOfTheText) {
    data_.optionLists["Form"] = {"F1", "F2"};
    data_.optionDisplayNames[{"Form", "F1"}] = u"Letterhead";
    data_.optionDisplayNames[{"Form", "F2"}] = u"Invoice";
    data_.featureAttributes[{"Form", "*MaxLength:"}] = {"31"};
    data_.options["Form"] = "Invoice";
    // Created directly instead of through Bound, whose own ReadValue would use up the first
    // change.
    auto info = Qzpf::CreateDspInfo(&data_, "Form", nullptr);
    ASSERT_TRUE(info->BindFeature("Form"));
    EXPECT_EQ(info->GetMaxLength(), 31);
    EXPECT_TRUE(info->ReadValue());
    EXPECT_EQ(info->GetCurrentIndex(), 1);
    // An unchanged text leaves no option current.
    EXPECT_FALSE(info->ReadValue());
    // Two options make 2 the index past the end, which stands for none.
    EXPECT_EQ(info->GetCurrentIndex(), 2);
    data_.options["Form"] = "My own";
    // A text that matches no option is still taken into the cache; only the index says that it is
    // free text.
    EXPECT_TRUE(info->ReadValue());
    EXPECT_EQ(info->GetCurrentIndex(), 2);
    EXPECT_EQ(info->GetText(), u"My own");
}

TEST_F(DspInfoFakeTest, FeatureStateFromTheConstraintAction) {
    // Each step starts from the state the last one left.
    const struct {
        LONG action;
        int state;
        bool changed;
    } steps[] = {
        {9, 8, true},  {1, 8, false}, {8, 7, true},  {2, 7, false}, {10, 9, true},
        {6, 9, false}, {7, 0, true},  {10, 9, true}, {0, 0, true},  {0, 0, false},
    };
    // One binding for all rows, because rows such as 1 and 6 only show that the previous state is
    // kept.
    auto info = Bound("Paper");
    for (const auto& s : steps) {
        data_.featureStates["Paper"] = s.action;
        EXPECT_EQ(info->UpdateFeatureState(), s.changed) << s.action;
        EXPECT_EQ(info->GetState(), s.state) << s.action;
    }
    // The override handler answers instead of the data manager's.
    ControlData other;
    // The data manager's own handler was last set to action 0 for this feature, so a hidden state
    // below can only come from the override.
    other.featureStates["Paper"] = 10;
    ControlCstHandler override(other);
    auto overridden = Qzpf::CreateDspInfo(&data_, "Paper", &override);
    overridden->BindFeature("Paper");
    EXPECT_EQ(overridden->GetCstHandler(), &override);
    EXPECT_TRUE(overridden->UpdateFeatureState());
    EXPECT_EQ(overridden->GetState(), 9);
}

// Maps each action with warnings on and off. Actions 2, 3 and 5 are the ones where the setting
// matters, for example 2 giving state 2 with warnings and 1 without.
TEST_F(DspInfoFakeTest, OptionStatesFromTheConstraintActions) {
    const struct {
        LONG action;
        int withWarnings, withoutWarnings;
    } cases[] = {
        {1, 1, 1}, {2, 2, 1}, {3, 3, 1},  {4, 3, 3}, {5, 4, 5}, {6, 6, 6},
        {7, 0, 0}, {9, 8, 8}, {10, 9, 9}, {0, 6, 6}, {8, 6, 6},  // these leave the state (here 6
                                                                 // from a first pass)
    };
    for (bool warnings : {true, false}) {
        data_.options["WarningDisplaying"] = warnings ? "Show" : "Hide";
        for (const auto& c : cases) {
            auto info = Bound("Paper");
            // This first pass puts B into state 6, so that an action which leaves the state alone
            // can be told from one that resets it to 0.
            data_.optionStates["Paper"] = {{"B", 6}};
            info->UpdateOptionStates();
            data_.optionStates["Paper"] = {{"B", c.action}};
            info->UpdateOptionStates();
            EXPECT_EQ(info->GetOptionState(1), warnings ? c.withWarnings : c.withoutWarnings)
                << c.action << " warnings " << warnings;
            // A has no entry in the constrained list and so stays normal whatever happens to B.
            EXPECT_EQ(info->GetOptionState(0), 0);
        }
    }
    // An option without an entry goes back to 0; a change is reported once.
    auto info = Bound("Paper");
    data_.optionStates["Paper"] = {{"A", 9}};
    EXPECT_TRUE(info->UpdateOptionStates());
    // The same actions again give the same states, so there is nothing to report.
    EXPECT_FALSE(info->UpdateOptionStates());
    data_.optionStates["Paper"] = {};
    EXPECT_TRUE(info->UpdateOptionStates());
    EXPECT_EQ(info->GetOptionState(0), 0);
    // A hidden option that the driver customization locks the feature to stays.
    data_.featureAttributes[{"Paper", "*CustomizeFlag:"}] = {"NotChange"};
    data_.featureAttributes[{"Paper", "DefaultOption"}] = {"C"};
    // Both options are told to hide, but the feature is locked to C: B goes to 9 while C keeps its
    // 0.
    data_.optionStates["Paper"] = {{"B", 10}, {"C", 10}};
    EXPECT_TRUE(info->UpdateOptionStates());
    EXPECT_EQ(info->GetOptionState(1), 9);
    EXPECT_EQ(info->GetOptionState(2), 0);
}

TEST_F(DspInfoFakeTest, OptionListReloadsUnlessTheFeatureOptsOut) {
    auto info = Bound("Paper");
    // States are not compared; names and texts are.
    data_.optionStates["Paper"] = {{"A", 10}};
    info->UpdateOptionStates();
    // Hiding A changed only a state, so the rebuilt list counts as equal and the held one, with A
    // hidden, survives.
    EXPECT_FALSE(info->BindFeature("Paper"));
    EXPECT_EQ(info->GetOptionState(0), 9);
    data_.optionDisplayNames[{"Paper", "A"}] = u"Renamed";
    EXPECT_TRUE(info->BindFeature("Paper"));
    EXPECT_EQ(info->GetOptionText(0), u"Renamed");
    // One changed text replaces the whole list, so A's hidden state is gone until the states are
    // updated again.
    EXPECT_EQ(info->GetOptionState(0), 0);
    // "NeedOptionUpdate" with a first byte 0 keeps the list.
    data_.needOptionUpdate["Paper"] = {0};
    data_.optionLists["Paper"].push_back("D");
    // D is already in the feature's list, but the opt-out keeps it from being read.
    EXPECT_FALSE(info->BindFeature("Paper"));
    EXPECT_EQ(info->GetOptionCount(), 3);
    data_.needOptionUpdate["Paper"] = {1};
    EXPECT_TRUE(info->BindFeature("Paper"));
    EXPECT_EQ(info->GetOptionCount(), 4);
    // An attribute without data is no opt-out, so the removal of D is noticed.
    data_.needOptionUpdate["Paper"] = {};
    data_.optionLists["Paper"].pop_back();
    EXPECT_TRUE(info->BindFeature("Paper"));
    EXPECT_EQ(info->GetOptionCount(), 3);
    // A list that cannot be read keeps the held one.
    data_.optionLists.erase("Paper");
    // The failed read reports no change and the three options stay usable.
    EXPECT_FALSE(info->BindFeature("Paper"));
    EXPECT_EQ(info->GetOptionCount(), 3);
}

TEST_F(DspInfoFakeTest, OptionListEditsAndQueries) {
    auto info = Bound("Paper");
    auto* select = dynamic_cast<CDspInfo_Select*>(info.get());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->GetCurrentIndex(), 1);
    EXPECT_EQ(select->FindOption("C"), 2);
    // No such name answers 0, the same as the first option.
    EXPECT_EQ(select->FindOption("Z"), 0);
    select->InsertOption("Head", u"Head text", 9);
    EXPECT_EQ(select->GetOptionName(0), "Head");
    EXPECT_EQ(select->GetOptionState(0), 9);
    // Index 1 was B and is now A, since the list starts with the inserted option.
    EXPECT_EQ(select->GetCurrentIndex(), 1);  // left as it was
    select->ClearOptions();
    EXPECT_EQ(select->GetOptionCount(), 0);
    EXPECT_EQ(select->GetCurrentIndex(), 0);
    // A current option that is not in the list reads as index 0.
    auto again = Bound("Paper");
    data_.options["Paper"] = "Z";
    // Moved away from 0 first; the fall back to 0 then shows up as a change.
    again->SetCurrentIndex(2);
    EXPECT_TRUE(again->ReadValue());
    EXPECT_EQ(again->GetCurrentIndex(), 0);
}

// Without a constraint handler there are no option states to take.
TEST_F(DspInfoFakeTest, OptionStatesNeedAConstraintHandler) {
    auto info = Bound("Paper");
    data_.optionStates["Paper"] = {{"A", 10}};
    // Removed only after binding, so the options are loaded and only the state update lacks its
    // handler.
    data_.cstHandler = nullptr;
    EXPECT_FALSE(info->UpdateOptionStates());
    EXPECT_EQ(info->GetOptionState(0), 0);
    data_.cstHandler = &cst_;
    // The same action now takes effect, which shows that the handler is asked for at each update
    // and not kept from the first one.
    EXPECT_TRUE(info->UpdateOptionStates());
}

TEST_F(DspInfoFakeTest, ShownOptionsSkipHiddenOnes) {
    auto info = Bound("Paper");
    // With A hidden, shown positions 0 and 1 stand for indexes 1 and 2.
    data_.optionStates["Paper"] = {{"A", 10}};
    info->UpdateOptionStates();
    EXPECT_EQ(info->ShownToIndex(0), 1);
    EXPECT_EQ(info->ShownToIndex(1), 2);
    EXPECT_EQ(info->ShownToIndex(2), 0);  // fewer shown options
    EXPECT_EQ(info->IndexToShown(2), 1);
    EXPECT_EQ(info->IndexToShown(0), 0);
    // An index past the end counts all visible options, here B and C.
    EXPECT_EQ(info->IndexToShown(99), 2);
}

// The search starts after the current option and wraps. With C dimmed and B current it passes over
// C and ends at A, index 0.
TEST_F(DspInfoFakeTest, NextSelectableIndexWrapsAndStays) {
    const struct {
        std::vector<std::pair<std::string, LONG>> actions;
        std::string current;
        int next;
    } cases[] = {
        {{}, "B", 2},
        {{}, "C", 0},
        {{{"C", 9}}, "B", 0},
        {{{"C", 1}}, "B", 2},             // silent change is selectable
        {{{"A", 6}, {"C", 10}}, "B", 1},  // none other: the current one
        {{{"A", 3}, {"C", 2}}, "B", 2},   // without warnings CHANGE gives 1
    };
    for (const auto& c : cases) {
        data_.options["Paper"] = c.current;
        // Set before Bound, whose Refresh turns the actions into states. "WarningDisplaying" is
        // not set, so warnings are off throughout.
        data_.optionStates["Paper"] = c.actions;
        auto info = Bound("Paper");
        EXPECT_EQ(info->NextSelectableIndex(), c.next) << c.current;
    }
}

TEST_F(DspInfoFakeTest, SelectionsReadWriteAndChange) {
    auto info = Bound("Paper");
    // The binding was just read, so the cache equals the feature.
    EXPECT_FALSE(info->WriteValue());
    info->SetCurrentIndex(2);
    EXPECT_TRUE(info->WriteValue());
    EXPECT_EQ(data_.options["Paper"], "C");
    info->SetCurrentIndex(7);
    EXPECT_FALSE(info->WriteValue());  // no option there
    // Back to C, so that the pick of C below is a repeat.
    info->SetCurrentIndex(2);
    // The pick is a position among the shown options.
    data_.optionStates["Paper"] = {{"A", 10}};
    info->UpdateOptionStates();
    EXPECT_FALSE(info->ChangeSelection(nullptr, 1));  // C again
    // Shown position 0 is B, because A is hidden.
    EXPECT_TRUE(info->ChangeSelection(nullptr, 0));
    EXPECT_EQ(info->GetCurrentIndex(), 1);
    // The direct write of C is not in this list; only the pick went through the constraint path.
    EXPECT_EQ(data_.changes, (std::vector<std::pair<std::string, std::string>>{{"Paper", "B"}}));
    // A pick past the two shown options (or before them) changes nothing: it
    // never falls back on the first option, which is hidden here.
    auto* select = dynamic_cast<CDspInfo_Select*>(info.get());
    ASSERT_NE(select, nullptr);
    for (const int shown : {2, 5, -1}) {
        EXPECT_FALSE(info->ChangeSelection(nullptr, shown)) << shown;
        // The Collate variant checks the position in the same way before it touches any feature.
        EXPECT_FALSE(select->ChangeSelectionCollate(nullptr, shown)) << shown;
    }
    EXPECT_EQ(info->GetCurrentIndex(), 1);
    EXPECT_EQ(data_.changes.size(), 1u);
}

TEST_F(DspInfoFakeTest, CollatePictureStepsThroughRotatedSorting) {
    data_.optionLists["Collate"] = {"Off", "On"};
    data_.options["Collate"] = "Off";
    data_.options["RotateSort"] = "Off";
    auto info = Bound("Collate");
    auto* select = dynamic_cast<CDspInfo_Select*>(info.get());
    ASSERT_NE(select, nullptr);
    using Changes = std::vector<std::pair<std::string, std::string>>;
    // Off -> On.
    EXPECT_TRUE(select->ChangeSelectionCollate(nullptr, select->NextSelectableIndex()));
    EXPECT_EQ(data_.changes, (Changes{{"Collate", "On"}}));
    // On -> On with rotated sorting: Collate stays.
    data_.changes.clear();
    // The pick is "Off" at index 0, but as RotateSort is off this step turns it on and leaves
    // Collate alone.
    EXPECT_TRUE(select->ChangeSelectionCollate(nullptr, select->NextSelectableIndex()));
    EXPECT_EQ(data_.changes, (Changes{{"RotateSort", "On"}}));
    EXPECT_EQ(select->GetCurrentIndex(), 1);
    // Rotated -> Off: rotation off first.
    data_.changes.clear();
    EXPECT_TRUE(select->ChangeSelectionCollate(nullptr, select->NextSelectableIndex()));
    // The order matters as well as the content: the list compares element by element.
    EXPECT_EQ(data_.changes, (Changes{{"RotateSort", "Off"}, {"Collate", "Off"}}));
    // The same option changes nothing.
    data_.changes.clear();
    // Collate is already at index 0, and the equality check comes before any change to RotateSort.
    EXPECT_FALSE(select->ChangeSelectionCollate(nullptr, 0));
    EXPECT_TRUE(data_.changes.empty());
}

}  // namespace
}  // namespace qztest
