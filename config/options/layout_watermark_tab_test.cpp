// The layout and watermark tab's parts over the driver's watermark lists:
// what entering a tab settles of an edited watermark, the page layout and
// image order adapters, the watermark menu and its actions, the summary box
// and the defaults and booklet finishing buttons.
#include "config/options/layout_watermark_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options/testing/watermark_tab_fixture.h"
#include "config/ui/controls/menu_specific.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"

namespace qztest {
namespace {

// The numbers 52 to 57 must agree with the table in `SetUp`. The summary button 54 stands right
// before the booklet button 55, and the focus test relies on that tab order.
constexpr char kLayoutTabScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 140
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    COMBOBOX        52, 5, 5, 100, 80, CBS_DROPDOWNLIST | WS_TABSTOP
    EDITTEXT        53, 5, 25, 100, 14, ES_READONLY | WS_TABSTOP
    PUSHBUTTON      "...", 54, 110, 25, 20, 14, WS_TABSTOP
    PUSHBUTTON      "Booklet", 55, 5, 45, 60, 14, WS_TABSTOP
    PUSHBUTTON      "Defaults", 57, 5, 65, 60, 14, WS_TABSTOP
END
)rc";

// Gives each test a dialog with the tab's controls, the sample watermarks and one user watermark,
// "Mine". The editor is replaced by a recorder, so the menu entries can be run without opening a
// dialog.
class LayoutWatermarkTabTest : public WatermarkTabFixture {
  protected:
    void SetUp() override {
        WatermarkTabFixture::SetUp();
        ShowDialog(kLayoutTabScript, "layout_wm_tab.dll");
        qz::ResetMessageBoxes();
        UseSampleWatermarks();
        // Replaces the whole map, so features not named here, such as "MultipleUp" or "PDLKind",
        // start out absent until a test adds them.
        data_.options = {{"wmName", ""},
                         {"wmText", ""},
                         {"Watermark", "None"},
                         {"UniversalEmphasisPrint", "None"},
                         {"IsNewWatermark", "False"},
                         {"NewWm", "Push"},
                         {"EditWm", "Push"},
                         {"DelWm", "Push"},
                         {"PaperSize", "A4"},
                         {"Orientation", "Landscape"}};
        // Ties each control name to its number in `kLayoutTabScript`.
        const std::pair<const char*, int> controls[] = {{"CMB_T006_ImageOrder", 52},
                                                        {"EDT_T006_Watermark", 53},
                                                        {"BTN_T006_Watermark", 54},
                                                        {"BTN_T006_OpenBookletFinishing", 55},
                                                        {"BTN_T006_Defaults", 57}};
        for (const auto& [name, id] : controls)
            data_.layoutResources[{name, "Resource"}] = static_cast<UINT>(id);
        // Binds the menu entries to their push features. A test can then hide an entry by taking
        // its feature's option away.
        data_.layoutFeature["MI_NewWatermark"] = "NewWm";
        data_.layoutFeature["MI_EditWatermark"] = "EditWm";
        data_.layoutFeature["MI_DeleteWatermark"] = "DelWm";
        for (const char* feature : {"NewWm", "EditWm"})
            data_.featureAttributes[{feature, "*Action:"}] = {"OpenDialog",
                                                              "DLG_D026_EditWatermark"};
        // Takes the first of three user places, so two more user watermarks fill the list.
        AddUserWatermark("Mine");
        // Each opening adds one element, true when both the printer behind `data` and the owner
        // window are the fixture's. Returning true tells the caller that the watermark was stored.
        // The earlier opener is kept because the slot is shared by the whole process.
        before_ = Qzpf::SetWatermarkEditorOpener([this](Qzpf::IDataMgr* data, HWND owner) {
            opened_.push_back(data->GetPrinterHandle() == data_.printer && owner == dialog_);
            return true;
        });
        // Comes last, so that messages raised during the preparation are not counted as a test's
        // own.
        qz::TakeMessageBoxLog();
    }
    void TearDown() override {
        // The recorder captures `this`, so it must leave the shared slot before the fixture goes
        // away.
        Qzpf::SetWatermarkEditorOpener(before_);
        qz::ResetMessageBoxes();
        WatermarkTabFixture::TearDown();
    }
    // The captions of the messages shown since the last call, without their inserts.
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> captions;
        // The part before the bar is kept, so "4018|..." gives "4018". A caption without a bar
        // stays whole, because `substr` takes everything when `find` returns `npos`.
        for (const auto& box : qz::TakeMessageBoxLog())
            captions.push_back(box.caption.substr(0, box.caption.find(u'|')));
        return captions;
    }
    // The menu state of an entry's single item.
    template <class Entry>
    UINT ItemState(const char* name) {
        // Made anew at each call, so the state comes from the permission and settings of that
        // moment.
        Entry entry(&owner_, &data_, dialog_, name, 200);
        entry.Prepare();
        // A function that returns a value cannot use `ASSERT_EQ`, which is why the return below
        // guards against an empty list once more.
        EXPECT_EQ(entry.GetItems().size(), 1u);
        return entry.GetItems().empty() ? 0u : entry.GetItems()[0].fState;
    }

    // The opener that was in place before the test.
    Qzpf::WatermarkEditorOpener before_;
    std::vector<bool> opened_;
};

// Each case runs `ConfirmWatermarkChanges` on a fresh fixture and checks three results: the
// messages shown, the name left in the settings and the definition left in the list.
TEST_F(LayoutWatermarkTabTest, EnteringATabSettlesTheWatermarkEditedBefore) {
    struct Case {
        const char* what;
        std::string name;
        const char* text;  // the settings' text, which may differ from the stored one
        int fullBy;        // user watermarks added first
        int answer;
        std::vector<std::u16string> captions;
        const char* nameAfter;
        const char* storedText;  // the user watermark of that name afterwards; "" none
    };
    // Even at two hexadecimal digits per character the name would take 600 characters, while
    // Windows allows 255 in a key name. The store therefore fails although the list has room.
    const std::string tooLong(300, 'x');  // no registry key holds its hexadecimal name
    const Case cases[] = {
        {"no watermark", "", "", 0, IDOK, {}, "", ""},
        {"a predefined one", "Draft", "DRAFT", 0, IDOK, {}, "Draft", ""},
        {"a user one as stored", "Mine", "Mine text", 0, IDOK, {}, "Mine", "Mine text"},
        {"a changed user one, kept", "Mine", "New text", 0, IDOK, {u"4061"}, "Mine", "New text"},
        {"a changed user one, reverted",
         "Mine",
         "New text",
         0,
         IDCANCEL,
         {u"4061"},
         "Mine",
         "Mine text"},
        {"a new name with room", "Fresh", "Fresh", 0, IDOK, {u"4063"}, "Fresh", "Fresh"},
        {"a new name, the list full", "Fresh", "Fresh", 2, IDOK, {u"4065"}, "", ""},
        {"a new name no key can hold", tooLong, "long", 0, IDOK, {u"4065"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is taken down and set up by hand so that no case sees the watermarks or
        // messages of the one before. The framework's own `TearDown` then belongs to the last
        // `SetUp` made here.
        TearDown();
        SetUp();
        // With `fullBy` 2, "Mine", "Filler0" and "Filler1" take all three user places, and "Fresh"
        // finds no room.
        for (int i = 0; i < c.fullBy; ++i) AddUserWatermark("Filler" + std::to_string(i));
        data_.options["wmName"] = c.name;
        data_.options["wmText"] = c.text;
        // Queued for every case, also where no message is expected; there the empty list of
        // captions shows that nothing was asked.
        qz::PushMessageBoxAnswer({c.answer, false});
        Qzpf::ConfirmWatermarkChanges(&data_, dialog_);
        EXPECT_EQ(Captions(), c.captions);
        EXPECT_EQ(data_.options["wmName"], c.nameAfter);
        // An empty `storedText` means one of two things. For no name and for the predefined
        // "Draft" there is nothing to look up; any other name must not have become a user
        // watermark.
        if (*c.storedText) {
            ASSERT_TRUE(List().IsUserDefined(qz::ToUtf16(c.name)));
            // Read back through a selection of its own.
            ASSERT_TRUE(List().Select(&data_, qz::ToUtf16(c.name)));
            EXPECT_EQ(data_.options["wmText"], c.storedText);
        } else if (!c.name.empty() && c.name != "Draft") {
            EXPECT_FALSE(List().IsUserDefined(qz::ToUtf16(c.name)));
        }
    }
}

// A user watermark the user deleted, which a document kept before still
// names, is not stored again on entering a tab: it stays deleted, and the
// document then has none. Stored again by the user's own choice, it is a
// user watermark as any other, and deleting it again holds.
TEST_F(LayoutWatermarkTabTest, AWatermarkTheUserDeletedStaysDeleted) {
    ASSERT_TRUE(List().IsUserDefined(u"Mine"));
    // Deleting through the list is what makes it remember the name; `ConfirmWatermarkChanges` asks
    // for that with `WasDeleted`.
    ASSERT_EQ(List().Delete(&data_, u"Mine"), S_OK);
    // The first round ends with `Delete`, so the start of the second proves that deleting a
    // watermark stored again is remembered too. The second round ends with `DeleteAll`.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        data_.options["wmName"] = "Mine";
        data_.options["wmText"] = "Mine text";
        Qzpf::ConfirmWatermarkChanges(&data_, dialog_);
        // No message: the name is dropped silently, unlike a new name that finds the list full.
        EXPECT_TRUE(Captions().empty());
        EXPECT_EQ(data_.options["wmName"], "");
        EXPECT_FALSE(List().IsUserDefined(u"Mine"));
        data_.options["wmName"] = "Mine";
        data_.options["wmText"] = "Mine again";
        // Once stored again the name exists, and `ConfirmWatermarkChanges` tests for that before
        // it asks whether the name was deleted.
        ASSERT_EQ(List().SaveAs(&data_, u"Mine"), S_OK);
        ASSERT_TRUE(List().IsUserDefined(u"Mine"));
        // Stored again: entering the tab keeps it as it is.
        Qzpf::ConfirmWatermarkChanges(&data_, dialog_);
        EXPECT_EQ(data_.options["wmName"], "Mine");
        EXPECT_TRUE(List().IsUserDefined(u"Mine"));
        ASSERT_EQ(round == 0 ? List().Delete(&data_, u"Mine") : List().DeleteAll(&data_), S_OK);
    }
    // Another new name is stored as before.
    data_.options["wmName"] = "Fresh";
    // Answers the message that says the new watermark was stored.
    qz::PushMessageBoxAnswer({IDOK, false});
    Qzpf::ConfirmWatermarkChanges(&data_, dialog_);
    EXPECT_TRUE(List().IsUserDefined(u"Fresh"));
}

TEST_F(LayoutWatermarkTabTest, ThePageLayoutLeavesBookletToTheBookletSetting) {
    // "Booklet" is in the feature's options but must not become an item, so three options give two
    // items.
    data_.optionLists["PageLayout"] = {"None", "Poster", "Booklet"};
    Qzpf::CDspInfo_PageLayout info(&data_, nullptr);
    ASSERT_TRUE(info.BindFeature("PageLayout"));
    ASSERT_EQ(info.GetOptionCount(), 2);
    EXPECT_EQ(info.GetOptionName(0), "None");
    EXPECT_EQ(info.GetOptionName(1), "Poster");
    // A booklet shows the first item.
    data_.options["PageLayout"] = "Poster";
    info.ReadValue();
    EXPECT_EQ(info.GetCurrentIndex(), 1);
    data_.options["PageLayout"] = "Booklet";
    // True because the current item moves from 1 to 0: no item carries the name "Booklet".
    EXPECT_TRUE(info.ReadValue());
    EXPECT_EQ(info.GetCurrentIndex(), 0);

    struct Case {
        const char* bookletLayout;
        const char* before;
        int chosen;
        const char* after;
        bool written;
    };
    // In the "On" rows `chosen` has no effect. The two rows with `written` false already hold the
    // value that would be written, so `WriteValue` has nothing to do.
    const Case cases[] = {
        {"On", "None", 1, "Booklet", true},    {"On", "Booklet", 0, "Booklet", false},
        {"Off", "Booklet", 0, "None", true},   {"Off", "None", 1, "Poster", true},
        {"Off", "Poster", 1, "Poster", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bookletLayout) + " " + c.before);
        data_.options["BookletLayout"] = c.bookletLayout;
        data_.options["PageLayout"] = c.before;
        // Makes the item current in the adapter; the setting itself changes only through
        // `WriteValue` below.
        info.SetCurrentIndex(c.chosen);
        EXPECT_EQ(info.WriteValue(), c.written);
        EXPECT_EQ(data_.options["PageLayout"], c.after);
    }
    // Options that cannot be read again leave the items as they were.
    data_.optionLists.erase("PageLayout");
    info.BindFeature("PageLayout");
    EXPECT_EQ(info.GetOptionCount(), 2);
    // The radio group takes this adapter.
    Qzpf::CRadioButtons_PageLayout group(&owner_, &data_, dialog_, "RBN_T006_PageLayout", 0);
    group.Initialize();
    EXPECT_NE(dynamic_cast<Qzpf::CDspInfo_PageLayout*>(group.GetDspInfo()), nullptr);
}

TEST_F(LayoutWatermarkTabTest, TwoPagesPerSheetNameTheirHorizontalOrdersApart) {
    data_.optionLists["ImageOrder"] = {"Regular_Horz", "Regular_Vert", "Converse_Horz",
                                       "Converse_Vert"};
    // Each option gets its own name as display text, so a replaced text can be told from the
    // option's own.
    for (const char* option : {"Regular_Horz", "Regular_Vert", "Converse_Horz", "Converse_Vert"})
        data_.optionNames[{"ImageOrder", option}] = qz::ToUtf16(option);
    // These are the two numbers `MakeImageOrderInfo` loads, 13423 for "Regular_Horz" and 13424 for
    // "Converse_Horz". They must be there before `Initialize`, since the adapter keeps what it
    // loads then.
    data_.defaultStrings[13423] = u"Left to right";
    data_.defaultStrings[13424] = u"Right to left";
    data_.layoutFeature["CMB_T006_ImageOrder"] = "ImageOrder";
    data_.options["ImageOrder"] = "Regular_Horz";
    Qzpf::CComboBox_ImageOrder combo(&owner_, &data_, dialog_, "CMB_T006_ImageOrder");
    ASSERT_TRUE(combo.Initialize());
    Qzpf::CDspInfo* info = combo.GetDspInfo();
    ASSERT_NE(dynamic_cast<Qzpf::CDspInfo_ImageOrder*>(info), nullptr);
    ASSERT_TRUE(info->BindFeature("ImageOrder"));
    struct Case {
        const char* pages;
        std::vector<std::u16string> texts;
    };
    const Case cases[] = {
        {"2Up", {u"Left to right", u"Regular_Vert", u"Right to left", u"Converse_Vert"}},
        {"4Up", {u"Regular_Horz", u"Regular_Vert", u"Converse_Horz", u"Converse_Vert"}},
        {"None", {u"Regular_Horz", u"Regular_Vert", u"Converse_Horz", u"Converse_Vert"}},
    };
    // One adapter serves all cases without being bound again, which shows that the number of pages
    // is looked up for each text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        data_.options["MultipleUp"] = c.pages;
        std::vector<std::u16string> texts;
        for (int i = 0; i < info->GetOptionCount(); ++i) texts.push_back(info->GetOptionText(i));
        EXPECT_EQ(texts, c.texts);
    }
    // Texts the resources lack leave the options' own.
    data_.defaultStrings.erase(13424);
    // A second control is needed because `combo` still holds the "Right to left" it loaded
    // earlier. The new one has only the first text, so item 2 falls back to "Converse_Horz" even
    // with "2Up".
    Qzpf::CComboBox_ImageOrder partial(&owner_, &data_, dialog_, "CMB_T006_ImageOrder");
    ASSERT_TRUE(partial.Initialize());
    ASSERT_TRUE(partial.GetDspInfo()->BindFeature("ImageOrder"));
    data_.options["MultipleUp"] = "2Up";
    EXPECT_EQ(partial.GetDspInfo()->GetOptionText(0), u"Left to right");
    EXPECT_EQ(partial.GetDspInfo()->GetOptionText(2), u"Converse_Horz");
    // Initialised once: the adapter stays.
    EXPECT_TRUE(combo.Initialize());
    EXPECT_EQ(combo.GetDspInfo(), info);
    // A feature the model lacks hides the box.
    data_.layoutFeature["CMB_T006_Other"] = "ImageOrder2";
    Qzpf::CIconicComboBox_ImageOrder hidden(&owner_, &data_, dialog_, "CMB_T006_Other");
    // False, yet the next check finds an adapter: `InitializeWithOwnInfo` sets it before it asks
    // whether the control is available.
    EXPECT_FALSE(hidden.Initialize());
    EXPECT_NE(dynamic_cast<Qzpf::CDspInfo_ImageOrder*>(hidden.GetDspInfo()), nullptr);
}

TEST_F(LayoutWatermarkTabTest, TheMenuListsTheWatermarksAndPickingOneLoadsIt) {
    data_.options["wmName"] = "Draft";
    // The command numbers start at 300 and follow the items: 300 is "(none)", 301 "Confidential",
    // 302 "Draft" and 303 "Mine". 304 lies past the end, so the menu does not take it.
    Qzpf::CMenuItems_Watermark items(&owner_, &data_, dialog_, "MI_Watermark", 300);
    items.Prepare();
    std::vector<std::u16string> texts;
    std::vector<bool> checked;
    for (const MENUITEMINFOW& item : items.GetItems()) {
        texts.emplace_back(item.dwTypeData);
        checked.push_back((item.fState & MFS_CHECKED) != 0);
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"(none)", u"Confidential", u"Draft", u"Mine"}));
    // "Draft" is checked because `BuildItems` reads "wmName" before it makes the entries.
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false}));
    // Picking "Mine" loads its definition; "Watermark" goes to "None".
    data_.options["Watermark"] = "Slot1";
    // "Slot1" was put in only so that the change back to "None" can be seen.
    EXPECT_TRUE(items.OnMenuCommand(303));
    EXPECT_EQ(data_.options["wmName"], "Mine");
    EXPECT_EQ(data_.options["wmText"], "Mine text");
    EXPECT_EQ(data_.options["Watermark"], "None");
    // The no-watermark item resets the definition.
    EXPECT_TRUE(items.OnMenuCommand(300));
    EXPECT_EQ(data_.options["wmName"], "");
    EXPECT_EQ(data_.options["wmText"], "");
    EXPECT_FALSE(items.OnMenuCommand(304));
}

TEST_F(LayoutWatermarkTabTest, TheListKnowsAWatermarkStoredSinceItsItemsWereMade) {
    Qzpf::CDspInfo_WaterMarkList info(&data_, nullptr);
    ASSERT_TRUE(info.BindFeature("Watermark"));
    // The no-watermark item, "Confidential", "Draft" and "Mine".
    ASSERT_EQ(info.GetOptionCount(), 4);
    // Stored by the edit dialog after the items were made: found, not dropped.
    AddUserWatermark("Later");
    data_.options["wmName"] = "Later";
    data_.options["wmText"] = "Later text";
    // The first search fails, since the items end at 3. `ReadValue` then reloads them, finds
    // "Later" as item 4 and reports the move.
    EXPECT_TRUE(info.ReadValue());
    EXPECT_EQ(info.GetCurrentIndex(), 4);
    EXPECT_EQ(info.NameAt(4), u"Later");
    EXPECT_EQ(data_.options["wmName"], "Later");
    // The text would have been emptied if the name had been taken for unknown and no watermark
    // selected.
    EXPECT_EQ(data_.options["wmText"], "Later text");
    // A name no list holds: no watermark, its settings back to their defaults.
    data_.options["wmName"] = "Gone";
    // Reloading does not help here, so `ReadValue` selects no watermark and goes from item 4 back
    // to 0.
    EXPECT_TRUE(info.ReadValue());
    EXPECT_EQ(info.GetCurrentIndex(), 0);
    EXPECT_EQ(data_.options["wmName"], "");
    EXPECT_EQ(data_.options["wmText"], "");
    // The preview settings are prepared again after the reset; "A4" is the "PaperSize" that
    // `SetUp` gives.
    EXPECT_EQ(data_.options["wmPreviewPaperSize"], "A4");
}

TEST_F(LayoutWatermarkTabTest, NewOpensTheEditorWhileThereIsRoomAndEditAlways) {
    Qzpf::CMenuAction_NewWM add(&owner_, &data_, dialog_, "MI_NewWatermark", 200);
    add.Prepare();
    EXPECT_EQ(add.GetItems()[0].fState, 0u);
    // The entry owns only its number 200, so 201 is left for others and nothing opens.
    EXPECT_FALSE(add.OnMenuCommand(201));
    EXPECT_TRUE(add.OnMenuCommand(200));
    // One opening, made with the fixture's data and dialog.
    EXPECT_EQ(opened_, std::vector<bool>{true});
    EXPECT_EQ(data_.options["IsNewWatermark"], "True");
    EXPECT_TRUE(Captions().empty());

    Qzpf::CMenuAction_EditWM edit(&owner_, &data_, dialog_, "MI_EditWatermark", 210);
    edit.Prepare();
    EXPECT_TRUE(edit.OnMenuCommand(210));
    // The "True" left by New has to be replaced, or the editor would start a new watermark.
    EXPECT_EQ(data_.options["IsNewWatermark"], "False");
    EXPECT_EQ(opened_.size(), 2u);

    // Full: message 29 with the feature's name and the user limit; nothing opens.
    AddUserWatermark("A");
    // "Mine", "A" and "B" now make three user watermarks, which is the limit.
    AddUserWatermark("B");
    EXPECT_TRUE(add.OnMenuCommand(200));
    EXPECT_EQ(opened_.size(), 2u);
    // Still the value from Edit above: New tests the limit before it touches the option.
    EXPECT_EQ(data_.options["IsNewWatermark"], "False");
    const auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.substr(0, 5), u"4018|");
    EXPECT_NE(boxes[0].text.find(u"4019|Watermark|3"), std::u16string::npos);

    // Without the opener the entry's own action runs (no dialog in this layout).
    Qzpf::SetWatermarkEditorOpener(nullptr);
    // The command is handled whatever the editor returns. The count stays at 2 because the
    // recorder is no longer called.
    EXPECT_TRUE(edit.OnMenuCommand(210));
    EXPECT_EQ(opened_.size(), 2u);
}

TEST_F(LayoutWatermarkTabTest, MenuStatesFollowPermissionAndTheChosenWatermark) {
    struct Case {
        const char* what;
        const char* name;
        int permission;
        UINT newState;
        UINT deleteState;
    };
    // A state of 0 is a usable entry. "Draft" greys Delete alone, and missing permission greys
    // both. With no name Delete stays usable, because an empty name is not a predefined one.
    const Case cases[] = {
        {"a user watermark", "Mine", 1, 0, 0},
        {"a predefined one", "Draft", 1, 0, MFS_GRAYED},
        {"none", "", 1, 0, 0},
        {"no permission", "Mine", 0, MFS_GRAYED, MFS_GRAYED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner_.SetPermission(static_cast<BYTE>(c.permission));
        data_.options["wmName"] = c.name;
        EXPECT_EQ(ItemState<Qzpf::CMenuAction_NewWM>("MI_NewWatermark"), c.newState);
        EXPECT_EQ(ItemState<Qzpf::CMenuAction_DelWM>("MI_DeleteWatermark"), c.deleteState);
    }
    // A hidden delete entry (its feature missing) stays hidden, not merely greyed.
    owner_.SetPermission(1);
    data_.options.erase("DelWm");
    data_.options["wmName"] = "Draft";
    Qzpf::CMenuAction_DelWM hidden(&owner_, &data_, dialog_, "MI_DeleteWatermark", 200);
    // "Draft" is named on purpose: the rule for predefined watermarks would grey this entry if it
    // did not leave hidden ones alone.
    EXPECT_EQ(hidden.GetMenuFlags(), hidden.StateToMenuFlags(Qzpf::kStateHidden));
}

TEST_F(LayoutWatermarkTabTest, DeleteAsksFirstAndThenSelectsNoWatermark) {
    // Loads the definition into the settings, so that the empty name and text at the end can only
    // come from the deletion.
    ASSERT_TRUE(List().Select(&data_, u"Mine"));
    Qzpf::CMenuAction_DelWM remove(&owner_, &data_, dialog_, "MI_DeleteWatermark", 220);
    remove.Prepare();
    // Refused first, so the same entry can then be tried with OK. The command is handled both
    // times, but the watermark must survive the first.
    qz::PushMessageBoxAnswer({IDCANCEL, false});
    EXPECT_TRUE(remove.OnMenuCommand(220));
    EXPECT_TRUE(List().IsUserDefined(u"Mine"));
    auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.substr(0, 5), u"4022|");
    // Nine characters: four digits, the bar and "Mine", the value of the option "wmName" that the
    // entry passes to the message.
    EXPECT_EQ(boxes[0].text.substr(0, 9), u"4023|Mine");
    qz::PushMessageBoxAnswer({IDOK, false});
    EXPECT_TRUE(remove.OnMenuCommand(220));
    EXPECT_FALSE(List().IsUserDefined(u"Mine"));
    EXPECT_EQ(data_.options["wmName"], "");
    EXPECT_EQ(data_.options["wmText"], "");
    EXPECT_FALSE(remove.OnMenuCommand(221));
}

TEST_F(LayoutWatermarkTabTest, TheSummaryShowsTheNameAndTurnsEmphasisPrintOff) {
    Qzpf::CEditBox_WatermarkSummary box(&owner_, &data_, dialog_, "EDT_T006_Watermark");
    box.Initialize();
    struct Case {
        const char* name;
        const char* emphasisBefore;
        std::u16string shown;
        const char* emphasisAfter;
    };
    // Without a name the emphasis print keeps "Strong"; with "Draft" it is turned off. In the last
    // row it is "None" already and stays so.
    const Case cases[] = {
        {"", "Strong", u"(none)", "Strong"},
        {"Draft", "Strong", u"Draft", "None"},
        {"Mine", "None", u"Mine", "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data_.options["wmName"] = c.name;
        data_.options["UniversalEmphasisPrint"] = c.emphasisBefore;
        box.UpdateDisplay();
        EXPECT_EQ(ItemText(53), c.shown);
        EXPECT_EQ(data_.options["UniversalEmphasisPrint"], c.emphasisAfter);
    }
    // The menu while its button is enabled or not placed; none while it is disabled.
    EXPECT_EQ(box.GetMenuName(), "MN_SelectWatermark");
    EnableWindow(Item(54), FALSE);
    EXPECT_EQ(box.GetMenuName(), "");
    data_.layoutResources.erase({"BTN_T006_Watermark", "Resource"});
    EXPECT_EQ(box.GetMenuName(), "MN_SelectWatermark");
}

// Records which default the button ran.
class RecordingLayoutDefaults : public Qzpf::CButton_DefaultLayoutWatermark {
  public:
    using CButton_DefaultLayoutWatermark::CButton_DefaultLayoutWatermark;
    // Notes the call instead of running the function. The base's default is not noted, so an empty
    // `ran` means that `ExecuteDefault` took the other path.
    void ExecuteDefaultFuncID1646() override { ran.push_back("1646"); }
    std::vector<std::string> ran;
};

TEST_F(LayoutWatermarkTabTest, DefaultsOfPostScriptAndPclModelsRunTheWholeFunction) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"PS", {"1646"}}, {"PCL", {"1646"}}, {"ZLT", {}}, {"", {}}};
    for (const auto& [pdl, ran] : cases) {
        SCOPED_TRACE(pdl);
        // The empty kind stands for a missing option rather than an empty one: the read fails, and
        // `WmTabHolds` is false for both "PS" and "PCL".
        if (*pdl)
            data_.options["PDLKind"] = pdl;
        else
            data_.options.erase("PDLKind");
        data_.options["Orientation"] = "Landscape";
        RecordingLayoutDefaults button(&owner_, &data_, dialog_, "BTN_T006_Defaults",
                                       "TAB_T006_LayoutWatermark");
        button.ExecuteDefault();
        EXPECT_EQ(button.ran, ran);
    }
}

TEST_F(LayoutWatermarkTabTest, AHiddenBookletButtonHandsTheFocusBack) {
    data_.layoutFeature["BTN_T006_OpenBookletFinishing"] = "OpenBooklet";
    data_.featureAttributes[{"OpenBooklet", "*Action:"}] = {"Nothing"};
    data_.options["OpenBooklet"] = "Push";
    // The data manager gets only a pointer to this local object, so it has to be taken out again
    // at the end of the test.
    ControlCstHandler constraints(data_);
    data_.cstHandler = &constraints;
    Qzpf::CButton_OpenBookletFinishing button(
        &owner_, &data_, dialog_, "BTN_T006_OpenBookletFinishing", "TAB_T006_LayoutWatermark");
    button.Initialize();
    button.UpdateDisplay();
    // The order matters: once the feature is set to hide, nothing here shows it again.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        SetFocus(Item(55));
        // Set after the button was last updated, as if the click had changed the settings.
        // `OnCommand` notices it only because it updates the feature state itself.
        if (hidden) data_.featureStates["OpenBooklet"] = Qzpf::kCstHide;
        Qzpf::CMsgInfo click(WM_COMMAND, MAKEWPARAM(55, BN_CLICKED),
                             reinterpret_cast<LPARAM>(Item(55)), dialog_);
        // The click is reported as handled in both rounds; the focus moves only if it was.
        EXPECT_EQ(button.OnCommand(click), 1);
        // Hidden: the tab stop before it (the summary button).
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), hidden ? 54 : 55);
    }
    // `constraints` ends with this function, while `TearDown` still runs afterwards with the data
    // manager.
    data_.cstHandler = nullptr;
}

}  // namespace
}  // namespace qztest
