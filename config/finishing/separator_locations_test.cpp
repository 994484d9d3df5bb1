// Separator pages: the list as typed (every parse answer and its edges), the
// twenty settings it is stored in and read back from, and the separators and
// covers dialog as a user meets it: a valid list stored on OK, an invalid one
// refused with its message and the stored list shown again, OK without pages
// while separators are on, and Cancel.
#include "config/finishing/separator_locations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/testing/display_fixture.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dialogs.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

using Qzpf::ParseSeparatorLocations;

// Runs the parse alone, without settings or a dialog. The order of the checks shows in the
// answers: "5, 12" fails on its blank before either number is looked at.
TEST(SeparatorLocationParse, AnswersAndPagesForTypedLists) {
    struct Case {
        const char16_t* text;
        int code;
        std::vector<int> pages;  // on success
    };
    // Exactly twenty pages, 2 to 21, the longest list that is accepted.
    const std::u16string twenty = u"2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21";
    const Case cases[] = {
        {u"", Qzpf::kSeparatorParseOk, {}},
        {u"5,12,3", Qzpf::kSeparatorParseOk, {5, 12, 3}},
        {u"0012", Qzpf::kSeparatorParseOk, {12}},
        {u"2", Qzpf::kSeparatorParseOk, {2}},
        {u"9999", Qzpf::kSeparatorParseOk, {9999}},
        {u"7,7", Qzpf::kSeparatorParseOk, {7, 7}},
        // Commas before, between and after the numbers are skipped.
        {u",,5,,6,", Qzpf::kSeparatorParseOk, {5, 6}},
        {twenty.c_str(), Qzpf::kSeparatorParseOk, {2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
        {u",", Qzpf::kSeparatorParseOnlyCommas, {}},
        {u",,,", Qzpf::kSeparatorParseOnlyCommas, {}},
        {u"5, 12", Qzpf::kSeparatorParseBadCharacter, {}},
        {u" 5", Qzpf::kSeparatorParseBadCharacter, {}},
        {u"5;12", Qzpf::kSeparatorParseBadCharacter, {}},
        {u"-5", Qzpf::kSeparatorParseBadCharacter, {}},
        // Full-width digits and comma are other characters.
        {u"\uff15", Qzpf::kSeparatorParseBadCharacter, {}},
        {u"5\uff0c6", Qzpf::kSeparatorParseBadCharacter, {}},
        {u"1", Qzpf::kSeparatorParseOutOfRange, {}},
        {u"0", Qzpf::kSeparatorParseOutOfRange, {}},
        {u"10000", Qzpf::kSeparatorParseOutOfRange, {}},
        {u"5,1", Qzpf::kSeparatorParseOutOfRange, {}},
        // A number past every integer is out of range, not wrapped into it.
        {u"4294967301", Qzpf::kSeparatorParseOutOfRange, {}},
        {u"99999999999999999999999999999999999999999999999999000005",
         Qzpf::kSeparatorParseOutOfRange,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.text));
        std::vector<int> pages;
        EXPECT_EQ(ParseSeparatorLocations(c.text, pages), c.code);
        // The pages are compared only on success, because an error leaves those read before it:
        // "5,1" ends with 5 in the list.
        if (c.code == Qzpf::kSeparatorParseOk) EXPECT_EQ(pages, c.pages);
    }
}

TEST(SeparatorLocationParse, MoreThanTwentyPagesAreRefusedUnlessARangeErrorComesFirst) {
    std::u16string text = u"2";
    // Adds 3 to 22 after the 2, which makes 21 pages, one more than allowed.
    for (int page = 3; page <= 22; ++page) text += u"," + qz::ToUtf16(std::to_string(page));
    std::vector<int> pages;
    EXPECT_EQ(ParseSeparatorLocations(text, pages), Qzpf::kSeparatorParseTooMany);
    // A bad page anywhere in the list is its error, also past the twentieth.
    EXPECT_EQ(ParseSeparatorLocations(text + u",1", pages), Qzpf::kSeparatorParseOutOfRange);
    // A long list ends, and keeps no more than the error needs.
    std::u16string many;
    // 20000 numbers in 60000 characters. The comma at the end is skipped and adds no number.
    for (int i = 0; i < 20000; ++i) many += u"12,";
    EXPECT_EQ(ParseSeparatorLocations(many, pages), Qzpf::kSeparatorParseTooMany);
    // The limit of twenty plus the one page that proves it was passed.
    EXPECT_LE(pages.size(), 21u);
}

// ---- The settings and the dialog ------------------------------------------------------------

constexpr int kSeparatorsTemplate = 2950;
// These ids must match the resources in the site text and the dialog template below.
constexpr int kLocationsBox = 2952;
constexpr int kOtherField = 2953;

// Builds one feature block per location, with names from SeparatorLocationFeature so that they
// match what the code asks for. The range starts at 0, not at page 2, because 0 marks an unused
// location.
std::string LocationFeatures() {
    std::string features;
    for (int i = 0; i < Qzpf::kSeparatorLocationCount; ++i)
        features += "*Feature: " + Qzpf::SeparatorLocationFeature(i) + R"(
{
    *InputType: Integer
    *DefaultOption: 0
    *DataType: SHORT
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: 0
    *MaxValue: 9999
}
)";
    return features;
}

// The site description for the tests. SeparatorNote gives the dialog a second edit box for the
// focus to move to. The box is bound to SeparatorLocation01 alone, and the constraint that greys
// it names that same feature. Both dialogs share template 2950.
constexpr char kSeparatorSite[] = R"(
*Feature: InsertSeparators
{
    *InputType: PickOne
    *DefaultOption: Off
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: Off
    {
    }
    *Option: On
    {
    }
}
*Feature: SeparatorNote
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(8)
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MaxLength: 8
}
*% Without separators the location box is greyed.
*ConstraintsArray: SeparatorsOff
{
    *Constraint: C_SeparatorsOff( InsertSeparators.Off , NORMAL , NONE )
    *Constraint: C_SeparatorLocations( SeparatorLocation01 , DIMOUT , NONE )
}
*Dialog: DLG_D008_SeparatorsCovers
{
    *Resource: DSP.2950
    *rcNameID: DSP.2951
    *EditBox: EDT_D008_SeparatorLocations
    {
        *Resource: DSP.2952
        *Feature: SeparatorLocation01
    }
    *EditBox: EDT_D008_SeparatorNote
    {
        *Resource: DSP.2953
        *Feature: SeparatorNote
    }
}
*Dialog: DLG_D009_TransparencySeparators
{
    *Resource: DSP.2950
    *rcNameID: DSP.2951
}
)";

// The dialog template behind both dialogs. Its buttons use ids 1 and 2, which are IDOK and
// IDCANCEL, so the standard dialog commands reach them.
constexpr char kSeparatorResources[] = R"(
STRINGTABLE
BEGIN
    2951, "Separators and Covers"
END
2950 DIALOGEX 0, 0, 200, 80
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Separators and Covers"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT           "Separator pages:", -1, 7, 9, 60, 8
    EDITTEXT        2952, 70, 7, 120, 12, ES_AUTOHSCROLL | WS_TABSTOP
    EDITTEXT        2953, 70, 27, 120, 12, ES_AUTOHSCROLL | WS_TABSTOP
    DEFPUSHBUTTON   "OK", 1, 86, 58, 50, 14, WS_TABSTOP
    PUSHBUTTON      "Cancel", 2, 141, 58, 50, 14, WS_TABSTOP
END
)";

// The first caption is expected for bad characters, pages out of range, lists of commas only and
// missing pages; the second only for more than twenty pages.
constexpr char16_t kFirstCaption[] = u"Separator Pages";
constexpr char16_t kSecondCaption[] = u"Too Many Separators";

// Runs the real dialog against test settings. A test stores pages, passes Run a script that acts
// as the user while the dialog is open, and then checks the result, the messages and the settings.
// Values that Cancel would restore have to be captured inside the script.
class SeparatorDialogTest : public DisplayWindowTest {
  protected:
    std::string ExtraSite() const override { return LocationFeatures() + kSeparatorSite; }
    std::string ExtraResources() const override { return kSeparatorResources; }
    void SetUp() override {
        DisplayWindowTest::SetUp();
        // Message boxes are answered with IDOK by default, so a refused list does not leave the
        // test waiting for a user.
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        owner_ = &Owner();
        // The site's default is Off, which greys the box, so separators are switched on for each
        // test.
        ASSERT_EQ(Data().SetOption("InsertSeparators", "On"), S_OK);
    }
    void TearDown() override {
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    // Writes the settings directly, without the parse, so a test can also store gaps such as 0, 6,
    // 0, 9. Locations beyond the given values are set to 0, which removes the pages of an earlier
    // case.
    void Store(const std::vector<LONG>& values) {
        for (int i = 0; i < Qzpf::kSeparatorLocationCount; ++i) {
            const LONG value =
                i < static_cast<int>(values.size()) ? values[static_cast<size_t>(i)] : 0;
            ASSERT_EQ(Data().SetOptionInt(Qzpf::SeparatorLocationFeature(i), value), S_OK);
        }
    }
    std::vector<LONG> Stored() {
        std::vector<LONG> values;
        for (int i = 0; i < Qzpf::kSeparatorLocationCount; ++i) {
            // Starts at -1, which is no stored value, so a location that was not filled in shows
            // up in the comparison.
            LONG value = -1;
            EXPECT_EQ(Data().GetOptionInt(Qzpf::SeparatorLocationFeature(i), &value), S_OK);
            values.push_back(value);
        }
        return values;
    }
    // Fills a short list with zeros to twenty entries, the form Stored returns.
    static std::vector<LONG> Padded(std::vector<LONG> values) {
        values.resize(Qzpf::kSeparatorLocationCount, 0);
        return values;
    }
    // Opens the dialog as its menu item does (Cancel restores the settings
    // of before) and runs `script` in it; the dialog's result.
    INT_PTR Run(const char* name, const std::function<void(HWND)>& script) {
        std::unique_ptr<Qzpf::CDspBase> display =
            Qzpf::CDspCreator::CreateDlgByName(*owner_, Data(), 1, name);
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        // An EXPECT and a plain return, because ASSERT can't be used in a function that returns a
        // value. The 0 differs from both IDOK and IDCANCEL, so the caller's check fails too.
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return 0;
        // Must be set before Execute, which returns only when the dialog has closed.
        qz::SetDialogScript(kSeparatorsTemplate, script);
        // Empties the message log, so the messages read later come from this run.
        qz::TakeMessageBoxLog();
        return Qzpf::CUICmd_OpenDlg(dialog, &Data()).Execute();
    }
    // Enter in the box: the dialog's OK without the focus leaving the box.
    static void PressEnter(HWND dialog) {
        // SendMessageW returns after the dialog has handled the command, so the script can look at
        // the outcome on its next line.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    TestUIInfo* owner_ = nullptr;
};

// Tests storing and reading without a dialog. Typed order is lost on purpose of the sort while
// duplicates and values survive: "0012,9999,2,2" comes back as "2,2,12,9999".
TEST_F(SeparatorDialogTest, ListsAreStoredAscendingAndReadBackAsText) {
    struct Case {
        const char16_t* text;
        int code;
        std::vector<LONG> stored;  // what the twenty settings hold afterwards
        const char16_t* shown;     // the text of the settings
    };
    const std::vector<LONG> before = {4, 8};
    const Case cases[] = {
        {u"5,12,3", Qzpf::kSeparatorParseOk, {3, 5, 12}, u"3,5,12"},
        {u"0012,9999,2,2", Qzpf::kSeparatorParseOk, {2, 2, 12, 9999}, u"2,2,12,9999"},
        {u"", Qzpf::kSeparatorParseOk, {}, u""},
        // Errors write nothing.
        {u",,,", Qzpf::kSeparatorParseOnlyCommas, before, u"4,8"},
        {u"5, 12", Qzpf::kSeparatorParseBadCharacter, before, u"4,8"},
        {u"3,1", Qzpf::kSeparatorParseOutOfRange, before, u"4,8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.text));
        // Each case starts from 4 and 8, so a failed parse must leave exactly these, and the empty
        // list must clear them.
        Store(before);
        bool written = false;
        EXPECT_EQ(Qzpf::StoreSeparatorLocations(&Data(), c.text, &written), c.code);
        EXPECT_EQ(written, c.code == Qzpf::kSeparatorParseOk);
        EXPECT_EQ(Stored(), Padded(c.stored));
        EXPECT_EQ(Qzpf::SeparatorLocationsText(&Data()), c.shown);
    }
    // Zeros between pages are gaps, not pages.
    Store({0, 6, 0, 9});
    EXPECT_EQ(Qzpf::SeparatorLocationsText(&Data()), u"6,9");
}

TEST_F(SeparatorDialogTest, TheBoxShowsTheStoredListAndOkStoresTheTypedOne) {
    Store({7, 11});
    std::u16string shown;
    const INT_PTR result = Run("DLG_D008_SeparatorsCovers", [&](HWND dialog) {
        // Read before typing, so it holds what the dialog itself put into the box.
        shown = qz::ui::Text(GetDlgItem(dialog, kLocationsBox));
        qz::ui::Type(GetDlgItem(dialog, kLocationsBox), u"30,5,12");
        qz::ui::PressDialogOk(dialog);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, u"7,11");
    EXPECT_TRUE(TakeMessageCaptions().empty());
    // The typed order 30, 5, 12 must have been sorted on its way into the settings.
    EXPECT_EQ(Stored(), Padded({5, 12, 30}));
}

// Enters each bad list, presses Enter and looks at the dialog while it is still open. Since the
// focus never leaves the box, the refusal has to come from the check that OK makes.
TEST_F(SeparatorDialogTest, InvalidListsKeepTheDialogOpenWithTheirMessageAndTheStoredList) {
    struct Case {
        const char16_t* typed;
        const char16_t* caption;
    };
    std::u16string twentyOne = u"2";
    for (int page = 3; page <= 22; ++page) twentyOne += u"," + qz::ToUtf16(std::to_string(page));
    const Case cases[] = {{u"1", kFirstCaption},    {u"10000", kFirstCaption},
                          {u"5, 6", kFirstCaption}, {u"5;6", kFirstCaption},
                          {u",,,", kFirstCaption},  {twentyOne.c_str(), kSecondCaption}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.typed));
        Store({7, 11});
        std::vector<std::u16string> captions;
        std::u16string shownAfter;
        bool openAfter = false, focused = false;
        const INT_PTR result = Run("DLG_D008_SeparatorsCovers", [&](HWND dialog) {
            HWND box = GetDlgItem(dialog, kLocationsBox);
            qz::ui::Type(box, c.typed);
            // Drops messages that typing may have caused, so the count below covers OK alone.
            qz::TakeMessageBoxLog();
            PressEnter(dialog);
            captions = TakeMessageCaptions();
            openAfter = IsWindow(dialog) && IsWindowVisible(dialog);
            shownAfter = qz::ui::Text(box);
            focused = GetFocus() == box;
            // Cancel ends the dialog so that Run can return. It is skipped if OK has closed the
            // dialog, and the IDCANCEL check below then fails.
            if (openAfter) qz::ui::PressDialogCancel(dialog);
        });
        EXPECT_EQ(result, IDCANCEL);
        // Exactly one message: the list must not be refused twice for a single OK. The ASSERT also
        // protects front() on the next line from an empty list.
        ASSERT_EQ(captions.size(), 1u);
        EXPECT_EQ(captions.front(), c.caption);
        EXPECT_TRUE(openAfter);
        EXPECT_TRUE(focused);
        EXPECT_EQ(shownAfter, u"7,11");
        EXPECT_EQ(Stored(), Padded({7, 11}));
    }
}

// Moves the focus between the two edit boxes, which runs the box's own check without OK. Both
// lists contain 9 and 3, and the 1 in the second must keep all of it from being stored.
TEST_F(SeparatorDialogTest, LeavingTheBoxStoresAValidListAndRefusesAnInvalidOne) {
    Store({7});
    std::vector<LONG> afterValid, afterInvalid;
    std::u16string shownAfterInvalid;
    std::vector<std::u16string> captions;
    Run("DLG_D008_SeparatorsCovers", [&](HWND dialog) {
        HWND box = GetDlgItem(dialog, kLocationsBox);
        qz::ui::Type(box, u"9,3");
        qz::ui::SetFocusTo(GetDlgItem(dialog, kOtherField));
        // Taken while the dialog is open, because the Cancel at the end restores the 7.
        afterValid = Stored();
        qz::ui::SetFocusTo(box);
        qz::ui::Type(box, u"9,3,1");
        qz::TakeMessageBoxLog();
        qz::ui::SetFocusTo(GetDlgItem(dialog, kOtherField));
        captions = TakeMessageCaptions();
        afterInvalid = Stored();
        shownAfterInvalid = qz::ui::Text(box);
        qz::ui::PressDialogCancel(dialog);
    });
    EXPECT_EQ(afterValid, Padded({3, 9}));
    EXPECT_EQ(afterInvalid, Padded({3, 9}));
    // The box shows the list from the settings, "3,9", not the order in which it was typed.
    EXPECT_EQ(shownAfterInvalid, u"3,9");
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), kFirstCaption);
}

// An empty list parses without error, so the refusal here comes from the dialog's OnOK and not
// from the box. The second OK, with a page typed, has to close the dialog without a message.
TEST_F(SeparatorDialogTest, OkWithSeparatorsOnNeedsPages) {
    Store({});
    std::vector<std::u16string> firstCaptions, secondCaptions;
    bool openAfterEmpty = false;
    std::string openSetting;
    const INT_PTR result = Run("DLG_D008_SeparatorsCovers", [&](HWND dialog) {
        // Read inside the script, since the setting is "True" only while the dialog is open.
        Data().GetOption("IsOpenSeparatorsCoversDialog", openSetting);
        qz::ui::PressDialogOk(dialog);
        firstCaptions = TakeMessageCaptions();
        openAfterEmpty = IsWindow(dialog) && IsWindowVisible(dialog);
        qz::ui::Type(GetDlgItem(dialog, kLocationsBox), u"4");
        qz::ui::PressDialogOk(dialog);
        secondCaptions = TakeMessageCaptions();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(openSetting, "True");
    EXPECT_TRUE(openAfterEmpty);
    ASSERT_EQ(firstCaptions.size(), 1u);
    EXPECT_EQ(firstCaptions.front(), kFirstCaption);
    EXPECT_TRUE(secondCaptions.empty());
    EXPECT_EQ(Stored(), Padded({4}));
}

TEST_F(SeparatorDialogTest, AGreyedBoxIsNeitherCheckedNorStored) {
    // Without separators the box is greyed: OK closes the dialog whatever
    // it holds, and the pages stay as they were.
    ASSERT_EQ(Data().SetOption("InsertSeparators", "Off"), S_OK);
    Store({5});
    bool enabled = true;
    const INT_PTR result = Run("DLG_D008_SeparatorsCovers", [&](HWND dialog) {
        HWND box = GetDlgItem(dialog, kLocationsBox);
        enabled = qz::ui::IsEnabled(box);
        // Sets the text directly because a disabled box takes no typing. Page 1 would be out of
        // range if the box were checked.
        SetWindowTextW(box, u"1");
        PressEnter(dialog);
    });
    EXPECT_FALSE(enabled);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(TakeMessageCaptions().empty());
    // Page 5 is still there, so the 1 in the box was not stored and the stored list was not
    // cleared either.
    EXPECT_EQ(Stored(), Padded({5}));
}

// Follows the settings through three stages: 6 and 8 before, 3 while the dialog is open, and 6 and
// 8 again after Cancel. The open mark goes from "True" back to "False" in the same run.
TEST_F(SeparatorDialogTest, CancelKeepsTheStoredPagesAndTheDialogMarksItselfOpen) {
    Store({6, 8});
    std::string during;
    std::vector<LONG> storedDuring;
    const INT_PTR result = Run("DLG_D008_SeparatorsCovers", [&](HWND dialog) {
        Data().GetOption("IsOpenSeparatorsCoversDialog", during);
        qz::ui::Type(GetDlgItem(dialog, kLocationsBox), u"3");
        // Leaving the box stores the list; Cancel takes it back.
        qz::ui::SetFocusTo(GetDlgItem(dialog, kOtherField));
        storedDuring = Stored();
        qz::ui::PressDialogCancel(dialog);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(during, "True");
    EXPECT_EQ(storedDuring, Padded({3}));
    EXPECT_EQ(Option("IsOpenSeparatorsCoversDialog"), "False");
    EXPECT_EQ(Stored(), Padded({6, 8}));
}

// Only creates the dialog and asks it, without opening a window. The two RXPL rows show that the
// base class follows pfsst_UseToolTip; the ZLT row has that setting off and still expects tool
// tips.
TEST_F(SeparatorDialogTest, TransparencySeparatorsUseToolTipsOnZltModels) {
    struct Case {
        const char* pdl;
        const char* toolTips;
        bool expected;
    };
    for (const Case& c :
         {Case{"ZLT", "Off", true}, Case{"RXPL", "Off", false}, Case{"RXPL", "On", true}}) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.toolTips);
        ASSERT_EQ(Data().SetOption("PDLKind", c.pdl), S_OK);
        ASSERT_EQ(Data().SetOption("pfsst_UseToolTip", c.toolTips), S_OK);
        std::unique_ptr<Qzpf::CDspBase> display = Qzpf::CDspCreator::CreateDlgByName(
            *owner_, Data(), 1, "DLG_D009_TransparencySeparators");
        // The cast to the exact class also checks that the creator maps this dialog name to it.
        auto* dialog = dynamic_cast<Qzpf::CDlgTransparencySeparators*>(display.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->UseToolTip(), c.expected);
    }
}

}  // namespace
}  // namespace qztest
