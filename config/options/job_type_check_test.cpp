// The job-type check as a user meets it: the basic tab of the sample on a
// property sheet, a job type without the value it needs, the message, and the
// dialog of that value opened with the focus on its field, where the user
// types the value (or cancels).
#include "config/options/job_type_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/options/testing/job_type_ids.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/prsht.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The site's job types add the two mailbox kinds of the vector command set.
constexpr char kJobTypeSite[] = R"(
*Feature: MinDigitPasscode
{
    *InputType: PickOne
    *DefaultOption: 4
    *OEMDataType: TEMPORARY
    *Option: 4
    {
    }
}
*Feature: JobType
{
    *rcNameID: RES.1260
    *InputType: PickOne
    *DefaultOption: NormalPrint
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: NormalPrint
    {
        *rcNameID: RES.1261
    }
    *Option: SecurePrint
    {
        *rcNameID: RES.1262
    }
    *Option: SamplePrint
    {
        *rcNameID: RES.1263
    }
    *Option: SaveToMailBox
    {
        *rcNameID: RES.1264
    }
    *Option: PrivateMailBox
    {
        *rcNameID: RES.1268
    }
    *Option: PublicMailBox
    {
        *rcNameID: RES.1269
    }
    *Option: Form
    {
        *rcNameID: RES.1267
    }
}
)";

class JobTypeCheckTest : public DisplayWindowTest {
  protected:
    std::string ExtraSite() const override { return kJobTypeSite; }
    void SetUp() override {
        DisplayWindowTest::SetUp();
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    }
    void TearDown() override {
        if (sheet_ && IsWindow(sheet_)) DestroyWindow(sheet_);
        tab_.reset();
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    // The basic tab, alone on a sheet.
    void OpenBasicTab() {
        owner_ = &Owner();
        tab_ = Qzpf::CDspCreator::CreateTabByName(*owner_, Data(), 1, "TAB_T013_Basic");
        auto* tab = dynamic_cast<Qzpf::CDspTab*>(tab_.get());
        ASSERT_NE(tab, nullptr);
        ASSERT_NE(tab->CreatePage(), 0);
        sheet_ = ShowSheet(*owner_);
        ASSERT_NE(sheet_, nullptr);
        page_ = tab->GetWindow();
        qz::PumpMessages();
        qz::TakeMessageBoxLog();
    }
    void Set(const char* feature, const std::string& value) {
        ASSERT_EQ(Data().SetOption(feature, value), S_OK) << feature;
    }
    void SetText(const char* feature, const std::u16string& value) {
        ASSERT_EQ(Data().SetOptionW(feature, value), S_OK) << feature;
    }
    std::u16string Text(const char* feature) {
        std::u16string value;
        Data().GetOptionW(feature, value);
        return value;
    }

    // What the dialog of a refusal showed: its template, the field with the
    // focus; the script then types `typed` there and presses OK (or Cancel
    // when `cancel`).
    struct Seen {
        int dialog = 0;
        int focused = 0;
    };
    void ScriptDialogs(Seen& seen, std::u16string typed, bool cancel) {
        for (int id : {kSecurePrintTemplate, kSamplePrintTemplate, kMailboxTemplate,
                       kPrivateMailboxTemplate, kPublicMailboxTemplate, kFormTemplate}) {
            qz::SetDialogScript(id, [&seen, id, typed, cancel](HWND dialog) {
                seen.dialog = id;
                HWND focus = GetFocus();
                seen.focused = focus ? GetDlgCtrlID(focus) : 0;
                if (focus && !typed.empty()) qz::ui::Type(focus, typed);
                if (cancel)
                    qz::ui::PressDialogCancel(dialog);
                else
                    qz::ui::PressDialogOk(dialog);
            });
        }
    }

    TestUIInfo* owner_ = nullptr;
    std::unique_ptr<Qzpf::CDspBase> tab_;
    HWND sheet_ = nullptr;
    HWND page_ = nullptr;
};

TEST_F(JobTypeCheckTest, AMissingValueShowsItsMessageAndOpensItsFieldOnLeavingThePage) {
    struct Case {
        const char* jobType;
        const char* userId;
        const char* passcode;
        const char* mailbox;
        const char* retrieve;
        const char* docName;
        const char* formName;
        std::u16string caption;  // empty: no message, the page may be left
        int dialog;
        int field;
    };
    const Case cases[] = {
        {"NormalPrint", "", "", "0", "Auto", "", "", u"", 0, 0},
        {"SecurePrint", "", "1234", "0", "Auto", "", "", u"Settings Conflict", kSecurePrintTemplate,
         kUserIdField},
        // One digit short of the description's four.
        {"SecurePrint", "anna", "123", "0", "Auto", "", "", u"Value Too Long", kSecurePrintTemplate,
         kPasscodeField},
        // No passcode at all is shorter than the minimum too.
        {"SecurePrint", "anna", "", "0", "Auto", "", "", u"Value Too Long", kSecurePrintTemplate,
         kPasscodeField},
        {"SecurePrint", "anna", "1234", "0", "Auto", "", "", u"", 0, 0},
        {"SamplePrint", "", "", "0", "Auto", "", "", u"Settings Conflict", kSamplePrintTemplate,
         kUserIdField},
        {"SamplePrint", "anna", "", "0", "Auto", "", "", u"", 0, 0},
        {"PrivateMailBox", "anna", "12", "0", "Auto", "", "", u"Value Too Long",
         kPrivateMailboxTemplate, kPasscodeField},
        {"PrivateMailBox", "", "1234", "0", "Auto", "", "", u"Settings Conflict",
         kPrivateMailboxTemplate, kUserIdField},
        // No passcode is asked of a public mailbox.
        {"PublicMailBox", "anna", "", "0", "Auto", "", "", u"", 0, 0},
        {"PublicMailBox", "", "", "0", "Auto", "", "", u"Settings Conflict", kPublicMailboxTemplate,
         kUserIdField},
        {"SaveToMailBox", "", "", "0", "Auto", "", "", u"Setting Required", kMailboxTemplate,
         kMailboxField},
        // Documents retrieved all at once need no name.
        {"SaveToMailBox", "", "", "5", "Auto", "", "", u"", 0, 0},
        {"SaveToMailBox", "", "", "5", "Manual", "", "", u"Setting Required", kMailboxTemplate,
         kDocNameField},
        {"SaveToMailBox", "", "", "5", "Manual", "report", "", u"", 0, 0},
        {"Form", "", "", "0", "Auto", "", "", u"Text Length", kFormTemplate, kFormNameField},
        {"Form", "", "", "0", "Auto", "", "letter", u"", 0, 0},
    };
    OpenBasicTab();
    auto* tab = dynamic_cast<Qzpf::CDspTab*>(tab_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.jobType) + " user '" + c.userId + "' passcode '" + c.passcode +
                     "' mailbox " + c.mailbox + " " + c.retrieve);
        Set("JobType", c.jobType);
        Set("SecurePrintUserID", c.userId);
        Set("SecurePrintPasscode", c.passcode);
        Set("MailboxNumber", c.mailbox);
        Set("RetrieveDocType", c.retrieve);
        Set("RetrieveDocName", c.docName);
        Set("FormName", c.formName);
        Seen seen;
        ScriptDialogs(seen, u"", true);
        const bool mayLeave = c.caption.empty();
        EXPECT_EQ(tab->ValidateDisplay(), mayLeave);
        const auto boxes = qz::TakeMessageBoxLog();
        if (mayLeave) {
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : qz::ToUtf8(boxes[0].text));
        } else {
            // (Cancel pressed on a field still too short may add the field's own.)
            ASSERT_GE(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, c.caption);
            EXPECT_EQ(boxes[0].owner, page_);
        }
        EXPECT_EQ(seen.dialog, c.dialog);
        EXPECT_EQ(seen.focused, c.field);
        // A cancelled dialog leaves the settings as they were.
        EXPECT_EQ(Text("JobType"), qz::ToUtf16(c.jobType));
        qz::PumpMessages();
    }
}

TEST_F(JobTypeCheckTest, LeavingTheBasicTabWithoutAUserIdBringsTheUserToTheField) {
    OpenBasicTab();
    Set("JobType", "SecurePrint");
    Set("SecurePrintUserID", "");
    Set("SecurePrintPasscode", "4711");
    Seen seen;
    ScriptDialogs(seen, u"anna", false);
    // Leaving the page: the sheet asks it with PSN_KILLACTIVE.
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = sheet_;
    notify.hdr.code = PSN_KILLACTIVE;
    EXPECT_EQ(SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)), TRUE);
    EXPECT_EQ(GetWindowLongPtrW(page_, DWLP_MSGRESULT), TRUE);
    EXPECT_EQ(seen.dialog, kSecurePrintTemplate);
    EXPECT_EQ(seen.focused, kUserIdField);
    // What the user typed there is the setting; the next leave passes.
    EXPECT_EQ(Text("SecurePrintUserID"), u"anna");
    qz::TakeMessageBoxLog();
    seen = Seen{};
    EXPECT_EQ(SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)), FALSE);
    EXPECT_EQ(seen.dialog, 0);
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
}

TEST_F(JobTypeCheckTest, TheFirstOpeningChecksTheMailboxJobAfterItsMessagesAndRefreshesOnce) {
    OpenBasicTab();
    auto* tab = dynamic_cast<Qzpf::CDspTab*>(tab_.get());
    Set("JobType", "SaveToMailBox");
    Set("MailboxNumber", "0");
    Seen seen;
    ScriptDialogs(seen, u"42", false);
    const int refreshes = tab->RefreshCount();
    // The first opening posts WM_APP+2 once the page is up.
    SendMessageW(page_, Qzpf::kMsgShowDeferred, 0, 0);
    EXPECT_EQ(seen.dialog, kMailboxTemplate);
    EXPECT_EQ(seen.focused, kMailboxField);
    ASSERT_EQ(qz::TakeMessageBoxLog().size(), 1u);
    EXPECT_EQ(Text("MailboxNumber"), u"42");
    qz::PumpMessages();
    EXPECT_EQ(tab->RefreshCount(), refreshes + 1);
    // With the number in place the rebuild only refreshes.
    seen = Seen{};
    SendMessageW(page_, Qzpf::kMsgShowDeferred, 0, 0);
    qz::PumpMessages();
    EXPECT_EQ(seen.dialog, 0);
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    EXPECT_EQ(tab->RefreshCount(), refreshes + 2);
}

TEST_F(JobTypeCheckTest, ApplyingTheBasicTabKeepsThePreviousSetWithoutSecrets) {
    OpenBasicTab();
    Set("JobType", "SecurePrint");
    Set("SecurePrintUserID", "anna");
    Set("SecurePrintPasscode", "4711");
    Set("Orientation", "Landscape");
    qz::ui::PressOk(sheet_);
    qz::PumpMessages();
    Qzpf::CUICmd_Favorite store(&Data());
    const std::u16string previous = store.GetPreviousFavoriteName();
    std::u16string value;
    bool usedDefault = false;
    EXPECT_TRUE(store.ReadFavoriteValue(previous, "Orientation", value, usedDefault));
    EXPECT_EQ(value, u"Landscape");
    // The passcode is typed for each job and never kept.
    store.ReadFavoriteValue(previous, "SecurePrintPasscode", value, usedDefault);
    EXPECT_NE(value, u"4711");
    const auto& storable = store.GetStorableFeatures();
    for (const char* secret : {"SecurePrintPasscode", "SecurePrintPassword", "DocProp"})
        EXPECT_EQ(std::count(storable.begin(), storable.end(), secret), 0) << secret;
}

TEST_F(JobTypeCheckTest, TheZoomFieldIsReadOnlyWhileNothingScalesThePage) {
    OpenBasicTab();
    auto* tab = dynamic_cast<Qzpf::CDspTab*>(tab_.get());
    Qzpf::CCtrlBase* zoom = nullptr;
    for (size_t i = 0; i < tab->ControlCount(); ++i)
        if (tab->ControlAt(i)->GetName() == "EDT_T013_SpecifyZoomValue") zoom = tab->ControlAt(i);
    ASSERT_NE(zoom, nullptr);
    HWND field = GetDlgItem(page_, 1297);
    struct Case {
        const char* applicationZoom;
        const char* layout;
        const char* pagesPerSheet;
        bool readOnly;
    };
    // One page a sheet and no booklet leave the page unscaled by the driver,
    // as the poster does.
    for (const Case& c :
         {Case{"Off", "Poster", "None", true}, Case{"On", "Poster", "None", false},
          Case{"Off", "None", "None", true}, Case{"On", "None", "None", false},
          Case{"Off", "None", "2Up", false}, Case{"Off", "Booklet", "None", false}}) {
        Set("ApplicationZoom", c.applicationZoom);
        Set("PageLayout", c.layout);
        Set("MultipleUp", c.pagesPerSheet);
        zoom->ApplyUpdate(0, false);
        EXPECT_EQ((GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY) != 0, c.readOnly)
            << c.applicationZoom << " " << c.layout << " " << c.pagesPerSheet;
    }
    // Checking the application zoom starts it at 100 % in the zoom field.
    Set("ApplicationZoom", "Off");
    Set("PageLayout", "None");
    SendMessageW(page_, Qzpf::kMsgSettingsChanged, 0, 0);
    ASSERT_TRUE(qz::ui::Click(GetDlgItem(page_, 1296)));
    qz::PumpMessages();
    std::string value;
    Data().GetOption("ApplicationZoom", value);
    EXPECT_EQ(value, "On");
    Data().GetOption("SpecifyZoomValue", value);
    EXPECT_EQ(value, "100");
    EXPECT_EQ(GetFocus(), field);
}

TEST(FavoriteStorableFeatureTest, SomeFeaturesAreNeverStored) {
    struct Case {
        const char* feature;
        BYTE flag;
        bool storable;
    };
    for (const Case& c : {Case{"DocProp", 0, false}, Case{"DocProp", 1, false},
                          Case{"PrintPositionBitmap", 0, false}, Case{"PJLOutputBin", 0, false},
                          Case{"OpenAdvancedPaperSelection", 0, false},
                          Case{"PageLayout_Poster", 0, false}, Case{"DeviceCollate", 0, true},
                          Case{"DeviceCollate", 1, false}, Case{"DeviceCollate", 2, true},
                          Case{"Orientation", 1, true}, Case{"PageLayout", 0, true}})
        EXPECT_EQ(Qzpf::IsFavoriteStorableFeature(c.feature, c.flag), c.storable)
            << c.feature << " " << int{c.flag};
}

}  // namespace
}  // namespace qztest
