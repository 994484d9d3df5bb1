// The favourites edit dialog as a user meets it: opened from the output page
// of the sample printer's document properties, acting on the list, the name
// and comment boxes, the buttons and the file dialogs. What OK leaves in the
// store is read back through the registry itself (a dump of the favourites
// key), and an exported favourite is imported on a fresh machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/favorites/favorite_cache.h"
#include "config/favorites/favorite_edit.h"
#include "config/favorites/favorite_tree.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/favorites/testing/favorite_registry.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/hex_text.h"
#include "platform/base/text.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr char kEditSite[] = R"(
#DEFINE FET RESDLL.FavEditTest
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "qzfavedit_res.dll,qzsample_res.dll"
    }
    *Option: FavEditTest
    {
        *Name: "qzfavedit_res.dll"
    }
}
*Feature: FavoriteCurrentSelName
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(64)
    *MaxLength: 31
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
}
*Feature: IsFavoriteChanged
{
    *InputType: PickOne
    *DefaultOption: True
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
*Feature: SelectFavoriteName
{
    *InputType: PickOne
    *DefaultOption: F1
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: F1
    {
        *Value: 0
    }
    *Option: F2
    {
        *Value: 1
    }
    *Option: F3
    {
        *Value: 2
    }
    *Option: F4
    {
        *Value: 3
    }
}
*Feature: FavoriteCommentEdit
{
    *rcNameID: FET.3104
    *InputType: Text
    *DefaultOption: ""
    *MaxLength: 40
    *DataType: STR(41)
    *OEMDataType: NODATA
    *Featuretype: DOC_PROPERTY
}
*Feature: Favorites
{
    *rcNameID: FET.3101
    *OEMDataType: TEMPORARY
}
*Feature: FavoriteFileType
{
    *rcNameID: FET.3102
    *OEMDataType: TEMPORARY
}
*Feature: FavoriteFileFilter
{
    *rcNameID: FET.3103
    *OEMDataType: TEMPORARY
}
*Feature: FavoriteFileSaveTitle
{
    *rcNameID: FET.3105
    *OEMDataType: TEMPORARY
}
*Feature: FavoriteFileReadTitle
{
    *rcNameID: FET.3106
    *OEMDataType: TEMPORARY
}
*Feature: FavoriteUp
{
    *OEMDataType: TEMPORARY
}
*Feature: FavoriteDown
{
    *OEMDataType: TEMPORARY
}
*Feature: FavoriteDelete
{
    *OEMDataType: TEMPORARY
}
*Feature: OpenFavoriteFileSave
{
    *OEMDataType: TEMPORARY
}
*Feature: OpenFavoriteFileRead
{
    *OEMDataType: TEMPORARY
}
*Feature: FavOpenEdit
{
    *OEMDataType: TEMPORARY
    *Action: OpenDialog
    {
        *Target: DLG_D048_EditSetting
    }
}
*Tab: TAB_T003_PaperOutput
{
    *Resource: FET.3000
    *rcNameID: FET.3001
    *PushButton: BTN_T003_EditSetting
    {
        *Resource: FET.3002
        *Feature: FavOpenEdit
    }
}
*Dialog: DLG_D048_EditSetting
{
    *Resource: FET.3010
    *rcNameID: FET.3011
    *ListBox: LST_D048_FavoriteList
    {
        *Resource: FET.3012
    }
    *EditBox: EDT_D048_FavoriteNameEdit
    {
        *Resource: FET.3013
        *Feature: FavoriteNameEdit
    }
    *EditBox: EDT_D048_FavoriteCommentEdit
    {
        *Resource: FET.3014
        *Feature: FavoriteCommentEdit
    }
    *PushButton: BTN_D048_FavoriteUp
    {
        *Resource: FET.3015
        *Feature: FavoriteUp
    }
    *PushButton: BTN_D048_FavoriteDown
    {
        *Resource: FET.3016
        *Feature: FavoriteDown
    }
    *PushButton: BTN_D048_FavoriteDelete
    {
        *Resource: FET.3017
        *Feature: FavoriteDelete
    }
    *PushButton: BTN_D048_FavoriteFileSave
    {
        *Resource: FET.3018
        *Feature: OpenFavoriteFileSave
    }
    *PushButton: BTN_D048_FavoriteFileRead
    {
        *Resource: FET.3019
        *Feature: OpenFavoriteFileRead
    }
    *Tree: TV_D048_FavoriteTreeView
    {
        *Resource: FET.3020
    }
}
*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T001_Basic
    *Tab: TAB_T003_PaperOutput
    {
        *Dialog: DLG_D048_EditSetting
    }
}
)";

constexpr char kEditResources[] = R"RC(// The favourites edit dialog of the test.
LANGUAGE 9, 1
STRINGTABLE
BEGIN
    3001, "Output"
    3011, "Edit Favorites"
    3101, "Favorites"
    3102, "Favorite files (%s)"
    3103, "*.qzv"
    3104, "Comment"
    3105, "Export Favorite"
    3106, "Import Favorite"
    4166, "Settings Locked"
    4167, "The driver keeps some settings of this favorite as they are."
    4600, "Favorites"
    4601, "%1"
END
3000 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
CAPTION "Output"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    PUSHBUTTON      "Edit...", 3002, 7, 7, 50, 14
END
3010 DIALOGEX 0, 0, 300, 200
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Edit Favorites"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LISTBOX         3012, 7, 7, 120, 120, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP
    EDITTEXT        3013, 135, 7, 150, 14, ES_AUTOHSCROLL
    EDITTEXT        3014, 135, 25, 150, 40, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
    PUSHBUTTON      "Up", 3015, 7, 130, 40, 14
    PUSHBUTTON      "Down", 3016, 50, 130, 40, 14
    PUSHBUTTON      "Delete", 3017, 93, 130, 40, 14
    PUSHBUTTON      "Export...", 3018, 135, 130, 50, 14
    PUSHBUTTON      "Import...", 3019, 190, 130, 50, 14
    CONTROL         "", 3020, "SysTreeView32", TVS_HASBUTTONS | TVS_HASLINES | WS_BORDER, 7, 150, 180, 28
    DEFPUSHBUTTON   "OK", 1, 190, 180, 50, 14
    PUSHBUTTON      "Cancel", 2, 245, 180, 50, 14
END
)RC";

enum Item : int {
    kList = 3012,
    kName = 3013,
    kComment = 3014,
    kUp = 3015,
    kDown = 3016,
    kDelete = 3017,
    kExport = 3018,
    kImport = 3019,
    kTree = 3020,
};

using Values = std::map<std::string, std::u16string>;

class FavoriteEditSheetTest : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return kEditSite; }
    std::vector<std::pair<std::string, std::string>> ExtraFiles() const override {
        return {{"qzfavedit_res.rc", kEditResources}};
    }
    void SetUp() override {
        SheetSessionTest::SetUp();
        Qzpf::ReleaseFavoriteFeatureLists();
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        qz::ResetMessageBoxes();
    }
    void TearDown() override {
        Qzpf::ReleaseFavoriteFeatureLists();
        SheetSessionTest::TearDown();
    }
    // Opens the edit dialog from the output page and runs `script` in it; the
    // script ends it with OK or Cancel. False when it never opened.
    bool EditDialog(const std::function<void(HWND dialog)>& script,
                    const std::function<void()>& before = {}) {
        bool opened = false;
        RunSheet([&](HWND sheet) {
            if (before) before();
            HWND page = OpenPage(sheet, u"Output");
            ASSERT_NE(page, nullptr);
            Pump();
            qz::SetDefaultDialogScript([&](HWND dialog) {
                opened = true;
                Pump();
                script(dialog);
            });
            ASSERT_TRUE(qz::ui::Click(Control(page, 3002)));
            Pump();
            qz::SetDefaultDialogScript({});
            qz::ui::PressCancel(sheet);
        });
        return opened;
    }
    // A user favourite holding `values`.
    void Store(const std::u16string& name, const Values& values,
               const std::u16string& comment = {}) {
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        ASSERT_TRUE(store.CreateFavorite(name));
        for (const auto& [feature, value] : values)
            ASSERT_TRUE(store.WriteFavoriteValue(name, feature, value)) << feature;
        if (!comment.empty()) ASSERT_TRUE(store.WriteFavoriteComment(name, comment));
    }
    std::u16string FavoriteKey() {
        std::u16string key;
        EXPECT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, key));
        return key + u"\\Favorite";
    }
    // The favourites as the registry holds them: for each key (a name in
    // four hexadecimal digits per unit), its name decoded, then its values.
    std::string Dump() {
        std::string text = DumpUserKey(FavoriteKey());
        return text;
    }
    static void Rename(HWND dialog, const std::u16string& name) {
        HWND edit = Control(dialog, kName);
        qz::ui::SetFocusTo(edit);
        SetWindowTextW(edit, name.c_str());
        qz::ui::SetFocusTo(Control(dialog, kList));
        Pump();
    }
    static void Select(HWND dialog, int row) {
        ASSERT_TRUE(qz::ui::PickListItem(Control(dialog, kList), row));
        Pump();
    }
    static void Press(HWND dialog, int id) {
        ASSERT_TRUE(qz::ui::Click(Control(dialog, id)));
        Pump();
    }
    static std::vector<std::u16string> Rows(HWND dialog) {
        return qz::ui::Items(Control(dialog, kList));
    }
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> out;
        for (const qz::MessageBoxRecord& box : Asked()) out.push_back(box.caption);
        return out;
    }
    std::vector<std::u16string> StoredNames() {
        std::vector<std::u16string> names;
        Qzpf::CUICmd_Favorite(&ui_->Data()).GetFavoriteNamesInOrder(names);
        return names;
    }
    // The values the favourite keeps, read key by key from the registry.
    Values RegistryValues(const std::u16string& name) {
        Values values;
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        std::vector<std::string> features;
        store.GetFavoriteFeatureNames(name, features);
        for (const std::string& feature : features) {
            std::u16string value;
            bool usedDefault = false;
            if (store.ReadFavoriteValue(name, feature, value, usedDefault) && !usedDefault)
                values[feature] = value;
        }
        return values;
    }
};

TEST_F(FavoriteEditSheetTest, OkWritesNamesCommentsAndOrderCancelOnlyKeepsDeletions) {
    std::vector<std::u16string> builtIn;
    ASSERT_TRUE(EditDialog(
        [&](HWND dialog) {
            builtIn = Rows(dialog);
            qz::ui::PressDialogCancel(dialog);
        },
        [&] {
            Store(u"Alpha", {{"Duplex", u"DuplexLongEdge"}}, u"first");
            Store(u"Beta", {{"Duplex", u"DuplexLongEdge"}}, u"second");
            Store(u"Gamma", {});
        }));
    ASSERT_GE(builtIn.size(), 3u);
    const size_t first = builtIn.size() - 3;  // the row of "Alpha"
    EXPECT_EQ(std::vector<std::u16string>(builtIn.begin() + first, builtIn.end()),
              (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
    const std::string before = Dump();

    // Renamed, commented and moved, then Cancel: the store is as it was.
    ASSERT_TRUE(EditDialog([&](HWND dialog) {
        Select(dialog, static_cast<int>(first) + 1);
        Rename(dialog, u"Bee");
        Press(dialog, kUp);
        EXPECT_EQ(Rows(dialog)[first], u"Bee");
        qz::ui::PressDialogCancel(dialog);
    }));
    EXPECT_EQ(Dump(), before);

    // The same with OK: renamed (values kept), commented, moved.
    ASSERT_TRUE(EditDialog([&](HWND dialog) {
        Select(dialog, static_cast<int>(first) + 1);
        Rename(dialog, u"Bee");
        HWND comment = Control(dialog, kComment);
        qz::ui::SetFocusTo(comment);
        SetWindowTextW(comment, u"two\r\nlines");
        qz::ui::SetFocusTo(Control(dialog, kList));
        Pump();
        Press(dialog, kUp);
        Select(dialog, static_cast<int>(first) + 2);
        Press(dialog, kUp);
        const std::vector<std::u16string> rows = Rows(dialog);
        EXPECT_EQ(std::vector<std::u16string>(rows.begin() + first, rows.end()),
                  (std::vector<std::u16string>{u"Bee", u"Gamma", u"Alpha"}));
        EXPECT_TRUE(Captions().empty());
        qz::ui::PressDialogOk(dialog);
    }));
    const std::vector<std::u16string> names = StoredNames();
    ASSERT_EQ(names.size(), builtIn.size());
    EXPECT_EQ(std::vector<std::u16string>(names.begin() + first, names.end()),
              (std::vector<std::u16string>{u"Bee", u"Gamma", u"Alpha"}));
    EXPECT_EQ(RegistryValues(u"Bee"), (Values{{"Duplex", u"DuplexLongEdge"}}));
    EXPECT_EQ(RegistryValues(u"Alpha"), (Values{{"Duplex", u"DuplexLongEdge"}}));
    const std::string after = Dump();
    EXPECT_EQ(after.find(qz::ToUtf8(Qzpf::WideToHexString(u"Beta"))), std::string::npos) << after;
    std::u16string comment;
    ASSERT_TRUE(
        ReadUserText(FavoriteKey() + u"\\" + Qzpf::WideToHexString(u"Bee"), u"Comment", comment));
    EXPECT_EQ(comment, u"two\r\nlines");

    // A deletion reaches the store at once: Cancel does not bring it back.
    ASSERT_TRUE(EditDialog([&](HWND dialog) {
        Select(dialog, static_cast<int>(first) + 1);
        EXPECT_EQ(qz::ui::Text(Control(dialog, kName)), u"Gamma");
        Press(dialog, kDelete);
        EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Confirm Text"});
        EXPECT_EQ(Rows(dialog).size(), builtIn.size() - 1);
        qz::ui::PressDialogCancel(dialog);
    }));
    EXPECT_EQ(StoredNames().size(), builtIn.size() - 1);
    EXPECT_EQ(Dump().find(qz::ToUtf8(Qzpf::WideToHexString(u"Gamma"))), std::string::npos);
}

// A favourite whose name holds a lone surrogate (stored by another program, or read from a
// file) is deleted from the dialog like any other.
TEST_F(FavoriteEditSheetTest, TheDialogDeletesAFavoriteWhoseNameHoldsALoneSurrogate) {
    const std::u16string names[] = {
        u"A\xD800"
        u"B",
        u"\xDC00z"};
    for (const std::u16string& name : names) {
        SCOPED_TRACE(qz::ToUtf8(Qzpf::WideToHexString(name)));
        size_t rows = 0;
        ASSERT_TRUE(EditDialog(
            [&](HWND dialog) {
                const std::vector<std::u16string> shown = Rows(dialog);
                rows = shown.size();
                ASSERT_FALSE(shown.empty());
                EXPECT_EQ(shown.back(), name);
                Select(dialog, static_cast<int>(rows) - 1);
                Press(dialog, kDelete);
                EXPECT_EQ(Rows(dialog).size(), rows - 1);
                qz::ui::PressDialogOk(dialog);
            },
            [&] {
                Store(name, {{"Duplex", u"DuplexLongEdge"}});
            }));
        const std::vector<std::u16string> stored = StoredNames();
        EXPECT_EQ(stored.size(), rows - 1);
        EXPECT_EQ(std::find(stored.begin(), stored.end(), name), stored.end());
        EXPECT_EQ(Dump().find(qz::ToUtf8(Qzpf::WideToHexString(name))), std::string::npos);
    }
}

// Export, then import twice: each import of a name in use joins as a
// second favourite of that name (message 57, focus in the name box), OK is
// refused until it has a name of its own, and OK stores every copy with the
// exported values.
TEST_F(FavoriteEditSheetTest, ImportedDuplicatesAreRenamedAndStoredWithTheirValues) {
    size_t count = 0;
    ASSERT_TRUE(EditDialog(
        [&](HWND dialog) {
            count = Rows(dialog).size();
            Select(dialog, static_cast<int>(count) - 1);
            qz::PushFileDialogAnswer({u"C:\\Alpha.qzv"});
            Press(dialog, kExport);
            EXPECT_TRUE(Captions().empty());
            qz::ui::PressDialogCancel(dialog);
        },
        [&] {
            Store(u"Alpha", {{"Duplex", u"DuplexLongEdge"}}, u"one\r\ntwo");
        }));
    ASSERT_NE(readFile(u"C:\\Alpha.qzv").find("[Duplex]"), std::string::npos);

    ASSERT_TRUE(EditDialog([&](HWND dialog) {
        for (const char16_t* name : {u"Alpha 2", u"Alpha 3"}) {
            qz::PushFileDialogAnswer({u"C:\\Alpha.qzv"});
            Press(dialog, kImport);
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Value Not Allowed"});
            EXPECT_EQ(Rows(dialog).back(), u"Alpha");
            EXPECT_EQ(qz::ui::Focus(), Control(dialog, kName));
            // Two favourites of one name: OK is refused.
            qz::ui::PressDialogOk(dialog);
            Pump();
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Value Not Allowed"});
            Rename(dialog, name);
        }
        const std::vector<std::u16string> rows = Rows(dialog);
        EXPECT_EQ(std::vector<std::u16string>(rows.end() - 3, rows.end()),
                  (std::vector<std::u16string>{u"Alpha", u"Alpha 2", u"Alpha 3"}));
        qz::ui::PressDialogOk(dialog);
    }));
    EXPECT_TRUE(Captions().empty());
    const std::vector<std::u16string> names = StoredNames();
    ASSERT_EQ(names.size(), count + 2);
    EXPECT_EQ(std::vector<std::u16string>(names.end() - 3, names.end()),
              (std::vector<std::u16string>{u"Alpha", u"Alpha 2", u"Alpha 3"}));
    for (const char16_t* name : {u"Alpha", u"Alpha 2", u"Alpha 3"}) {
        EXPECT_EQ(RegistryValues(name), (Values{{"Duplex", u"DuplexLongEdge"}}))
            << qz::ToUtf8(name);
        std::u16string comment;
        ASSERT_TRUE(
            ReadUserText(FavoriteKey() + u"\\" + Qzpf::WideToHexString(name), u"Comment", comment));
        EXPECT_EQ(comment, u"one\r\ntwo");
    }
}

// A favourite exported on one machine and imported on a fresh one (its own
// registry and files) holds the same values there; a favourite whose values
// break the device's rules is fitted on import (message 61).
TEST_F(FavoriteEditSheetTest, AnExportedFavoriteImportsOnAFreshMachineWithTheSameValues) {
    const Values values = {{"Duplex", u"DuplexLongEdge"}, {"InputBin", u"Bypass"}};
    ASSERT_TRUE(EditDialog(
        [&](HWND dialog) {
            Select(dialog, static_cast<int>(Rows(dialog).size()) - 2);
            qz::PushFileDialogAnswer({u"C:\\Travel.qzv"});
            Press(dialog, kExport);
            qz::ui::PressDialogCancel(dialog);
        },
        [&] {
            Store(u"Travel", {{"Duplex", u"DuplexLongEdge"}});
            Store(u"Bypass", values);
        }));
    // The second favourite breaks a rule of the sample (no two-sided printing
    // from the bypass tray).
    ASSERT_TRUE(EditDialog([&](HWND dialog) {
        Select(dialog, static_cast<int>(Rows(dialog).size()) - 1);
        qz::PushFileDialogAnswer({u"C:\\Bypass.qzv"});
        Press(dialog, kExport);
        qz::ui::PressDialogCancel(dialog);
    }));
    const std::string travel = readFile(u"C:\\Travel.qzv");
    const std::string bypass = readFile(u"C:\\Bypass.qzv");
    ASSERT_FALSE(travel.empty());
    ASSERT_FALSE(bypass.empty());

    // A fresh machine: new registry and drives, the driver installed anew.
    TearDown();
    SetUp();
    writeFile(u"C:\\In\\Travel.qzv", travel);
    writeFile(u"C:\\In\\Bypass.qzv", bypass);
    ASSERT_TRUE(EditDialog([&](HWND dialog) {
        qz::PushFileDialogAnswer({u"C:\\In\\Travel.qzv"});
        Press(dialog, kImport);
        EXPECT_TRUE(Captions().empty());
        qz::PushFileDialogAnswer({u"C:\\In\\Bypass.qzv"});
        Press(dialog, kImport);
        EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Settings Changed"});
        qz::ui::PressDialogOk(dialog);
    }));
    EXPECT_EQ(RegistryValues(u"Travel"), (Values{{"Duplex", u"DuplexLongEdge"}}));
    const Values fitted = RegistryValues(u"Bypass");
    // The rule's solution: one-sided (the default, not held, or held as "None").
    EXPECT_EQ(fitted.count("Duplex") ? fitted.at("Duplex") : u"None", u"None");
    EXPECT_EQ(fitted.at("InputBin"), u"Bypass");
}

// Failures reach the user: a file of another model (message 10, asked
// again), a damaged file (nothing imported), an export that cannot be written.
TEST_F(FavoriteEditSheetTest, FailedImportsAndExportsAreShownAndAddNothing) {
    writeFile(u"C:\\Other.qzv",
              "[Header]\r\nModel Name=Another Printer\r\nDRVVersion=1\r\nLang=9\r\nSel "
              "Name=Other\r\n");
    ASSERT_TRUE(EditDialog(
        [&](HWND dialog) {
            const std::vector<std::u16string> before = Rows(dialog);
            qz::PushFileDialogAnswer({u"C:\\Other.qzv"});
            qz::PushFileDialogAnswer({});  // then Cancel
            Press(dialog, kImport);
            ASSERT_EQ(Asked().size(), 1u);
            EXPECT_EQ(Rows(dialog), before);
            // An export into a folder that does not exist.
            Select(dialog, static_cast<int>(before.size()) - 1);
            qz::PushFileDialogAnswer({u"C:\\Missing\\Folder\\Mine.qzv"});
            Press(dialog, kExport);
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Favorites"});
            EXPECT_EQ(readFile(u"C:\\Missing\\Folder\\Mine.qzv"), "");
            // A file of this model whose favourite has no name.
            qz::PushFileDialogAnswer({u"C:\\Mine.qzv"});
            Press(dialog, kExport);
            std::string text = readFile(u"C:\\Mine.qzv");
            ASSERT_NE(text.find("Sel Name=Mine"), std::string::npos);
            text.replace(text.find("Sel Name=Mine"), 13, "Sel Name=");
            writeFile(u"C:\\Broken.qzv", text);
            qz::PushFileDialogAnswer({u"C:\\Broken.qzv"});
            Press(dialog, kImport);
            const std::vector<qz::MessageBoxRecord> shown = Asked();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].text.find(u"Nothing was imported"), std::u16string::npos);
            EXPECT_EQ(Rows(dialog), before);
            qz::ui::PressDialogCancel(dialog);
        },
        [&] {
            Store(u"Mine", {{"Duplex", u"DuplexLongEdge"}});
        }));
}

// The tree shows what the selected favourite holds: a stored value begins
// with "*" and the branches above it are opened; a built-in favourite that
// stores nothing shows no mark. Selecting another favourite rebuilds it.
TEST_F(FavoriteEditSheetTest, TheTreeMarksTheStoredValuesOfTheSelectedFavorite) {
    ASSERT_TRUE(EditDialog(
        [&](HWND dialog) {
            HWND tree = Control(dialog, kTree);
            Select(dialog, 0);
            const std::vector<std::u16string> standard = qz::ui::TreeItems(tree);
            ASSERT_FALSE(standard.empty());
            for (const std::u16string& line : standard)
                EXPECT_EQ(line.find(u"*"), std::u16string::npos) << qz::ToUtf8(line);
            Select(dialog, static_cast<int>(Rows(dialog).size()) - 1);
            const std::vector<std::u16string> mine = qz::ui::TreeItems(tree);
            std::vector<std::u16string> marked;
            for (const std::u16string& line : mine)
                if (line.find(u"*") != std::u16string::npos) marked.push_back(line);
            ASSERT_FALSE(marked.empty());
            std::string all;
            for (const std::u16string& line : mine) all += qz::ToUtf8(line) + "\n";
            // The leaf of the stored value, under its opened branch (a tab
            // without a "FavoriteName" shows no text).
            EXPECT_EQ(marked,
                      (std::vector<std::u16string>{u"  *2-Sided Printing : Long Edge Binding"}))
                << all;
            HTREEITEM root =
                reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
            TVITEMW item{};
            item.mask = TVIF_STATE;
            item.hItem = root;
            item.stateMask = TVIS_EXPANDED;
            ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            EXPECT_TRUE(item.state & TVIS_EXPANDED);
            EXPECT_EQ(reinterpret_cast<HTREEITEM>(
                          SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)),
                      root);
            qz::ui::PressDialogCancel(dialog);
        },
        [&] {
            Store(u"Mine", {{"Duplex", u"DuplexLongEdge"}});
        }));
}

// A favourites tree that notes the two-sided setting while its branches would be built, and
// builds none or throws.
class WatchedTree : public Qzpf::CTreeView_Favorite {
  public:
    WatchedTree(Qzpf::IDataMgr* data, Qzpf::CFavoriteDataCache* cache, bool throws)
        : CTreeView_Favorite(nullptr, data, nullptr, "TRV_Watched", cache), throws_(throws) {}
    void BuildChildren() override {
        data_->GetOption("Duplex", seen);
        if (throws_) throw std::runtime_error("the build failed");
    }
    std::string seen;

  private:
    bool throws_;
};

// The tree shows the selected favourite by putting its values into the settings for the time
// of its build: the user's settings come back however the build ends, an exception too.
TEST_F(FavoriteEditSheetTest, TheTreeGivesTheUsersSettingsBackHoweverItsBuildEnds) {
    ASSERT_TRUE(EditDialog(
        [&](HWND dialog) {
            Qzpf::IDataMgr& data = ui_->Data();
            for (const bool throws : {false, true}) {
                SCOPED_TRACE(throws ? "an exception" : "a build that ends");
                ASSERT_EQ(data.SetOption("Duplex", "None"), S_OK);
                Qzpf::CFavoriteDataCache cache(&data);
                std::vector<std::u16string> names;
                cache.GetNames(names);
                const auto mine = std::find(names.begin(), names.end(), u"Mine");
                ASSERT_NE(mine, names.end());
                cache.SetCurrentIndex(static_cast<DWORD>(mine - names.begin()));
                WatchedTree tree(&data, &cache, throws);
                tree.SetTreeWindow(Control(dialog, kTree));
                if (throws)
                    EXPECT_THROW(tree.Rebuild(), std::runtime_error);
                else
                    tree.Rebuild();
                EXPECT_EQ(tree.seen, "DuplexLongEdge");  // the favourite's, while it is built
                std::string now;
                ASSERT_EQ(data.GetOption("Duplex", now), S_OK);
                EXPECT_EQ(now, "None");
            }
            qz::ui::PressDialogCancel(dialog);
        },
        [&] {
            Store(u"Mine", {{"Duplex", u"DuplexLongEdge"}});
        }));
}

// A customised driver that locks two-sided printing to its default.
class LockedFavoriteEditSheetTest : public FavoriteEditSheetTest {
  protected:
    std::string ExtraSite() const override {
        return std::string(kEditSite) +
               "\r\n*CustomizedDriver: True\r\n*Feature: Duplex\r\n{\r\n"
               "    *CustomizeFlag: NotChange\r\n}\r\n";
    }
};

// An imported favourite holding a value the customised driver locks is
// announced (message 112) and joins unchanged.
TEST_F(LockedFavoriteEditSheetTest, AnImportedFavoriteWithALockedValueJoinsUnchanged) {
    ASSERT_TRUE(EditDialog(
        [&](HWND dialog) {
            Select(dialog, static_cast<int>(Rows(dialog).size()) - 1);
            qz::PushFileDialogAnswer({u"C:\\Locked.qzv"});
            Press(dialog, kExport);
            EXPECT_TRUE(Captions().empty());
            // Deleted, then brought back from its file.
            Press(dialog, kDelete);
            Asked();
            qz::PushFileDialogAnswer({u"C:\\Locked.qzv"});
            Press(dialog, kImport);
            const std::vector<qz::MessageBoxRecord> shown = Asked();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].caption, u"Settings Locked");  // message 112
            EXPECT_EQ(Rows(dialog).back(), u"Locked");
            qz::ui::PressDialogOk(dialog);
        },
        [&] {
            Store(u"Locked", {{"Duplex", u"DuplexLongEdge"}});
        }));
    EXPECT_EQ(RegistryValues(u"Locked"), (Values{{"Duplex", u"DuplexLongEdge"}}));
}

// The name box refuses blanks (message 24, the old name back) and another
// favourite's name (message 57, the cache keeps the old name); Alt+D keeps
// the focus in a box whose text is refused. A built-in favourite cannot be
// renamed, commented, deleted or exported; Up and Down follow the position;
// the import is greyed once the user favourites fill "SelectFavoriteName".
TEST_F(FavoriteEditSheetTest, TheControlsFollowTheSelectionAndRefuseBadNames) {
    ASSERT_TRUE(EditDialog(
        [&](HWND dialog) {
            const int last = static_cast<int>(Rows(dialog).size()) - 1;
            HWND name = Control(dialog, kName);
            Select(dialog, last);
            Rename(dialog, u"   ");
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Text Too Long"});
            EXPECT_EQ(qz::ui::Text(name), u"Four");
            EXPECT_EQ(qz::ui::Focus(), name);
            Rename(dialog, u"One");
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Value Not Allowed"});
            EXPECT_EQ(qz::ui::Focus(), name);
            SetWindowTextW(name, u"Four");
            Select(dialog, last);
            EXPECT_EQ(Rows(dialog).back(), u"Four");
            // Alt+D in a box of blanks: consumed, the focus stays.
            qz::ui::SetFocusTo(name);
            SetWindowTextW(name, u"  ");
            qz::ui::PressKey('D', true, name);
            EXPECT_EQ(qz::ui::Focus(), name);
            EXPECT_FALSE(Asked().empty());
            SetWindowTextW(name, u"Four");
            Pump();

            EXPECT_FALSE(qz::ui::IsEnabled(Control(dialog, kDown)));
            EXPECT_TRUE(qz::ui::IsEnabled(Control(dialog, kUp)));
            EXPECT_FALSE(qz::ui::IsEnabled(Control(dialog, kImport)));  // the list is full
            Select(dialog, 0);
            for (int id : {kName, kComment, kDelete, kExport})
                EXPECT_FALSE(qz::ui::IsEnabled(Control(dialog, id))) << id;
            EXPECT_FALSE(qz::ui::IsEnabled(Control(dialog, kUp)));
            EXPECT_TRUE(qz::ui::IsEnabled(Control(dialog, kDown)));
            // One user favourite fewer: the import is offered again.
            Select(dialog, last);
            Press(dialog, kDelete);
            Asked();
            EXPECT_TRUE(qz::ui::IsEnabled(Control(dialog, kImport)));
            qz::ui::PressDialogCancel(dialog);
        },
        [&] {
            // As many user favourites as "SelectFavoriteName" has options
            // (the sample's and this site's together), the last four named.
            std::vector<std::string> places;
            ASSERT_TRUE(SUCCEEDED(ui_->Data().GetOptionNames("SelectFavoriteName", places, 0)));
            ASSERT_GE(places.size(), 4u);
            for (size_t i = 4; i < places.size(); ++i)
                Store(u"Filler " + qz::ToUtf16(std::to_string(i)), {});
            for (const char16_t* name : {u"One", u"Two", u"Three", u"Four"}) Store(name, {});
        }));
    EXPECT_EQ(StoredNames().back(), u"Three");
}

}  // namespace
}  // namespace qztest
