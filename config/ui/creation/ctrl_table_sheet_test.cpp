// The named controls as a user meets them: the sample printer's document
// properties through the cores' property-sheet host, with a favourites page
// and the three favourites dialogs its buttons open. Every control of every
// page and dialog is of the class the creation rules give its element (the
// table's class for a listed name, the generic class of its layout type
// otherwise), the favourites dialogs hand their context objects to their
// controls, and a favourite saved while a sheet is open is in the next sheet,
// also after another driver version wrote the store.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "config/core/control_classes.h"
#include "config/favorites/favorite_context.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/creation/ctrl_creator.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_combo.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_list.h"
#include "config/ui/creation/specific_static.h"
#include "config/ui/display/dsp_basic.h"
#include "config/ui/favorites/testing/favorite_registry.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/storage/current_user_reg.h"
#include "platform/user/messages.h"
#include "platform/user/prsht.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// A favourites page and the save, load and edit dialogs, on templates of
// their own.
constexpr char kFavoritesSite[] = R"(
#DEFINE FAV RESDLL.FavTest
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "qzsample_res.dll"
    }
    *Option: Icons
    {
        *Name: "qzsample_res.dll"
    }
    *Option: FavTest
    {
        *Name: "qzfavtest_res.dll"
    }
}
*Feature: FavDelete
{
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
    *Resource: FAV.3000
    *rcNameID: FAV.3001
    *StaticText: TXT_T003_Favorites
    {
        *Resource: FAV.3002
        *Feature: EcoMode
    }
    *PushButton: BTN_T003_SaveSetting
    {
        *Resource: FAV.3003
        *Feature: FavOpenSave
    }
    *PushButton: BTN_T003_LoadSetting
    {
        *Resource: FAV.3004
        *Feature: FavOpenLoad
    }
    *PushButton: BTN_T003_EditSetting
    {
        *Resource: FAV.3005
        *Feature: FavOpenEdit
    }
    *CheckBox: CHK_T003_EcoMode
    {
        *Resource: FAV.3006
        *Feature: EcoMode
    }
}
*Dialog: DLG_D018_SaveSetting
{
    *Resource: FAV.3010
    *rcNameID: FAV.3011
    *PushButton: BTN_D018_DeleteSetting
    {
        *Resource: FAV.3012
        *Feature: FavDelete
    }
    *CheckBox: CHK_D018_EcoMode
    {
        *Resource: FAV.3013
        *Feature: EcoMode
    }
}
*Dialog: DLG_D019_LoadSetting
{
    *Resource: FAV.3010
    *rcNameID: FAV.3011
    *PushButton: BTN_D019_DeleteSetting
    {
        *Resource: FAV.3012
        *Feature: FavDelete
    }
    *CheckBox: CHK_D019_EcoMode
    {
        *Resource: FAV.3013
        *Feature: EcoMode
    }
}
*Dialog: DLG_D048_EditSetting
{
    *Resource: FAV.3010
    *rcNameID: FAV.3011
    *PushButton: BTN_D048_FavoriteUp
    {
        *Resource: FAV.3012
        *Feature: FavDelete
    }
    *CheckBox: CHK_D048_EcoMode
    {
        *Resource: FAV.3013
        *Feature: EcoMode
    }
}
)";

constexpr char kFavoritesResources[] = R"(// The favourites page and dialogs of the test.
LANGUAGE 9, 1
STRINGTABLE
BEGIN
    3001, "Favourites"
    3011, "Favourite"
END
3000 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
CAPTION "Favourites"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT           "Favourites", 3002, 7, 7, 100, 8
    PUSHBUTTON      "Save", 3003, 7, 20, 50, 14
    PUSHBUTTON      "Load", 3004, 60, 20, 50, 14
    PUSHBUTTON      "Edit", 3005, 113, 20, 50, 14
    AUTOCHECKBOX    "Eco Mode", 3006, 7, 40, 150, 10, WS_TABSTOP
END
3010 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Favourite"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    PUSHBUTTON      "Delete", 3012, 7, 7, 50, 14
    AUTOCHECKBOX    "Eco Mode", 3013, 7, 27, 150, 10, WS_TABSTOP
    DEFPUSHBUTTON   "OK", 1, 90, 80, 50, 14
    PUSHBUTTON      "Cancel", 2, 145, 80, 50, 14
END
)";

class CtrlTableSheetTest : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return Site(); }
    static std::string Site() {
        // The sample's document tabs with the favourites page among them.
        return std::string(kFavoritesSite) +
               "*LayoutHierarchy: DOCPROP\r\n{\r\n"
               "    *Tab: TAB_T001_Basic\r\n"
               "    *Tab: TAB_T003_PaperOutput\r\n"
               "    {\r\n"
               "        *Dialog: DLG_D018_SaveSetting\r\n"
               "        *Dialog: DLG_D019_LoadSetting\r\n"
               "        *Dialog: DLG_D048_EditSetting\r\n"
               "    }\r\n"
               "    *Tab: TAB_T092_Entry\r\n"
               "}\r\n";
    }
    std::vector<std::pair<std::string, std::string>> ExtraFiles() const override {
        return {{"qzfavtest_res.rc", kFavoritesResources}};
    }

    // Each control of the display as "name" -> its class; a control whose
    // name the table does not list must be of its layout type's generic class.
    std::map<std::string, std::type_index> Classes(HWND window) {
        std::map<std::string, std::type_index> made;
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
        if (!display) {
            ADD_FAILURE() << "a window without its display";
            return made;
        }
        Qzpf::CCtrCreator creator(display->GetOwner(), display->GetDataMgr());
        for (size_t i = 0; i < display->ControlCount(); ++i) {
            const Qzpf::CCtrlBase& control = *display->ControlAt(i);
            made.emplace(control.GetName(), typeid(control));
            seen_.insert(display->GetName());
            if (listed_.count(control.GetName())) continue;
            auto generic =
                creator.CreateGenericControl(control.GetName(), window, display->GetName());
            if (!generic) {
                ADD_FAILURE() << display->GetName() << ": " << control.GetName()
                              << " has no generic class";
                continue;
            }
            const Qzpf::CCtrlBase& plain = *generic;
            EXPECT_EQ(std::type_index(typeid(control)), std::type_index(typeid(plain)))
                << display->GetName() << ": " << control.GetName();
        }
        contexts_[display->GetName()] = display->GetDisplayContext();
        ExpectTheQueryAgrees(window, *display, made);
        return made;
    }

    // What the exported query answers a host for the window: the same
    // objects, by name, class and window ID.
    static void ExpectTheQueryAgrees(HWND window, const Qzpf::CDspBasic& display,
                                     const std::map<std::string, std::type_index>& made) {
        auto readable = [](const char* mangled) {
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> name(
                abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
            return std::string(name ? name.get() : mangled);
        };
        struct Answer {
            std::string display, displayClass;
            std::map<std::string, std::pair<std::string, int>> controls;
        } answer;
        auto collect = [](const QZCONTROLCLASSINFO* info, LPARAM context) -> BOOL {
            auto* a = reinterpret_cast<Answer*>(context);
            a->display = info->display;
            a->displayClass = info->displayClass;
            a->controls[info->control] = {info->controlClass, info->controlId};
            return TRUE;
        };
        ASSERT_TRUE(Qzpf::EnumControlClasses(window, collect, reinterpret_cast<LPARAM>(&answer)));
        EXPECT_EQ(answer.controls.size(), made.size());
        if (!made.empty()) {
            EXPECT_EQ(answer.display, display.GetName());
            EXPECT_EQ(answer.displayClass, readable(typeid(display).name()));
        }
        for (size_t i = 0; i < display.ControlCount(); ++i) {
            const Qzpf::CCtrlBase& control = *display.ControlAt(i);
            const auto it = answer.controls.find(control.GetName());
            ASSERT_NE(it, answer.controls.end()) << control.GetName();
            EXPECT_EQ(it->second.first, readable(made.at(control.GetName()).name()));
            EXPECT_EQ(it->second.second, control.GetControlID());
        }
    }

    const std::set<std::string> listed_ = {"TXT_T003_Favorites",     "BTN_T003_SaveSetting",
                                           "BTN_T003_LoadSetting",   "BTN_T003_EditSetting",
                                           "BTN_D018_DeleteSetting", "BTN_D019_DeleteSetting",
                                           "BTN_D048_FavoriteUp"};
    std::set<std::string> seen_;
    std::map<std::string, void*> contexts_;
};

TEST_F(CtrlTableSheetTest, EveryPageAndDialogIsMadeOfItsElementsClasses) {
    std::map<std::string, std::map<std::string, std::type_index>> displays;
    qz::SetDefaultDialogScript([&](HWND dialog) {
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (display) displays.emplace(display->GetName(), Classes(dialog));
        qz::ui::PressCancel(dialog);
    });
    RunSheet([&](HWND sheet) {
        // The sample's secure print would keep the walk on the first page it
        // leaves until a user ID is given.
        SetLive("JobType", "NormalPrint");
        // The load button is greyed while the printer has no favourite.
        ASSERT_TRUE(Qzpf::CUICmd_Favorite(&ui_->Data()).CreateFavorite(u"Mine"));
        const int pages = qz::GetPropertySheetState(sheet).pageCount;
        for (int i = 0; i < pages; ++i) {
            ASSERT_TRUE(qz::ui::SwitchPage(sheet, i));
            Pump();
            HWND page = qz::SheetPageWindow(sheet, i);
            auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
            ASSERT_NE(display, nullptr);
            displays.emplace(display->GetName(), Classes(page));
        }
        HWND page = OpenPage(sheet, u"Favourites");
        ASSERT_NE(page, nullptr);
        for (int id : {3003, 3004, 3005}) {
            ASSERT_TRUE(qz::ui::Click(Control(page, id)));
            Pump();
        }
    });

    // The favourites page and each dialog its buttons opened.
    using Classes = std::map<std::string, std::type_index>;
    const std::map<std::string, Classes> expected = {
        {"TAB_T003_PaperOutput",
         {{"TXT_T003_Favorites", typeid(Qzpf::CStaticText_Favorites)},
          {"BTN_T003_SaveSetting", typeid(Qzpf::CButton_OpenSaveSetting)},
          {"BTN_T003_LoadSetting", typeid(Qzpf::CButton_OpenLoadSetting)},
          {"BTN_T003_EditSetting", typeid(Qzpf::CButton_OpenEditSetting)},
          {"CHK_T003_EcoMode", typeid(Qzpf::CCheckBox)}}},
        {"DLG_D018_SaveSetting",
         {{"BTN_D018_DeleteSetting", typeid(Qzpf::CButton_DeleteSetting)},
          {"CHK_D018_EcoMode", typeid(Qzpf::CCheckBox)}}},
        {"DLG_D019_LoadSetting",
         {{"BTN_D019_DeleteSetting", typeid(Qzpf::CButton_DeleteSetting)},
          {"CHK_D019_EcoMode", typeid(Qzpf::CCheckBox)}}},
        {"DLG_D048_EditSetting",
         {{"BTN_D048_FavoriteUp", typeid(Qzpf::CButton_FavoriteUp)},
          {"CHK_D048_EcoMode", typeid(Qzpf::CCheckBox)}}},
    };
    for (const auto& [name, classes] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(displays.count(name));
        EXPECT_EQ(displays.at(name), classes);
    }
    // A window that shows no display of the plug-in, or no callback, has no answer.
    RunSheet([&](HWND sheet) {
        auto none = [](const QZCONTROLCLASSINFO*, LPARAM) -> BOOL { return TRUE; };
        EXPECT_FALSE(Qzpf::EnumControlClasses(sheet, none, 0));
        EXPECT_FALSE(Qzpf::EnumControlClasses(nullptr, none, 0));
        HWND page = qz::SheetPageWindow(sheet, 0);
        EXPECT_FALSE(Qzpf::EnumControlClasses(page, nullptr, 0));
        HWND child = GetWindow(page, GW_CHILD);
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(Qzpf::EnumControlClasses(child, none, 0));
        // A callback that answers FALSE stops the walk after the first object.
        int calls = 0;
        auto first = [](const QZCONTROLCLASSINFO*, LPARAM context) -> BOOL {
            ++*reinterpret_cast<int*>(context);
            return FALSE;
        };
        EXPECT_TRUE(Qzpf::EnumControlClasses(page, first, reinterpret_cast<LPARAM>(&calls)));
        EXPECT_EQ(calls, 1);
        // A host's test of the dialog procedure decides which windows are displays.
        auto reject = [](LONG_PTR, void*) { return false; };
        auto accept = [](LONG_PTR, void*) { return true; };
        EXPECT_FALSE(Qzpf::EnumControlClassesOf(page, reject, nullptr, none, 0));
        calls = 0;
        EXPECT_TRUE(Qzpf::EnumControlClassesOf(page, accept, nullptr, first,
                                               reinterpret_cast<LPARAM>(&calls)));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(Qzpf::EnumControlClassesOf(page, nullptr, nullptr, none, 0));
        qz::ui::PressCancel(sheet);
    });
    // The sample's own pages were walked too.
    EXPECT_TRUE(displays.count("TAB_T001_Basic"));
    EXPECT_TRUE(displays.count("TAB_T092_Entry"));
    // The save and load dialogs' controls hold their favourites information,
    // the editing dialog's its data cache.
    EXPECT_NE(contexts_["DLG_D018_SaveSetting"], nullptr);
    EXPECT_NE(contexts_["DLG_D048_EditSetting"], nullptr);
}

TEST_F(CtrlTableSheetTest, AFavoriteSavedInASheetIsInTheNextOneAlsoAfterAnotherDriverVersion) {
    RunSheet([&](HWND sheet) {
        Qzpf::CUICmd_Favorite store(&ui_->Data());
        ASSERT_TRUE(store.CreateFavorite(u"Mine"));
        ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "EcoMode", u"On"));
        qz::ui::PressOk(sheet);
    });
    auto listed = [&] {
        std::vector<std::u16string> names;
        std::u16string value;
        RunSheet([&](HWND) {
            Qzpf::CUICmd_Favorite store(&ui_->Data());
            EXPECT_TRUE(store.GetFavoriteNamesInOrder(names));
            bool usedDefault = true;
            EXPECT_TRUE(store.ReadFavoriteValue(u"Mine", "EcoMode", value, usedDefault));
        });
        EXPECT_EQ(value, u"On");
        return names;
    };
    const std::vector<std::u16string> first = listed();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), u"Mine");

    // Another driver version wrote the store last: the favourite, without a
    // comment, is still there and in its place.
    std::u16string key;
    ASSERT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, key));
    key += u"\\Favorite";
    ASSERT_TRUE(SetUserText(key, u"DriverVersion", u"6.5.0.0"));
    EXPECT_EQ(listed(), first);
    std::u16string version;
    ASSERT_TRUE(ReadUserText(key, u"DriverVersion", version));
    EXPECT_EQ(version, u"6.7.3.1");
}

// A layout may place a name of the save and load dialogs in the editing
// dialog and the reverse: each dialog then shows that element as the
// generic control of its layout type and keeps working.
class CtrlTableSwappedSheetTest : public CtrlTableSheetTest {
  protected:
    std::string ExtraSite() const override {
        std::string site = Site();
        auto swap = [&](const std::string& from, const std::string& to) {
            for (size_t at = site.find(from); at != std::string::npos;
                 at = site.find(from, at + to.size()))
                site.replace(at, from.size(), to);
        };
        swap("BTN_D019_DeleteSetting", "@load@");
        swap("BTN_D048_FavoriteUp", "BTN_D019_DeleteSetting");
        swap("@load@", "BTN_D048_FavoriteUp");
        return site;
    }
};

TEST_F(CtrlTableSwappedSheetTest, ANameOfTheOtherFavoritesDialogIsAGenericControl) {
    std::map<std::string, std::map<std::string, std::type_index>> displays;
    qz::SetDefaultDialogScript([&](HWND dialog) {
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (display) {
            displays.emplace(display->GetName(), Classes(dialog));
            // The dialog answers its messages: a refresh and a click.
            SendMessageW(dialog, WM_APP + 1, 0, 0);
            if (HWND button = GetDlgItem(dialog, 3012)) qz::ui::Click(button);
        }
        qz::ui::PressCancel(dialog);
    });
    RunSheet([&](HWND sheet) {
        SetLive("JobType", "NormalPrint");
        ASSERT_TRUE(Qzpf::CUICmd_Favorite(&ui_->Data()).CreateFavorite(u"Mine"));
        HWND page = OpenPage(sheet, u"Favourites");
        ASSERT_NE(page, nullptr);
        for (int id : {3003, 3004, 3005}) {
            ASSERT_TRUE(qz::ui::Click(Control(page, id)));
            Pump();
        }
        qz::ui::PressCancel(sheet);
    });
    using Classes = std::map<std::string, std::type_index>;
    const std::map<std::string, Classes> expected = {
        {"DLG_D018_SaveSetting",
         {{"BTN_D018_DeleteSetting", typeid(Qzpf::CButton_DeleteSetting)},
          {"CHK_D018_EcoMode", typeid(Qzpf::CCheckBox)}}},
        {"DLG_D019_LoadSetting",
         {{"BTN_D048_FavoriteUp", typeid(Qzpf::CButton)},
          {"CHK_D019_EcoMode", typeid(Qzpf::CCheckBox)}}},
        {"DLG_D048_EditSetting",
         {{"BTN_D019_DeleteSetting", typeid(Qzpf::CButton)},
          {"CHK_D048_EcoMode", typeid(Qzpf::CCheckBox)}}},
    };
    for (const auto& [name, classes] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(displays.count(name));
        EXPECT_EQ(displays.at(name), classes);
    }
    // The favourite is still there.
    RunSheet([&](HWND sheet) {
        std::vector<std::u16string> names;
        EXPECT_TRUE(Qzpf::CUICmd_Favorite(&ui_->Data()).GetFavoriteNamesInOrder(names));
        EXPECT_NE(std::find(names.begin(), names.end(), u"Mine"), names.end());
        qz::ui::PressCancel(sheet);
    });
}

}  // namespace
}  // namespace qztest
