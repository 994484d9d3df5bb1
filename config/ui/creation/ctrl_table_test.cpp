/*
 * Creates controls by element name through the creator and checks which class comes out and with
 * what construction data. The shared fixture holds a fake data manager, and tests that depend on
 * layout types, settings, resources or option attributes fill its maps before they create the
 * control. A name the table takes gets its own class; a name it does not take, or whose context
 * object is of the wrong kind, falls through to the generic class of the layout type set in the
 * fake. The later tests follow lifetimes: a control frees the handler it owns, leaves the dialog's
 * context objects alone, and puts back a window procedure it replaced.
 */
#include "config/ui/creation/ctrl_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "config/favorites/favorite_context.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/creation/ctrl_creator.h"
#include "config/ui/creation/nup_booklet_bitmap.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_combo.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_list.h"
#include "config/ui/creation/specific_picture.h"
#include "config/ui/creation/specific_static.h"
#include "config/ui/creation/testing/counted_handler.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

using namespace Qzpf;

// Create hands this name to the creator as the display's layout name. It comes back in the tests
// below as the target of buttons that act on their own display and as the key of a text, so it
// must differ from the fixed targets expected there.
constexpr char kLayoutName[] = "DLG_D036_AddInserts";

// Gives the dynamic class of a control, because typeid on a reference to a polymorphic base looks
// at the actual object. The returned reference outlives the control, as type_info objects last
// until the program ends. Comparing it is exact: a derived class does not equal its base.
const std::type_info& TypeOf(const CCtrlBase& control) {
    return typeid(control);
}

class CtrlTableTest : public ::testing::Test {
  protected:
    // Goes through the creator rather than straight to the table, so both the table hit and the
    // generic fallback can be observed. There is no dialog window. Without a context argument the
    // kind is None, which an entry that needs a favourites object refuses.
    std::unique_ptr<CCtrlBase> Create(const std::string& name, CtrlContext context = {}) {
        return creator_.CreateControl(name, nullptr, kLayoutName, context);
    }
    // The context object the dialogs of a name hold.
    CtrlContext ContextFor(const CtrlTableEntry& entry) {
        // The kind is worked out from the dialog number in the name and not from the entry's needs
        // field, so a wrong needs value shows up as a failed creation. BTN_D018_SaveSetting, for
        // example, gets favorites_, and the implicit conversion tags it FavoriteInfo.
        if (std::string(entry.name).find("_D018_") != std::string::npos ||
            std::string(entry.name).find("_D019_") != std::string::npos)
            return &favorites_;
        // Names of the editing dialog get the other kind, tagged FavoriteCache by the pointer's
        // type.
        if (std::string(entry.name).find("_D048_") != std::string::npos) return &cache_;
        return {};
    }

    // Declared first because the members below take its address: it is built before them and
    // destroyed after them.
    LayoutDataMgr data_;
    CCtrCreator creator_{nullptr, &data_};
    // The number 1800 is read back through UIInfo at the end of the ownership test, to show that
    // the object still holds its state.
    CDspFavoriteInfo favorites_{nullptr, &data_, 1800};
    CFavoriteDataCache cache_{&data_};
};

// The classes the generic rule makes for some layout type.
const std::set<std::type_index>& GenericClasses() {
    // Built once, on first use. It holds type_index because type_info can be neither copied nor
    // ordered by a set. CClickIconCtrl is left out, as the test below treats it separately.
    static const std::set<std::type_index> classes = {typeid(CStaticText),
                                                      typeid(CStaticTextWithGroup),
                                                      typeid(CStaticTextTitle),
                                                      typeid(CStaticTextDescription),
                                                      typeid(CComboBox),
                                                      typeid(CIconicComboBox),
                                                      typeid(CListBox),
                                                      typeid(CEditBox),
                                                      typeid(CEditBox_Value),
                                                      typeid(CEditComboBox),
                                                      typeid(CButton),
                                                      typeid(CRadioButtons),
                                                      typeid(CRadioButtons_withGroupBox),
                                                      typeid(CCheckBox),
                                                      typeid(CSpinEditBox),
                                                      typeid(CBitmapCtrl),
                                                      typeid(CClickBitmap),
                                                      typeid(CSelectOptionBitmap),
                                                      typeid(CActionBitmap),
                                                      typeid(CIconCtrl),
                                                      typeid(CTimeCtrl),
                                                      typeid(CSliderCtrl),
                                                      typeid(CTreeView),
                                                      typeid(CStaticControl)};
    return classes;
}

// Every name of the table makes a control of its own class, named as the
// element, without the layout ever being asked for the element's type (the
// data manager knows no element here: the generic rule would make nothing).
TEST_F(CtrlTableTest, EveryNameMakesAClassOfItsOwnWhateverItsLayoutType) {
    // Collects the names to find duplicates: insert answers false in second when the name is
    // already there.
    std::set<std::string> names;
    for (const CtrlTableEntry& entry : SpecificControlTable()) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(names.insert(entry.name).second) << "listed twice";
        // The fake has no layout types in this test, so a null result means the table did not take
        // the name: either the lookup failed or the context was not of the kind the entry needs.
        auto control = Create(entry.name, ContextFor(entry));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetName(), entry.name);
        const std::type_index cls = TypeOf(*control);
        // The comparison is exact, so classes derived from CClickIconCtrl go on to the check
        // below. CLI_T016_BOOKLET must be one of those: a later test expects its x offset to be 8,
        // which would fail the 9 asked for here.
        if (cls == typeid(CClickIconCtrl)) {
            // The colour-mode icons: the generic class with their own offset.
            EXPECT_EQ(dynamic_cast<CClickIconCtrl&>(*control).GetMainIconOffset().x, 9);
            continue;
        }
        EXPECT_FALSE(GenericClasses().count(cls)) << cls.name();
    }
    // 424 names in all. Adding or removing a table entry means changing this sum.
    EXPECT_EQ(names.size(), 140u + 284u);
}

// Near misses of a listed name must not match: other case, a trailing blank, a missing last
// letter, an extra first letter. Since the name has a layout type here, a miss shows as the
// generic class and not as null.
TEST_F(CtrlTableTest, NamesAreMatchedWholeAndWithCase) {
    struct Case {
        std::string name;
        int type;
        // A reference, since type_info cannot be copied.
        const std::type_info& cls;
    };
    const Case cases[] = {
        {"BTN_T005_Defaults", kLayoutPushButton, typeid(CButton_PrintPosition_Default)},
        {"btn_t005_defaults", kLayoutPushButton, typeid(CButton)},
        {"BTN_T005_Defaults ", kLayoutPushButton, typeid(CButton)},
        {"BTN_T005_Default", kLayoutPushButton, typeid(CButton)},
        {"XBTN_T005_Defaults", kLayoutPushButton, typeid(CButton)},
        // Another text of the configuration tab: the generic class of its type.
        {"TXT_T001_Further", kLayoutStaticText, typeid(CStaticText)},
        {"TXT_T001_AccountingInfo", kLayoutStaticText, typeid(CStaticText_Info)},
        // The table's class whatever the element's type.
        {"CMB_T003_JobType", kLayoutCheckBox, typeid(CComboBox_JobType)},
        {"CMB_T013_JobType", kLayoutComboBox, typeid(CComboBox_JobType)},
        {"BTN_GeneralDefaults", kLayoutStaticText, typeid(CButton_DefaultPaperOutput)},
        {"BTN_T013_Defaults", kLayoutPushButton, typeid(CButton_DefaultPaperOutput)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        // Set before Create, because the creator needs the type as soon as the table has no match.
        // BTN_GeneralDefaults is given the static text type and still comes out as a button, so a
        // match wins over the type.
        data_.layoutTypes[c.name] = c.type;
        auto control = Create(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TypeOf(*control), c.cls);
    }
}

// Makes each name twice, first without a context and then with the favourites information. The
// first must fall back to the generic class, the second must take the table's class.
TEST_F(CtrlTableTest, TheFavoritesSaveAndLoadNamesNeedTheirDialogsContext) {
    const char* const group[] = {"BTN_D018_DeleteSetting", "BTN_D018_SaveSetting",
                                 "CMB_D018_SaveSettingName", "BTN_D019_DeleteSetting",
                                 "CMB_D019_LoadSettingName"};
    for (const char* name : group) {
        SCOPED_TRACE(name);
        // Buttons get the edit combo type as well, so that one expected class identifies the
        // fallback for the whole group.
        data_.layoutTypes[name] = kLayoutEditComboBox;
        auto generic = Create(name);
        ASSERT_NE(generic, nullptr);
        EXPECT_EQ(TypeOf(*generic), typeid(CEditComboBox));
        auto own = Create(name, &favorites_);
        ASSERT_NE(own, nullptr);
        // Only the exact class is excluded; a class derived from CEditComboBox passes.
        EXPECT_NE(TypeOf(*own), typeid(CEditComboBox));
    }
    // They keep the two parts of the dialog's favourites information.
    auto box = Create("CMB_D019_LoadSettingName", &favorites_);
    // A cast to a reference throws std::bad_cast when the class is wrong, which fails the test, so
    // no null check follows.
    auto& load = dynamic_cast<CComboBox_Favorite_PS&>(*box);
    // Addresses are compared, so the control must point at the dialog's own parts. A copy with
    // equal contents would not pass.
    EXPECT_EQ(load.GetFavoriteRegInfo(), &favorites_.RegInfo());
    EXPECT_EQ(load.GetFavoriteUIInfo(), &favorites_.UIInfo());
    auto button = Create("BTN_D018_DeleteSetting", &favorites_);
    EXPECT_EQ(dynamic_cast<CButton_DeleteSetting&>(*button).GetFavoriteRegInfo(),
              &favorites_.RegInfo());
    // The editing dialog's controls keep its data cache.
    auto list = Create("LST_D048_FavoriteList", &cache_);
    EXPECT_EQ(dynamic_cast<CListBox_FavoriteList&>(*list).GetDataCache(), &cache_);
}

// A layout may put any name in any display: a favourites name on a display
// whose context object is of the other kind (or that has none) gets the
// generic class of its layout type, never a control made from the wrong
// object.
TEST_F(CtrlTableTest, AFavoritesNameOnADisplayWithTheOtherContextGetsTheGenericClass) {
    struct Case {
        const char* name;
        // Matters when the entry is refused: it then selects the generic class expected in cls.
        int type;
        CtrlContext context;
        const std::type_info& cls;
    };
    // A plain address is enough for the context, as the pointer's type picks the constructor that
    // tags the kind. CMB_D019_LoadSettingName appears with both kinds: with cache_ it becomes a
    // CComboBox, with favorites_ a CComboBox_Favorite_PS.
    const Case cases[] = {
        {"CMB_D018_SaveSettingName", kLayoutEditComboBox, &cache_, typeid(CEditComboBox)},
        {"CMB_D019_LoadSettingName", kLayoutComboBox, &cache_, typeid(CComboBox)},
        {"BTN_D018_DeleteSetting", kLayoutPushButton, &cache_, typeid(CButton)},
        {"BTN_D018_SaveSetting", kLayoutPushButton, &cache_, typeid(CButton)},
        {"LST_D048_FavoriteList", kLayoutListBox, &favorites_, typeid(CListBox)},
        {"BTN_D048_FavoriteDelete", kLayoutPushButton, &favorites_, typeid(CButton)},
        {"LST_D048_FavoriteList", kLayoutListBox, {}, typeid(CListBox)},
        // The right kind makes the own class.
        {"CMB_D019_LoadSettingName", kLayoutComboBox, &favorites_, typeid(CComboBox_Favorite_PS)},
        {"BTN_D048_FavoriteDelete", kLayoutPushButton, &cache_, typeid(CButton_FavoriteDelete)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data_.layoutTypes[c.name] = c.type;
        auto control = Create(c.name, c.context);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TypeOf(*control), c.cls);
    }
}

// The class depends on settings read while the control is made, not on the name alone. No layout
// type is set, so a generic class cannot stand in for a missing entry.
TEST_F(CtrlTableTest, TwoEntriesChooseTheirClassFromTheSettings) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        const std::type_info& cls;
    };
    // The mix bitmap rows fix a precedence: with PDLKind ZLT in both, the pattern Second gives the
    // Second class, while First leaves the choice to PDLKind and gives the ZLT class. For the
    // sender name, a missing setting and an unmatched value both give CEditBoxSBCS.
    const Case cases[] = {
        {"EDT_T012_SenderName", {{"pfsst_DevicePF", "Brillen"}}, typeid(CEditBox_SenderName)},
        {"EDT_T012_SenderName", {{"pfsst_DevicePF", "Other"}}, typeid(CEditBoxSBCS)},
        {"EDT_T012_SenderName", {}, typeid(CEditBoxSBCS)},
        {"BMP_D010_MixBitmap",
         {{"pfsst_MixSizeSettingPattern", "Second"}, {"PDLKind", "ZLT"}},
         typeid(CBitmapCtrl_MixBitmap_Second)},
        {"BMP_D010_MixBitmap",
         {{"pfsst_MixSizeSettingPattern", "First"}, {"PDLKind", "ZLT"}},
         typeid(CBitmapCtrl_MixBitmap_ZLT)},
        {"BMP_D010_MixBitmap", {{"PDLKind", "PS"}}, typeid(CBitmapCtrl_MixBitmap)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole map, so a setting of the previous case cannot influence the next one.
        data_.options = c.settings;
        auto control = Create(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TypeOf(*control), c.cls);
    }
}

// Rows whose class takes data beyond the common arguments, sampled across
// the kinds of data: targets and summary boxes, directions, tray flags, icon
// offsets, decimal values, margins' orientations, picture attributes, icon
// geometry and text IDs.
TEST_F(CtrlTableTest, SampledRowsKeepTheirConstructionData) {
    // The cache is passed for every sampled name. An entry that needs no context accepts it, but a
    // name of the save or load dialog would be refused, so such names cannot be sampled through
    // this helper.
    auto made = [&](const char* name) { return Create(name, &cache_); };
    // The control dies when the lambda returns. The deduced return type drops any reference, so a
    // string handed out by reference is copied before that happens.
    auto target = [&](const char* name) {
        auto c = made(name);
        return dynamic_cast<CButton&>(*c).GetTargetName();
    };
    auto related = [&](const char* name) {
        auto c = made(name);
        return dynamic_cast<CButtonSummary&>(*c).GetRelatedName();
    };
    // The target here is a fixed name from the table, different from the layout name the control
    // was created with.
    EXPECT_EQ(target("BTN_T003_SelectPaper"), "TAB_T003_PaperOutput");
    EXPECT_EQ(related("BTN_T003_SelectPaper"), "EDT_T003_PaperSummary");
    EXPECT_EQ(related("BTN_T003_SelectFinishing"), "EDT_T003_FinishingSummary");
    EXPECT_EQ(target("BTN_T006_Watermark"), "TAB_T006_LayoutWatermark");
    EXPECT_EQ(target("BTN_D035_BackCoverSelectPaper"), "DLG_D035_AddCovers");
    EXPECT_EQ(related("BTN_D037_ExceptionSelectPaper"), "EDT_D037_ExceptionPaperSummary");
    // The inserts' button targets the display it is on; other buttons too.
    EXPECT_EQ(target("BTN_D036_InsertSelectPaper"), kLayoutName);
    EXPECT_EQ(related("BTN_D036_InsertSelectPaper"), "EDT_D036_InsertPaperSummary");
    EXPECT_EQ(target("BTN_T005_Defaults"), kLayoutName);
    EXPECT_EQ(made("BTN_T003_SelectPaper")->GetTextID(), 0);
    EXPECT_EQ(made("BTN_T003_JobTypeSetup")->GetTextID(), 0);

    auto direction = [&](const char* name) {
        return dynamic_cast<CButton_SP_Move&>(*made(name)).GetDirection();
    };
    // Increase is direction 0 and decrease is 1, both on the tab and in the dialog.
    EXPECT_EQ(direction("BTN_T010_IncreasePageOrder"), 0u);
    EXPECT_EQ(direction("BTN_T010_DecreasePageOrder"), 1u);
    EXPECT_EQ(direction("BTN_D045_IncreasePageOrder"), 0u);
    EXPECT_EQ(direction("BTN_D045_DecreasePageOrder"), 1u);

    auto tray = [&](const char* name) {
        return dynamic_cast<CComboBox_InputBinAndPaperInfo&>(*made(name)).GetShowAutoPaper();
    };
    EXPECT_FALSE(tray("CMB_D009_OHPPaperTray"));
    EXPECT_FALSE(tray("CMB_D060_OHPPaperTray"));
    EXPECT_TRUE(tray("CMB_D066_InputBin"));
    EXPECT_TRUE(tray("CMB_D008_SeparatorTray"));

    auto offset = [&](const char* name) {
        return dynamic_cast<CClickIconCtrl&>(*made(name)).GetMainIconOffset();
    };
    EXPECT_EQ(offset("CLI_T016_COLORMODE").y, 9);
    EXPECT_EQ(offset("CLI_T016_BOOKLET").x, 8);

    struct Spin {
        const char* name;
        int digits;
        int scale;
        bool unitLinked;
    };
    // Decimals and scale are separate data and neither follows from the other: 2 decimals go with
    // 100 and 1 with 10, but 0 decimals go with 10 too, not with 1.
    for (const Spin& s :
         {Spin{"SPN_D074_ScaleHorizontal", 2, 100, false}, Spin{"SPN_D061_CreepSize", 2, 100, true},
          Spin{"SPN_D078_CreepMarginSize", 0, 10, true}, Spin{"SPN_D026_wmVertical", 0, 10, true},
          Spin{"SPN_D016_CenterMarginWidth", 0, 10, true},
          Spin{"SPN_C011_FinishingSizeShift_Fore", 1, 10, true},
          Spin{"SPN_C008_FinishingSizeWidth", 1, 10, true},
          Spin{"SPN_D052_CustomFormLength", 1, 10, true},
          Spin{"SPN_D046_TabMarginShiftValue", 1, 10, true}}) {
        SCOPED_TRACE(s.name);
        // The control needs a name here, since spin refers into it across several statements. A
        // temporary would be gone after the cast.
        auto control = made(s.name);
        const auto& spin = dynamic_cast<CSpinEditBox_Decimal&>(*control);
        EXPECT_EQ(spin.GetDecimals(), s.digits);
        EXPECT_EQ(spin.GetScale(), s.scale);
        EXPECT_EQ(spin.IsUnitLinked(), s.unitLinked);
    }
    auto orientation = [&](const char* name) {
        return dynamic_cast<CSpinEditBox_PrintMargins&>(*made(name)).GetOrientationName();
    };
    // Top and bottom go with Landscape, left and right with Portrait, so swapping a pair of rows
    // in the table would show here.
    EXPECT_EQ(orientation("SPN_D071_MarginsEntry_Top"), "Landscape");
    EXPECT_EQ(orientation("SPN_D071_MarginsEntry_Bottom"), "Landscape");
    EXPECT_EQ(orientation("SPN_D071_MarginsEntry_Left"), "Portrait");
    EXPECT_EQ(orientation("SPN_D071_MarginsEntry_Right"), "Portrait");

    auto picture = [&](const char* name) {
        return dynamic_cast<CComboBox_SelectFavoriteName&>(*made(name)).GetPictureAttribute();
    };
    EXPECT_EQ(picture("CMB_T003_SelectFavoriteName"), "*Bitmap:");
    EXPECT_EQ(picture("CMB_T013_SelectFavoriteName_Tarvik"), "*Bitmap2:");

    auto geometry = [&](const char* name) {
        return dynamic_cast<CIconicListBox&>(*made(name)).GetGeometry();
    };
    const CIconicListBox::Geometry image = geometry("LST_T017_ImageType");
    const CIconicListBox::Geometry hue = geometry("LST_T017_DualColorHue");
    // The fields are packed into vectors so that one failure prints them together, in the order
    // icon, size, left, height, text. The text position is a value of its own: left plus size is
    // 54 against 57 here, but 44 against 53 for the hue list.
    EXPECT_EQ(std::vector<int>({int(image.defaultIcon), image.iconSize, image.iconLeft,
                                image.itemHeight, image.textLeft}),
              std::vector<int>({22142, 36, 18, 38, 57}));
    EXPECT_EQ(std::vector<int>(
                  {int(hue.defaultIcon), hue.iconSize, hue.iconLeft, hue.itemHeight, hue.textLeft}),
              std::vector<int>({28242, 32, 12, 34, 53}));

    // Texts: the display's layout name as their key; titles with string 3.
    auto text = made("TXT_T001_AccountingInfo");
    // The layout name passed by Create arrives as the text key.
    EXPECT_EQ(dynamic_cast<CStaticText&>(*text).GetTextKey(), kLayoutName);
    EXPECT_EQ(text->GetTextID(), 0);
    EXPECT_EQ(made("TXT_T003_Favorites")->GetTextID(), 3);
    EXPECT_EQ(made("TXT_D014_BIFOLDSINGLETITLE")->GetTextID(), 3);
    EXPECT_EQ(made("TXT_D071_UnitMargins_Top")->GetTextID(), 0);

    // Same name part, other dialogs, other classes.
    EXPECT_EQ(TypeOf(*made("EDT_D001_AccountID")), typeid(CEditBoxSBCS));
    EXPECT_EQ(TypeOf(*made("EDT_D030_AccountID_Popup")), typeid(CEditBox_AccountID_Popup));
    EXPECT_EQ(TypeOf(*made("EDT_D092_SecurePrintUserID")), typeid(CEditBox_PrivateMailboxUserID));
    EXPECT_EQ(TypeOf(*made("EDT_D093_SecurePrintUserID")), typeid(CEditBox_SecurePrintUserID));
    EXPECT_EQ(TypeOf(*made("BMP_D025_BookletFinishingBitmap")), typeid(CBitmapCtrl_NupBooklet));
}

// Owned handlers are null after construction and go with their control; the
// objects controls only point to stay.
TEST_F(CtrlTableTest, OwnedHandlersGoWithTheirControlsAndNothingElseDoes) {
    // Shared by reference with the counted handlers, so it tells how many are alive at any moment.
    int live = 0;
    size_t owning = 0;
    for (const CtrlTableEntry& entry : SpecificControlTable()) {
        SCOPED_TRACE(entry.name);
        auto control = Create(entry.name, ContextFor(entry));
        // Gives null for a control that owns no handler, and also for a null control. A name that
        // makes nothing is therefore skipped here; the first test is the one that catches it.
        auto* owner = dynamic_cast<COwnedCstHandler*>(control.get());
        if (!owner) continue;
        ++owning;
        EXPECT_EQ(owner->GetOwnedCstHandler(), nullptr);
        owner->SetOwnedCstHandler(std::make_unique<CountedHandler>(data_, live));
        // Setting a second handler must free the first. If the control merely overwrote its
        // pointer, live would be 2 at the next check.
        owner->SetOwnedCstHandler(std::make_unique<CountedHandler>(data_, live));
        EXPECT_EQ(live, 1);
        // Ends the control while the handler is still set. From here on owner dangles and must not
        // be used.
        control.reset();
        EXPECT_EQ(live, 0);
    }
    // Guards against a loop that passes without checking anything, for instance if the cast
    // stopped matching.
    EXPECT_GT(owning, 40u);
    // A control destroyed before its initialisation ran deletes nothing.
    { auto unused = Create("BTN_T003_LoadSetting"); }
    { auto unused = Create("RBN_D014_FoldingType"); }
    // Context objects are the dialog's: still usable after the controls went.
    EXPECT_EQ(cache_.GetDataMgr(), &data_);
    EXPECT_EQ(favorites_.UIInfo().GetNameControlId(), 1800u);
}

TEST_F(CtrlTableTest, IconicListsDrawOptionsWithTheirIconOrTheDefault) {
    // Ties the list to the feature under whose name the option attributes below are looked up.
    data_.layoutFeature["LST_T017_ImageType"] = "ImageType";
    data_.optionAttributes[{"ImageType", "Photo", "*Icon:"}] = {"Layout", "22150"};
    data_.optionAttributes[{"ImageType", "Broken", "*Icon:"}] = {"Layout", "x1"};
    auto control = Create("LST_T017_ImageType");
    auto& list = dynamic_cast<CIconicListBox&>(*control);
    EXPECT_EQ(list.IconOf("Photo"), 22150u);
    // Text has no icon attribute and Broken has x1, which is not a number. Both fall back to
    // 22142, the default icon the geometry check expects for this list; Photo takes 22150 from its
    // attribute.
    EXPECT_EQ(list.IconOf("Text"), 22142u);
    EXPECT_EQ(list.IconOf("Broken"), 22142u);
}

// A move button gives back the window procedure it replaced, and only that.
TEST_F(CtrlTableTest, AMoveButtonRestoresOnlyAProcedureItReplaced) {
    // The class name is the one Windows predefines for dialogs. Both windows stay hidden, as
    // neither has WS_VISIBLE.
    HWND dialog = CreateWindowExW(0, u"#32770", u"Pages", WS_POPUP, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control ID, here 4100.
    HWND button =
        CreateWindowExW(0, u"Button", u"Up", WS_CHILD, 0, 0, 20, 10, dialog,
                        reinterpret_cast<HMENU>(static_cast<uintptr_t>(4100)), nullptr, nullptr);
    // Must equal the button's ID above: it is how the control finds its window in the dialog.
    data_.layoutResources[{"BTN_T010_IncreasePageOrder", "Resource"}] = 4100;
    // Read before any control exists, so that it is the procedure both blocks must leave behind.
    const LONG_PTR original = GetWindowLongPtrW(button, GWLP_WNDPROC);
    {
        // Destroyed without a refresh, so it never replaced the procedure. Its destructor must not
        // write one back, as it has none saved.
        CButton_SP_Move untouched(nullptr, &data_, dialog, "BTN_T010_IncreasePageOrder",
                                  kLayoutName, 0);
    }
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), original);
    {
        CButton_SP_Move subclassed(nullptr, &data_, dialog, "BTN_T010_IncreasePageOrder",
                                   kLayoutName, 0);
        // Checked first, because without the window the refresh would have nothing to subclass and
        // the comparison after it would mislead.
        ASSERT_EQ(subclassed.GetWindow(), button);
        subclassed.UpdateDisplay();  // its first refresh subclasses the window
        EXPECT_NE(GetWindowLongPtrW(button, GWLP_WNDPROC), original);
    }
    // The control ended with the block above, so its destructor has to have restored the procedure
    // by now.
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), original);
    // Destroys the child button as well. The control must be gone first: the button still receives
    // messages while it is being destroyed, and these should reach the original procedure.
    DestroyWindow(dialog);
}

}  // namespace
}  // namespace qztest
