// The favourites tree's node texts for a table of stored values: the value
// written by each node kind, the "*" of a stored value, the children of
// colours, and the layout items the factory turns into no node.
#include "config/favorites/favorite_tree.h"

#include <gtest/gtest.h>

#include "config/favorites/favorite_cache.h"
#include "config/testing/display_fixture.h"
#include "config/ui/creation/ctrl_creator.h"

namespace qztest {
namespace {

// Returns the text block of one integer feature for the variant that SetUp() loads, with lines
// ended by CRLF. The range of -100000 to 100000000 has room for the numbers the tests store, from
// -50 for a margin to 16744448 for wmColor.
std::string SiteInteger(const std::string& name, int defaultValue) {
    return "\r\n*Feature: " + name + "\r\n{\r\n    *InputType: Integer\r\n    *DefaultOption: " +
           std::to_string(defaultValue) +
           "\r\n    *DataType: LONG\r\n    *OEMDataType: TEMPORARY\r\n"
           "    *Featuretype: DOC_PROPERTY\r\n    *MinValue: -100000\r\n"
           "    *MaxValue: 100000000\r\n}\r\n";
}

class FavoriteTreeTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // The lists are released on both sides of a test: here before the variant changes, and in
        // TearDown() before the base class takes its own data down.
        Qzpf::ReleaseFavoriteFeatureLists();
        UseVariant(u"Tree Printer",
                   SitePickOne("IsFavoriteChanged", "True", {"True", "False"}) +
                       SiteText("FavoriteCurrentSelName", "", 64) +
                       SiteInteger("ScaleHorizontal", 10000) + SiteInteger("MarginShiftSide1", 0) +
                       SiteInteger("DelayedPrintTime", 0) + SiteInteger("CopiesCount", 1) +
                       SiteInteger("wmColor", 0) +
                       SiteText("SecretCode", "", 16, "    *Security: Encrypt\r\n") +
                       SiteText("PlainNote", "", 16));
        Bind();
        // The cache is built on Data(), which goes through ui_, so it is made after Bind() and
        // TearDown() resets it before the base class runs.
        cache_ = std::make_unique<Qzpf::CFavoriteDataCache>(&Data());
    }
    void TearDown() override {
        cache_.reset();
        Qzpf::ReleaseFavoriteFeatureLists();
        DisplayTest::TearDown();
    }
    Qzpf::CDataMgr& Data() { return ui_->Data(); }
    // Selects a favourite read from a file that holds `values`.
    void Hold(std::map<std::string, std::u16string> values) {
        // Each call adds one more entry and makes it current, so a test can call this once per
        // row. Taking the last index as the new entry relies on Add() appending. `entry` is empty
        // after the move.
        auto entry = std::make_unique<Qzpf::CFavoriteEntry>();
        entry->storedName = entry->name = u"From file";
        entry->fromFile = true;
        entry->values = std::move(values);
        cache_->Add(std::move(entry));
        cache_->SetCurrentIndex(static_cast<DWORD>(cache_->GetCount() - 1));
    }
    // A leaf of the feature, shown by an element of the sample's layout.
    std::unique_ptr<Qzpf::CNodeItem_Favorite> Node(const std::string& feature,
                                                   const std::string& control = "TAB_T001_Basic") {
        Qzpf::CFavNodeCreator creator(nullptr, &Data(), cache_.get(), nullptr);
        // Null stands for two cases, a factory that makes no node and a node whose Initialize()
        // fails, so callers assert on the result before using it.
        auto node = creator.CreateNode({Qzpf::kLayoutEditBox, control, feature, {}});
        if (node && !node->Initialize(nullptr)) node.reset();
        return node;
    }
    // The text after the label ("" for none), with "*" before it when marked.
    static std::u16string Shown(const std::u16string& text) {
        // "*Scale : 123.45" gives "*123.45": the mark stays, while the label and the three
        // characters of the separator go. A text without a separator comes back whole in angle
        // brackets, so it cannot pass for an empty value.
        const size_t at = text.find(u" : ");
        if (at == std::u16string::npos) return u"<" + text + u">";
        return (text.rfind(u"*", 0) == 0 ? u"*" : u"") + text.substr(at + 3);
    }
    std::unique_ptr<Qzpf::CFavoriteDataCache> cache_;
};

TEST_F(FavoriteTreeTest, EachKindWritesItsValue) {
    struct Row {
        const char* feature;
        const char16_t* stored;  // null: the favourite holds no value
        const char* units;
        const char16_t* shown;
    };
    // Scale is stored in hundredths: 12345 shows 123.45. Shifts are in tenths of a millimetre: -50
    // is -5 mm, or -5 / 25.4 = -0.197 inches, shown as -0.2. 0x10 is read as hexadecimal 16, hence
    // 1.6. The time keeps its hours above the low byte: 2309 = 9 * 256 + 5 gives 9:5, without zero
    // padding. Of the six stars of SecretCode the first is the mark and five stand for the
    // characters of abc12.
    const Row rows[] = {
        {"ScaleHorizontal", u"12345", "Millimeter", u"*123.45"},
        {"ScaleHorizontal", nullptr, "Millimeter", u"100.00"},
        {"MarginShiftSide1", u"-50", "Millimeter", u"*-5"},
        {"MarginShiftSide1", u"-50", "Inches", u"*-0.2"},
        {"LeftRightShift", u"127", "Millimeter", u"*12.7"},
        {"LeftRightShift", u"127", "Inches", u"*0.50"},
        {"LeftRightShift", u"0x10", "Millimeter", u"*1.6"},
        {"DelayedPrintTime", u"2309", "Millimeter", u"*9:5"},
        {"DelayedPrintTime", nullptr, "Millimeter", u"0:0"},
        {"CopiesCount", u"42", "Millimeter", u"*42"},
        {"SecretCode", u"abc12", "Millimeter", u"******"},
        {"PlainNote", u"abc12", "Millimeter", u"*abc12"},
        {"PlainNote", nullptr, "Millimeter", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.feature) + " " + row.units);
        std::map<std::string, std::u16string> values;
        // A null row leaves the map empty, so the node falls back on the default, such as 10000
        // shown as 100.00, and must stay unmarked.
        if (row.stored) values[row.feature] = row.stored;
        Hold(values);
        Set("Units", row.units);
        auto node = Node(row.feature);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(qz::ToUtf8(Shown(node->GetNodeTextValue())), qz::ToUtf8(row.shown));
        EXPECT_EQ(node->IsMarked(), row.stored != nullptr);
    }
}

TEST_F(FavoriteTreeTest, AColourShowsItsComponentsAsChildren) {
    // Blue is the high byte, green the middle and red the low one: 255 * 65536 + 128 * 256 =
    // 16744448 holds red 0, green 128 and blue 255.
    Hold({{"wmColor", qz::ToUtf16(std::to_string(255 * 65536 + 128 * 256))}});
    auto node = Node("wmColor");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetNodeTextValue().find(u" : "), std::u16string::npos);
    std::vector<std::u16string> children;
    for (const auto& child : node->GetChildren()) children.push_back(child->GetNodeTextValue());
    // Red equals the default's (0): not marked.
    EXPECT_EQ(children, (std::vector<std::u16string>{u"R : 0", u"*G : 128", u"*B : 255"}));
}

TEST_F(FavoriteTreeTest, TheFactoryLeavesOutItsOwnDialogsAndAnEmptyWatermark) {
    Hold({});
    Qzpf::CFavNodeCreator creator(nullptr, &Data(), cache_.get(), nullptr);
    const Qzpf::FavoriteLayoutItem none[] = {
        {Qzpf::kLayoutPushButton, "BTN_X", "FavOpen", "DLG_D048_EditSetting"},
        {Qzpf::kLayoutPushButton, "BTN_X", "FavOpen", "DLG_D019_LoadSetting"},
        {Qzpf::kLayoutComboBox, "CMB_T003_SelectFavoriteName", "PaperSize", {}},
        {Qzpf::kLayoutComboBox, "LST_T017_DualColorHue", "PaperSize", {}},
    };
    for (const auto& item : none) EXPECT_EQ(creator.CreateNode(item), nullptr) << item.control;
    Set("wmName", "");
    EXPECT_EQ(creator.CreateNode({Qzpf::kLayoutMenu, "X", {}, "MN_SelectWatermark"}), nullptr);
    // A branch is named by its group; a plain setting by its kind.
    auto branch = creator.CreateNode({Qzpf::kLayoutPushButton, "BTN_X", {}, "TAB_T001_Basic"});
    ASSERT_NE(branch, nullptr);
    // typeid on a reference to a polymorphic object gives its dynamic type, so the next check
    // fails for a derived node as well.
    const Qzpf::CNodeItem_Favorite& shown = *branch;
    EXPECT_EQ(typeid(shown), typeid(Qzpf::CNodeItem_Favorite));
    auto pick = creator.CreateNode({Qzpf::kLayoutComboBox, "TAB_T001_Basic", "Units", {}});
    // A name that is no element of the layout makes no node.
    EXPECT_EQ(creator.CreateNode({Qzpf::kLayoutComboBox, "CMB_None", "Units", {}}), nullptr);
    ASSERT_NE(pick, nullptr);
    EXPECT_NE(dynamic_cast<Qzpf::CNodeItem_Favorite_PickOne*>(pick.get()), nullptr);
}

TEST_F(FavoriteTreeTest, NumberLabelsLoseTheirPlaceholders) {
    // "%s" and "[mm]" are cut out but the blanks around them stay, which leaves three in a row. A
    // bracket that is never closed takes the rest of the label with it.
    EXPECT_EQ(Qzpf::CNodeItem_Favorite_Number::CleanLabel(u"Shift %s [mm] left [x"),
              u"Shift   left ");
}

}  // namespace
}  // namespace qztest
