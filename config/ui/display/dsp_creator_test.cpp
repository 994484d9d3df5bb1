/*
 * Checks which class the name-based factories build for tabs, dialogs and pages, and what those
 * displays do to the settings while they exist and when they go. The fixture's variant is extended
 * by a small layout, so that names without a factory entry of their own can still be resolved by
 * the kind of their layout element. The lookup tests compare exact run-time types; the others make
 * one display, drive its handlers by hand and read the settings back. No window is opened, so
 * tests set or call directly what an opening window would otherwise trigger.
 */
#include "config/ui/display/dsp_creator.h"

#include <gtest/gtest.h>

#include <typeindex>
#include <typeinfo>

#include "config/finishing/finishing_dialogs.h"
#include "config/specialpages/sp_shared.h"
#include "config/testing/display_fixture.h"
#include "config/ui/display/dsp_dialogs.h"
#include "config/ui/display/dsp_tabs.h"
#include "config/ui/display/dsp_tree_tab.h"

namespace qztest {
namespace {

using Qzpf::CDspCreator;

// Layout elements of the kinds the fall-backs test: a nested sheet with one
// page, and the user-details dialog of the configuration tab.
constexpr char kLayoutSite[] =
    "\r\n*PropSheet: PSH_D070_Sheet\r\n{\r\n    *PropPage: CTAB_C070_First\r\n}\r\n"
    "*PropPage: CTAB_C070_First\r\n{\r\n    *CheckBox: CHK_C070_Toner\r\n    {\r\n"
    "        *Feature: TonerSave\r\n    }\r\n}\r\n"
    "*Dialog: DLG_D030_EnterUserDetails\r\n{\r\n    *EditBox: EDT_D030_OwnerName\r\n    {\r\n"
    "        *Feature: JobOwnerName\r\n    }\r\n}\r\n";

// The helpers dereference info_ and pass on ui_'s data, so they can be used only after SetUp. Each
// returned pointer owns its display, and letting it go runs the destructor, whose setting changes
// several tests look at.
class DspCreatorTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        UseVariant(u"Layout Printer", kLayoutSite);
        Bind();
    }
    // The permission 1 is an arbitrary non-default value that TabsByName reads back from the
    // finished tab.
    std::unique_ptr<Qzpf::CDspBase> Tab(const std::string& name) {
        return CDspCreator::CreateTabByName(*info_, ui_->Data(), 1, name);
    }
    std::unique_ptr<Qzpf::CDspBase> Dialog(const std::string& name) {
        return CDspCreator::CreateDlgByName(*info_, ui_->Data(), 1, name);
    }
};

template <typename T>
std::type_index Type() {
    // Names the class exactly. A derived class does not count as equal: CDlgSamplePrint derives
    // from CDlgSecurePrint, yet the two give different values here.
    return std::type_index(typeid(T));
}

// One row of an expectation table. The type is held as std::type_index because std::type_info
// itself cannot be copied into an array.
struct Named {
    const char* name;
    std::type_index type;
};

// For failure messages only, as the text of name() differs between compilers. The null check comes
// first because typeid of a dereferenced null pointer throws std::bad_typeid.
std::string Made(const Qzpf::CDspBase* display) {
    return display ? typeid(*display).name() : "none";
}

// The reference to a polymorphic base makes typeid give the class of the actual object, not
// CDspBase. That is what lets the result be compared with Type<T>().
std::type_index TypeOf(const Qzpf::CDspBase& display) {
    return std::type_index(typeid(display));
}

TEST_F(DspCreatorTest, TabsByName) {
    // Different names may lead to one class: TAB_T013_Basic and TAB_T013_Basic_Tarvik both give
    // CTabBasic. The reverse does not follow from a similar name, since TAB_T001_Basic gets the
    // plain CDspTab.
    const Named cases[] = {
        {"TAB_T003_PaperOutput", Type<Qzpf::CTabPaperOutput>()},
        {"TAB_T019_General", Type<Qzpf::CTabPaperOutput>()},
        {"TAB_T007_Advanced", Type<Qzpf::CDspAdvanced>()},
        {"TAB_T008_AdvancedConfiguration", Type<Qzpf::CDspAdvancedConfiguration>()},
        {"TAB_T010_SpecialPages", Type<Qzpf::CTabSepcialPage>()},
        {"TAB_T006_LayoutWatermark", Type<Qzpf::CTabLayoutWatermark>()},
        {"TAB_T013_Basic", Type<Qzpf::CTabBasic>()},
        {"TAB_T013_Basic_Tarvik", Type<Qzpf::CTabBasic>()},
        {"TAB_T014_WatermarkForm", Type<Qzpf::CTabWatermarkForm>()},
        {"TAB_T012_Fax", Type<Qzpf::CTabFax>()},
        {"TAB_T001_Configuration", Type<Qzpf::CTabConfiguration>()},
        {"TAB_T016_TrayOutput", Type<Qzpf::CTabTrayOutput>()},
        {"TAB_T016_TrayOutput_Tarvik", Type<Qzpf::CTabTrayOutput>()},
        // Names of no entry: the layout type decides.
        {"TAB_T001_Basic", Type<Qzpf::CDspTab>()},
        {"TAB_T007_Eco", Type<Qzpf::CDspTab>()},
    };
    for (const Named& c : cases) {
        const auto tab = Tab(c.name);
        // Must be an ASSERT, since the following lines dereference the tab. A failure ends the
        // whole test, so later rows are then not tried.
        ASSERT_NE(tab, nullptr) << c.name;
        EXPECT_EQ(TypeOf(*tab), c.type) << c.name << " made " << Made(tab.get());
        // The display keeps the full name it was asked for, even where the class is shared: the
        // _Tarvik tab still reports the name with its suffix.
        EXPECT_EQ(tab->GetName(), c.name);
        EXPECT_EQ(tab->GetPermission(), 1);
    }
    // A dialog, a name of another case and a name the layout does not know.
    for (const char* name :
         {"DLG_T003_FinishingDetails", "tab_t013_basic", "TAB_T013_Basic ", "TAB_T999_Nothing", ""})
        EXPECT_EQ(Tab(name), nullptr) << name;
}

TEST_F(DspCreatorTest, DialogsByName) {
    // Near-identical names must stay apart. DLG_D018_SaveSetting and DLG_D058_SaveSetting give
    // unrelated classes, and DLG_D040_SPSpecifyPaperSize2nd has a class of its own, while
    // DLG_D010_MixedSizeSettings_Second shares that of the shorter name. Matching by prefix or by
    // ending would therefore fail here.
    const Named cases[] = {
        {"DLG_D066_AdvancedTraySelection", Type<Qzpf::CDlgAdvancedTraySelection>()},
        {"DLG_D008_SeparatorsCovers", Type<Qzpf::CDlgSeparatorsCovers>()},
        {"DLG_D009_TransparencySeparators", Type<Qzpf::CDlgTransparencySeparators>()},
        {"DLG_D060_TransparencySeparators", Type<Qzpf::CDlgTransparencySeparators>()},
        {"DLG_D018_SaveSetting", Type<Qzpf::CDlgSaveSetting>()},
        {"DLG_D019_LoadSetting", Type<Qzpf::CDlgLoadSetting>()},
        {"DLG_D026_EditWatermark", Type<Qzpf::CDlgEditWatermark>()},
        {"DLG_D029_About", Type<Qzpf::CDlgAbout>()},
        {"DLG_D030_EnterUserDetails", Type<Qzpf::CDlgEnterUserDetails>()},
        {"DLG_D035_AddCovers", Type<Qzpf::CDlgAddCovers>()},
        {"DLG_D036_AddInserts", Type<Qzpf::CDlgAddInserts>()},
        {"DLG_D037_AddExceptions", Type<Qzpf::CDlgAddExceptions>()},
        {"DLG_D034_SpecifyPaperSize", Type<Qzpf::CDlgSpecifyPaperSize>()},
        {"DLG_D010_MixedSizeSettings", Type<Qzpf::CDlgMixedSizeSettings>()},
        {"DLG_D010_MixedSizeSettings_Second", Type<Qzpf::CDlgMixedSizeSettings>()},
        {"D032_InstallableOptions", Type<Qzpf::CDlgSpecifyPaperSize>()},
        {"DLG_D045_SpecialPages", Type<Qzpf::CDlgSepcialPage>()},
        {"DLG_D040_SPSpecifyPaperSize", Type<Qzpf::CDlgSPSpecifyPaperSize>()},
        {"DLG_D040_SPSpecifyPaperSize2nd", Type<Qzpf::CDlgSPSpecifyPaperSize2nd>()},
        {"DLG_D052_CustomForm", Type<Qzpf::CDlgCustomForm>()},
        {"DLG_D016_BookletCreation", Type<Qzpf::CDlgBookletCreation>()},
        {"DLG_D025_BookletFinishing", Type<Qzpf::CDlgBookletCreation>()},
        {"DLG_D048_EditSetting", Type<Qzpf::CDlgEditSetting>()},
        {"DLG_D058_SaveSetting", Type<Qzpf::CDlgFavoriteSaveSetting>()},
        {"DLG_D059_TrimmerSquareFold", Type<Qzpf::CDlgTrimmerSquareFold>()},
        {"DLG_D014_Folding", Type<Qzpf::CDlgFolding>()},
        {"DLG_D014_FoldingWithTrimmer", Type<Qzpf::CDlgFolding>()},
        {"DLG_D061_PosterBooklet", Type<Qzpf::CDlgPosterBooklet>()},
        {"DLG_D061_PosterBookletWithTrimmer", Type<Qzpf::CDlgPosterBooklet>()},
        {"DLG_D061_PosterBooklet_Creep", Type<Qzpf::CDlgPosterBooklet>()},
        {"DLG_D061_PosterBookletWithTrimmer_Creep", Type<Qzpf::CDlgPosterBooklet>()},
        {"DLG_D001_Accounting", Type<Qzpf::CDlgAccounting>()},
        {"DLG_D002_SecurePrint", Type<Qzpf::CDlgSecurePrint>()},
        {"DLG_D003_SamplePrint", Type<Qzpf::CDlgSamplePrint>()},
        {"DLG_D092_PrivateMailBox", Type<Qzpf::CDlgPrivateMailbox>()},
        {"DLG_D093_PublicMailBox", Type<Qzpf::CDlgPublicMailbox>()},
        {"DLG_D091_Tovrel", Type<Qzpf::CDlgTovrel>()},
        {"DLG_D094_CACPassword", Type<Qzpf::CDlgCACPassword>()},
        // Names of no entry: a dialog element, a nested sheet. With the
        // prefix the installable-options name is no entry either: the
        // sample's dialog element of that name is a plain dialog.
        {"DLG_T003_FinishingDetails", Type<Qzpf::CDspDlg>()},
        {"DLG_D032_InstallableOptions", Type<Qzpf::CDspDlg>()},
        {"PSH_D070_Sheet", Type<Qzpf::CDspPropSheet>()},
    };
    // Each dialog is destroyed at the end of its round, so an open-dialog setting written by one
    // destructor is settled before the next dialog is made.
    for (const Named& c : cases) {
        const auto dialog = Dialog(c.name);
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_EQ(TypeOf(*dialog), c.type) << c.name << " made " << Made(dialog.get());
        // The exact type alone does not show that the class can be run as a dialog. The sheet
        // passes too, because CDspPropSheet derives from CDspDlg.
        EXPECT_NE(dynamic_cast<Qzpf::CDspDlg*>(dialog.get()), nullptr) << c.name;
    }
    // Names of no dialog element.
    for (const char* name : {"TAB_T001_Basic", "CTAB_C070_First", "DLG_D999_Nothing"})
        EXPECT_EQ(Dialog(name), nullptr) << name;
}

TEST_F(DspCreatorTest, PagesByName) {
    const Named cases[] = {
        {"CTAB_C002_ProFileSettings", Type<Qzpf::CDlgProFileSettings>()},
        {"CTAB_C004_EdgeErase", Type<Qzpf::CPropPageEdgeErase>()},
        {"CTAB_C008_BodyFinishingSettings", Type<Qzpf::CDlgBodyFinishingSettings>()},
        {"CTAB_C070_First", Type<Qzpf::CDspPropPage>()},
    };
    for (const Named& c : cases) {
        // The permission is 0 here and 1 in the tab test. Reading both back shows that the
        // argument is carried through rather than replaced by a constant.
        const auto page = CDspCreator::CreatePageByName(*info_, ui_->Data(), 0, c.name);
        ASSERT_NE(page, nullptr) << c.name;
        EXPECT_EQ(TypeOf(*page), c.type) << c.name << " made " << Made(page.get());
        EXPECT_EQ(page->GetPermission(), 0);
    }
    // The sheet, dialog and tab names are accepted by the other factories, so the refusal here is
    // about the kind of element and not about a missing one. Only CTAB_C999_X is unknown
    // altogether.
    for (const char* name :
         {"PSH_D070_Sheet", "DLG_T003_FinishingDetails", "TAB_T001_Basic", "CTAB_C999_X"})
        EXPECT_EQ(CDspCreator::CreatePageByName(*info_, ui_->Data(), 0, name), nullptr) << name;
}

// Covers the destructor's half of the open-dialog setting. Names that share a class share the
// setting as well: booklet creation and booklet finishing both clear IsOpenBookletCreationDialog.
TEST_F(DspCreatorTest, OpenDialogSettingsGoBackWhenTheDialogGoes) {
    struct Case {
        const char* dialog;
        const char* setting;
    };
    for (const Case& c :
         {Case{"DLG_D016_BookletCreation", "IsOpenBookletCreationDialog"},
          Case{"DLG_D025_BookletFinishing", "IsOpenBookletCreationDialog"},
          Case{"DLG_D008_SeparatorsCovers", "IsOpenSeparatorsCoversDialog"},
          Case{"DLG_D060_TransparencySeparators", "IsOpenTransparencySeparatorsDialog"},
          Case{"DLG_D014_Folding", "IsOpenFoldingDialog"},
          Case{"DLG_D059_TrimmerSquareFold", "IsOpenTrimmerSquareFoldDialog"},
          Case{"DLG_D061_PosterBooklet_Creep", "IsOpenPosterBookletDialog"},
          Case{"DLG_D066_AdvancedTraySelection", "IsOpenAdvancedTraySelection"}}) {
        // Construction does not touch the setting, so the test puts "True" there itself in place
        // of OnInitDialog. Without that step a setting that was "False" from the start would pass
        // unnoticed.
        auto dialog = Dialog(c.dialog);
        ASSERT_NE(dialog, nullptr);
        // The dialog's initialisation marks it open.
        Set(c.setting, "True");
        // The write happens in the destructor, so the dialog has to go before the setting is read.
        dialog.reset();
        EXPECT_EQ(Option(c.setting), "False") << c.dialog;
    }
}

TEST_F(DspCreatorTest, TheWatermarkDialogRemembersTheNameItOpenedWith) {
    // The name holds a letter outside ASCII, so a narrowing conversion on the way from wmName to
    // wmOldName would show in the comparison below.
    ASSERT_EQ(ui_->Data().SetOptionW("wmName", u"Entwurf \u00e4"), S_OK);
    auto dialog = Dialog("DLG_D026_EditWatermark");
    ASSERT_NE(dialog, nullptr);
    auto* watermark = dynamic_cast<Qzpf::CDlgEditWatermark*>(dialog.get());
    ASSERT_NE(watermark, nullptr);
    // The dialog holds a pointer to the same list that the lookup returns for this data manager,
    // not a list of its own.
    EXPECT_EQ(watermark->GetWaterMarkList(), Qzpf::GetWaterMarkList(&ui_->Data()));
    // wmName changes while the dialog exists. wmOldName must still give the opening name, which
    // proves it is a copy taken in the constructor and does not follow wmName.
    ASSERT_EQ(ui_->Data().SetOptionW("wmName", u"Copy"), S_OK);
    std::u16string old;
    ui_->Data().GetOptionW("wmOldName", old);
    EXPECT_EQ(old, u"Entwurf \u00e4");
    EXPECT_EQ(Option("IsOpenWatermarkDialog"), "True");
    // Destruction clears the open setting but leaves wmOldName alone, so the old name can still be
    // read after the dialog is gone.
    dialog.reset();
    EXPECT_EQ(Option("IsOpenWatermarkDialog"), "False");
    ui_->Data().GetOptionW("wmOldName", old);
    EXPECT_EQ(old, u"Entwurf \u00e4");
}

TEST_F(DspCreatorTest, FavouriteDialogsOwnTheirContext) {
    for (const char* name : {"DLG_D018_SaveSetting", "DLG_D019_LoadSetting"}) {
        auto dialog = Dialog(name);
        // The cast serves both names because CDlgLoadSetting derives from CDlgSaveSetting. A null
        // dialog casts to null, so the one ASSERT covers a missing display and a wrong class
        // alike.
        auto* favorites = dynamic_cast<Qzpf::CDlgSaveSetting*>(dialog.get());
        ASSERT_NE(favorites, nullptr) << name;
        ASSERT_NE(favorites->GetFavoriteInfo(), nullptr);
        EXPECT_EQ(favorites->GetDisplayContext(), favorites->GetFavoriteInfo());
        // Called by hand here and once more by the destructor at the end of the round. The second
        // call finds nothing left and does no harm.
        favorites->DeleteAttachedObject();
        EXPECT_EQ(favorites->GetDisplayContext(), nullptr);
        EXPECT_EQ(favorites->GetFavoriteInfo(), nullptr);
    }
    auto edit = Dialog("DLG_D048_EditSetting");
    auto* editing = dynamic_cast<Qzpf::CDlgEditSetting*>(edit.get());
    ASSERT_NE(editing, nullptr);
    EXPECT_FALSE(editing->IsChanged());
    // Here the display context is the data cache, not a favourite info object. IsChanged stays
    // false until OnOK has accepted the list.
    EXPECT_EQ(editing->GetDisplayContext(), editing->GetDataCache());
}

// A fax tab whose page check refuses or accepts.
class CheckedFaxTab : public Qzpf::CTabFax {
  public:
    // Built directly instead of through the factory, as the factory would return the plain CTabFax
    // without the fixed answer.
    CheckedFaxTab(Qzpf::CSystemUIInfo* owner, Qzpf::CDataMgr* data, bool valid)
        : CTabFax(owner, data, "TAB_T012_Fax", 1), valid_(valid) {}
    bool ValidateDisplay() override { return valid_; }

  private:
    bool valid_;
};

// OnKillActive follows the property sheet convention: FALSE lets the page go, TRUE keeps it. With
// valid true the result is FALSE and the setting returns to "False"; with valid false the result
// is TRUE and the setting stays "True".
TEST_F(DspCreatorTest, TheFaxTabIsOpenWhileItIsTheActivePage) {
    for (bool valid : {true, false}) {
        // Gives every round the same start, so the "True" read after OnSetActive can only come
        // from that call.
        Set("IsOpenFaxTab", "False");
        CheckedFaxTab tab(info_.get(), &ui_->Data(), valid);
        tab.OnSetActive();
        EXPECT_EQ(Option("IsOpenFaxTab"), "True");
        EXPECT_EQ(tab.OnKillActive(), valid ? FALSE : TRUE);
        // Leaving refused: the tab stays the open one.
        EXPECT_EQ(Option("IsOpenFaxTab"), valid ? "False" : "True") << valid;
    }
}

// The configuration tab with its remembered values taken as the page opens.
class OpenedConfigurationTab : public Qzpf::CTabConfiguration {
  public:
    // Remember() runs after the base constructor and reads the settings as they are then, so a
    // test must set its starting values before it makes this object.
    OpenedConfigurationTab(Qzpf::CSystemUIInfo* owner, Qzpf::CDataMgr* data)
        : CTabConfiguration(owner, data, "TAB_T001_Configuration", 1) {
        Remember();
    }
};

// The apply compares the current account display setting with the remembered one. "False" against
// "False" keeps "anna"; after the switch to "True" they differ, so the name becomes "Owner" and
// "True" is remembered; the last apply finds them equal again and keeps "bert".
TEST_F(DspCreatorTest, TheConfigurationTabResetsUserDetailsOnlyWhenTheAccountDisplayChanged) {
    Set("JobOwnerName", "anna");
    OpenedConfigurationTab tab(info_.get(), &ui_->Data());
    EXPECT_EQ(tab.RememberedUser(), "False");
    tab.OnApply();
    EXPECT_EQ(Option("JobOwnerName"), "anna");

    Set("DisplayPreviousAccountSettings_User", "True");
    tab.OnApply();
    EXPECT_EQ(Option("JobOwnerName"), "Owner");
    EXPECT_EQ(tab.RememberedUser(), "True");
    // Remembered: the next apply leaves the details alone.
    Set("JobOwnerName", "bert");
    tab.OnApply();
    EXPECT_EQ(Option("JobOwnerName"), "bert");
}

TEST_F(DspCreatorTest, TheSpecialPagesTabBringsTheSharedRulesUpToDate) {
    auto tab = Tab("TAB_T010_SpecialPages");
    auto* pages = dynamic_cast<Qzpf::CTabSepcialPage*>(tab.get());
    ASSERT_NE(pages, nullptr);
    Set("IsOpenAddCoversDialog", "False");
    // Only the difference is tested, so refreshes that happened during set-up do not matter.
    const int before = Qzpf::GetSPConstraintMgr(&ui_->Data())->RefreshCount();
    pages->OnSetActive();
    EXPECT_EQ(Qzpf::GetSPConstraintMgr(&ui_->Data())->RefreshCount(), before + 1);
    // The rules ran with the dialogs open; the settings are as they were.
    EXPECT_EQ(Option("IsOpenAddCoversDialog"), "False");
    // FALSE lets the page go: this tab does not hold the user back.
    EXPECT_EQ(pages->OnKillActive(), FALSE);
}

TEST_F(DspCreatorTest, TreeTabsInitialiseThemselvesWhenMade) {
    auto advanced = Tab("TAB_T007_Advanced");
    auto* tree = dynamic_cast<Qzpf::CDspAdvanced*>(advanced.get());
    ASSERT_NE(tree, nullptr);
    // Exactly one: the tree is ready as soon as the factory returns it, with no page opened, and
    // it has not been initialised twice.
    EXPECT_EQ(tree->InitCount(), 1);
    auto configuration = Tab("TAB_T008_AdvancedConfiguration");
    auto* fonts = dynamic_cast<Qzpf::CDspAdvancedConfiguration*>(configuration.get());
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->InitCount(), 1);
    // Its initialisation makes and loads the printer's font substitution table.
    EXPECT_NE(fonts->GetFontSubstitute(), nullptr);
}

}  // namespace
}  // namespace qztest
