// Popup menus: separators where a person expects them, the paper loaded in
// the device's trays as menu items that set size, type and colour at once,
// and the context menu's items.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/options/paper_texts.h"
#include "config/ui/controls/context_menu.h"
#include "config/ui/controls/menu_specific.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/creation/ctrl_creator.h"
#include "platform/user/activation.h"
#include "platform/user/menu.h"
#include "platform/user/user_seams.h"

namespace qztest {
namespace {

// A device whose trays report their paper, and menus over it.
constexpr char kMenuSite[] = R"dqd(
*Feature: pfsst_FeatureSet
{
    *InputType: PickOne
    *DefaultOption: QZ
    *OEMDataType: TEMPORARY
    *Option: QZ
    {
        *Name: "QZ"
    }
}
*Feature: GetTrayInfomation
{
    *InputType: PickOne
    *DefaultOption: On
    *OEMDataType: TEMPORARY
    *Option: On
    {
        *Name: "On"
    }
    *Option: Off
    {
        *Name: "Off"
    }
}
*Feature: PaperType
{
    *InputType: PickOne
    *DefaultOption: Plain
    *OEMDataType: TEMPORARY
    *Option: Plain
    {
        *Name: "Plain (64-90 g/m2)"
    }
    *Option: Recycled
    {
        *Name: "Recycled"
    }
}
*Feature: PaperColor
{
    *InputType: PickOne
    *DefaultOption: White
    *OEMDataType: TEMPORARY
    *Option: White
    {
        *Name: "White"
    }
    *Option: Yellow
    {
        *Name: "Yellow"
    }
}
*Feature: PaperSize_Tray2
{
    *InputType: Text
    *DefaultOption: "*Size:100000,148000"
    *DataType: STR(32)
    *OEMDataType: TEMPORARY
}
*Menu: MN_Test_Paper
{
    *Name: "Paper"
    *MenuSeparator: SEP_Test_Lead
    *MenuItem: MI_PaperInDevice
    {
        *Feature: PaperSize
    }
    *MenuSeparator: SEP_Test_One
    *MenuSeparator: SEP_Test_Two
    *MenuItem: MI_Test_Feed
    {
        *Feature: SampleFeedSpeed
    }
    *MenuSeparator: SEP_Test_Trail
}
*Menu: MN_Test_SPPaper
{
    *Name: "Special Page Paper"
    *MenuItem: MI_SPPaperInDevice
    {
        *Feature: SPPaperSize
    }
    *MenuItem: MI_SPPaperInDevice2nd
    {
        *Feature: SPPaperSize2nd
    }
}
)dqd";

// Every test here reads its trays from the site text built below, so a changed tray value also
// changes the expected item texts, the check marks and the stored sizes further down.
class PaperMenu : public SheetSessionTest {
  protected:
    // Joins the fixed text with generated features, so that trays 1, 2 and 3 each end up with a
    // size, a type and a colour. The fixed text already holds tray 2's custom size, and its type
    // and colour are added last.
    std::string ExtraSite() const override {
        std::string site = kMenuSite;
        // Tray 3 holds the bypass tray's paper, which is none of the trays' papers.
        const char* trays[][4] = {{"1", "A4", "Plain", "White"}, {"3", "A4", "Recycled", "White"}};
        // Column 0 is the tray number and columns 1 to 3 are its size, type and colour. Tray "1"
        // with i = 1 gives the feature PaperSize_Tray1 with the default "A4", and i = 3 gives
        // PaperColor_Tray1 with "White".
        for (const auto& tray : trays)
            for (int i = 1; i < 4; ++i) {
                // The empty first name keeps this table in step with the tray rows, whose column 0
                // is the number and not a paper value.
                static const char* kinds[] = {"", "PaperSize_Tray", "PaperType_Tray",
                                              "PaperColor_Tray"};
                site += std::string("*Feature: ") + kinds[i] + tray[0] +
                        "\n{\n    *InputType: Text\n    *DefaultOption: \"" + tray[i] +
                        "\"\n    *DataType: STR(32)\n    *OEMDataType: TEMPORARY\n}\n";
            }
        // Yellow sets tray 2 apart from the white paper of the other trays, so a test can tell by
        // the colour alone that a choice came from tray 2.
        site +=
            "*Feature: PaperType_Tray2\n{\n    *InputType: Text\n    *DefaultOption: \"Plain\"\n"
            "    *DataType: STR(32)\n    *OEMDataType: TEMPORARY\n}\n"
            "*Feature: PaperColor_Tray2\n{\n    *InputType: Text\n    *DefaultOption: "
            "\"Yellow\"\n    *DataType: STR(32)\n    *OEMDataType: TEMPORARY\n}\n";
        return site;
    }
};

// Copies the texts out of the items, so the result can be compared after the menu is gone. A
// separator becomes "-" and its dwTypeData is not read; for other items dwTypeData must point to a
// terminated string.
std::vector<std::u16string> Texts(const std::vector<MENUITEMINFOW>& items) {
    std::vector<std::u16string> texts;
    for (const MENUITEMINFOW& item : items)
        texts.push_back(item.fType == MFT_SEPARATOR ? u"-" : std::u16string(item.dwTypeData));
    return texts;
}

// The session runs inside the lambda and fills the locals of the test, and most checks follow once
// the sheet has closed. An ASSERT in the lambda leaves the lambda alone, so the checks below still
// run and then see empty values.
TEST_F(PaperMenu, TrayPapersAreItemsThatSetSizeTypeAndColourAtOnce) {
    std::vector<std::u16string> items, protectedItems;
    std::u16string several;
    std::vector<std::string> children;
    std::string size, type, color;
    LONG width = 0, length = 0;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Basic");
        ASSERT_NE(page, nullptr);
        Qzpf::CCtrCreator creator(nullptr, &ui_->Data());
        auto entry = creator.CreateMenuEntry(page, Qzpf::kLayoutMenu, "MN_Test_Paper", 1);
        ASSERT_NE(entry, nullptr);
        // The cast to a reference throws if the entry is no CMenu, so no null check is needed
        // after it.
        auto& menu = dynamic_cast<Qzpf::CMenu&>(*entry);
        // Names are taken in menu order. The menu describes six entries, and three of them are
        // expected to be left.
        for (const auto& child : menu.GetEntries()) children.push_back(child->GetName());
        // Index 0 is the paper entry just because the separator described before it is dropped;
        // the null check below catches a menu that kept it.
        auto* papers = dynamic_cast<Qzpf::CMenuItems_PaperInDevice*>(menu.GetEntries()[0].get());
        ASSERT_NE(papers, nullptr);
        items = Texts(papers->GetItems());
        // Trays 1 and 3 both report A4, so an empty text here shows that tray 3 was not counted.
        Qzpf::ListPaperSizesOnSeveralTrays(several, &ui_->Data());
        // The custom size of tray 2.
        ASSERT_EQ(papers->GetItems().size(), 2u);
        // The command number is read from the item rather than written out, so the test does not
        // depend on how the menu numbers its items.
        ASSERT_TRUE(menu.OnMenuCommand(papers->GetItems()[1].wID));
        ui_->Data().GetOption("PaperSize", size);
        ui_->Data().GetOption("PaperType", type);
        ui_->Data().GetOption("PaperColor", color);
        // The same length appears in three units: the tray reports 100000, the item reads 100mm
        // and the setting holds 1000, so the setting counts tenths of a millimetre. The 148000 of
        // the other side becomes 1480 in the same way.
        ui_->Data().GetOptionInt("CustomPageWidth", &width);
        ui_->Data().GetOptionInt("CustomPageLength", &length);
        // A browser's protected mode keeps the driver from the device.
        SetLive("IsIEProtectedProcess", "True");
        // A second menu is made after the switch, because the first one was filled while the
        // device could still be asked.
        auto again = creator.CreateMenuEntry(page, Qzpf::kLayoutMenu, "MN_Test_Paper", 1);
        protectedItems = Texts(dynamic_cast<Qzpf::CMenu&>(*again).GetEntries()[0]->GetItems());
    });
    // No separator first, last or twice.
    EXPECT_EQ(children,
              (std::vector<std::string>{"MI_PaperInDevice", "SEP_Test_One", "MI_Test_Feed"}));
    // The bypass tray's A4 is neither an item nor a second tray of A4; the
    // custom size in millimetres.
    EXPECT_EQ(several, u"");
    // The item text gives size, colour, type, which is not the order size, type, colour of the
    // tray table above. Tray 1 comes before tray 2.
    EXPECT_EQ(items,
              (std::vector<std::u16string>{u"A4, White, Plain", u"100x148mm, Yellow, Plain"}));
    EXPECT_EQ(size, "SpecifySize");
    EXPECT_EQ(type, "Plain");
    EXPECT_EQ(color, "Yellow");
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(length, 1480);
    EXPECT_TRUE(protectedItems.empty());
}

// The same trays for the paper of special pages: the front cover's menu
// (also that of inserts and exceptions) and the back cover's work on their
// own settings; a field left alone in multi-edit makes no item the current
// one; a chosen paper takes the fields back and switches the tray-8 inserter
// off, and in "Both" mode goes to both covers.
TEST_F(PaperMenu, TrayPapersSetTheSpecialPagePaper) {
    // The two lists run in step: checked[i] belongs to items[i].
    struct Seen {
        std::vector<std::u16string> items;
        std::vector<bool> checked;
    };
    // The state is a set of bits, so the check mark is masked out and not compared as a whole
    // value.
    auto seen = [](const Qzpf::CMenuEntry& entry) {
        Seen s;
        s.items = Texts(entry.GetItems());
        for (const MENUITEMINFOW& item : entry.GetItems())
            s.checked.push_back((item.fState & MFS_CHECKED) != 0);
        return s;
    };
    Seen front, back, leftAlone;
    std::map<std::string, std::string> afterCustom, afterBoth;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Basic");
        ASSERT_NE(page, nullptr);
        Qzpf::CCtrCreator creator(nullptr, &ui_->Data());
        // Each call builds a fresh menu from the settings as they are at that moment, and the
        // caller must keep the result for as long as it uses the entries.
        auto open = [&] {
            return creator.CreateMenuEntry(page, Qzpf::kLayoutMenu, "MN_Test_SPPaper", 1);
        };
        // Both covers start with exactly the paper of tray 1, size, type and colour, which is what
        // makes the first item the checked one in both entries.
        SetLive("SPPaperSize", "A4");
        SetLive("SPPaperType", "Plain");
        SetLive("SPPaperColor", "White");
        SetLive("SPPaperSize2nd", "A4");
        SetLive("SPPaperType2nd", "Plain");
        SetLive("SPPaperColor2nd", "White");
        auto menu = open();
        ASSERT_NE(menu, nullptr);
        auto& entries = dynamic_cast<Qzpf::CMenu&>(*menu).GetEntries();
        ASSERT_EQ(entries.size(), 2u);
        // Guards the order of the entries: 0 works on the front cover's settings and 1 on the back
        // cover's.
        ASSERT_NE(dynamic_cast<Qzpf::CMenuItems_SPPaperInDevice*>(entries[1].get()), nullptr);
        front = seen(*entries[0]);
        back = seen(*entries[1]);

        // One field left alone: no current item.
        SetLive("SPPaperColorNoChange", "On");
        // Kept apart from the first menu, whose entries are still needed for the two commands
        // below.
        auto again = open();
        leftAlone = seen(*dynamic_cast<Qzpf::CMenu&>(*again).GetEntries()[0]);

        // The custom size of tray 2 for the front cover's set alone.
        SetLive("SPTray8Inserter", "On");
        // Both inserters start switched on, so the values read afterwards show which of them a
        // command has switched off.
        SetLive("SPTray8Inserter2nd", "On");
        ASSERT_EQ(entries[0]->GetItems().size(), 2u);
        ASSERT_TRUE(menu->OnMenuCommand(entries[0]->GetItems()[1].wID));
        // Back cover fields are read along with the front ones to show that they stay as they
        // were: SPTray8Inserter2nd still On and SPPaperSize2nd still A4.
        for (const char* f : {"SPPaperSize", "SPPaperType", "SPPaperColor", "SPCustomPageWidth",
                              "SPCustomPageLength", "SPPaperColorNoChange", "SPTray8Inserter",
                              "SPTray8Inserter2nd", "SPPaperSize2nd"})
            afterCustom[f] = Live(f);

        // "Both": the first tray's paper goes to both covers.
        SetLive("CoverOptions", "Both");
        // The back cover gets a paper unlike tray 1's first. With A4 and Plain still in place, the
        // check could not tell a copied value from an untouched one.
        SetLive("SPPaperSize2nd", "Letter");
        SetLive("SPPaperType2nd", "Coated");
        // SPTray8Inserter2nd is still On from the step before, so the Off expected below can come
        // from this command alone.
        ASSERT_TRUE(menu->OnMenuCommand(entries[0]->GetItems()[0].wID));
        for (const char* f : {"SPPaperSize", "SPPaperType", "SPPaperSize2nd", "SPPaperType2nd",
                              "SPTray8Inserter2nd"})
            afterBoth[f] = Live(f);
    });
    EXPECT_EQ(front.items,
              (std::vector<std::u16string>{u"A4, White, Plain", u"100x148mm, Yellow, Plain"}));
    EXPECT_EQ(front.checked, (std::vector<bool>{true, false}));
    EXPECT_EQ(back.checked.size(), back.items.size());
    // Stops the test before checked[0] is read from an empty list.
    ASSERT_FALSE(back.checked.empty());
    EXPECT_TRUE(back.checked[0]);
    // Size and type still match tray 1 here, yet one field left alone is enough to take the mark
    // away.
    EXPECT_EQ(leftAlone.checked, (std::vector<bool>{false, false}));
    EXPECT_EQ(afterCustom, (std::map<std::string, std::string>{{"SPPaperSize", "SpecifySize"},
                                                               {"SPPaperType", "Plain"},
                                                               {"SPPaperColor", "Yellow"},
                                                               {"SPCustomPageWidth", "1000"},
                                                               {"SPCustomPageLength", "1480"},
                                                               {"SPPaperColorNoChange", "Off"},
                                                               {"SPTray8Inserter", "Off"},
                                                               {"SPTray8Inserter2nd", "On"},
                                                               {"SPPaperSize2nd", "A4"}}));
    EXPECT_EQ(afterBoth, (std::map<std::string, std::string>{{"SPPaperSize", "A4"},
                                                             {"SPPaperType", "Plain"},
                                                             {"SPPaperSize2nd", "A4"},
                                                             {"SPPaperType2nd", "Plain"},
                                                             {"SPTray8Inserter2nd", "Off"}}));
}

// The whole menu is flattened to one list of texts, then tracked once with a prepared answer to
// see that the help item asks for the page given to the constructor.
TEST_F(PaperMenu, TheContextMenuOffersHelpAndTheVersionsAndPadsNothing) {
    std::vector<std::u16string> texts;
    std::vector<qz::HelpRequest> help;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        Qzpf::CContextMenu menu(nullptr, &ui_->Data(), page, "MN_ContextMenu", 1, "margin.htm");
        menu.Prepare();
        for (const auto& entry : menu.GetEntries())
            for (const std::u16string& text : Texts(entry->GetItems())) texts.push_back(text);
        // Help, separator and versions are one entry each, so the versions entry is at index 2.
        // Comparing typeid asks for exactly this class; a class derived from it would fail.
        const Qzpf::CMenuEntry* versions = menu.GetEntries()[2].get();
        EXPECT_EQ(typeid(*versions), typeid(Qzpf::CMenuAction_OpenVersions));
        // Drops requests made before, so that the single one counted below comes from the tracked
        // menu.
        qz::TakeHelpRequests();
        // The answer has to be queued before TrackAt, which takes it in place of a person's
        // choice.
        qz::PushMenuAnswer(1);
        EXPECT_TRUE(menu.TrackAt({10, 10}));
        help = qz::TakeHelpRequests();
    });
    // The versions item has no "..." although it opens a dialog.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"&Help", u"-", u"&Versions"}));
    ASSERT_EQ(help.size(), 1u);
    // The page name "margin.htm" from the constructor arrives with "::" put before it.
    EXPECT_EQ(help[0].file, u"::margin.htm");
}

}  // namespace
}  // namespace qztest
