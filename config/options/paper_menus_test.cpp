// The paper menus' own entries as the user sees them: the paper sizes with
// one separator before the user forms and the custom size's text and dialog,
// the trays with what each holds, and the action items checked by settings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/menu_specific.h"
#include "config/ui/controls/testing/control_data.h"
#include "platform/user/menu.h"

namespace qztest {
namespace {

// Paper sizes with their form types.
class PaperData : public LayoutDataMgr {
  public:
    // A size left out of this map makes the attribute read fail, which is how a test reaches the
    // -1 result of FormType.
    std::map<std::string, LONG> formTypes;
    // The caller gets a pointer into the map's own entry, not a copy. It holds only while that
    // entry exists, so a test must not replace formTypes between the read and the use of the
    // bytes.
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override {
        auto it = formTypes.find(option);
        if (std::string(feature) != "PaperSize" || std::string(keyword) != "FormType" ||
            it == formTypes.end())
            return E_FAIL;
        *type = 0;
        *data = reinterpret_cast<const BYTE*>(&it->second);
        *size = sizeof it->second;
        return S_OK;
    }
};

class PaperMenusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.cstHandler = &handler_;
        data_.options["PaperSize"] = "A4";
        // Prepare looks up the feature of an entry by its menu name here, so an entry of another
        // name needs its own line.
        data_.layoutFeature["MI_PaperSize"] = "PaperSize";
        data_.layoutFeature["MI_InputBin"] = "InputBin";
        data_.optionNames[{"PaperSize", "A4"}] = u"A4";
        data_.optionNames[{"PaperSize", "A3"}] = u"A3";
        data_.optionNames[{"PaperSize", "Form1"}] = u"My Form";
        data_.optionNames[{"PaperSize", "Form2"}] = u"Other Form";
        data_.optionNames[{"PaperSize", "SpecifySize"}] = u"Custom (%s x %s mm)";
        // The menu text divides both by ten, so 2100 and 2970 appear as 210 x 297.
        data_.options["CustomPageWidth"] = "2100";
        data_.options["CustomPageLength"] = "2970";
    }
    // The entry prepared as a popup menu prepares it.
    template <class Entry>
    void Prepare(Entry& entry) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after Prepare would still run.
        ASSERT_TRUE(entry.Initialize(nullptr));
        Qzpf::CDspInfo* info = entry.GetDspInfo();
        ASSERT_NE(info, nullptr);
        std::string feature;
        data_.GetLayoutFeature(entry.GetName().c_str(), feature);
        // The order matters: the info first takes the feature's options, then its current value,
        // and only then does the entry prepare its items from them.
        info->Refresh(feature);
        info->ReadValue();
        entry.Prepare();
    }
    // A separator is written as "-", so one comparison covers both the texts and the place of the
    // separator. The type is looked at first because a separator has no text to read.
    static std::vector<std::u16string> Texts(const Qzpf::CMenuEntry& entry) {
        std::vector<std::u16string> texts;
        for (const MENUITEMINFOW& item : entry.GetItems())
            texts.push_back(item.fType == MFT_SEPARATOR ? u"-" : item.dwTypeData);
        return texts;
    }

    // Declared before handler_, which is built from it, as members are constructed in the order of
    // their declaration.
    PaperData data_;
    ControlCstHandler handler_{data_};
    Qzpf::CSystemUIInfo owner_{Qzpf::kUIKindDocument, nullptr, nullptr, nullptr};
};

TEST_F(PaperMenusTest, StandardSizesAloneHaveNoSeparatorAndAnItemSelectsItsSize) {
    data_.optionLists["PaperSize"] = {"A4", "A3", "SpecifySize"};
    // The size after A3 has type 0, not 1 to 3, so the search ends there without a separator.
    data_.formTypes = {{"A4", 0}, {"A3", 0}, {"SpecifySize", 0}};
    Qzpf::CMenuItems_PaperSize sizes(&owner_, &data_, nullptr, "MI_PaperSize", 100);
    Prepare(sizes);
    EXPECT_EQ(Texts(sizes), (std::vector<std::u16string>{u"A4", u"A3", u"Custom (210 x 297 mm)"}));
    EXPECT_EQ(sizes.GetSeparatorID(), 0);
    EXPECT_TRUE(sizes.OnMenuCommand(101));
    EXPECT_EQ(data_.options["PaperSize"], "A3");
    // Three entries starting at 100 use the IDs 100 to 102, so 103 and 99 are the nearest ones on
    // either side that must be refused.
    EXPECT_FALSE(sizes.OnMenuCommand(103));
    EXPECT_FALSE(sizes.OnMenuCommand(99));
}

TEST_F(PaperMenusTest, OneSeparatorStandsBeforeTheUserFormsAfterTheStandardSizes) {
    // The hidden size sits between A3 and Form1 to show that it neither appears nor stops the
    // search: from A3 the next size considered is Form1, with type 2.
    data_.optionLists["PaperSize"] = {"A4", "A3", "Hidden", "Form1", "Form2", "SpecifySize"};
    data_.optionStates["PaperSize"] = {{"Hidden", 10}};
    data_.formTypes = {{"A4", 0},    {"A3", 0},    {"Hidden", 0},
                       {"Form1", 2}, {"Form2", 1}, {"SpecifySize", 0}};
    Qzpf::CMenuItems_PaperSize sizes(&owner_, &data_, nullptr, "MI_PaperSize", 100);
    Prepare(sizes);
    EXPECT_EQ(Texts(sizes), (std::vector<std::u16string>{u"A4", u"A3", u"-", u"My Form",
                                                         u"Other Form", u"Custom (210 x 297 mm)"}));
    // A4 and A3 take 100 and 101, the separator takes 102, and the user forms follow with 103 and
    // 104.
    EXPECT_EQ(sizes.GetSeparatorID(), 102);
    EXPECT_EQ(sizes.IndexFromCommandID(101), 1);
    // The distance from the first ID is 3, less one for the separator.
    EXPECT_EQ(sizes.IndexFromCommandID(103), 2);
    // Shown place 2 is place 3 in the full list, because the hidden size holds place 2 there.
    // Without that step the hidden size would be looked up instead of Form1.
    EXPECT_TRUE(sizes.OnMenuCommand(103));
    EXPECT_EQ(data_.options["PaperSize"], "Form1");
    EXPECT_TRUE(sizes.OnMenuCommand(104));
    EXPECT_EQ(data_.options["PaperSize"], "Form2");
}

TEST_F(PaperMenusTest, OnlyAUserFormRightAfterAStandardSizeGetsTheSeparator) {
    // The form type of the size after A4: 1 to 3 are user forms; anything
    // else, or none readable, is no reason for a separator.
    const std::pair<LONG, bool> cases[] = {{1, true},  {2, true},  {3, true},
                                           {0, false}, {4, false}, {-1, false}};
    for (const auto& [type, separated] : cases) {
        SCOPED_TRACE(type);
        data_.optionLists["PaperSize"] = {"A4", "Form1"};
        // Assigning the whole map drops the type that the previous case gave to Form1.
        data_.formTypes = {{"A4", 0}};
        // For -1 the size stays out of the map, so the read itself fails instead of returning a
        // negative type.
        if (type >= 0) data_.formTypes["Form1"] = type;
        // A new entry for each case, since an entry keeps the separator ID it once found and would
        // place no second one.
        Qzpf::CMenuItems_PaperSize sizes(&owner_, &data_, nullptr, "MI_PaperSize", 100);
        Prepare(sizes);
        EXPECT_EQ(sizes.GetSeparatorID() != 0, separated);
        EXPECT_EQ(Texts(sizes).size(), separated ? 3u : 2u);
    }
    // A user form first: no separator after it.
    data_.optionLists["PaperSize"] = {"Form1", "A4", "Form2"};
    // None of the three has type 0 here, not even A4, so HasSeparatorAfter refuses each of them
    // before looking at what follows.
    data_.formTypes = {{"Form1", 2}, {"A4", 1}, {"Form2", 2}};
    Qzpf::CMenuItems_PaperSize sizes(&owner_, &data_, nullptr, "MI_PaperSize", 100);
    Prepare(sizes);
    EXPECT_EQ(sizes.GetSeparatorID(), 0);
}

TEST_F(PaperMenusTest, TheCustomSizeOpensItsDialogWithoutBeingChosen) {
    // No form types are set, so no separator is placed and the custom size has the ID 101.
    data_.optionLists["PaperSize"] = {"A4", "SpecifySize"};
    // A description text with the wrong placeholders is shown as it stands.
    data_.optionNames[{"PaperSize", "SpecifySize"}] = u"Custom %d x %d";
    Qzpf::CMenuItems_PaperSize sizes(&owner_, &data_, nullptr, "MI_PaperSize", 100);
    Prepare(sizes);
    EXPECT_EQ(Texts(sizes), (std::vector<std::u16string>{u"A4", u"Custom %d x %d"}));
    EXPECT_TRUE(sizes.OnMenuCommand(101));
    EXPECT_EQ(data_.options["PaperSize"], "A4");
    // The list of writes must be empty too: the value check above would also pass if A4 had been
    // written again.
    EXPECT_TRUE(data_.setCalls.empty());
}

TEST_F(PaperMenusTest, EachTrayShowsWhatItHolds) {
    data_.options["InputBin"] = "Auto";
    data_.optionLists["InputBin"] = {"Auto", "Auto_Type_Color", "Tray1", "Tray2", "Bypass"};
    data_.optionNames[{"InputBin", "Auto"}] = u"Auto";
    data_.optionNames[{"InputBin", "Auto_Type_Color"}] = u"Auto (Type/Colour)";
    // The text for a named control stands after that control's name. The menu MI_InputBin must
    // show "Tray 1 (upper)", not the leading "Tray 1".
    data_.optionNames[{"InputBin", "Tray1"}] = u"Tray 1\rMI_InputBin\rTray 1 (upper)";
    data_.optionNames[{"InputBin", "Tray2"}] = u"Tray 2";
    data_.optionNames[{"InputBin", "Bypass"}] = u"Bypass Tray";
    // The contents are stored per tray number, while the names of type and colour below are stored
    // under the feature without a number.
    data_.options["PaperSize_Tray1"] = "A4";
    data_.optionNames[{"PaperSize_Tray1", "A4"}] = u"A4";
    data_.optionNames[{"PaperSize", "A4"}] = u"A4";
    data_.options["PaperType_Tray1"] = "Plain";
    data_.optionNames[{"PaperType", "Plain"}] = u"Plain";
    data_.options["PaperColor_Tray1"] = "White";
    data_.optionNames[{"PaperColor", "White"}] = u"White";
    // Built after the settings are filled in, because the constructor already gathers the sizes on
    // several trays.
    Qzpf::CMenuItems_InputBin trays(&owner_, &data_, nullptr, "MI_InputBin", 200);
    Prepare(trays);
    const std::vector<std::u16string> texts = Texts(trays);
    // An ASSERT, as the checks below index up to 4.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], u"Auto");
    EXPECT_EQ(texts[1], u"Auto (Type/Colour)");
    // The prefix "Tray 1 (upper) - " is 17 characters long. What follows is checked only in
    // pieces, which leaves the wording of the size open.
    EXPECT_EQ(texts[2].substr(0, 17), u"Tray 1 (upper) - ");
    EXPECT_NE(texts[2].find(u"Plain"), std::u16string::npos);
    // The comma belongs to the check: it is put in only between two parts, so it shows that the
    // colour follows another one.
    EXPECT_NE(texts[2].find(u", White"), std::u16string::npos);
    // The device reports nothing for tray 2: its name alone.
    EXPECT_EQ(texts[3], u"Tray 2");
    EXPECT_EQ(texts[4], u"Bypass Tray");
}

TEST_F(PaperMenusTest, ActionItemsAreCheckedWhileTheirSettingIsOn) {
    struct Case {
        const char* item;
        std::map<std::string, std::string> settings;
        bool checked;
    };
    // The cases include a setting that is missing, which must count like one that is off, and a
    // front cover that is off beside separators that are on, which must not clear the check mark.
    const Case cases[] = {
        {"MI_MixedSizeSettings", {{"EnableMixSizePrint", "True"}}, true},
        {"MI_MixedSizeSettings", {{"EnableMixSizePrint", "False"}}, false},
        {"MI_MixedSizeSettings", {}, false},
        {"MI_TransparencySeparators", {{"SeparatorOptions", "Blank"}}, true},
        {"MI_TransparencySeparators", {{"SeparatorOptions", "Printed"}}, true},
        {"MI_TransparencySeparators", {{"SeparatorOptions", "None"}}, false},
        {"MI_SeparatorsCovers", {{"AddBackCover", "On"}}, true},
        {"MI_SeparatorsCovers", {{"InsertSeparators", "On"}, {"AddFrontCover", "Off"}}, true},
        {"MI_SeparatorsCovers", {{"AddFrontCover", "Off"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.settings.size()));
        // Replaces all settings, those of SetUp included, so nothing from an earlier case can
        // check the item.
        data_.options = c.settings;
        std::unique_ptr<Qzpf::CMenuAction> item;
        const std::string name = c.item;
        if (name == "MI_MixedSizeSettings")
            item = std::make_unique<Qzpf::CMenuAction_MixedSizeSettings>(&owner_, &data_, nullptr,
                                                                         name, 300);
        else if (name == "MI_TransparencySeparators")
            item = std::make_unique<Qzpf::CMenuAction_TransparencySeparators>(&owner_, &data_,
                                                                              nullptr, name, 300);
        else
            item = std::make_unique<Qzpf::CMenuAction_SeparatorsCovers>(&owner_, &data_, nullptr,
                                                                        name, 300);
        // Only the check mark is compared, so other flags from the base class do not affect the
        // result.
        EXPECT_EQ((item->GetMenuFlags() & MF_CHECKED) != 0, c.checked);
    }
}

}  // namespace
}  // namespace qztest
