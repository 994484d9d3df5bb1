// The favourites list's own rules over a data manager of the test's own:
// the changed mark's name cut to "*MaxLength:" bytes of the ANSI code page
// (never inside a double-byte character), and the customisation check a
// favourite's values pass before they are set.
#include "config/options/favorite_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/util/customize_info.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"

namespace qztest {
namespace {

class FavoriteListTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        data_.layoutFeature["CMB_T003_SelectFavoriteName"] = "FavoriteCurrentSelName";
    }
    void TearDown() override {
        Qzpf::ReleaseFavoriteFeatureLists();
        OptionDialogTest::TearDown();
    }
    LayoutDataMgr data_;
};

TEST_F(FavoriteListTest, ANameIsCutToWholeCharactersOfTheCodePage) {
    updateSettings([](qz::MachineSettings& s) { s.ansiCodePage = 932; });
    Qzpf::CComboBox_SelectFavoriteName list(&owner_, &data_, nullptr,
                                            "CMB_T003_SelectFavoriteName");
    struct Case {
        const char* limit;  // null: no "*MaxLength:"
        std::u16string text, cut;
    } cases[] = {
        {"5", u"ab\u65e5\u672c", u"ab\u65e5"},      // 6 bytes: the second character goes
        {"5", u"a\u65e5\u672c", u"a\u65e5\u672c"},  // 5 bytes fit
        {"3", u"ab\u65e5", u"ab"},                  // never half a character
        {"3", u"\u65e5\u672c\u8a9e", u"\u65e5"},
        {"0", u"abc", u""},
        {"12", u"(changed) Standard", u"(changed) St"},
        {nullptr, u"(changed) Standard", u"(changed) Standard"},
        {"-1", u"abc", u"abc"},
    };
    for (const Case& c : cases) {
        if (c.limit)
            data_.featureAttributes[{"FavoriteCurrentSelName", "*MaxLength:"}] = {c.limit};
        else
            data_.featureAttributes.erase({"FavoriteCurrentSelName", "*MaxLength:"});
        std::u16string text = c.text;
        list.TruncateFavoriteName(text);
        EXPECT_EQ(text, c.cut) << (c.limit ? c.limit : "none") << " " << qz::ToUtf8(c.text);
    }
}

TEST_F(FavoriteListTest, ALockedSettingRefusesAnyOtherValueOfAFavorite) {
    data_.options["PaperSize"] = "A4";
    data_.featureAttributes[{"PaperSize", "*CustomizeFlag:"}] = {"NotChange"};
    data_.featureAttributes[{"PaperSize", "DefaultOption"}] = {"A4"};
    Qzpf::DataMgrCustomizeAnswers answers(&data_);
    // Not a customised driver: every value may be set.
    EXPECT_TRUE(Qzpf::CanChangeFeatureUnderCustomization(&answers, "PaperSize", "A3"));
    data_.globals["*CustomizedDriver:"] = "True";
    EXPECT_FALSE(Qzpf::CanChangeFeatureUnderCustomization(&answers, "PaperSize", "A3"));
    EXPECT_TRUE(Qzpf::CanChangeFeatureUnderCustomization(&answers, "PaperSize", "A4"));
    // A setting that is not locked follows the favourite.
    data_.options["Duplex"] = "None";
    EXPECT_TRUE(Qzpf::CanChangeFeatureUnderCustomization(&answers, "Duplex", "DuplexLongEdge"));
    EXPECT_EQ(answers.GetPrinterHandle(), nullptr);
    std::string value;
    EXPECT_EQ(answers.GetOption("PaperSize", value), S_OK);
    EXPECT_EQ(value, "A4");
    EXPECT_EQ(answers.GetOption(nullptr, value), E_INVALIDARG);
}

// Records the texts the edit field's mark is cut from.
class MarkRecordingList : public Qzpf::CComboBox_SelectFavoriteName {
  public:
    using CComboBox_SelectFavoriteName::CComboBox_SelectFavoriteName;
    void TruncateFavoriteName(std::u16string& text) override { marked.push_back(text); }
    std::vector<std::u16string> marked;
};

TEST_F(FavoriteListTest, OnlyTheEditFieldOfAChangedFavoriteIsMarked) {
    ShowDialog(R"rc(
100 DIALOGEX 0, 0, 200, 100
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    COMBOBOX        90, 5, 5, 150, 60, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS
END
)rc",
               "favmark");
    data_.layoutResources[{"CMB_T003_SelectFavoriteName", "Resource"}] = 90;
    data_.defaultStrings[Qzpf::kFavoriteChangedMarkString] = u"* ";
    MarkRecordingList list(&owner_, &data_, dialog_, "CMB_T003_SelectFavoriteName");
    // Without a tool tip the list refreshes all the same.
    list.Initialize(nullptr);
    list.UpdateDisplay();
    HDC dc = GetDC(Item(90));
    struct Case {
        const char* changed;  // null: not readable
        UINT state;
        bool marked;
    } cases[] = {{"True", ODS_COMBOBOXEDIT, true},
                 {"False", ODS_COMBOBOXEDIT, false},
                 {nullptr, ODS_COMBOBOXEDIT, false},
                 {"True", 0, false}};
    for (const Case& c : cases) {
        if (c.changed)
            data_.options["IsFavoriteChanged"] = c.changed;
        else
            data_.options.erase("IsFavoriteChanged");
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.itemID = 0;
        item.itemState = c.state;
        item.hDC = dc;
        item.rcItem = RECT{0, 0, 100, 16};
        list.marked.clear();
        list.DrawItemText(&item);
        EXPECT_EQ(list.marked.size(), c.marked ? 1u : 0u) << (c.changed ? c.changed : "none");
        if (c.marked) EXPECT_EQ(list.marked[0].substr(0, 2), u"* ");
    }
    ReleaseDC(Item(90), dc);
}

}  // namespace
}  // namespace qztest
