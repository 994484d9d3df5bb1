// The watermark dialog as a user meets it on the sample printer: opened for
// a new watermark or for the one chosen, typed into, its font, colour and
// bitmap chosen in the common dialogs, and OK pressed; what it stored is read
// back from the registry.
#include "config/watermarks/watermark_edit_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/ui/favorites/testing/favorite_registry.h"
#include "config/watermarks/testing/registry_golden.h"
#include "config/watermarks/testing/watermark_dialog_fixture.h"
#include "config/watermarks/watermark_edit_controls.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/description/user_registry_path.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "framework/util/hex_text.h"
#include "platform/base/text.h"
#include "platform/com/combase.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/common_dialogs.h"
#include "platform/user/file_dialog.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr int kFontButton = 4862;
constexpr int kColorButton = 4863;
// Also the item expected to have the focus after a bitmap watermark was refused.
constexpr int kBitmapButton = 41011;
constexpr int kLeftTop = 4868;
constexpr int kCenter = 4872;
constexpr int kDefaults = 4886;

// The tests share one pattern: Bind, then Open with a function that plays the user while the
// dialog is up. Open's answer is read as whether OK stored the watermark, and the settings are
// checked after it returns.
class WatermarkDialogTest : public WatermarkDialogFixture {
  protected:
    // The key that holds the user's watermarks; tests dump it to see what was really written.
    std::u16string Base() const { return Qzpf::GetUserRegistryPath(printer_) + u"\\WaterMark"; }
    // A new watermark of that name (and text), OK pressed.
    bool SaveNew(const std::u16string& name, const std::u16string& text = u"Secret") {
        // The messages are pumped after typing, so that what the typing queued is handled before
        // OK reads the settings.
        return Open(true, [&](HWND dialog) {
            qz::ui::Type(GetDlgItem(dialog, kNameBox), name);
            qz::ui::Type(GetDlgItem(dialog, kTextBox), text);
            qz::PumpMessages();
            qz::ui::PressDialogOk(dialog);
        });
    }
    LOGFONTW Font() {
        // Zeroed first, so a failed read shows up as a font of height 0 instead of leftover
        // memory.
        LOGFONTW font{};
        DWORD size = sizeof font;
        ui_->Data().GetFeatureValue("wmLogfont", reinterpret_cast<BYTE*>(&font), &size);
        return font;
    }
    // Taking the log empties it, so a box is reported once and a second call tells only of boxes
    // shown since the first.
    std::vector<std::u16string> Captions() {
        std::vector<std::u16string> captions;
        for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog())
            captions.push_back(box.caption);
        return captions;
    }
    // 0 when no window has the focus.
    static int FocusedId() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
    // A bitmap file on the machine's drive C (the sample package's).
    std::u16string SampleBitmap() const {
        const std::u16string source = qz::ToUtf16(
            (std::filesystem::path(QZ_SOURCE_DIR) / "samples/qzsample/qzsample_restore.bmp")
                .string());
        // FALSE lets the copy replace an earlier one, so the helper can be called again within one
        // test, as the loop over the kinds does.
        CopyFileW(source.c_str(), u"C:\\Logo.bmp", FALSE);
        return u"C:\\Logo.bmp";
    }
};

// Covers the order numbers through a deletion: three saves give 0, 1, 2, and removing the middle
// one must close the gap.
TEST_F(WatermarkDialogTest, SavingThreeAndDeletingOneKeepsTheOrderInTheRegistry) {
    Bind();
    for (const std::u16string name : {u"A", u"B", u"C"}) EXPECT_TRUE(SaveNew(name, u"Top Secret"));
    // No message box at all: three new names with room in the list raise neither a question nor a
    // refusal.
    EXPECT_EQ(Captions(), std::vector<std::u16string>{});
    ExpectWatermarkGolden(
        DumpUserKey(Base()), "dialog_saved_abc.reg",
        "; Three text watermarks saved by the dialog: \"Order\" 0, 1, 2, the sample's\n"
        "; default font, scale 100, no bitmap.\n");
    Qzpf::CWaterMarkList* list = Qzpf::GetWaterMarkList(&ui_->Data());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->UserDefined()->Delete(u"B"), S_OK);
    ExpectWatermarkGolden(DumpUserKey(Base()), "dialog_saved_abc_deleted_b.reg",
                          "; After deleting B: its key gone, C moved up to \"Order\" 1.\n");
    // The predefined names come first, then the user's in their stored order, with B gone.
    EXPECT_EQ(list->GetNames(),
              (std::vector<std::u16string>{u"Confidential", u"Draft", u"Copy", u"A", u"C"}));
}

// The cases build on each other and must keep their order: A and B are stored first, a later case
// adds C and thereby fills the list, and the ones after it need the list full. An overwrite leaves
// the names and their order as they were.
TEST_F(WatermarkDialogTest, OkRulesOfNamesAndListRoom) {
    Bind();
    ASSERT_TRUE(SaveNew(u"A"));
    ASSERT_TRUE(SaveNew(u"B"));
    struct Case {
        const char* about;
        bool isNew;
        const char16_t* start;  // "wmName" before the dialog opens (edits)
        const char16_t* typed;
        int answer30;  // 0: no box expected
        std::vector<std::u16string> captions;
        bool saved;
        std::vector<std::u16string> names;
    };
    // The box captions tell which message was shown: 81 for a predefined name, 30 for the
    // overwrite question, 29 for a full list.
    const std::u16string k81 = u"Form Not Saved", k30 = u"Value Not Valid",
                         k29 = u"Value Not Allowed";
    const std::vector<Case> cases = {
        {"a predefined name", true, u"", u"Draft", 0, {k81}, false, {u"A", u"B"}},
        {"another user's name, Cancel", true, u"", u"A", IDCANCEL, {k30}, false, {u"A", u"B"}},
        {"another user's name, OK overwrites in place",
         true,
         u"",
         u"A",
         IDOK,
         {k30},
         true,
         {u"A", u"B"}},
        {"an edit that keeps its name", false, u"B", u"B", 0, {}, true, {u"A", u"B"}},
        {"an edit renamed to another user's",
         false,
         u"B",
         u"A",
         IDCANCEL,
         {k30},
         false,
         {u"A", u"B"}},
        {"a third one fills the list", true, u"", u"C", 0, {}, true, {u"A", u"B", u"C"}},
        {"a fourth one does not fit", true, u"", u"D", 0, {k29}, false, {u"A", u"B", u"C"}},
        {"an edit that keeps its name in a full list",
         false,
         u"C",
         u"C",
         0,
         {},
         true,
         {u"A", u"B", u"C"}},
        {"an edit renamed to a new name in a full list",
         false,
         u"C",
         u"E",
         0,
         {k29},
         false,
         {u"A", u"B", u"C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        Qzpf::CWaterMarkList* list = Qzpf::GetWaterMarkList(&ui_->Data());
        // An edit works on the current settings, so the stored watermark is selected before the
        // dialog opens. A new one needs no start.
        if (!c.isNew) ASSERT_TRUE(list->Select(&ui_->Data(), c.start));
        // Queued before opening, because the question appears while OK is still being handled
        // inside Open.
        if (c.answer30) qz::PushMessageBoxAnswer({c.answer30, false});
        int focus = 0;
        const bool saved = Open(c.isNew, [&](HWND dialog) {
            qz::ui::Type(GetDlgItem(dialog, kNameBox), c.typed);
            qz::PumpMessages();
            qz::ui::PressDialogOk(dialog);
            // After a refusal the dialog is still a window here and the focus can be read; after a
            // save it is closed and focus stays 0.
            if (IsWindow(dialog)) focus = FocusedId();
        });
        EXPECT_EQ(Captions(), c.captions);
        EXPECT_EQ(saved, c.saved);
        std::vector<std::u16string> names;
        // Only the user's names are compared; the three predefined ones also take up room, so A, B
        // and C make six entries and D would be the seventh.
        list->UserDefined()->GetNames(names);
        EXPECT_EQ(names, c.names);
        // A refused name from the list rules or the question keeps the focus on the name.
        if (!c.saved && c.answer30) EXPECT_EQ(focus, kNameBox);
    }
}

// Gives each kind the same full set of values and checks which of them survive OK. A time stamp,
// for example, loses its bitmap and its scale of 250 but keeps the "Time" format, the angle of 30,
// the colour and the circle border.
TEST_F(WatermarkDialogTest, WhatTheKindDoesNotUseIsClearedOnOk) {
    Bind();
    struct Case {
        const char* kind;
        std::u16string name;
    };
    for (const Case& c : {Case{"Text", u"T"}, Case{"TimeStamp", u"S"}, Case{"Bitmap", u"P"}}) {
        SCOPED_TRACE(c.kind);
        const std::u16string bitmap = SampleBitmap();
        // Asserted, because the expectations below describe stored settings and mean nothing if OK
        // was refused.
        ASSERT_TRUE(Open(true, [&](HWND dialog) {
            qz::ui::Type(GetDlgItem(dialog, kNameBox), c.name);
            qz::ui::Type(GetDlgItem(dialog, kTextBox), u"Typed");
            qz::PumpMessages();
            // Values the kind may not keep.
            ui_->Data().SetOption("wmType", c.kind);
            // The bitmap has to be a real file: the pass for "Bitmap" would otherwise be refused
            // before anything is cleared.
            ui_->Data().SetOptionW("wmBitmap", bitmap);
            ui_->Data().SetOptionInt("wmScale", 250);
            ui_->Data().SetOptionInt("wmAngle", 30);
            ui_->Data().SetOptionInt("wmColor", 0x123456);
            ui_->Data().SetOption("wmBorder", "Circle");
            ui_->Data().SetOption("wmTimeFormat", "Time");
            qz::ui::PressDialogOk(dialog);
        }));
        // A std::string, so that the comparisons below compare the letters and not two pointers.
        const std::string kind = c.kind;
        EXPECT_EQ(Wide("wmBitmap"), kind == "Bitmap" ? bitmap : u"");
        // The scale belongs to bitmaps only; the other two kinds go back to 100.
        EXPECT_EQ(Int("wmScale"), kind == "Bitmap" ? 250 : 100);
        EXPECT_EQ(Option("wmTimeFormat"), kind == "TimeStamp" ? "Time" : "DateAndTime");
        // Angle, colour and border go the other way: a bitmap loses them, text and time stamp keep
        // them.
        EXPECT_EQ(Int("wmAngle"), kind == "Bitmap" ? 0 : 30);
        EXPECT_EQ(Int("wmColor"), kind == "Bitmap" ? 0 : 0x123456);
        EXPECT_EQ(Option("wmBorder"), kind == "Bitmap" ? "Off" : "Circle");
        // Kinds other than text keep the default string as their text.
        EXPECT_EQ(Wide("wmText"), kind == "Text" ? u"Typed" : u"Watermark");
        // The same height for each kind, by two routes: text and time stamp keep the font they
        // started with, and a bitmap gets the sample's default, which is 48 as well.
        EXPECT_EQ(Font().lfHeight, 48);
    }
}

// Follows a file choice through two separate checks: the bitmap button, which may turn the file
// down, and OK, which refuses a bitmap watermark that has no usable file.
TEST_F(WatermarkDialogTest, ABitmapWatermarkNeedsAReadableBitmapFile) {
    Bind();
    const std::u16string readme =
        qz::ToUtf16((std::filesystem::path(QZ_SOURCE_DIR) / "README.md").string());
    // A text file under a bitmap's extension: the name fits the dialog's filter, so only the
    // content can give it away.
    ASSERT_TRUE(CopyFileW(readme.c_str(), u"C:\\Readme.bmp", FALSE));
    const std::u16string native = qz::ToUtf16(
        (std::filesystem::path(QZ_SOURCE_DIR) / "samples/qzsample/qzsample_restore.bmp").string());
    struct Case {
        const char* about;
        std::optional<std::u16string> chosen;  // the file dialog's answer
        std::vector<std::u16string> captions;
        bool saved;
    };
    // The first caption comes from the bitmap button when it turns a file down, the second from OK
    // as message 80. The file that is no bitmap therefore raises both, in that order.
    const std::u16string unusable = u"Bitmap Not Used", noBitmap = u"Form Not Deleted";
    const std::vector<Case> cases = {
        {"no file", std::nullopt, {noBitmap}, false},
        {"a file that is no bitmap", u"C:\\Readme.bmp", {unusable, noBitmap}, false},
        // The file dialog does not take it: a dialog sees only the machine's drives.
        {"a bitmap outside the machine's drives", native, {noBitmap}, false},
        {"a bitmap file", SampleBitmap(), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        // One answer for the one click in each pass; no choice stands for a cancelled file dialog.
        qz::PushFileDialogAnswer({c.chosen, 0});
        std::u16string afterBrowse;
        int focusId = 0;
        const bool saved = Open(true, [&](HWND dialog) {
            qz::ui::Type(GetDlgItem(dialog, kNameBox), u"Logo");
            // Set directly in the settings, so that OK applies the rule for bitmap watermarks.
            ui_->Data().SetOption("wmType", "Bitmap");
            qz::ui::Click(GetDlgItem(dialog, kBitmapButton));
            qz::PumpMessages();
            // Read before OK, so it shows what the button itself stored: a refused file must leave
            // the setting empty.
            afterBrowse = Wide("wmBitmap");
            qz::ui::PressDialogOk(dialog);
            if (IsWindow(dialog) && GetFocus()) focusId = GetDlgCtrlID(GetFocus());
        });
        EXPECT_EQ(Captions(), c.captions);
        EXPECT_EQ(saved, c.saved);
        // The choice is dereferenced only for a saved case, which has a file; the case without one
        // never reaches it.
        EXPECT_EQ(afterBrowse, c.saved ? *c.chosen : u"");
        // A refused OK moves the focus to the button that can put things right.
        if (!c.saved) EXPECT_EQ(focusId, kBitmapButton);
        const std::vector<qz::FileDialogRecord> shown = qz::TakeFileDialogLog();
        // Stops here unless exactly one file dialog was shown, since the next check reads the
        // first record.
        ASSERT_EQ(shown.size(), 1u) << qz::ToUtf8(afterBrowse);
        EXPECT_EQ(shown[0].filter,
                  (std::vector<std::u16string>{u"Bitmap files (*.bmp)", u"*.bmp"}));
    }
}

// The bitmap dialog starts in the current folder while it exists, else in
// the folder the driver's strings offer.
TEST_F(WatermarkDialogTest, TheBitmapDialogStartsInTheCurrentFolderWhileItExists) {
    Bind();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Logos", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Logos"));
    // Start folders of the two passes: the first with the current folder in place, the second
    // after it was removed.
    std::vector<std::u16string> started;
    for (bool removed : {false, true}) {
        // Removed while it is still the current folder, which is the situation the fallback is
        // for.
        if (removed) ASSERT_TRUE(RemoveDirectoryW(u"C:\\Logos"));
        qz::PushFileDialogAnswer({std::nullopt, 0});
        // Only the click matters; nothing is typed or confirmed, so the result of Open is not
        // looked at.
        Open(true, [&](HWND dialog) { qz::ui::Click(GetDlgItem(dialog, kBitmapButton)); });
        for (const qz::FileDialogRecord& shown : qz::TakeFileDialogLog())
            started.push_back(shown.initialDir);
    }
    // Moves off the removed folder, so that what runs later does not start in a place that is
    // gone.
    SetCurrentDirectoryW(u"C:\\");
    // Asserted because both entries are indexed below; a pass that showed no file dialog would
    // leave the list short.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_NE(started[0].find(u"Logos"), std::u16string::npos) << qz::ToUtf8(started[0]);
    EXPECT_EQ(started[1].find(u"Logos"), std::u16string::npos) << qz::ToUtf8(started[1]);
}

// Opens each common dialog twice, first choosing and then cancelling. The second round proves two
// things: a cancel keeps the values, and the dialogs are offered what was chosen in the first.
TEST_F(WatermarkDialogTest, FontAndColourComeFromTheCommonDialogs) {
    Bind();
    // Answers are used up in the order they are queued, so the choices must be pushed before the
    // cancels.
    qz::PushChooseFontAnswer({u"Courier New", 12, std::nullopt, false});
    qz::PushChooseColorAnswer({0x00336699});
    // Cancelled dialogs change nothing.
    qz::PushChooseFontAnswer({std::nullopt, 0, std::nullopt, true});
    qz::PushChooseColorAnswer({std::nullopt});
    LOGFONTW chosen{}, kept{};
    LONG chosenColor = 0, keptColor = 0;
    ASSERT_TRUE(Open(true, [&](HWND dialog) {
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"F");
        qz::ui::Click(GetDlgItem(dialog, kFontButton));
        qz::ui::Click(GetDlgItem(dialog, kColorButton));
        // Copies taken between the rounds, while the dialog is still open; afterwards the first
        // round could no longer be told from the second.
        chosen = Font();
        chosenColor = Int("wmColor");
        qz::ui::Click(GetDlgItem(dialog, kFontButton));
        qz::ui::Click(GetDlgItem(dialog, kColorButton));
        kept = Font();
        keptColor = Int("wmColor");
        qz::ui::PressDialogOk(dialog);
    }));
    // 12 points: the dialog's -16 pixels at 96 dpi, stored as 12 again.
    EXPECT_EQ(chosen.lfHeight, 12);
    EXPECT_EQ(std::u16string(chosen.lfFaceName), u"Courier New");
    EXPECT_EQ(chosenColor, 0x336699);
    EXPECT_EQ(kept.lfHeight, 12);
    EXPECT_EQ(keptColor, 0x336699);
    const std::vector<qz::ChooseFontRecord> fonts = qz::TakeChooseFontLog();
    // Guards the two indexed records: a cancelled dialog is logged like an accepted one.
    ASSERT_EQ(fonts.size(), 2u);
    // The sample's 48-point default offered as 64 pixels, within 8 to 144 points.
    EXPECT_EQ(fonts[0].offered.lfHeight, -64);
    EXPECT_EQ(fonts[0].flags, 0x42043u);
    EXPECT_EQ(fonts[0].sizeMin, 8);
    EXPECT_EQ(fonts[0].sizeMax, 144);
    // The font just chosen is offered again: 12 points times 96 / 72 is 16 pixels, negative as a
    // character height.
    EXPECT_EQ(fonts[1].offered.lfHeight, -16);
    const std::vector<qz::ChooseColorRecord> colors = qz::TakeChooseColorLog();
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].flags, CC_RGBINIT);
    EXPECT_EQ(colors[1].initial, 0x336699u);
    // The colour chosen before also takes the first custom slot; the next slot is still white.
    EXPECT_EQ(colors[1].custom[0], 0x336699u);
    EXPECT_EQ(colors[1].custom[1], 0xFFFFFFu);
}

// Leaving the name box is what tests the name, not OK. A name of blanks is turned down there and
// the box gets its last good text back, so the OK that follows has a valid name to store.
TEST_F(WatermarkDialogTest, ABlankNameIsRefusedAndTheLastNameReturns) {
    Bind();
    std::u16string shown;
    const bool saved = Open(true, [&](HWND dialog) {
        HWND name = GetDlgItem(dialog, kNameBox);
        qz::ui::Type(name, u"Kept");
        // Leaves the box once with a good name, so that there is an accepted text to return to.
        qz::ui::Tab(dialog);
        qz::PumpMessages();
        qz::ui::Type(name, u"   ");
        qz::ui::Tab(dialog);
        qz::PumpMessages();
        // Read before OK, to show that the old name is back on screen and not merely in the stored
        // settings.
        shown = qz::ui::Text(name);
        qz::ui::PressDialogOk(dialog);
    });
    // Exactly one box: it belongs to leaving the field, and OK adds none.
    EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Text Too Long"});
    EXPECT_EQ(shown, u"Kept");
    EXPECT_TRUE(saved);
    EXPECT_EQ(Wide("wmName"), u"Kept");
}

// Offsets are relative to their anchor, so changing the anchor resets them, while clicking the
// anchor already in use must not.
TEST_F(WatermarkDialogTest, AnotherAnchorStartsWithoutOffsets) {
    Bind();
    std::vector<LONG> offsets;
    ASSERT_TRUE(Open(true, [&](HWND dialog) {
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"Anchored");
        // One positive and one negative offset, both nonzero, so a reset of either is visible.
        ui_->Data().SetOptionInt("wmHorizontal", 150);
        ui_->Data().SetOptionInt("wmVertical", -70);
        // The current anchor (Center) keeps them; another one clears them.
        qz::ui::Click(GetDlgItem(dialog, kCenter));
        qz::PumpMessages();
        offsets.push_back(Int("wmHorizontal"));
        offsets.push_back(Int("wmVertical"));
        qz::ui::Click(GetDlgItem(dialog, kLeftTop));
        qz::PumpMessages();
        offsets.push_back(Int("wmHorizontal"));
        offsets.push_back(Int("wmVertical"));
        qz::ui::PressDialogOk(dialog);
    }));
    // The first pair was read after clicking Center, the second after LeftTop.
    EXPECT_EQ(offsets, (std::vector<LONG>{150, -70, 0, 0}));
    EXPECT_EQ(Option("wmPosition"), "LeftTop");
}

// Defaults resets what was changed but spares the name. The text goes back to the one a new
// watermark starts with, not to an empty one.
TEST_F(WatermarkDialogTest, DefaultsKeepTheNameAndANewWatermarksText) {
    Bind();
    ASSERT_TRUE(Open(true, [&](HWND dialog) {
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"Mine");
        qz::ui::Type(GetDlgItem(dialog, kTextBox), u"Changed");
        // A value other than the default, so that the 0 expected at the end proves the reset.
        ui_->Data().SetOptionInt("wmAngle", 33);
        qz::ui::Click(GetDlgItem(dialog, kDefaults));
        qz::PumpMessages();
        qz::ui::PressDialogOk(dialog);
    }));
    EXPECT_EQ(Wide("wmName"), u"Mine");
    EXPECT_EQ(Wide("wmText"), u"Watermark");
    EXPECT_EQ(Int("wmAngle"), 0);
}

// Editing a predefined watermark, Defaults brings its definition back; the
// name typed stays, and OK stores it as a user watermark of its own.
TEST_F(WatermarkDialogTest, DefaultsOfAnEditedPredefinedWatermarkReloadIt) {
    Bind();
    // Loads the predefined watermark into the settings, which is what the dialog then edits.
    ASSERT_TRUE(Qzpf::GetWaterMarkList(&ui_->Data())->Select(&ui_->Data(), u"Draft"));
    ui_->Data().SetOption("wmPreviewPaperSize", "A3");
    ASSERT_TRUE(Open(false, [&](HWND dialog) {
        // The new name is needed for OK to store: under "Draft" it would be refused with message
        // 81.
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"My Draft");
        qz::ui::Type(GetDlgItem(dialog, kTextBox), u"Changed");
        ui_->Data().SetOptionInt("wmColor", 0x123456);
        // Set a second time because opening the dialog runs the preview setup, which would
        // otherwise leave nothing for Defaults to undo.
        ui_->Data().SetOption("wmPreviewPaperSize", "A3");
        qz::ui::Click(GetDlgItem(dialog, kDefaults));
        qz::PumpMessages();
        qz::ui::PressDialogOk(dialog);
    }));
    EXPECT_EQ(Wide("wmName"), u"My Draft");
    EXPECT_EQ(Wide("wmText"), u"DRAFT");
    // The colour from Draft's definition, 0x808080 in hexadecimal, in place of the 0x123456 set
    // above.
    EXPECT_EQ(Int("wmColor"), 8421504);
    EXPECT_EQ(Option("wmRepeatOnWholePage"), "On");
    // The preview follows the paper of the document again.
    EXPECT_EQ(Option("wmPreviewPaperSize"), Option("PaperSize"));
    std::vector<std::u16string> names;
    Qzpf::GetWaterMarkList(&ui_->Data())->UserDefined()->GetNames(names);
    // One user watermark under the typed name; Draft itself is not among them.
    EXPECT_EQ(names, std::vector<std::u16string>{u"My Draft"});
}

TEST_F(WatermarkDialogTest, CancelStoresNothingAndRestoresTheSettings) {
    Bind();
    // A name that is neither typed nor given to a new watermark, so finding it afterwards can only
    // mean that it was restored.
    ui_->Data().SetOptionW("wmName", u"Draft");
    const bool saved = Open(true, [&](HWND dialog) {
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"Gone");
        qz::ui::PressDialogCancel(dialog);
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(Wide("wmName"), u"Draft");
    // Not even the parent key may exist: opening and cancelling must write nothing to the
    // registry.
    EXPECT_EQ(DumpUserKey(Base()), "(no key)\n");
}

// One dialog, two attempts: the save fails for the long name, the dialog stays open with the typed
// settings, and a name one character shorter is then stored. The user gets a message for the
// failure and none for the success.
TEST_F(WatermarkDialogTest, AWatermarkThatIsNotStoredIsSaidSo) {
    // A site that allows names too long for a registry key (64 characters
    // are 256 hexadecimal digits; a key name holds 255).
    UseVariant(u"Long Names",
               SiteText("wmName", "", 256, "    *MinLength: 1\r\n    *MaxLength: 80\r\n"));
    // Bound after the variant is chosen, so that the longer name limit is in force.
    Bind();
    const std::u16string tooLong(64, u'x');
    std::vector<std::u16string> askedLong, askedShort;
    bool openAfterLong = false;
    int focusId = 0;
    const bool saved = Open(true, [&](HWND dialog) {
        HWND name = GetDlgItem(dialog, kNameBox);
        qz::ui::Type(name, tooLong);
        qz::PumpMessages();
        qz::ui::PressDialogOk(dialog);
        // Taken inside the function, since the later successful OK closes the dialog.
        openAfterLong = IsWindow(dialog);
        if (GetFocus()) focusId = GetDlgCtrlID(GetFocus());
        askedLong = Captions();
        // 63 characters make 252 hexadecimal digits, which fits a key name; 64 make 256 and do
        // not.
        qz::ui::Type(name, tooLong.substr(0, 63));
        qz::PumpMessages();
        qz::ui::PressDialogOk(dialog);
        // Holds only boxes shown since the first attempt, because the earlier call emptied the
        // log.
        askedShort = Captions();
    });
    EXPECT_EQ(askedLong, std::vector<std::u16string>{u"Watermark Not Saved"});
    EXPECT_TRUE(openAfterLong);
    EXPECT_EQ(focusId, kNameBox);
    EXPECT_TRUE(askedShort.empty());
    EXPECT_TRUE(saved);
    std::vector<std::u16string> names;
    Qzpf::GetWaterMarkList(&ui_->Data())->UserDefined()->GetNames(names);
    EXPECT_EQ(names, std::vector<std::u16string>{tooLong.substr(0, 63)});
}

// The font button over a data manager whose font and size limits each case
// gives: the dialog opens only with limits whose minimum lies below the
// maximum and a whole stored font; OK stores the heights in points.
class FontSettings : public FakeDataMgr {
  public:
    std::vector<BYTE> font;
    // Answers for any feature name. A font larger than the buffer fails; a shorter one succeeds
    // and reports its real size, which lets the button notice that it is not whole.
    HRESULT GetFeatureValue(const std::string&, BYTE* buffer, DWORD* size) override {
        if (font.size() > *size) return E_FAIL;
        std::copy(font.begin(), font.end(), buffer);
        *size = static_cast<DWORD>(font.size());
        return S_OK;
    }
    HRESULT SetFeatureValue(const std::string&, const BYTE* data, DWORD length) override {
        font.assign(data, data + length);
        return S_OK;
    }
};

// Runs the button's action on its own, without a dialog around it. An opened font dialog leaves a
// record, so the number of records tells whether the limits and the stored font were accepted.
TEST(WatermarkFontButton, OpensOnlyWithSoundLimitsAndAWholeFont) {
    LOGFONTW stored{};
    stored.lfHeight = 24;
    stored.lfWidth = 6;
    // Fills the face name to its last unit with no terminator, to see that the button ends it
    // before offering the font.
    std::fill(std::begin(stored.lfFaceName), std::end(stored.lfFaceName), u'x');  // no end
    const auto* bytes = reinterpret_cast<const BYTE*>(&stored);
    // The raw bytes of the structure, 92 in all: 20 for the five LONG fields, 8 for the
    // single-byte ones and 64 for the 32 units of the face name. A case of 60 bytes breaks off
    // within the name.
    const std::vector<BYTE> whole(bytes, bytes + sizeof stored);
    struct Case {
        const char* about;
        std::vector<std::string> minimum, maximum;
        size_t fontBytes;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"limits 8 to 72", {"8"}, {"72"}, 92, true},
        {"no minimum", {}, {"72"}, 92, false},
        {"no maximum", {"8"}, {}, 92, false},
        {"a minimum at the maximum", {"72"}, {"72"}, 92, false},
        {"a minimum above the maximum", {"72"}, {"8"}, 92, false},
        {"a stored font too short", {"8"}, {"72"}, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        FontSettings data;
        // An empty list leaves the attribute out altogether, which is how a missing limit is
        // presented.
        if (!c.minimum.empty()) data.featureAttributes[{"wmLogfont", "*MinValue:"}] = c.minimum;
        if (!c.maximum.empty()) data.featureAttributes[{"wmLogfont", "*MaxValue:"}] = c.maximum;
        data.font.assign(whole.begin(), whole.begin() + c.fontBytes);
        // Queued for each case, including those where the dialog must not open and the answer goes
        // unused.
        qz::PushChooseFontAnswer({u"Arial", 0, std::nullopt, false});
        Qzpf::CButton_OpenStampFont button(nullptr, &data, nullptr, "BTN_D026_wmOpenStampFont",
                                           "DLG_D026_EditWatermark");
        button.RunAction();
        const std::vector<qz::ChooseFontRecord> shown = qz::TakeChooseFontLog();
        // Clears what this case left behind, so that an unused answer is not taken by the next
        // one.
        qz::ResetColorFontDialogs();
        ASSERT_EQ(shown.size(), c.opens ? 1u : 0u);
        if (!c.opens) continue;
        // Offered in pixels, the face name ended within its 32 units.
        EXPECT_EQ(shown[0].offered.lfHeight, -32);
        EXPECT_EQ(shown[0].offered.lfWidth, -8);
        EXPECT_EQ(shown[0].offered.lfFaceName[31], 0);
        LOGFONTW after{};
        ASSERT_EQ(data.font.size(), sizeof after);
        std::copy(data.font.begin(), data.font.end(), reinterpret_cast<BYTE*>(&after));
        // Back in points: 32 pixels times 72 / 96 is 24 again, and the width returns from 8 to 6.
        // The round trip must not shift the size.
        EXPECT_EQ(after.lfHeight, 24);
        EXPECT_EQ(after.lfWidth, 6);
        EXPECT_EQ(std::u16string(after.lfFaceName), u"Arial");
    }
}

// The rules of OK without a dialog: each set of facts, the messages in order
// (30 answered as given), whether it stores and where the focus goes.
TEST(WatermarkOkRules, TableOfFacts) {
    // One row of the table; `answer30` is what the question returns, and it has no effect in rows
    // that do not ask.
    struct Case {
        const char* about;
        Qzpf::WatermarkOkFacts facts;
        bool answer30;
        std::vector<int> messages;
        bool store;
        int focus;
    };
    using F = Qzpf::WatermarkOkFacts;
    // The flags are given by position; the last three default to no bitmap kind, no readable file
    // and a name that is not empty, so a row spells them out only where they matter.
    auto make = [](bool isNew, bool predefined, bool exists, bool renamed, bool full,
                   bool bitmap = false, bool readable = false, bool empty = false) {
        F f;
        f.isNew = isNew;
        f.predefinedName = predefined;
        f.userNameExists = exists;
        f.renamed = renamed;
        f.listFull = full;
        f.bitmapKind = bitmap;
        f.bitmapReadable = readable;
        f.nameEmpty = empty;
        return f;
    };
    // Short names for the two items that can get the focus; 0 in a row means that the focus stays
    // where it is.
    const int name = Qzpf::kWatermarkNameItem, bitmap = Qzpf::kWatermarkBitmapItem;
    const std::vector<Case> cases = {
        {"new, predefined name", make(true, true, false, true, false), true, {81}, false, 0},
        {"edit, predefined name", make(false, true, false, false, false), true, {81}, false, 0},
        {"new, room, new name", make(true, false, false, true, false), true, {}, true, 0},
        {"new, full", make(true, false, false, true, true), true, {29}, false, 0},
        {"new, full, existing name", make(true, false, true, true, true), true, {29}, false, 0},
        {"new, existing name, OK", make(true, false, true, true, false), true, {30}, true, 0},
        {"new, existing name, Cancel",
         make(true, false, true, true, false),
         false,
         {30},
         false,
         name},
        {"edit, same name, full", make(false, false, true, false, true), true, {}, true, 0},
        {"edit, renamed to new, full",
         make(false, false, false, true, true),
         true,
         {29},
         false,
         name},
        {"edit, empty name, full",
         make(false, false, false, true, true, false, false, true),
         true,
         {},
         true,
         0},
        {"edit, renamed to existing, OK",
         make(false, false, true, true, false),
         true,
         {30},
         true,
         0},
        {"edit, renamed to existing, Cancel",
         make(false, false, true, true, false),
         false,
         {30},
         false,
         name},
        {"bitmap without a readable file",
         make(true, false, false, true, false, true, false),
         true,
         {80},
         false,
         bitmap},
        {"bitmap with a readable file",
         make(true, false, false, true, false, true, true),
         true,
         {},
         true,
         0},
        {"overwrite asked, then the bitmap refused",
         make(true, false, true, true, false, true),
         true,
         {30, 80},
         false,
         bitmap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        // Counts the calls, so a question asked twice, or asked without being recorded, is caught.
        int asked = 0;
        const Qzpf::WatermarkOkOutcome out = Qzpf::DecideWatermarkOk(c.facts, [&] {
            ++asked;
            return c.answer30;
        });
        EXPECT_EQ(out.messages, c.messages);
        EXPECT_EQ(out.store, c.store);
        EXPECT_EQ(out.focusItem, c.focus);
        // The question must be put as often as 30 is listed: once in the overwrite rows, not at
        // all in the others. The row with a full list and an existing name is one that must not
        // ask.
        EXPECT_EQ(asked, std::count(c.messages.begin(), c.messages.end(), 30));
    }
}

}  // namespace
}  // namespace qztest
