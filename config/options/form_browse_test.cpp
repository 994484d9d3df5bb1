// Choosing a form file: the Browse button fills the folder and the name from
// the file dialog only when both fit their limits and the name's characters
// are allowed (else message 48 and the dialog again), a cancel changes
// nothing, and the name and overlay boxes' checks and storing.
#include "config/options/form_browse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "framework/model/os_helpers_seams.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/user/controls.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"

namespace qztest {
namespace {

// Answers each string request with its own id, so that a test can tell from a caption which
// message was shown: id 4069 becomes "4069|" followed by the inserted text.
class FormBrowseData : public LayoutDataMgr {
  public:
    bool LoadResourceString(std::u16string_view, UINT id, std::u16string& text) override {
        text = qz::ToUtf16(std::to_string(id)) + u"|%1";
        return true;
    }
    bool GetDefaultDll(const char*, std::u16string& dlls) override {
        dlls = u"qzstr.dll";
        return true;
    }
};

constexpr char kFormBrowseScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 80
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    PUSHBUTTON      "Browse", 51, 5, 5, 50, 14
    PUSHBUTTON      "Browse", 52, 60, 5, 50, 14
    EDITTEXT        53, 5, 25, 120, 14
    EDITTEXT        54, 5, 45, 120, 14
END
)rc";

// Builds a dialog with two Browse buttons and two edit boxes, and binds the control names to items
// 51 to 54 through the layout data. The file dialogs and message boxes are scripted and logged, so
// both logs are reset before and after each test.
class FormBrowseTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        OptionDialogTest::SetUp();
        ShowDialog(kFormBrowseScript, "form_browse.dll");
        qz::ResetMessageBoxes();
        qz::ResetFileDialogs();
        // Version 5.1 lies before Vista, which makes BrowseForm add 0x4 to the dialog flags. The
        // kept version answers are dropped right after, so that an earlier test's answer can't
        // decide the flags.
        setOsVersion(5, 1);
        Qzpf::ForgetKeptVersionAnswers();
        data_.manager = &model_;
        data_.layoutResources[{"BTN_D047_Browse", "Resource"}] = 51;
        data_.layoutResources[{"BTN_T014_Browse", "Resource"}] = 52;
        data_.layoutResources[{"EDT_D047_FormName", "Resource"}] = 53;
        data_.layoutResources[{"EDT_T014_FormOverlayName", "Resource"}] = 54;
        data_.layoutFeature["EDT_D047_FormName"] = "FormName";
        data_.layoutFeature["EDT_T014_FormOverlayName"] = "FormOverlayName";
        data_.defaultStrings[20413] = u"Forms (%s)";
        data_.featureNames["FormBrowseFilter"] = u"*.prn";
        data_.featureNames["FormBrowseTitle"] = u"Forms";
        data_.featureNames["FormOverlayName"] = u"&Overlay name";
        for (const char* feature : {"FormFolder", "FormName", "FormOverlayName"}) {
            // All three features start with a limit of 12 characters; the folder's is raised to 20
            // below, so this loop has to run first.
            data_.featureAttributes[{feature, "*MaxLength:"}] = {"12"};
            model_.featureAttributes[{feature, "*MinMaxSb:"}] = {"20,7E"};
        }
        data_.featureAttributes[{"FormFolder", "*MaxLength:"}] = {"20"};
        data_.options = {
            {"FormFolder", "C:\\Old\\"}, {"FormName", "old"}, {"FormOverlayName", "ov"}};
        for (const char* file :
             {"C:\\Forms\\a.b.prn", "C:\\Forms\\café.prn", "C:\\Forms\\averyverylongname.prn",
              "C:\\Forms\\Deeper\\Deepest\\x.prn"})
            writeFile(qz::ToUtf16(file), "form");
    }
    void TearDown() override {
        qz::ResetMessageBoxes();
        qz::ResetFileDialogs();
        Qzpf::ForgetKeptVersionAnswers();
        OptionDialogTest::TearDown();
    }
    // Sends the button the same WM_COMMAND a real click would bring, and hands back OnCommand's
    // result, which is 1 for a handled click.
    INT_PTR Click(Qzpf::CCtrlBase& button, int id) {
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                               reinterpret_cast<LPARAM>(Item(id)), dialog_);
        return button.OnCommand(message);
    }

    FakeDeviceModelMgr model_;
    FormBrowseData data_;
};

// Four answers are queued for a single click, so the loop in BrowseForm has to consume three
// refusals before it stores the fourth.
TEST_F(FormBrowseTest, TheChoiceIsTakenOnlyWhenItFits) {
    Qzpf::CButton_BrowseForm overlay(&owner_, &data_, dialog_, "BTN_T014_Browse",
                                     "TAB_T014_WatermarkForm");
    // Too long a name, a name outside the allowed characters, a folder
    // longer than 20: each brings message 48 and the dialog again.
    qz::PushFileDialogAnswer({u"C:\\Forms\\averyverylongname.prn"});
    // Four characters fit the limit of 12, so only the check of allowed characters can refuse this
    // name.
    qz::PushFileDialogAnswer({u"C:\\Forms\\café.prn"});
    // The name "x" is fine here, but the folder "C:\Forms\Deeper\Deepest\" has 24 characters
    // against a limit of 20.
    qz::PushFileDialogAnswer({u"C:\\Forms\\Deeper\\Deepest\\x.prn"});
    qz::PushFileDialogAnswer({u"C:\\Forms\\a.b.prn"});
    EXPECT_EQ(Click(overlay, 52), 1);
    EXPECT_EQ(data_.options["FormFolder"], "C:\\Forms\\");
    // Only the last extension is cut off, so "a.b.prn" leaves "a.b".
    EXPECT_EQ(data_.options["FormOverlayName"], "a.b");
    // The overlay button must leave the other name feature alone.
    EXPECT_EQ(data_.options["FormName"], "old");
    EXPECT_EQ(GetFocus(), Item(52));
    const auto dialogs = qz::TakeFileDialogLog();
    // One dialog for each queued answer: three refused and one taken.
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].title, u"Forms");
    EXPECT_EQ(dialogs[0].filter, (std::vector<std::u16string>{u"Forms (*.prn)", u"*.prn"}));
    // 0x1800 asks for an existing overlay and 0x4 comes from the version set in SetUp.
    EXPECT_EQ(dialogs[0].flags & 0x1804, 0x1804u);
    const auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& box : boxes) {
        // Captions beginning with 4069 identify message 48 through the id that LoadResourceString
        // puts in front.
        EXPECT_EQ(box.caption.substr(0, 5), u"4069|");
        EXPECT_EQ(box.style, 48u);
    }
    // Cancel: nothing changes.
    qz::PushFileDialogAnswer({std::nullopt});
    // The accepted choice above has already written options, so the log is emptied to show the
    // writes of the cancelled click alone.
    data_.setCalls.clear();
    Click(overlay, 52);
    EXPECT_TRUE(data_.setCalls.empty());
    EXPECT_EQ(data_.options["FormOverlayName"], "a.b");
}

// The other button name switches both the target option and the flags. The second half calls
// CheckFormPath directly, to reach the exact limits without a dialog.
TEST_F(FormBrowseTest, TheFormNameDialogMayNameANewFile) {
    Qzpf::CButton_BrowseForm name(&owner_, &data_, dialog_, "BTN_D047_Browse", "DLG_D047_FormName");
    EXPECT_EQ(name.NameFeature(), "FormName");
    qz::PushFileDialogAnswer({u"C:\\Forms\\a.b.prn"});
    Click(name, 51);
    EXPECT_EQ(data_.options["FormName"], "a.b");
    EXPECT_EQ(data_.options["FormOverlayName"], "ov");
    const auto dialogs = qz::TakeFileDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    // 0x804 is 0x800 with 0x4; bit 0x1000, which the overlay button sets, must be absent.
    EXPECT_EQ(dialogs[0].flags & 0x1804, 0x804u);
    // The limits' edges: both empty pass; exactly at the limits passes.
    EXPECT_TRUE(name.CheckFormPath(u"", u""));
    EXPECT_TRUE(name.CheckFormPath(std::u16string(20, u'f'), std::u16string(12, u'n')));
    EXPECT_FALSE(name.CheckFormPath(std::u16string(21, u'f'), u"n"));
    // The name has 13 characters against a limit of 12, while the folder is well inside its own.
    EXPECT_FALSE(name.CheckFormPath(u"C:\\", std::u16string(13, u'n')));
    // These full-width letters number only four, so it is the character check that refuses them.
    EXPECT_FALSE(name.CheckFormPath(u"C:\\", u"ｆｕｌｌ"));
    // Without a limit nothing fits.
    data_.featureAttributes.erase({"FormName", "*MaxLength:"});
    // With the attribute gone the limit reads as -1, and even a single allowed letter is refused.
    EXPECT_FALSE(name.CheckFormPath(u"C:\\", u"n"));
}

// Covers the two edit boxes without a file dialog: what the form name box accepts, and that the
// overlay box stores its text on leaving while its message comes only from ShowInputError.
TEST_F(FormBrowseTest, NameAndOverlayBoxes) {
    Qzpf::CEditBox_FormName formName(&owner_, &data_, dialog_, "EDT_D047_FormName");
    formName.Initialize();
    formName.UpdateDisplay();
    EXPECT_TRUE(formName.IsValidText(u""));
    EXPECT_TRUE(formName.IsValidText(u"letter"));
    // Thirteen characters exceed the limit of 12, so the base class's check still applies to text
    // that isn't empty.
    EXPECT_FALSE(formName.IsValidText(std::u16string(13, u'n')));
    formName.ShowInputError();
    auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.substr(0, 5), u"4067|");

    Qzpf::CEditBox_FormOverlayName overlay(&owner_, &data_, dialog_, "EDT_T014_FormOverlayName");
    overlay.Initialize();
    overlay.UpdateDisplay();
    SetWindowTextW(Item(54), u"letterhead");
    Qzpf::CMsgInfo leave(WM_COMMAND, MAKEWPARAM(54, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(Item(54)), dialog_);
    // The notification goes in through OnCommand, which shows that EN_KILLFOCUS is routed to
    // OnKillFocus.
    EXPECT_EQ(overlay.OnCommand(leave), 1);
    EXPECT_EQ(data_.options["FormOverlayName"], "letterhead");
    // Leaving the box stores without judging the text, so no message may have appeared yet.
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    overlay.ShowInputError();
    boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.substr(0, 5), u"4125|");
    // The feature's display name is "&Overlay name"; the message must show it without the mnemonic
    // sign.
    EXPECT_EQ(boxes[0].text, u"4126|Overlay name");
}

}  // namespace
}  // namespace qztest
