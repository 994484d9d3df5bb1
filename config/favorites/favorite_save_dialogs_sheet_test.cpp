// The favourite save and load dialogs as a user meets them: the sample
// printer's document properties through the cores' property-sheet host,
// with a page whose buttons open the save and load dialogs of the
// PostScript models and the save dialog of the PCL and ZLT models. What a
// dialog stored is read back from the user's registry through the platform
// registry, not through the favourites code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "config/favorites/favorite_save_dialogs.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/storage/current_user_reg.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Names of 2 to 10 characters (80 in the long-name variant), three stored
// favourites at most ("SettingNameSelect": a no-name row and three more);
// the PCL and ZLT dialog takes three user favourites ("SelectFavoriteName").
constexpr char kSaveSite[] = R"(
#DEFINE FSV RESDLL.FavSaveTest
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "qzsample_res.dll,qzfavsave_res.dll"
    }
    *Option: FavSaveTest
    {
        *Name: "qzfavsave_res.dll"
    }
}
*Feature: SettingName
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(200)
    *MaxLength: @MAX@
    *MinLength: 2
    *MinMaxSb: 20,7E
    *InhibitCharsSb: 5C
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
}
*Feature: SettingNameSelect
{
    *InputType: PickOne
    *DefaultOption: NewName
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: NewName
    {
        *rcNameID: RES.3120
        *Value: 0
    }
    *Option: Slot1
    {
        *Value: 1
    }
    *Option: Slot2
    {
        *Value: 2
    }
    *Option: Slot3
    {
        *Value: 3
    }
}
*Feature: Favorites
{
    *rcNameID: RES.3121
    *OEMDataType: TEMPORARY
}
*Feature: FavoriteNameSelect
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(200)
    *MaxLength: @MAX@
    *MinLength: @MIN@
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
}
*Feature: FavoriteCommentSave
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(64)
    *MaxLength: 20
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
}
*Feature: FavoriteCurrentSelName
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(200)
    *MaxLength: 80
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
}
*Feature: SelectFavoriteName
{
    *InputType: PickOne
    *DefaultOption: U1
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Option: U1
    {
        *Value: 0
    }
    *Option: U2
    {
        *Value: 1
    }
    *Option: U3
    {
        *Value: 2
    }
}
*Feature: FavSaveLocked
{
    *InputType: PickOne
    *DefaultOption: Kept
    *DataType: BYTE
    *OEMDataType: OEMDM
    *Featuretype: PRINTER_PROPERTY
    *CustomizeFlag: NotChange
    *Option: Kept
    {
        *Value: 0
    }
    *Option: Other
    {
        *Value: 1
    }
}
*Feature: FavSaveDelete
{
    *rcNameID: RES.3122
    *OEMDataType: TEMPORARY
}
*Feature: FavSaveOk
{
    *rcNameID: RES.3123
    *OEMDataType: TEMPORARY
}
*Feature: FavOpenSave
{
    *OEMDataType: TEMPORARY
    *Action: OpenDialog
    {
        *Target: DLG_D018_SaveSetting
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
*Feature: FavOpenSaveComment
{
    *OEMDataType: TEMPORARY
    *Action: OpenDialog
    {
        *Target: DLG_D058_SaveSetting
    }
}
*Tab: TAB_T003_PaperOutput
{
    *Resource: FSV.3000
    *rcNameID: FSV.3001
    *PushButton: BTN_T003_SaveSetting
    {
        *Resource: FSV.3003
        *Feature: FavOpenSave
    }
    *PushButton: BTN_T003_LoadSetting
    {
        *Resource: FSV.3004
        *Feature: FavOpenLoad
    }
    *PushButton: BTN_T003_SaveCommentedSetting
    {
        *Resource: FSV.3005
        *Feature: FavOpenSaveComment
    }
    *CheckBox: CHK_T003_EcoMode
    {
        *Resource: FSV.3006
        *Feature: EcoMode
    }
}
*Dialog: DLG_D018_SaveSetting
{
    *Resource: FSV.3010
    *rcNameID: FSV.3011
    *ComboBox: CMB_D018_SaveSettingName
    {
        *Resource: FSV.3021
        *Feature: SettingNameSelect
    }
    *PushButton: BTN_D018_SaveSetting
    {
        *Resource: FSV.1
        *Feature: FavSaveOk
    }
    *PushButton: BTN_D018_DeleteSetting
    {
        *Resource: FSV.3022
        *Feature: FavSaveDelete
    }
}
*Dialog: DLG_D019_LoadSetting
{
    *Resource: FSV.3020
    *rcNameID: FSV.3012
    *ComboBox: CMB_D019_LoadSettingName
    {
        *Resource: FSV.3031
        *Feature: SettingNameSelect
    }
    *PushButton: BTN_D019_DeleteSetting
    {
        *Resource: FSV.3032
        *Feature: FavSaveDelete
    }
}
*Dialog: DLG_D058_SaveSetting
{
    *Resource: FSV.3030
    *rcNameID: FSV.3013
    *ComboBox: CMB_D058_SaveSettingName
    {
        *Resource: FSV.3041
        *Feature: FavoriteNameSelect
    }
    *EditBox: EDT_D058_FavoriteCommentSave
    {
        *Resource: FSV.3042
        *Feature: FavoriteCommentSave
    }
}
*% Opening the sheet moves stapled output to the finisher tray.
*ConstraintsArray: FavSaveOpenStaple
{
    *Constraint: C_FavSaveOpenStaple( DocProp:OPEN , CHANGE , OutputBin.FinisherTray )
    *Constraint: C_FavSaveOpenStapled( StapleInMenu.!Off , NORMAL , NONE )
}
*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T001_Basic
    *Tab: TAB_T003_PaperOutput
    {
        *Dialog: DLG_D018_SaveSetting
        *Dialog: DLG_D019_LoadSetting
        *Dialog: DLG_D058_SaveSetting
    }
}
)";

constexpr char kSaveResources[] = R"(// The favourites save and load page of the test.
LANGUAGE 9, 1
STRINGTABLE
BEGIN
    3001, "Output"
    3011, "Save Favourite"
    3012, "Load Favourite"
    3013, "Save As Favourite"
    3120, "<New name>"
    3121, "Favourites"
    3122, "&Delete"
    3123, "&Save"
END
3000 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
CAPTION "Output"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    PUSHBUTTON      "Save", 3003, 7, 7, 50, 14
    PUSHBUTTON      "Load", 3004, 60, 7, 50, 14
    PUSHBUTTON      "Save As", 3005, 113, 7, 50, 14
    AUTOCHECKBOX    "Eco Mode", 3006, 7, 30, 150, 10, WS_TABSTOP
END
3010 DIALOGEX 0, 0, 200, 80
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Save Favourite"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    CONTROL         "", 3021, "ComboBox", CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_TABSTOP, 7, 7, 150, 80
    PUSHBUTTON      "Delete", 3022, 7, 30, 50, 14, WS_TABSTOP
    DEFPUSHBUTTON   "Save", 1, 90, 60, 50, 14, WS_TABSTOP
    PUSHBUTTON      "Cancel", 2, 145, 60, 50, 14, WS_TABSTOP
END
3020 DIALOGEX 0, 0, 200, 80
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Load Favourite"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    COMBOBOX        3031, 7, 7, 150, 80, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_TABSTOP
    PUSHBUTTON      "Delete", 3032, 7, 30, 50, 14, WS_TABSTOP
    DEFPUSHBUTTON   "OK", 1, 90, 60, 50, 14, WS_TABSTOP
    PUSHBUTTON      "Cancel", 2, 145, 60, 50, 14, WS_TABSTOP
END
3030 DIALOGEX 0, 0, 200, 80
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Save As Favourite"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    CONTROL         "", 3041, "ComboBox", CBS_DROPDOWN | CBS_HASSTRINGS | WS_TABSTOP, 7, 7, 150, 80
    EDITTEXT        3042, 7, 30, 150, 14, ES_AUTOHSCROLL | WS_TABSTOP
    DEFPUSHBUTTON   "OK", 1, 90, 60, 50, 14, WS_TABSTOP
    PUSHBUTTON      "Cancel", 2, 145, 60, 50, 14, WS_TABSTOP
END
)";

constexpr int kSaveTemplate = 3010;
constexpr int kLoadTemplate = 3020;
constexpr int kCommentedTemplate = 3030;
constexpr int kSaveName = 3021;
constexpr int kSaveDelete = 3022;
constexpr int kLoadName = 3031;
constexpr int kLoadDelete = 3032;
constexpr int kCommentedName = 3041;
constexpr int kCommentedComment = 3042;

class FavoriteSaveSheetTest : public SheetSessionTest {
  protected:
    virtual int NameLimit() const { return 10; }
    // The shortest name of the PCL and ZLT dialog.
    virtual int CommentedNameMinimum() const { return 2; }
    std::string ExtraSite() const override {
        std::string site = kSaveSite;
        for (const auto& [mark, value] :
             {std::pair{"@MAX@", NameLimit()}, std::pair{"@MIN@", CommentedNameMinimum()}})
            for (size_t at = site.find(mark); at != std::string::npos; at = site.find(mark))
                site.replace(at, 5, std::to_string(value));
        return site;
    }
    std::vector<std::pair<std::string, std::string>> ExtraFiles() const override {
        return {{"qzfavsave_res.rc", kSaveResources}};
    }
    // The limits are the site's, not the sample's (whose other features,
    // such as its resource libraries, stay).
    void EditPackage(const std::filesystem::path& package) const override {
        DropRedefinedFeatures(package,
                              "*Feature: SettingName\n*Feature: SettingNameSelect\n"
                              "*Feature: Favorites\n*Feature: FavoriteNameSelect\n"
                              "*Feature: FavoriteCommentSave\n*Feature: SelectFavoriteName\n");
    }
    void SetUp() override {
        SheetSessionTest::SetUp();
        Asked();
    }
    void TearDown() override {
        Qzpf::ReleaseFavoriteFeatureLists();
        SheetSessionTest::TearDown();
    }

    // The favourite's key below the user's per-printer key, as the registry
    // holds it: "Favorite\" and four hexadecimal digits per unit of the name.
    std::u16string FavoriteKey(const std::u16string& name) {
        std::u16string key;
        EXPECT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, key));
        key += u"\\Favorite\\";
        for (char16_t unit : name) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit));
            for (const char* d = digits; *d; ++d) key += static_cast<char16_t>(*d);
        }
        return key;
    }
    bool IsStored(const std::u16string& name) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, FavoriteKey(name).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // A text value of the favourite's key; nullopt when it has none.
    std::optional<std::u16string> StoredText(const std::u16string& name, const char16_t* value) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, FavoriteKey(name).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0, size = 0;
        std::optional<std::u16string> text;
        if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            std::u16string bytes(size / 2 + 1, u'\0');
            if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                                 &size) == ERROR_SUCCESS)
                text = std::u16string(bytes.c_str());
        }
        RegCloseKey(key);
        return text;
    }
    // Each case of a table starts from an empty store.
    void ClearStore() {
        std::u16string key;
        ASSERT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, key));
        SHDeleteKeyW(HKEY_CURRENT_USER, (key + u"\\Favorite").c_str());
    }
    // Favourites of a PostScript model stored before the session: keys of
    // their own with the given values ("EcoMode" "Off" when none is given).
    void StoreKeys(const std::vector<std::u16string>& names,
                   const std::vector<std::pair<const char16_t*, std::u16string>>& values = {
                       {u"EcoMode", u"Off"}}) {
        for (const std::u16string& name : names) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FavoriteKey(name).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            for (const auto& [value, text] : values)
                RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * 2));
            RegCloseKey(key);
        }
    }
    // User favourites made before the session, through the favourites store.
    void Store(const std::vector<std::u16string>& names, const char16_t* comment = nullptr) {
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        for (const std::u16string& name : names) {
            ASSERT_TRUE(store.CreateFavorite(name));
            if (comment) ASSERT_TRUE(store.WriteFavoriteComment(name, comment));
        }
    }
    // Each box as its caption, "|" and the start of its text.
    static std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (const qz::MessageBoxRecord& box : Asked())
            out.push_back(box.caption + u"|" + box.text);
        return out;
    }
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> out;
        for (const qz::MessageBoxRecord& box : Asked()) out.push_back(box.caption);
        return out;
    }
    // Opens a dialog from its page button and runs `script` in it; a dialog
    // the script left open is cancelled. True when the dialog ended with OK.
    bool InDialog(HWND page, int button, int templateId,
                  const std::function<void(HWND dialog)>& script) {
        qz::TakeModalDialogLog();
        qz::SetDialogScript(templateId, [&](HWND dialog) { script(dialog); });
        EXPECT_TRUE(qz::ui::Click(Control(page, button)));
        Pump();
        qz::SetDialogScript(templateId, {});
        const std::u16string name = u"#" + qz::ToUtf16(std::to_string(templateId));
        for (const qz::ModalDialogRecord& record : qz::TakeModalDialogLog())
            if (record.templateName == name) return record.result == IDOK && !record.abandoned;
        ADD_FAILURE() << "dialog " << templateId << " did not open";
        return false;
    }
    static void TypeName(HWND dialog, int box, const std::u16string& text) {
        HWND combo = GetDlgItem(dialog, box);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(qz::ui::Type(combo, text));
        Pump();
        qz::ui::Tab(dialog);
        Pump();
    }
};

// What OK of the save dialog does with the name typed, by the rules of the
// store: too short, cut to the limit while typed, blank, no room left for
// a new name, overwriting a stored one (confirmed or not).
TEST_F(FavoriteSaveSheetTest, TheSaveDialogKeepsTheNameRules) {
    struct Case {
        const char* what;
        std::vector<std::u16string> stored;
        std::u16string typed;
        int answer;  // of the questions asked
        std::vector<std::u16string> asked;
        bool closed;
        std::u16string savedAs;  // empty: nothing saved
    } const cases[] = {
        {"no name", {}, u"", IDOK, {}, false, u""},
        {"too short", {}, u"A", IDOK, {u"Text Too Long"}, false, u""},
        {"shortest", {}, u"Hi", IDOK, {}, true, u"Hi"},
        {"character not allowed", {}, u"A\\B", IDOK, {u"Text Too Long"}, false, u""},
        {"blank", {}, u"   ", IDOK, {u"Text Too Long"}, false, u""},
        {"cut while typed", {}, u"ABCDEFGHIJKLM", IDOK, {}, true, u"ABCDEFGHIJ"},
        {"new name", {u"One"}, u"Two", IDOK, {}, true, u"Two"},
        {"store full",
         {u"One", u"Two", u"Three"},
         u"Four",
         IDOK,
         {u"Value Not Allowed"},
         false,
         u""},
        {"overwrite confirmed", {u"One"}, u"One", IDOK, {u"Value Not Valid"}, true, u"One"},
        {"overwrite declined", {u"One"}, u"One", IDCANCEL, {u"Value Not Valid"}, false, u""},
        {"overwrite when full",
         {u"One", u"Two", u"Three"},
         u"Two",
         IDOK,
         {u"Value Not Valid"},
         true,
         u"Two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunSheet([&](HWND sheet) {
            StoreKeys(c.stored);
            SetLive("EcoMode", "On");
            HWND page = OpenPage(sheet, u"Output");
            ASSERT_NE(page, nullptr);
            Pump();
            qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{c.answer, false});
            const bool closed = InDialog(page, 3003, kSaveTemplate, [&](HWND dialog) {
                TypeName(dialog, kSaveName, c.typed);
                qz::ui::PressDialogOk(dialog);
            });
            EXPECT_EQ(Captions(), c.asked);
            EXPECT_EQ(closed, c.closed);
            if (!c.savedAs.empty()) {
                EXPECT_TRUE(IsStored(c.savedAs));
                EXPECT_EQ(StoredText(c.savedAs, u"EcoMode"), std::optional<std::u16string>(u"On"));
            }
            // Nothing else came into the store.
            Qzpf::CFavoriteRegInfo names(printer_);
            names.ReadNames();
            const bool added = !c.savedAs.empty() && std::find(c.stored.begin(), c.stored.end(),
                                                               c.savedAs) == c.stored.end();
            EXPECT_EQ(names.Names().size(), c.stored.size() + (added ? 1 : 0));
            qz::ui::PressCancel(sheet);
        });
        ClearStore();
    }
}

// Saved in one dialog, changed, loaded in the other: the settings are the
// saved ones again, and the list of the load dialog shows the stored names
// with the no-name row last.
TEST_F(FavoriteSaveSheetTest, ASavedFavoriteLoadsTheSameSettings) {
    RunSheet([&](HWND sheet) {
        SetLive("EcoMode", "On");
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        EXPECT_TRUE(InDialog(page, 3003, kSaveTemplate, [&](HWND dialog) {
            HWND ok = GetDlgItem(dialog, IDOK);
            // No name yet: the save button waits for one.
            EXPECT_EQ(qz::ui::Text(GetDlgItem(dialog, kSaveName)), u"<New name>");
            EXPECT_FALSE(qz::ui::IsEnabled(ok));
            TypeName(dialog, kSaveName, u"Saver");
            EXPECT_TRUE(qz::ui::IsEnabled(ok));
            qz::ui::PressDialogOk(dialog);
        }));
        EXPECT_TRUE(Captions().empty());
        EXPECT_EQ(StoredText(u"Saver", u"EcoMode"), std::optional<std::u16string>(u"On"));

        ASSERT_TRUE(qz::ui::Click(Control(page, 3006)));
        Pump();
        ASSERT_EQ(Live("EcoMode"), "Off");
        EXPECT_TRUE(InDialog(page, 3004, kLoadTemplate, [&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, kLoadName);
            EXPECT_EQ(qz::ui::Items(combo), (std::vector<std::u16string>{u"Saver", u"<New name>"}));
            ASSERT_TRUE(qz::ui::PickComboText(combo, u"Saver"));
            Pump();
            qz::ui::PressDialogOk(dialog);
        }));
        EXPECT_EQ(Live("EcoMode"), "On");
        EXPECT_EQ(Live("SettingName"), "Saver");
        EXPECT_TRUE(Captions().empty());
        qz::ui::PressOk(sheet);
    });
    EXPECT_EQ(Kept("EcoMode"), "On");
}

// The delete button: greyed while the name is no stored favourite; a
// confirmed deletion takes the favourite out of the store and the list, a
// declined one keeps it.
TEST_F(FavoriteSaveSheetTest, TheDeleteButtonAsksAndDeletesTheNamedFavorite) {
    RunSheet([&](HWND sheet) {
        StoreKeys({u"Keep", u"Drop"});
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        InDialog(page, 3004, kLoadTemplate, [&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, kLoadName);
            HWND remove = GetDlgItem(dialog, kLoadDelete);
            ASSERT_TRUE(qz::ui::PickComboText(combo, u"<New name>"));
            Pump();
            EXPECT_EQ(Live("SettingName"), "");
            EXPECT_FALSE(qz::ui::IsEnabled(remove));
            ASSERT_TRUE(qz::ui::PickComboText(combo, u"Drop"));
            Pump();
            EXPECT_TRUE(qz::ui::IsEnabled(remove));

            qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDCANCEL, false});
            ASSERT_TRUE(qz::ui::Click(remove));
            Pump();
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Confirm Text"});
            EXPECT_TRUE(IsStored(u"Drop"));

            qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
            ASSERT_TRUE(qz::ui::Click(remove));
            Pump();
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Confirm Text"});
            EXPECT_FALSE(IsStored(u"Drop"));
            EXPECT_TRUE(IsStored(u"Keep"));
            EXPECT_EQ(qz::ui::Items(combo), (std::vector<std::u16string>{u"Keep", u"<New name>"}));
            EXPECT_FALSE(qz::ui::IsEnabled(remove));
            // No favourite named: OK loads nothing and the dialog stays.
            qz::ui::PressDialogOk(dialog);
            Pump();
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Text Too Long"});
        });
        qz::ui::PressCancel(sheet);
    });
}

// The name list shows as many stored favourites as the store may hold, then
// the no-name row.
TEST_F(FavoriteSaveSheetTest, TheNameListShowsAtMostTheLargestCount) {
    RunSheet([&](HWND sheet) {
        StoreKeys({u"Aa", u"Bb", u"Cc", u"Dd"});
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        InDialog(page, 3004, kLoadTemplate, [&](HWND dialog) {
            EXPECT_EQ(qz::ui::Items(GetDlgItem(dialog, kLoadName)).size(), 4u);
        });
        qz::ui::PressCancel(sheet);
    });
}

// A favourite whose values the constraints change loads with the changes
// and asks (message 59) whether to store them: OK stores the resolved
// values, Cancel keeps the favourite as it was.
TEST_F(FavoriteSaveSheetTest, ALoadedFavoriteThatHadToChangeAsksBeforeItIsStoredAgain) {
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        RunSheet([&](HWND sheet) {
            StoreKeys({u"Staple"}, {{u"StapleInMenu", u"Staple1"},
                                    {u"OutputBin", u"Auto"},
                                    {u"JobType", u"NormalPrint"}});
            SetLive("JobType", "NormalPrint");
            SetLive("StapleInMenu", "Off");
            HWND page = OpenPage(sheet, u"Output");
            ASSERT_NE(page, nullptr);
            Pump();
            qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{answer, false});
            EXPECT_TRUE(InDialog(page, 3004, kLoadTemplate, [&](HWND dialog) {
                ASSERT_TRUE(qz::ui::PickComboText(GetDlgItem(dialog, kLoadName), u"Staple"));
                Pump();
                qz::ui::PressDialogOk(dialog);
            }));
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Confirm Settings Change"});
            // The settings keep the resolved values either way.
            EXPECT_EQ(Live("StapleInMenu"), "Staple1");
            EXPECT_EQ(Live("OutputBin"), "FinisherTray");
            EXPECT_EQ(StoredText(u"Staple", u"OutputBin"),
                      std::optional<std::u16string>(answer == IDOK ? u"FinisherTray" : u"Auto"));
            qz::ui::PressCancel(sheet);
        });
        ClearStore();
    }
}

// A customised driver: its locked settings keep their customised defaults.
class CustomizedFavoriteSaveSheetTest : public FavoriteSaveSheetTest {
  protected:
    std::string ExtraSite() const override {
        return "\r\n*CustomizedDriver: True\r\n" + FavoriteSaveSheetTest::ExtraSite();
    }
};

// A printer setting the customised driver locks keeps its default when a
// favourite is loaded, whatever value the favourite holds, and the user is
// not asked about it.
TEST_F(CustomizedFavoriteSaveSheetTest, LoadingKeepsLockedPrinterSettings) {
    for (const char* before : {"Other", "Kept"}) {
        SCOPED_TRACE(before);
        RunSheet([&](HWND sheet) {
            StoreKeys({u"Plain"}, {{u"FavSaveLocked", qz::ToUtf16(before)}});
            HWND page = OpenPage(sheet, u"Output");
            ASSERT_NE(page, nullptr);
            Pump();
            EXPECT_TRUE(InDialog(page, 3004, kLoadTemplate, [&](HWND dialog) {
                ASSERT_TRUE(qz::ui::PickComboText(GetDlgItem(dialog, kLoadName), u"Plain"));
                Pump();
                qz::ui::PressDialogOk(dialog);
            }));
            EXPECT_EQ(Live("FavSaveLocked"), "Kept");
            EXPECT_TRUE(Captions().empty());
            qz::ui::PressCancel(sheet);
        });
    }
}

// Alt+D in a name field whose text cannot be taken keeps the focus there.
TEST_F(FavoriteSaveSheetTest, AltDKeepsTheFocusInARefusedName) {
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        InDialog(page, 3003, kSaveTemplate, [&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, kSaveName);
            ASSERT_TRUE(qz::ui::Type(combo, u"A"));
            HWND field = qz::ui::Focus();
            ASSERT_TRUE(qz::ui::PressKey('D', true));
            Pump();
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Text Too Long"});
            EXPECT_EQ(qz::ui::Focus(), field);
            // A name that can be taken: the key goes on as usual.
            ASSERT_TRUE(qz::ui::Type(combo, u"Good"));
            ASSERT_TRUE(qz::ui::PressKey('D', true));
            Pump();
            EXPECT_TRUE(Captions().empty());
            EXPECT_EQ(Live("SettingName"), "Good");
        });
        qz::ui::PressCancel(sheet);
    });
}

// In the save dialog a deletion empties the name.
TEST_F(FavoriteSaveSheetTest, DeletingInTheSaveDialogClearsTheName) {
    RunSheet([&](HWND sheet) {
        StoreKeys({u"Old"});
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        InDialog(page, 3003, kSaveTemplate, [&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, kSaveName);
            ASSERT_TRUE(qz::ui::PickComboText(combo, u"Old"));
            Pump();
            EXPECT_EQ(Live("SettingName"), "Old");
            ASSERT_TRUE(qz::ui::Click(GetDlgItem(dialog, kSaveDelete)));
            Pump();
            EXPECT_FALSE(IsStored(u"Old"));
            EXPECT_EQ(Live("SettingName"), "");
            EXPECT_EQ(qz::ui::Items(combo), std::vector<std::u16string>{u"<New name>"});
            EXPECT_EQ(qz::ui::Text(combo), u"<New name>");
            EXPECT_FALSE(qz::ui::IsEnabled(GetDlgItem(dialog, IDOK)));
        });
        qz::ui::PressCancel(sheet);
    });
}

// Names of up to 80 characters: a name whose registry key cannot be made
// (more than 255 units) cannot be saved, and the user is told.
class LongFavoriteNameSheetTest : public FavoriteSaveSheetTest {
  protected:
    int NameLimit() const override { return 80; }
    int CommentedNameMinimum() const override { return 0; }
};

TEST_F(LongFavoriteNameSheetTest, AFavoriteThatCannotBeSavedIsReported) {
    const std::u16string name(70, u'N');
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        for (const auto& [button, templateId, nameBox] :
             {std::tuple{3003, kSaveTemplate, kSaveName},
              std::tuple{3005, kCommentedTemplate, kCommentedName}}) {
            SCOPED_TRACE(templateId);
            const int box = nameBox;
            const bool closed = InDialog(page, button, templateId, [&](HWND dialog) {
                TypeName(dialog, box, name);
                qz::ui::PressDialogOk(dialog);
            });
            EXPECT_FALSE(closed);
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Favorite Not Saved"});
            EXPECT_FALSE(IsStored(name));
        }
        qz::ui::PressCancel(sheet);
    });
}

// Without a shortest length, an empty name is still no favourite.
TEST_F(LongFavoriteNameSheetTest, TheCommentedDialogRefusesAnEmptyName) {
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        EXPECT_FALSE(InDialog(page, 3005, kCommentedTemplate,
                              [&](HWND dialog) { qz::ui::PressDialogOk(dialog); }));
        EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Text Too Long"});
        qz::ui::PressCancel(sheet);
    });
}

// The PCL and ZLT save dialog: which names OK accepts, and what it writes.
TEST_F(FavoriteSaveSheetTest, TheCommentedSaveDialogKeepsItsRules) {
    struct Case {
        const char* what;
        std::vector<std::u16string> stored;  // user favourites with a comment
        const char* device;                  // "pfsst_DevicePF"; null: as it is
        std::u16string typed;
        std::vector<std::u16string> asked;
        bool closed;
    } const cases[] = {
        {"new name", {u"One"}, nullptr, u"Two", {}, true},
        {"built-in name", {}, nullptr, u"@builtin", {u"Value Not Allowed|The value"}, false},
        // Refused when leaving the field (the typing undone) and on OK.
        {"too short", {}, nullptr, u"A", {u"Text Too Long|", u"Text Too Long|"}, false},
        {"no name", {}, nullptr, u"", {u"Text Too Long|"}, false},
        {"full",
         {u"One", u"Two", u"Three"},
         nullptr,
         u"Four",
         {u"Value Not Allowed|3 cannot"},
         false},
        {"overwrite when full", {u"One", u"Two", u"Three"}, nullptr, u"Two", {}, true},
        {"overwrite on Brillen",
         {u"One"},
         "Brillen",
         u"One",
         {u"Value Not Allowed|The value"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunSheet([&](HWND sheet) {
            Store(c.stored, u"Before");
            if (c.device) SetLive("pfsst_DevicePF", c.device);
            SetLive("EcoMode", "On");
            std::u16string typed = c.typed;
            if (typed == u"@builtin") {
                std::vector<std::u16string> builtIn;
                ASSERT_TRUE(Qzpf::CUICmd_Favorite(&ui_->Data()).GetDefaultFavoriteNames(builtIn));
                ASSERT_FALSE(builtIn.empty());
                typed = builtIn.front();
            }
            HWND page = OpenPage(sheet, u"Output");
            ASSERT_NE(page, nullptr);
            Pump();
            const bool closed = InDialog(page, 3005, kCommentedTemplate, [&](HWND dialog) {
                TypeName(dialog, kCommentedName, typed);
                ASSERT_TRUE(qz::ui::Type(GetDlgItem(dialog, kCommentedComment), u"My comment"));
                Pump();
                qz::ui::PressDialogOk(dialog);
            });
            const std::vector<std::u16string> boxes = Boxes();
            ASSERT_EQ(boxes.size(), c.asked.size());
            for (size_t i = 0; i < boxes.size(); ++i)
                EXPECT_EQ(boxes[i].substr(0, c.asked[i].size()), c.asked[i])
                    << qz::ToUtf8(boxes[i]);
            EXPECT_EQ(closed, c.closed);
            if (c.closed) {
                EXPECT_EQ(StoredText(typed, u"Comment"),
                          std::optional<std::u16string>(u"My comment"));
                EXPECT_EQ(StoredText(typed, u"EcoMode"), std::optional<std::u16string>(u"On"));
                EXPECT_EQ(Live("FavoriteCurrentSelName"), qz::ToUtf8(typed));
            } else if (!typed.empty()) {
                // Refused: nothing was written under the name.
                EXPECT_NE(StoredText(typed, u"Comment"),
                          std::optional<std::u16string>(u"My comment"));
            }
            qz::ui::PressCancel(sheet);
        });
        ClearStore();
    }
}

// Overwriting keeps only the values that now differ from the defaults; the
// dialog opens with the current favourite's name and comment.
TEST_F(FavoriteSaveSheetTest, OverwritingAFavoriteReplacesItsValues) {
    RunSheet([&](HWND sheet) {
        Store({u"Mine"}, u"Old comment");
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "EcoMode", u"On"));
        SetLive("EcoMode", "Off");
        SetLive("FavoriteCurrentSelName", "Mine");
        HWND page = OpenPage(sheet, u"Output");
        ASSERT_NE(page, nullptr);
        Pump();
        EXPECT_TRUE(InDialog(page, 3005, kCommentedTemplate, [&](HWND dialog) {
            EXPECT_EQ(qz::ui::Text(GetDlgItem(dialog, kCommentedName)), u"Mine");
            EXPECT_EQ(qz::ui::Text(GetDlgItem(dialog, kCommentedComment)), u"Old comment");
            EXPECT_EQ(qz::ui::Items(GetDlgItem(dialog, kCommentedName)),
                      std::vector<std::u16string>{u"Mine"});
            qz::ui::PressDialogOk(dialog);
        }));
        EXPECT_TRUE(Captions().empty());
        EXPECT_EQ(StoredText(u"Mine", u"EcoMode"), std::nullopt);
        EXPECT_EQ(StoredText(u"Mine", u"Comment"), std::optional<std::u16string>(u"Old comment"));
        qz::ui::PressCancel(sheet);
    });
}

}  // namespace
}  // namespace qztest
