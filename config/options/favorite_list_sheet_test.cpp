// The favourites list as a user meets it: the sample printer's document
// properties through the cores' property-sheet host with a paper/output
// page that holds the list and the load button. Picking a favourite applies
// it: a user favourite whose values had to change asks (message 59) and on
// OK stores the resolved values, on Cancel keeps the stored ones; a
// built-in one only tells (message 60); the edit field marks the favourite
// as changed after any compared setting changes; the load button is greyed
// until a favourite is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options/favorite_list.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/display/dsp_basic.h"
#include "config/ui/favorites/testing/favorite_registry.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/hex_text.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr char kFavoriteListSite[] = R"(
#DEFINE FLT RESDLL.FavListTest
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "qzsample_res.dll,qzfavlist_res.dll"
    }
    *Option: FavListTest
    {
        *Name: "qzfavlist_res.dll"
    }
}
*Feature: FavoriteCurrentSelName
{
    *rcNameID: RES.1460
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(64)
    *MaxLength: 12
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
}
*Feature: IsFavoriteChanged
{
    *InputType: PickOne
    *DefaultOption: False
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: False
    {
        *Value: 0
    }
    *Option: True
    {
        *Value: 1
    }
}
*Feature: FavOpenLoad
{
    *OEMDataType: TEMPORARY
    *Action: OpenDialog
    {
        *Target: DLG_D019_LoadSetting
    }
}
*Tab: TAB_T003_PaperOutput
{
    *Resource: FLT.3000
    *rcNameID: FLT.3001
    *ComboBox: CMB_T003_SelectFavoriteName
    {
        *Resource: FLT.3002
        *Feature: FavoriteCurrentSelName
    }
    *PushButton: BTN_T003_LoadSetting
    {
        *Resource: FLT.3003
        *Feature: FavOpenLoad
    }
    *CheckBox: CHK_T003_EcoMode
    {
        *Resource: FLT.3004
        *Feature: EcoMode
    }
}
*Dialog: DLG_D019_LoadSetting
{
    *Resource: FLT.3010
    *rcNameID: FLT.3011
}
*% Opening the sheet moves stapled output to the finisher tray.
*ConstraintsArray: FavOpenStaple
{
    *Constraint: C_OpenStaple( DocProp:OPEN , CHANGE , OutputBin.FinisherTray )
    *Constraint: C_OpenStapled( StapleInMenu.!Off , NORMAL , NONE )
}
*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T001_Basic
    *Tab: TAB_T003_PaperOutput
    {
        *Dialog: DLG_D019_LoadSetting
    }
}
)";

constexpr char kFavoriteListResources[] = R"(// The favourites list page of the test.
LANGUAGE 9, 1
STRINGTABLE
BEGIN
    3001, "Output"
    3011, "Load"
    3101, "Favourite"
    20627, "(changed) "
    20540, "Arial"
END
3000 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
CAPTION "Output"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    COMBOBOX        3002, 7, 7, 150, 80, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_TABSTOP
    PUSHBUTTON      "Load", 3003, 7, 30, 50, 14
    AUTOCHECKBOX    "Eco Mode", 3004, 7, 50, 150, 10, WS_TABSTOP
END
3010 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Load"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    DEFPUSHBUTTON   "OK", 1, 90, 80, 50, 14
    PUSHBUTTON      "Cancel", 2, 145, 80, 50, 14
END
)";

class FavoriteListSheetTest : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return kFavoriteListSite; }
    std::vector<std::pair<std::string, std::string>> ExtraFiles() const override {
        return {{"qzfavlist_res.rc", kFavoriteListResources}};
    }
    void SetUp() override {
        SheetSessionTest::SetUp();
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        Asked();
    }
    void TearDown() override {
        Qzpf::ReleaseFavoriteFeatureLists();
        SheetSessionTest::TearDown();
    }
    // The list's control object on the page.
    static Qzpf::CComboBox_SelectFavoriteName* List(HWND page) {
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
        if (!display) return nullptr;
        for (size_t i = 0; i < display->ControlCount(); ++i)
            if (auto* list =
                    dynamic_cast<Qzpf::CComboBox_SelectFavoriteName*>(display->ControlAt(i)))
                return list;
        return nullptr;
    }
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> out;
        for (const qz::MessageBoxRecord& box : Asked()) out.push_back(box.caption);
        return out;
    }
    // The favourite's stored value ("" when it stores none).
    std::u16string Stored(const char16_t* name, const char* feature) {
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        std::u16string value;
        bool usedDefault = false;
        if (!store.ReadFavoriteValue(name, feature, value, usedDefault) || usedDefault) return u"";
        return value;
    }
    // A user favourite holding every storable setting as it is now.
    void SaveCurrentAs(const char16_t* name) {
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        if (!store.IsFavoriteRegistered(name)) ASSERT_TRUE(store.CreateFavorite(name));
        const std::vector<std::string> features = store.GetStorableFeatures();
        for (const std::string& feature : features) {
            std::u16string value;
            if (FAILED(ui_->Data().GetOptionW(feature, value))) continue;
            store.WriteFavoriteValue(name, feature, value);
        }
    }
};

TEST_F(FavoriteListSheetTest, AUserFavoriteThatHadToChangeAsksAndIsStoredOnOk) {
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        RunSheet([&](HWND sheet) {
            // The sample's secure print would keep the sheet on its first page.
            SetLive("JobType", "NormalPrint");
            Qzpf::CUICmd_Favorite store(&ui_->Data());
            if (!store.IsFavoriteRegistered(u"Mine")) {
                SaveCurrentAs(u"Mine");
                // Stapling needs the finisher tray: the favourite cannot stand as stored.
                ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "StapleInMenu", u"Staple1"));
            }
            HWND page = OpenPage(sheet, u"Output");
            ASSERT_NE(page, nullptr);
            Pump();
            HWND combo = Control(page, 3002);
            const std::vector<std::u16string> items = qz::ui::Items(combo);
            ASSERT_FALSE(items.empty());
            EXPECT_EQ(items.back(), u"Mine");
            // The built-in default favourite is the current one at first.
            EXPECT_EQ(qz::ui::Text(combo), items.front());
            EXPECT_EQ(Live("FavoriteCurrentSelName"), qz::ToUtf8(items.front()));

            qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{answer, false});
            ASSERT_TRUE(qz::ui::PickComboText(combo, u"Mine"));
            Pump();
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Confirm Settings Change"});
            // The settings keep the resolved values either way.
            EXPECT_EQ(Live("StapleInMenu"), "Staple1");
            EXPECT_EQ(Live("OutputBin"), "FinisherTray");
            EXPECT_EQ(Live("FavoriteCurrentSelName"), "Mine");
            // The output tray is never compared: the favourite is as applied.
            EXPECT_EQ(Live("IsFavoriteChanged"), "False");
            qz::ui::PressOk(sheet);
        });
        RunSheet([&](HWND sheet) {
            EXPECT_EQ(Stored(u"Mine", "OutputBin"), answer == IDOK ? u"FinisherTray" : u"");
            EXPECT_EQ(Stored(u"Mine", "StapleInMenu"), u"Staple1");
            qz::ui::PressCancel(sheet);
        });
    }
}

// What OK of message 59 writes back: only features a favourite stores, never a
// secret, and a secret stored before goes.
TEST_F(FavoriteListSheetTest, TheSolutionWrittenBackKeepsNoSecret) {
    RunSheet([&](HWND sheet) {
        SaveCurrentAs(u"Mine");
        std::u16string path;
        ASSERT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, path));
        const std::u16string key = path + u"\\Favorite\\" + Qzpf::WideToHexString(u"Mine");
        // Planted by an earlier write that had no filter.
        ASSERT_TRUE(qztest::SetUserText(key, u"SecurePrintPassword", u"1234"));
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        Qzpf::CComboBox_SelectFavoriteName* list = List(page);
        ASSERT_NE(list, nullptr);
        const std::vector<Qzpf::CstSolution> solution = {{"OutputBin", "FinisherTray"},
                                                         {"SecurePrintPassword", "9999"},
                                                         {"DocProp", "OPEN"},
                                                         {"HardDisk", "None"}};
        EXPECT_TRUE(list->WriteSolutionToFavorite(u"Mine", {}, solution));
        std::u16string text;
        EXPECT_TRUE(qztest::ReadUserText(key, u"OutputBin", text));
        EXPECT_EQ(text, u"FinisherTray");
        for (const char16_t* never : {u"SecurePrintPassword", u"DocProp", u"HardDisk"})
            EXPECT_FALSE(qztest::ReadUserText(key, never, text)) << qz::ToUtf8(never);
        qz::ui::PressCancel(sheet);
    });
}

TEST_F(FavoriteListSheetTest, ABuiltInFavoriteOnlyTellsAndStoresNothing) {
    RunSheet([&](HWND sheet) {
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        const std::u16string previous = store.GetPreviousFavoriteName();
        ASSERT_FALSE(previous.empty());
        ASSERT_TRUE(store.WriteFavoriteValue(previous, "StapleInMenu", u"Staple1"));
        ASSERT_TRUE(store.WriteFavoriteValue(previous, "JobType", u"NormalPrint"));
        SetLive("JobType", "NormalPrint");
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        ASSERT_TRUE(qz::ui::PickComboText(Control(page, 3002), previous));
        Pump();
        EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Settings Changed"});
        EXPECT_EQ(Live("OutputBin"), "FinisherTray");
        EXPECT_EQ(Stored(previous.c_str(), "OutputBin"), u"");
        // A favourite that stands as stored applies silently.
        SetLive("StapleInMenu", "Off");
        ASSERT_TRUE(qz::ui::PickComboItem(Control(page, 3002), 0));
        Pump();
        EXPECT_TRUE(Captions().empty());
        EXPECT_EQ(Live("StapleInMenu"), "Off");
    });
}

TEST_F(FavoriteListSheetTest, TheEditFieldMarksAChangedFavorite) {
    RunSheet([&](HWND sheet) {
        SetLive("JobType", "NormalPrint");
        SaveCurrentAs(u"Now");
        SetLive("FavoriteCurrentSelName", "Now");
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        Qzpf::CComboBox_SelectFavoriteName* list = List(page);
        ASSERT_NE(list, nullptr);
        HWND combo = Control(page, 3002);
        EXPECT_EQ(qz::ui::Text(combo), u"Now");
        EXPECT_EQ(Live("IsFavoriteChanged"), "False");
        // A compared setting changes: marked at the next refresh, and no
        // longer once it is back.
        ASSERT_TRUE(qz::ui::Click(Control(page, 3004)));
        Pump();
        EXPECT_EQ(Live("IsFavoriteChanged"), "True");
        ASSERT_TRUE(qz::ui::Click(Control(page, 3004)));
        Pump();
        EXPECT_EQ(Live("IsFavoriteChanged"), "False");
        // "ColorMode" is never compared.
        SetLive("ColorMode", Live("ColorMode") == "Mono" ? "Color" : "Mono");
        list->UpdateDisplay();
        EXPECT_EQ(Live("IsFavoriteChanged"), "False");
        // An empty stored header/footer font equals the default font's name.
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        store.WriteFavoriteValue(u"Now", "HFFont", u"");
        if (FAILED(ui_->Data().SetOptionW("HFFont", u"Arial"))) GTEST_SKIP();
        list->UpdateDisplay();
        EXPECT_EQ(Live("IsFavoriteChanged"), "False");

        // The mark before the name, cut to 12 bytes of the code page.
        std::u16string text = u"(changed) Standard";
        list->TruncateFavoriteName(text);
        EXPECT_EQ(text, u"(changed) St");
        qz::ui::PressCancel(sheet);
    });
}

// A customised driver whose administrator fixed the eco mode.
class LockedFavoriteSheetTest : public FavoriteListSheetTest {
  protected:
    std::string ExtraSite() const override {
        return std::string(kFavoriteListSite) + R"(
*CustomizedDriver: True
*Feature: EcoMode
{
    *rcNameID: RES.1370
    *InputType: PickOne
    *DefaultOption: Off
    *DataType: BOOL
    *OEMDataType: OEMDM_MUST
    *Featuretype: DOC_PROPERTY
    *DMOrder: 24
    *DdmMap: 40
    *CustomizeFlag: NotChange
    *Option: Off
    {
        *rcNameID: RES.1371
        *Value: 0
    }
    *Option: On
    {
        *rcNameID: RES.1372
        *Value: 1
    }
}
)";
    }
};

TEST_F(LockedFavoriteSheetTest, AFixedSettingIsNotTakenFromTheFavoriteAndTheUserIsTold) {
    RunSheet([&](HWND sheet) {
        SetLive("JobType", "NormalPrint");
        ASSERT_EQ(Live("EcoMode"), "Off");
        SaveCurrentAs(u"Green");
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        ASSERT_TRUE(store.WriteFavoriteValue(u"Green", "EcoMode", u"On"));
        ASSERT_TRUE(store.WriteFavoriteValue(u"Green", "Duplex", u"DuplexLongEdge"));
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        ASSERT_TRUE(qz::ui::PickComboText(Control(page, 3002), u"Green"));
        Pump();
        // Told once (message 112), nothing asked besides; the fixed setting
        // stays, the others are taken.
        const std::vector<qz::MessageBoxRecord> asked = Asked();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, u"Fixed Settings");
        EXPECT_EQ(Live("EcoMode"), "Off");
        EXPECT_EQ(Live("Duplex"), "DuplexLongEdge");
        EXPECT_EQ(Live("FavoriteCurrentSelName"), "Green");
        EXPECT_EQ(Stored(u"Green", "EcoMode"), u"On");
        qz::ui::PressCancel(sheet);
    });
}

// The page without the list (whose store would make the built-in
// favourites again at every refresh).
class LoadButtonSheetTest : public FavoriteListSheetTest {
  protected:
    std::string ExtraSite() const override {
        std::string site = kFavoriteListSite;
        const size_t from = site.find("    *ComboBox: CMB_T003_SelectFavoriteName");
        const size_t to = site.find("    *PushButton: BTN_T003_LoadSetting");
        site.erase(from, to - from);
        return site;
    }
};

TEST_F(LoadButtonSheetTest, TheLoadButtonIsGreyedWhileNoFavoriteIsStored) {
    RunSheet([&](HWND sheet) {
        SetLive("JobType", "NormalPrint");
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        HWND load = Control(page, 3003);
        EXPECT_FALSE(qz::ui::IsEnabled(load));
        // The first favourite stored: enabled at the next refresh of the page.
        ASSERT_TRUE(Qzpf::CUICmd_Favorite(&ui_->Data()).CreateFavorite(u"Later"));
        ASSERT_TRUE(qz::ui::Click(Control(page, 3004)));
        Pump();
        EXPECT_TRUE(qz::ui::IsEnabled(load));
        // All of them deleted again: greyed again.
        std::u16string key;
        ASSERT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, key));
        ASSERT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, (key + u"\\Favorite").c_str()), ERROR_SUCCESS);
        ASSERT_TRUE(qz::ui::Click(Control(page, 3004)));
        Pump();
        EXPECT_FALSE(qz::ui::IsEnabled(load));
        // The button itself opens its dialog once enabled.
        ASSERT_TRUE(Qzpf::CUICmd_Favorite(&ui_->Data()).CreateFavorite(u"Again"));
        ASSERT_TRUE(qz::ui::Click(Control(page, 3004)));
        Pump();
        bool opened = false;
        qz::SetDefaultDialogScript([&](HWND dialog) {
            opened = true;
            qz::ui::PressDialogCancel(dialog);
        });
        ASSERT_TRUE(qz::ui::Click(load));
        Pump();
        EXPECT_TRUE(opened);
        qz::ui::PressCancel(sheet);
    });
}

}  // namespace
}  // namespace qztest
