// The watermark and form tab over the driver's watermark lists, with two
// predefined watermarks and room for three of the user's: the list's names
// and selection, New against the list's limit, Delete greyed for
// predefined watermarks and asking first, a double click acting as Edit, the
// emphasis-print question, the Defaults targets, and the registration of a
// form file with its completion message.
#include "config/options/watermark_form_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options/testing/watermark_tab_fixture.h"
#include "config/printtime/form_registration.h"
#include "config/ui/controls/msg_info.h"
#include "framework/model/os_helpers_seams.h"
#include "platform/user/controls.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"

namespace qztest {
namespace {

// The item IDs 41 to 46 here must match the table in SetUp, which ties each control name to its
// ID. Tests also use the numbers directly, so renumbering an item means changing all three places.
constexpr char kWatermarkTabScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 140
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    LISTBOX         41, 5, 5, 120, 60, LBS_NOTIFY | WS_VSCROLL
    PUSHBUTTON      "New", 42, 130, 5, 50, 14
    PUSHBUTTON      "Edit", 43, 130, 22, 50, 14
    PUSHBUTTON      "Delete", 44, 130, 39, 50, 14
    PUSHBUTTON      "Register", 45, 130, 56, 50, 14
    PUSHBUTTON      "Defaults", 46, 130, 73, 50, 14
END
)rc";

// Each test builds its own control over this dialog and hands it messages through Command, without
// a message loop. Settings and layout are plain maps in data_, so a test prepares a case by
// writing an entry and checks the result by reading it back. Whatever a control posts stays in the
// queue until Posted removes it.
class WatermarkTabTest : public WatermarkTabFixture {
  protected:
    void SetUp() override {
        WatermarkTabFixture::SetUp();
        ShowDialog(kWatermarkTabScript, "wm_tab.dll");
        // Queued answers and logged boxes from an earlier test would otherwise be taken for this
        // test's own.
        qz::ResetMessageBoxes();
        qz::ResetFileDialogs();
        UseSampleWatermarks();
        const std::pair<const char*, int> controls[] = {
            {"LST_T014_Watermark", 41},     {"BTN_T014_NewWatermark", 42},
            {"BTN_T014_EditWatermark", 43}, {"BTN_T014_DeleteWatermark", 44},
            {"BTN_T014_RegisterForm", 45},  {"BTN_T014_Defaults", 46}};
        for (const auto& [name, id] : controls)
            data_.layoutResources[{name, "Resource"}] = static_cast<UINT>(id);
        // The list is bound to "wmName", which is why picking a row changes that setting and
        // changing the setting moves the selection.
        data_.layoutFeature["LST_T014_Watermark"] = "wmName";
        data_.layoutFeature["BTN_T014_NewWatermark"] = "NewWatermarkButton";
        data_.layoutFeature["BTN_T014_EditWatermark"] = "EditWatermarkButton";
        // An action is a verb and its target. The target "DLG_D026_EditWatermark" is the name that
        // reaches OpenActionDialog, where Recording notes it.
        data_.featureAttributes[{"NewWatermarkButton", "*Action:"}] = {"OpenDialog",
                                                                       "DLG_D026_EditWatermark"};
        data_.featureAttributes[{"EditWatermarkButton", "*Action:"}] = {"OpenDialog",
                                                                        "DLG_D026_EditWatermark"};
        // The start is no watermark and no emphasis print, so the emphasis question stays away
        // unless a test turns both on. "A4" and "Landscape" are there to be found again in the
        // preview settings.
        data_.options = {{"wmName", ""},
                         {"Watermark", "None"},
                         {"UniversalEmphasisPrint", "None"},
                         {"IsNewWatermark", "False"},
                         {"NewWatermarkButton", "Push"},
                         {"EditWatermarkButton", "Push"},
                         {"PaperSize", "A4"},
                         {"Orientation", "Landscape"}};
        // One of the three user places is taken from the start, so two more watermarks fill the
        // list.
        AddUserWatermark("Mine");
    }
    void TearDown() override {
        Qzpf::ForgetKeptVersionAnswers();
        qz::ResetMessageBoxes();
        qz::ResetFileDialogs();
        WatermarkTabFixture::TearDown();
    }
    // Packs the message as Windows does for a control: the ID in the low word, the notification
    // code in the high word and the control's window in LPARAM. The return value is the control's
    // own answer, 1 for handled and 0 for not handled or failed.
    INT_PTR Command(Qzpf::CCtrlBase& control, int id, WORD code) {
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)),
                               dialog_);
        return control.OnCommand(message);
    }
    // The messages posted to the dialog since the last call.
    std::vector<MSG> Posted() {
        // Reading removes the messages, so a bare call to Posted() serves to discard what earlier
        // steps left behind.
        std::vector<MSG> posted;
        MSG msg{};
        while (PeekMessageW(&msg, dialog_, 0, 0, PM_REMOVE)) posted.push_back(msg);
        return posted;
    }
    bool PostedSettingsChanged() {
        // WM_APP + 1 is the page's refresh request. The check empties the whole queue, so a second
        // call is true only if the request was posted again in between, and other messages are
        // gone as well.
        for (const MSG& msg : Posted())
            if (msg.message == WM_APP + 1) return true;
        return false;
    }
    std::vector<std::u16string> ListTexts() {
        std::vector<std::u16string> texts;
        const LRESULT count = SendMessageW(Item(41), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXT is given no buffer size, so a row's text must fit 128 characters with its
            // terminator.
            WCHAR text[128] = {};
            SendMessageW(Item(41), LB_GETTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            texts.emplace_back(text);
        }
        return texts;
    }

    // Records the dialogs the buttons' actions open instead of opening them.
    template <class Base>
    class Recording : public Base {
      public:
        using Base::Base;
        // IDOK lets the button carry on as if the user had confirmed the editor.
        INT_PTR OpenActionDialog(const std::string& name) override {
            opened.push_back(name);
            return IDOK;
        }
        std::vector<std::string> opened;
    };
};

TEST_F(WatermarkTabTest, TheListShowsNoneAndEveryWatermarkAndFollowsWmName) {
    Qzpf::CListBox_WaterMark list(&owner_, &data_, dialog_, "LST_T014_Watermark");
    ASSERT_TRUE(list.Initialize());
    data_.options["wmName"] = "Draft";
    list.UpdateDisplay();
    EXPECT_EQ(ListTexts(),
              (std::vector<std::u16string>{u"(none)", u"Confidential", u"Draft", u"Mine"}));
    // Row 0 is "(none)", the predefined watermarks follow as rows 1 and 2 and the user's own come
    // last, so "Draft" is 2 and "Mine" is 3.
    EXPECT_EQ(SendMessageW(Item(41), LB_GETCURSEL, 0, 0), 2);
    // Picking a row names it in "wmName" and refreshes the preview settings.
    SendMessageW(Item(41), LB_SETCURSEL, 3, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE by itself, so the notification has to be delivered by
    // hand for the pick to count.
    EXPECT_EQ(Command(list, 41, LBN_SELCHANGE), 1);
    EXPECT_EQ(data_.options["wmName"], "Mine");
    // The pick loads the watermark's definition.
    EXPECT_EQ(data_.options["wmText"], "Mine text");
    // These three come from InitWatermarkPreviewSettings: the colour setting gets its default,
    // while paper size and orientation are copies of the values from SetUp.
    EXPECT_EQ(data_.options["wmPreviewInColor"], "On");
    EXPECT_EQ(data_.options["wmPreviewPaperSize"], "A4");
    EXPECT_EQ(data_.options["wmPreviewOrientation"], "Landscape");
    EXPECT_TRUE(PostedSettingsChanged());
    // "None" is the empty name, and the definition's settings go back to their defaults.
    SendMessageW(Item(41), LB_SETCURSEL, 0, 0);
    Command(list, 41, LBN_SELCHANGE);
    EXPECT_EQ(data_.options["wmName"], "");
    EXPECT_EQ(data_.options["wmText"], "");
    // A name the list does not know shows as "None".
    data_.options["wmName"] = "Gone";
    list.UpdateDisplay();
    EXPECT_EQ(SendMessageW(Item(41), LB_GETCURSEL, 0, 0), 0);
}

TEST_F(WatermarkTabTest, NewOpensTheEditorOnlyWhileTheListHasRoom) {
    Recording<Qzpf::CButton_NewWM> button(&owner_, &data_, dialog_, "BTN_T014_NewWatermark",
                                          "TAB_T014_WatermarkForm");
    button.Initialize();
    button.UpdateDisplay();
    EXPECT_EQ(Command(button, 42, BN_CLICKED), 1);
    EXPECT_EQ(button.opened, (std::vector<std::string>{"DLG_D026_EditWatermark"}));
    EXPECT_EQ(data_.options["IsNewWatermark"], "True");
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    // Full: message 29 with the limit; the editor stays shut.
    AddUserWatermark("A");
    // "Mine", "A" and "B" now make three, which is the limit.
    AddUserWatermark("B");
    // Set back by hand, so that a refused click that still wrote "True" would be noticed below.
    data_.options["IsNewWatermark"] = "False";
    EXPECT_EQ(Command(button, 42, BN_CLICKED), 1);
    EXPECT_EQ(button.opened.size(), 1u);
    EXPECT_EQ(data_.options["IsNewWatermark"], "False");
    const auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.substr(0, 5), u"4018|");
    // The message text carries the string's number followed by the two inserts, the kind of item
    // and the limit of 3.
    EXPECT_NE(boxes[0].text.find(u"4019|Watermark|3"), std::u16string::npos)
        << qz::ToUtf8(boxes[0].text);
}

TEST_F(WatermarkTabTest, EditMarksTheWatermarkAsNotNew) {
    Recording<Qzpf::CButton_EditWM> button(&owner_, &data_, dialog_, "BTN_T014_EditWatermark",
                                           "TAB_T014_WatermarkForm");
    button.Initialize();
    button.UpdateDisplay();
    // Starts from the opposite value, so the "False" checked below can only come from the click.
    data_.options["IsNewWatermark"] = "True";
    Command(button, 43, BN_CLICKED);
    EXPECT_EQ(data_.options["IsNewWatermark"], "False");
    EXPECT_EQ(button.opened, (std::vector<std::string>{"DLG_D026_EditWatermark"}));
    // Anything but a click is not the button's.
    EXPECT_EQ(Command(button, 43, BN_SETFOCUS), 0);
    EXPECT_EQ(button.opened.size(), 1u);
}

TEST_F(WatermarkTabTest, DeleteIsGreyedForPredefinedWatermarksAndAsksFirst) {
    Qzpf::CButton_DelWM button(&owner_, &data_, dialog_, "BTN_T014_DeleteWatermark",
                               "TAB_T014_WatermarkForm");
    Qzpf::CListBox_WaterMark list(&owner_, &data_, dialog_, "LST_T014_Watermark");
    list.Initialize();
    data_.options["wmName"] = "Draft";
    // The state asked for is the normal one both times; the button itself turns it into greyed or
    // enabled by looking up "wmName" in the watermark list.
    button.SetState(Qzpf::kStateNormal, nullptr);
    EXPECT_FALSE(Enabled(44));
    data_.options["wmName"] = "Mine";
    button.SetState(Qzpf::kStateNormal, nullptr);
    EXPECT_TRUE(Enabled(44));
    // A hidden button stays hidden whatever the name.
    button.SetState(Qzpf::kStateHidden, nullptr);
    EXPECT_FALSE(Shown(44));
    // The button is brought back to normal before the clicks that follow.
    button.SetState(Qzpf::kStateNormal, nullptr);

    // Cancel: nothing deleted, the page still refreshes.
    qz::PushMessageBoxAnswer({IDCANCEL, false});
    // A cancelled question still counts as a handled click, hence 1.
    EXPECT_EQ(Command(button, 44, BN_CLICKED), 1);
    EXPECT_TRUE(List().IsUserDefined(u"Mine"));
    EXPECT_TRUE(PostedSettingsChanged());
    auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.substr(0, 5), u"4022|");
    EXPECT_EQ(boxes[0].text.substr(0, 10), u"4023|Mine");
    // 65 is MB_OKCANCEL (1) plus MB_ICONINFORMATION (64).
    EXPECT_EQ(boxes[0].style, 65u);
    // OK: the name read again is deleted and the list takes the focus.
    qz::PushMessageBoxAnswer({IDOK, false});
    EXPECT_EQ(Command(button, 44, BN_CLICKED), 1);
    EXPECT_FALSE(List().IsUserDefined(u"Mine"));
    // The name is emptied along with the deletion, so the setting does not point at a watermark
    // that is gone.
    EXPECT_EQ(data_.options["wmName"], "");
    EXPECT_EQ(GetFocus(), Item(41));
    EXPECT_TRUE(PostedSettingsChanged());
    // A delete the list refuses (no such user watermark) reports failure and still refreshes.
    data_.options["wmName"] = "Mine";
    qz::PushMessageBoxAnswer({IDOK, false});
    // "Mine" was deleted above and is only put back as a name, so the list has nothing to remove:
    // the answer is 0 even though the user pressed OK.
    EXPECT_EQ(Command(button, 44, BN_CLICKED), 0);
    EXPECT_TRUE(PostedSettingsChanged());
}

TEST_F(WatermarkTabTest, DoubleClickActsAsEditOnlyWhileEditIsEnabled) {
    Qzpf::CListBox_WaterMark list(&owner_, &data_, dialog_, "LST_T014_Watermark");
    list.Initialize();
    // Discards whatever Initialize may have posted, since the count below has to be exactly one.
    Posted();
    EXPECT_EQ(Command(list, 41, LBN_DBLCLK), 1);
    auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    // The double click posts the same WM_COMMAND that a click on Edit would produce, so the editor
    // opens only after the list's own handler has returned.
    EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(posted[0].wParam), 43);
    EXPECT_EQ(HIWORD(posted[0].wParam), BN_CLICKED);
    EnableWindow(Item(43), FALSE);
    // A greyed Edit button still leaves the double click handled (1); it just posts nothing. Only
    // the missing ID further down gives 0.
    EXPECT_EQ(Command(list, 41, LBN_DBLCLK), 1);
    EXPECT_TRUE(Posted().empty());
    // Without the Edit button's ID the click is not handled.
    data_.layoutResources.erase({"BTN_T014_EditWatermark", "Resource"});
    EXPECT_EQ(Command(list, 41, LBN_DBLCLK), 0);
}

TEST_F(WatermarkTabTest, ChoosingAWatermarkWhileEmphasisPrintIsOnAsks) {
    Qzpf::CListBox_WaterMark list(&owner_, &data_, dialog_, "LST_T014_Watermark");
    list.Initialize();
    list.UpdateDisplay();
    // Turned on only after the first display, so that the pick is what brings up the question.
    data_.options["UniversalEmphasisPrint"] = "Strong";
    // Yes: emphasis off, the watermark stays.
    qz::PushMessageBoxAnswer({IDYES, false});
    SendMessageW(Item(41), LB_SETCURSEL, 2, 0);
    Command(list, 41, LBN_SELCHANGE);
    // The single box expected below covers both the pick and this display: after Yes the emphasis
    // is off, so there is no conflict left to ask about.
    list.UpdateDisplay();
    EXPECT_EQ(data_.options["UniversalEmphasisPrint"], "None");
    EXPECT_EQ(data_.options["wmName"], "Draft");
    auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // The low four bits of a message box style select its buttons; the icon bits are left
    // unchecked.
    EXPECT_EQ(boxes[0].style & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(SendMessageW(Item(41), LB_GETCURSEL, 0, 0), 2);
    // Asked directly: Yes changes nothing the list shows.
    data_.options["UniversalEmphasisPrint"] = "Strong";
    qz::PushMessageBoxAnswer({IDYES, false});
    // False although a setting changed, because Yes touches only the emphasis, which the list does
    // not show. The return value tells whether the list's own display is out of date.
    EXPECT_FALSE(list.CheckEmphasisConflict());
    EXPECT_EQ(data_.options["UniversalEmphasisPrint"], "None");
    EXPECT_EQ(qz::TakeMessageBoxLog().size(), 1u);
    // No: the watermark is cleared and the page refreshes; the list shows "None".
    data_.options["UniversalEmphasisPrint"] = "Strong";
    // Drops the refresh requests of the earlier steps, so the one found below belongs to the
    // answer No.
    Posted();
    qz::PushMessageBoxAnswer({IDNO, false});
    // The display alone is enough to raise the question, with no pick before it, when both
    // settings are on.
    list.UpdateDisplay();
    EXPECT_EQ(data_.options["wmName"], "");
    EXPECT_EQ(data_.options["UniversalEmphasisPrint"], "Strong");
    EXPECT_TRUE(PostedSettingsChanged());
    EXPECT_EQ(qz::TakeMessageBoxLog().size(), 1u);
    // The refresh it asked for shows "None" and asks nothing.
    list.UpdateDisplay();
    EXPECT_EQ(SendMessageW(Item(41), LB_GETCURSEL, 0, 0), 0);
    // No watermark chosen, or emphasis off or unreadable: no question.
    EXPECT_FALSE(list.CheckEmphasisConflict());
    data_.options["wmName"] = "Draft";
    data_.options["UniversalEmphasisPrint"] = "None";
    list.UpdateDisplay();
    EXPECT_FALSE(list.CheckEmphasisConflict());
    data_.options.erase("UniversalEmphasisPrint");
    EXPECT_FALSE(list.CheckEmphasisConflict());
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
}

TEST_F(WatermarkTabTest, DefaultsReachEveryElementBelowTheEditDialog) {
    data_.layoutChildren["DLG_D026_EditWatermark"] = {"GRP_D026_Font", "CHK_D026_Bold"};
    Qzpf::CUICmd_Default_T014 command(&data_, "DLG_D026_EditWatermark", 1);
    std::vector<std::string> targets;
    command.CollectTargets("DLG_D026_EditWatermark", targets);
    // The element itself comes first and its children follow in layout order.
    EXPECT_EQ(targets, (std::vector<std::string>{"DLG_D026_EditWatermark", "GRP_D026_Font",
                                                 "CHK_D026_Bold"}));
    targets.clear();
    command.CollectTargets("TAB_Unknown", targets);
    // A name without children in the layout still yields itself, so it is reset as a single
    // element.
    EXPECT_EQ(targets, (std::vector<std::string>{"TAB_Unknown"}));
}

// A registration whose outcome the test sets.
class ScriptedRegistration : public Qzpf::CUICmd_RegisterForm {
  public:
    ScriptedRegistration(Qzpf::IDataMgr* data, HWND owner, std::u16string path, INT_PTR result,
                         std::vector<std::u16string>* paths)
        : CUICmd_RegisterForm(data, owner, path), result_(result) {
        // The path is noted when the command is made, not when it runs. The base is initialised
        // before this body, so it has its path before the string is moved away.
        paths->push_back(std::move(path));
    }
    // Nothing is sent to a device; the button sees only the chosen result.
    INT_PTR Execute() override { return result_; }

  private:
    INT_PTR result_;
};

class TestRegisterButton : public Qzpf::CButton_OpenRegisterForm {
  public:
    using CButton_OpenRegisterForm::CButton_OpenRegisterForm;
    std::unique_ptr<Qzpf::CUICmd_RegisterForm> CreateRegisterCommand(
        const std::u16string& path) override {
        // A new command is made for each click and takes the value `result` has at that moment, so
        // a test can change the outcome between clicks. The command gets a pointer to `paths`,
        // which belongs to the button.
        return std::make_unique<ScriptedRegistration>(GetDataMgr(), GetDialog(), path, result,
                                                      &paths);
    }
    INT_PTR result = 1;
    std::vector<std::u16string> paths;
};

TEST_F(WatermarkTabTest, ARegisteredFormBecomesTheOverlayNameAfterOK) {
    setOsVersion(5, 1);
    Qzpf::ForgetKeptVersionAnswers();
    // Two dots in the name tell a cut at the last one ("letter.head") from a cut at the first
    // ("letter").
    writeFile(u"C:\\Forms\\letter.head.prn", "form");
    // The "%s" receives the browse filter, giving "Form files (*.prn)" as the filter's visible
    // half, checked below.
    data_.defaultStrings[20413] = u"Form files (%s)";
    data_.featureNames["FormBrowseFilter"] = u"*.prn";
    data_.featureNames["FormBrowseTitle"] = u"Register a form";
    data_.options["FormFolder"] = "C:\\Forms";
    data_.options["FormOverlayName"] = "old";
    TestRegisterButton button(&owner_, &data_, dialog_, "BTN_T014_RegisterForm",
                              "TAB_T014_WatermarkForm");
    // Sent and confirmed: the name up to its last dot.
    qz::PushFileDialogAnswer({u"C:\\Forms\\letter.head.prn"});
    // Both answers are queued before the click because the file dialog and the message box run one
    // after the other inside OnCommand.
    qz::PushMessageBoxAnswer({IDOK, false});
    // 0 is returned after a success too, so the outcome has to be read from the settings, the
    // posted messages and the logs.
    EXPECT_EQ(Command(button, 45, BN_CLICKED), 0);
    EXPECT_EQ(button.paths, (std::vector<std::u16string>{u"C:\\Forms\\letter.head.prn"}));
    EXPECT_EQ(data_.options["FormOverlayName"], "letter.head");
    EXPECT_TRUE(PostedSettingsChanged());
    EXPECT_EQ(GetFocus(), Item(45));
    auto dialogs = qz::TakeFileDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, u"Register a form");
    EXPECT_EQ(dialogs[0].filter, (std::vector<std::u16string>{u"Form files (*.prn)", u"*.prn"}));
    // 0x1804 is OFN_FILEMUSTEXIST (0x1000), OFN_PATHMUSTEXIST (0x800) and OFN_HIDEREADONLY (0x4).
    // The mask demands these three and leaves other flags open.
    EXPECT_EQ(dialogs[0].flags & 0x1804, 0x1804u);
    auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.substr(0, 6), u"23084|");
    // The message names the file with its extension; only the overlay setting gets the shortened
    // name.
    EXPECT_EQ(boxes[0].text.substr(0, 21), u"23085|letter.head.prn");
    EXPECT_EQ(boxes[0].style, 65u);

    // Cancel in the completion message keeps the name.
    data_.options["FormOverlayName"] = "old";
    qz::PushFileDialogAnswer({u"C:\\Forms\\letter.head.prn"});
    qz::PushMessageBoxAnswer({IDCANCEL, false});
    Command(button, 45, BN_CLICKED);
    EXPECT_EQ(data_.options["FormOverlayName"], "old");
    // A failed registration shows nothing more.
    button.result = 0;
    // Empties the log of the cancelled round, so the check below sees only boxes from the failed
    // registration.
    qz::TakeMessageBoxLog();
    qz::PushFileDialogAnswer({u"C:\\Forms\\letter.head.prn"});
    Command(button, 45, BN_CLICKED);
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    EXPECT_EQ(data_.options["FormOverlayName"], "old");
    // A cancelled file dialog sends nothing.
    button.paths.clear();
    qz::PushFileDialogAnswer({std::nullopt});
    // The result matches that of a successful round; the empty `paths` is what shows that no
    // command was made.
    EXPECT_EQ(Command(button, 45, BN_CLICKED), 0);
    EXPECT_TRUE(button.paths.empty());
}

TEST(WatermarkFormNames, OverlayNameIsCutAtTheLastDot) {
    EXPECT_EQ(Qzpf::FormNameWithoutExtension(u"letter.head.prn"), u"letter.head");
    EXPECT_EQ(Qzpf::FormNameWithoutExtension(u"letter"), u"letter");
    // The only dot is the first character, so nothing remains before the cut.
    EXPECT_EQ(Qzpf::FormNameWithoutExtension(u".prn"), u"");
    EXPECT_EQ(Qzpf::FormNameWithoutExtension(u""), u"");
    EXPECT_EQ(Qzpf::ReplaceFirstPlaceholder(u"A (%s) %s %d", u"*.prn"), u"A (*.prn) %s %d");
    EXPECT_EQ(Qzpf::ReplaceFirstPlaceholder(u"no place", u"x"), u"no place");
    // The inserted text is not searched again: its own "%s" and "%n" come out unchanged.
    EXPECT_EQ(Qzpf::ReplaceFirstPlaceholder(u"%s", u"%s%n"), u"%s%n");
}

}  // namespace
}  // namespace qztest
