// The start-of-job checks as the job meets them: the job type each device
// can hold, the refusals with their messages, the downgrade a user may
// accept, the accounting pop-up's rules, the one-time fax file, the pop-up
// programs' command lines (read back as the started program splits them) and
// the accounting web page's address.
#include "config/printtime/start_job_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/jobheader/job_info_record.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/process.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "testing/machine_fixture.h"

namespace qztest {
namespace {

using CheckOptions = std::map<std::string, std::string>;

// Every string is "#" and its number: a box shows which message it is.
class NumberedStrings : public Qzpf::IResourceHandler {
  public:
    // No module is handed out, so the text of a box in these tests comes from LoadString below and
    // not from a resource module.
    HMODULE GetModule(std::u16string_view, UINT, LPCWSTR, DWORD) override { return nullptr; }
    void SetDirectory(std::u16string_view) override {}
    // Returning false without touching `text` reports that the description has no string of its
    // own for the number.
    bool LoadDefaultString(Qzpf::CDeviceDescription_PlugIn*, UINT, std::u16string&) override {
        return false;
    }
    // The file name is ignored and the call succeeds for any number: id 4150 gives "#4150". The
    // tables below can therefore name an expected message by its number, whatever the wording or
    // language of the real one.
    bool LoadString(std::u16string_view, UINT id, std::u16string& text) override {
        text = qz::ToUtf16("#" + std::to_string(id));
        return true;
    }
};

// Gives each test an empty message box log and a data manager filled from a table row. One object
// serves all rows of a test, so what a row leaves in its globals, its feature attributes or the
// queued answers reaches the next row unless the test clears it.
class StartJobChecksTest : public MachineTest {
  protected:
    // The base fixture is set up first. The string handler is attached once here and survives each
    // later call of Use, which replaces nothing but the options.
    void SetUp() override {
        MachineTest::SetUp();
        qz::ResetMessageBoxes();
        data_.resourceHandler = &strings_;
    }
    // Boxes and queued answers are dropped here as well as in SetUp, so a test that stops early on
    // an ASSERT leaves nothing behind for tests that do not use this fixture.
    void TearDown() override {
        qz::ResetMessageBoxes();
        MachineTest::TearDown();
    }
    // Replaces the whole set of options, so nothing carries over from the row before. A feature
    // left out cannot be read, which the checks treat differently from one set to "": a missing
    // user ID setting refuses the job silently, an empty one shows a box. Globals and feature
    // attributes stay as they are.
    void Use(const CheckOptions& options) {
        data_.options.clear();
        for (const auto& [feature, value] : options) data_.options[feature] = value;
    }
    // The captions of the boxes shown since the last call.
    static std::vector<std::string> Boxes() {
        // Taking the log also empties it, so a row must call this once, after the check it tests;
        // a second call would return an empty list.
        std::vector<std::string> captions;
        for (const auto& box : qz::TakeMessageBoxLog()) captions.push_back(qz::ToUtf8(box.caption));
        return captions;
    }

    // Declared before `data_`, which keeps a pointer to it: members are destroyed in reverse
    // order, so the handler outlives the data manager that refers to it.
    NumberedStrings strings_;
    FakeDataMgr data_;
};

using BoxList = std::vector<std::string>;

// Each row runs an unlocked job type against a device described by its options. A RAM disk is
// enough for "SecurePrint" and "DelayedPrint" but not for "SaveToMailBox", and a hard disk does
// not help "Fax", which needs the module or the second kit. "Form" stays even on a device with no
// options at all.
TEST_F(StartJobChecksTest, TheJobTypeFallsBackToNormalPrintingWithoutTheHardwareItNeeds) {
    struct Case {
        const char* jobType;
        CheckOptions device;
        const char* settled;
    } cases[] = {
        {"NormalPrint", {}, "NormalPrint"},
        {"SaveToMailBox", {{"HardDisk", "True"}}, "SaveToMailBox"},
        {"SaveToMailBox", {{"HardDisk", "False"}, {"RamDisk", "True"}}, "NormalPrint"},
        {"SecurePrint",
         {{"HardDisk", "False"}, {"CheckNotRamDiskJobType", "False"}, {"RamDisk", "True"}},
         "SecurePrint"},
        {"SecurePrint",
         {{"HardDisk", "False"}, {"CheckNotRamDiskJobType", "False"}, {"RamDisk", "False"}},
         "NormalPrint"},
        {"SamplePrint", {{"CheckNotRamDiskJobType", "True"}}, "SamplePrint"},
        {"PrivateMailBox", {{"HardDisk", "True"}}, "PrivateMailBox"},
        {"PublicMailBox", {}, "NormalPrint"},
        {"DelayedPrint", {{"RamDisk", "True"}}, "DelayedPrint"},
        {"Fax", {{"HardDisk", "True"}}, "NormalPrint"},
        {"Fax", {{"FaxModule", "True"}}, "Fax"},
        {"Fax", {{"FaxKit2", "True"}}, "Fax"},
        {"Form", {}, "Form"},
    };
    for (const Case& c : cases) {
        // Copied because the row is const and the job type has to be added to the device's options
        // before they are handed over.
        CheckOptions options = c.device;
        options["JobType"] = c.jobType;
        Use(options);
        Qzpf::JobTypeDecision job;
        ASSERT_TRUE(Qzpf::DecideJobType(data_, nullptr, job));
        EXPECT_EQ(job.jobType, c.settled) << c.jobType << " " << c.device.size();
        EXPECT_FALSE(job.locked);
    }
    // A job type the administrator fixed stays, whatever the device lacks.
    Use({{"JobType", "SecurePrint"}});
    // The attribute is looked up by feature and keyword together. No storage option is set here,
    // so the lock alone keeps "SecurePrint" and also sets `locked`, which CheckSecurePrint later
    // uses to choose between offering normal printing and refusing.
    data_.featureAttributes[{"JobType", "*CustomizeFlag:"}] = {"NotChange"};
    Qzpf::JobTypeDecision job;
    ASSERT_TRUE(Qzpf::DecideJobType(data_, nullptr, job));
    EXPECT_EQ(job.jobType, "SecurePrint");
    EXPECT_TRUE(job.locked);
    // Without the setting the job type is not known.
    Use({});
    // Use does not clear the feature attributes, so the "NotChange" lock from above is still in
    // place: even a locked job type fails when its value cannot be read. `job` still holds the
    // earlier result, and so just the return value is tested.
    EXPECT_FALSE(Qzpf::DecideJobType(data_, nullptr, job));
}

// The rows separate three outcomes: the job goes on, it is refused with a box, or it is refused
// silently because a setting cannot be read. With a minimum of 4, the passcode "123" is one short:
// OK in box #4032 turns the job into "NormalPrint" and lets it go on, Cancel refuses it and keeps
// "SecurePrint". A locked type gets #4034 instead, without that choice.
TEST_F(StartJobChecksTest, HeldJobsWithoutTheirDataAreRefusedOrTurnedIntoNormalPrinting) {
    struct Case {
        const char* what;
        const char* jobType;
        bool locked;
        CheckOptions settings;
        int answer;  // the user's button in the box asked, 0 for none
        bool goesOn;
        const char* jobTypeAfter;
        // Captions in the order shown. An empty list on a row that does not go on means a refusal
        // without any message.
        BoxList boxes;
    } cases[] = {
        {"normal printing needs nothing", "NormalPrint", false, {}, 0, true, "NormalPrint", {}},
        {"secure print without a user ID",
         "SecurePrint",
         false,
         {{"SecurePrintUserID", ""}, {"SecurePrintPasscode", "1234"}},
         0,
         false,
         "SecurePrint",
         {"#4150"}},
        {"sample print, user ID unreadable", "SamplePrint", false, {}, 0, false, "SamplePrint", {}},
        {"sample print needs no passcode",
         "SamplePrint",
         false,
         {{"SecurePrintUserID", "ann"}, {"MinDigitPasscode", "4"}},
         0,
         true,
         "SamplePrint",
         {}},
        {"short passcode, OK: normal printing",
         "SecurePrint",
         false,
         {{"SecurePrintUserID", "ann"}, {"SecurePrintPasscode", "123"}, {"MinDigitPasscode", "4"}},
         IDOK,
         true,
         "NormalPrint",
         {"#4032"}},
        {"short passcode, Cancel: refused",
         "SecurePrint",
         false,
         {{"SecurePrintUserID", "ann"}, {"SecurePrintPasscode", "123"}, {"MinDigitPasscode", "4"}},
         IDCANCEL,
         false,
         "SecurePrint",
         {"#4032"}},
        {"short passcode, locked job type",
         "PrivateMailBox",
         true,
         {{"SecurePrintUserID", "ann"}, {"SecurePrintPasscode", "123"}, {"MinDigitPasscode", "4"}},
         0,
         false,
         "PrivateMailBox",
         {"#4034"}},
        {"passcode of the minimum length",
         "SecurePrint",
         true,
         {{"SecurePrintUserID", "ann"}, {"SecurePrintPasscode", "1234"}, {"MinDigitPasscode", "4"}},
         0,
         true,
         "SecurePrint",
         {}},
        {"public mailbox checks the passcode elsewhere",
         "PublicMailBox",
         false,
         {{"SecurePrintUserID", "ann"}, {"SecurePrintPasscode", ""}, {"MinDigitPasscode", "4"}},
         IDCANCEL,
         false,
         "PublicMailBox",
         {"#4032"}},
        {"public mailbox on a Brillen device skips it",
         "PublicMailBox",
         false,
         {{"SecurePrintUserID", "ann"},
          {"SecurePrintPasscode", ""},
          {"MinDigitPasscode", "4"},
          {"pfsst_DevicePF", "Brillen"}},
         0,
         true,
         "PublicMailBox",
         {}},
        {"passcode unreadable",
         "SecurePrint",
         false,
         {{"SecurePrintUserID", "ann"}},
         0,
         false,
         "SecurePrint",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.settings);
        // An answer is queued just for rows whose box offers a choice. The locked row shows a box
        // too, but its outcome is a refusal and needs no button named.
        if (c.answer) qz::PushMessageBoxAnswer({c.answer, false});
        // Built anew for each row, because the check takes it by reference and may overwrite the
        // job type.
        Qzpf::JobTypeDecision job{c.jobType, c.locked};
        EXPECT_EQ(Qzpf::CheckSecurePrint(data_, nullptr, job), c.goesOn);
        // Checked on refusals too: a job that is turned down must keep the type it came with, and
        // just an accepted downgrade may change it.
        EXPECT_EQ(job.jobType, c.jobTypeAfter);
        EXPECT_EQ(Boxes(), c.boxes);
        // An answer that no box used up would otherwise be given to the first box of a later row
        // and change its outcome.
        qz::ClearMessageBoxAnswers();
    }
}

// The mailbox and form rows set no accounting options. An unreadable pop-up setting ends the
// accounting part without a refusal, as the row with no settings shows, so their result comes from
// the mailbox or form data alone. The accounting rows use "NormalPrint" to keep the mailbox and
// form checks out of the way.
TEST_F(StartJobChecksTest, MailboxFormAndAccountingDataAreCheckedWhenThePopupIsOff) {
    // A job that passes: the pop-up is off and the owner name is taken from the login name, which
    // is filled. Each row built on it changes what it wants to test and leaves the rest valid.
    const CheckOptions popupOff = {{"AccountMode", "User"},
                                   {"AccountPopup_User", "Off"},
                                   {"SpecifyJobOwnerName_User", "LoginName"},
                                   {"JobOwnerName_LoginName", "ann"}};
    // Lays a row's settings over a copy of `popupOff`; on the same key the row wins. For example,
    // with({{"JobOwnerName_LoginName", ""}}) keeps the mode, the pop-up and the name source, and
    // blanks just the name. The base itself is not changed, so the order of the rows does not
    // matter.
    auto with = [&](CheckOptions more) {
        CheckOptions all = popupOff;
        for (auto& [k, v] : more) all[k] = v;
        return all;
    };
    struct Case {
        const char* what;
        const char* jobType;
        bool locked;
        CheckOptions settings;
        bool goesOn;
        // At most one box per row: the check stops at the first thing it refuses.
        BoxList boxes;
    } cases[] = {
        {"mailbox number 0", "SaveToMailBox", false, {{"MailboxNumber", "0"}}, false, {"#4152"}},
        {"manual retrieval without a name",
         "SaveToMailBox",
         false,
         {{"MailboxNumber", "12"}, {"RetrieveDocType", "Manual"}, {"RetrieveDocName", ""}},
         false,
         {"#4154"}},
        {"mailbox with its data",
         "SaveToMailBox",
         false,
         {{"MailboxNumber", "12"}, {"RetrieveDocType", "Manual"}, {"RetrieveDocName", "x"}},
         true,
         {}},
        {"locked form job without a name", "Form", true, {{"FormName", ""}}, false, {"#4156"}},
        {"unlocked form job without a name", "Form", false, {{"FormName", ""}}, true, {}},
        {"pop-up on: nothing more",
         "NormalPrint",
         false,
         {{"AccountMode", "User"}, {"AccountPopup_User", "On"}, {"JobOwnerName_LoginName", ""}},
         true,
         {}},
        // No pop-up is shown when the account mode cannot be read, so the
        // job meets the checks of a job without one.
        {"account mode unreadable, pop-up on, no owner name",
         "NormalPrint",
         false,
         {{"AccountPopup_User", "On"}, {"JobOwnerName_LoginName", ""}},
         false,
         {"#4036"}},
        {"account mode unreadable, short billing password",
         "NormalPrint",
         false,
         {{"AccountPopup_Admin", "On"},
          {"AccountPopup_User", "On"},
          {"AccountIDSelection", "BillingID"},
          {"BillingID_User", "b7"},
          {"BillingIDPassword_User", "12"},
          {"MinDigitPasscode", "4"}},
         false,
         {"#4026"}},
        {"pop-up unreadable: nothing more", "NormalPrint", false, {}, true, {}},
        {"pop-up off, no owner name",
         "NormalPrint",
         false,
         with({{"JobOwnerName_LoginName", ""}}),
         false,
         {"#4036"}},
        {"pop-up off, typed owner name read",
         "NormalPrint",
         false,
         with({{"SpecifyJobOwnerName_User", "EnterName"}, {"JobOwnerName_User", ""}}),
         false,
         {"#4036"}},
        {"administrator's owner name",
         "NormalPrint",
         false,
         {{"AccountMode", "Administrator"},
          {"AccountPopup_Admin", "Off"},
          {"SpecifyJobOwnerName_Admin", "EnterName"},
          {"JobOwnerName_Admin", "root"},
          {"JobOwnerName_LoginName", ""}},
         true,
         {}},
        {"no owner name, billing ID used",
         "NormalPrint",
         false,
         with({{"JobOwnerName_LoginName", ""}, {"AccountIDSelection", "BillingID"}}),
         true,
         {}},
        {"no owner name, account chosen",
         "NormalPrint",
         false,
         with({{"JobOwnerName_LoginName", ""}, {"SelectAccountingID", "None"}}),
         true,
         {}},
        {"short billing password",
         "NormalPrint",
         false,
         with({{"AccountIDSelection", "BillingID"},
               {"BillingID_User", "b7"},
               {"BillingIDPassword_User", "12"},
               {"MinDigitPasscode", "4"}}),
         false,
         {"#4026"}},
        {"short billing password, user ID and account selection",
         "NormalPrint",
         false,
         with({{"AccountIDSelection", "UserID_AccountID"},
               {"BillingID_User", "b7"},
               {"BillingIDPassword_User", "12"},
               {"MinDigitPasscode", "4"}}),
         true,
         {}},
        {"short billing password, no billing ID",
         "NormalPrint",
         false,
         with({{"AccountIDSelection", "BillingID"},
               {"BillingID_User", ""},
               {"BillingIDPassword_User", "12"},
               {"MinDigitPasscode", "4"}}),
         true,
         {}},
        {"billing password long enough",
         "NormalPrint",
         false,
         with({{"AccountIDSelection", "BillingID"},
               {"BillingID_User", "b7"},
               {"BillingIDPassword_User", "1234"},
               {"MinDigitPasscode", "4"}}),
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.settings);
        // The decision is passed as a temporary. This check takes it as const, so unlike
        // CheckSecurePrint it can refuse a job but not turn it into normal printing.
        EXPECT_EQ(Qzpf::CheckAccountAndMailbox(data_, nullptr, {c.jobType, c.locked}), c.goesOn);
        EXPECT_EQ(Boxes(), c.boxes);
    }
}

// The minimum is a setting in text form and must be compared as a number: " 4" with its leading
// space still means 4, so "123" is too short. A minimum of 0, or one that is no number such as
// "x", accepts even an empty password, since a length of 0 is not below 0.
TEST_F(StartJobChecksTest, TheBillingPasswordMinimumIsReadAsANumber) {
    struct Case {
        const char* minimum;
        const char* password;
        bool tooShort;
    } cases[] = {
        {"4", "123", true}, {"4", "1234", false}, {" 4", "123", true},
        {"0", "", false},   {" 0", "", false},    {"x", "", false},
    };
    for (const Case& c : cases) {
        // No account mode is set in these rows, and the user's password is still the one measured.
        Use({{"MinDigitPasscode", c.minimum}, {"BillingIDPassword_User", c.password}});
        EXPECT_EQ(Qzpf::IsBillingPasswordTooShort(data_), c.tooShort) << c.minimum;
    }
    // Both passwords are set so that the answer shows which one was read: the administrator's has
    // 3 characters, below 4, while the user's has 5 and would pass.
    Use({{"MinDigitPasscode", "4"},
         {"AccountMode", "Administrator"},
         {"BillingIDPassword_Admin", "123"},
         {"BillingIDPassword_User", "12345"}});
    EXPECT_TRUE(Qzpf::IsBillingPasswordTooShort(data_));
    // A password that cannot be read does not count as too short, although a minimum is set.
    Use({{"MinDigitPasscode", "4"}});
    EXPECT_FALSE(Qzpf::IsBillingPasswordTooShort(data_));
}

// The account mode picks which of the two pop-up settings counts: "On" for the administrator does
// nothing in user mode, and without a readable mode no pop-up is wanted. An "On" can still be
// overruled: by an accounting ID of "None", shown here with "UserID_AccountID" and with a fax job,
// and by billing IDs when the job is a fax, though the same settings want the pop-up for normal
// printing.
TEST_F(StartJobChecksTest, TheAccountingPopupFollowsTheModeAndTheSelection) {
    struct Case {
        CheckOptions settings;
        const char* jobType;
        bool wanted;
    } cases[] = {
        {{{"AccountMode", "User"}, {"AccountPopup_User", "On"}}, "NormalPrint", true},
        {{{"AccountMode", "User"}, {"AccountPopup_User", "Off"}}, "NormalPrint", false},
        {{{"AccountMode", "User"}, {"AccountPopup_Admin", "On"}}, "NormalPrint", false},
        {{{"AccountMode", "Administrator"}, {"AccountPopup_Admin", "On"}}, "NormalPrint", true},
        {{{"AccountPopup_User", "On"}}, "NormalPrint", false},
        {{{"AccountMode", "User"},
          {"AccountPopup_User", "On"},
          {"AccountIDSelection", "UserID_AccountID"},
          {"SelectAccountingID", "None"}},
         "NormalPrint",
         false},
        {{{"AccountMode", "User"},
          {"AccountPopup_User", "On"},
          {"AccountIDSelection", "UserID_AccountID"},
          {"SelectAccountingID", "AccountID"}},
         "NormalPrint",
         true},
        {{{"AccountMode", "User"},
          {"AccountPopup_User", "On"},
          {"AccountIDSelection", "BillingID"}},
         "Fax",
         false},
        {{{"AccountMode", "User"},
          {"AccountPopup_User", "On"},
          {"AccountIDSelection", "BillingID"}},
         "NormalPrint",
         true},
        {{{"AccountMode", "User"}, {"AccountPopup_User", "On"}, {"SelectAccountingID", "None"}},
         "Fax",
         false},
        {{{"AccountMode", "User"},
          {"AccountPopup_User", "On"},
          {"SelectAccountingID", "AccountID"}},
         "Fax",
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        Use(c.settings);
        EXPECT_EQ(Qzpf::IsAccountingPopupWanted(data_, c.jobType), c.wanted) << "case " << n++;
    }
}

// Two conditions must both hold: the device is recognised, by its device setting or by its OEM
// setting, and the description declares the capability as "True". A capability that is not
// declared counts the same as "False".
TEST_F(StartJobChecksTest, TheAllInOneFaxPathNeedsItsDeviceAndCapability) {
    struct Case {
        CheckOptions settings;
        const char* capability;  // null: not declared
        bool aio;
    } cases[] = {
        {{{"pfsst_DevicePF", "Brillen"}}, "True", true},
        {{{"pfsst_DevicePF", "Brillen"}}, "False", false},
        {{{"pfsst_DevicePF", "Brillen"}}, nullptr, false},
        {{{"pfsst_DevicePF", "Other"}, {"pfsst_OEM", "Pellor"}}, "True", true},
        {{{"pfsst_DevicePF", "Other"}, {"pfsst_OEM", "Other"}}, "True", false},
        {{}, "True", false},
    };
    for (const Case& c : cases) {
        Use(c.settings);
        // The capability lives in the globals, which Use leaves alone; without this a "True" from
        // one row would still be there for the row that declares none.
        data_.globals.clear();
        if (c.capability) data_.globals["*CapSupport_AIO:"] = c.capability;
        EXPECT_EQ(Qzpf::IsFaxAioCapable(data_), c.aio);
    }
}

// ---- the one-time fax file ------------------------------------------------------------------

TEST_F(StartJobChecksTest, TheOneTimeFaxFileIsTakenOnlyFromTheUsersFoldersWithinItsLimit) {
    // Built from the machine fixture's user name, so that it matches the profile folder the
    // fixture sets up for that user.
    const std::u16string profile = u"C:\\Users\\" + qz::GetMachineSettings().userName;
    // Lies inside the profile, so files here would be accepted through the profile alone. The long
    // temporary folder further down is what tests the temporary folder by itself.
    const std::u16string temp = profile + u"\\AppData\\Local\\Temp";
    struct Case {
        const char* what;
        std::u16string path;
        size_t bytes;  // written there unless the path is a folder; SIZE_MAX: no file
        bool taken;
    } cases[] = {
        {"one byte in the temp folder", temp + u"\\fax1.txt", 1, true},
        {"at the limit in the profile", profile + u"\\Documents\\fax.txt", 25711, true},
        {"one byte over the limit", temp + u"\\big.txt", 25712, false},
        {"empty", temp + u"\\empty.txt", 0, false},
        {"missing", temp + u"\\none.txt", SIZE_MAX, false},
        {"outside the user's folders", u"C:\\Windows\\win.ini", 10, false},
        {"another user's profile", u"C:\\Users\\Other\\fax.txt", 10, false},
        {"a name that only starts like the profile", profile + u"x\\fax.txt", 10, false},
        {"climbing out of the profile", profile + u"\\..\\Other\\fax.txt", 10, false},
        {"a relative path", u"fax.txt", 10, false},
        {"a stream", temp + u"\\fax.txt:hidden", 10, false},
        {"a share", u"\\\\server\\share\\fax.txt", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the file for each plain drive path, including the ones outside the user's
        // folders: those must be refused for where they are and not because nothing is there.
        // Relative paths, shares, streams and paths with ".." are not written. The length test
        // comes before path[1] is read.
        if (c.bytes != SIZE_MAX && c.path.find(u"..") == std::u16string::npos &&
            c.path.size() > 2 && c.path[1] == u':' &&
            c.path.find(u":hidden") == std::u16string::npos)
            writeFile(c.path, std::string(c.bytes, 'n'));
        Use({{"FileNameOneTime", qz::ToUtf8(c.path)}});
        Qzpf::CJobInfoRecord record;
        record.LayoutEntries();
        EXPECT_EQ(Qzpf::TakeOneTimeFaxFile(data_, record), c.taken);
        // Asked after the call, because a taken file must be gone and a refused one must still be
        // there.
        const bool present = GetFileAttributesW(c.path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (c.taken) {
            // Compares the whole content: at the limit, 25711 bytes must arrive in the entry
            // uncut, and with 25712 the file is refused rather than shortened.
            EXPECT_EQ(std::string(record.GetString(Qzpf::kJiExtraJobControl)),
                      std::string(c.bytes, 'n'));
            EXPECT_FALSE(present) << "the taken file is deleted";
        } else {
            // A refusal must leave the entry empty, so that no part of a rejected file travels
            // with the job.
            EXPECT_STREQ(record.GetString(Qzpf::kJiExtraJobControl), "");
            // The same kinds of path as were written above; for the others, and for the missing
            // file, there is nothing whose survival could be checked.
            if (c.bytes != SIZE_MAX && c.path[1] == u':' &&
                c.path.find(u"..") == std::u16string::npos &&
                c.path.find(u":hidden") == std::u16string::npos)
                EXPECT_TRUE(present) << "a file not taken stays";
        }
    }
    // Drive letters of either case from the first one on: a profile on drive A.
    setEnvironment(u"USERPROFILE", u"A:\\Users\\Ann");
    // The profile is spelled with "A:", so the "a:" path passes just when drive letters are
    // compared without regard to case. "A" is also the lowest letter, where a range test that is
    // off by one would fail.
    for (const std::u16string path : {u"a:\\Users\\Ann\\fax.txt", u"A:\\Users\\Ann\\fax.txt"}) {
        SCOPED_TRACE(qz::ToUtf8(path));
        // Written in each round, since a successful take deletes the file.
        writeFile(path, "n");
        Use({{"FileNameOneTime", qz::ToUtf8(path)}});
        Qzpf::CJobInfoRecord record;
        record.LayoutEntries();
        EXPECT_TRUE(Qzpf::TakeOneTimeFaxFile(data_, record));
    }
    // The paths used next lie under the usual profile, so it has to be the user's folder again.
    setEnvironment(u"USERPROFILE", profile);
    // A pipe in the user's folder is not opened (a read would wait for a
    // writer and hold the job).
    const std::u16string pipe = temp + u"\\pipe.txt";
    // mkfifo creates the pipe but not the folders above it.
    std::filesystem::create_directories(native(temp));
    // Must succeed before going on: without a pipe the refusal below would hold simply because the
    // file is missing.
    ASSERT_EQ(mkfifo(native(pipe).c_str(), 0600), 0);
    {
        Use({{"FileNameOneTime", qz::ToUtf8(pipe)}});
        Qzpf::CJobInfoRecord record;
        record.LayoutEntries();
        // Opening a pipe for reading normally waits until someone opens it for writing. If the
        // check opened it, this test would hang here instead of failing.
        EXPECT_FALSE(Qzpf::TakeOneTimeFaxFile(data_, record));
        EXPECT_NE(GetFileAttributesW(pipe.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // A temporary folder whose name does not fit a path is no user folder.
    const std::u16string longTemp =
        profile + u"\\" + std::u16string(150, u't') + u"\\" + std::u16string(150, u't');
    // The two added folder names alone take 302 characters with their separators, more than the
    // 260 of MAX_PATH, so the temporary folder set next cannot be returned in a buffer of that
    // size.
    writeFile(longTemp + u"\\fax.txt", "n");
    setEnvironment(u"TMP", longTemp);
    {
        Use({{"FileNameOneTime", qz::ToUtf8(longTemp + u"\\fax.txt")}});
        Qzpf::CJobInfoRecord record;
        record.LayoutEntries();
        // The temporary folder is unusable at this point, but the file still lies below the
        // ordinary profile, and one matching folder is enough.
        EXPECT_TRUE(Qzpf::TakeOneTimeFaxFile(data_, record)) << "still inside the profile";
        // Now the profile is the overlong folder too, so neither of the two can vouch for the
        // file, although it lies directly inside both.
        setEnvironment(u"USERPROFILE", longTemp);
        // The take above deleted the file. It is written again so that the refusal is due to the
        // folder and not to a missing file.
        writeFile(longTemp + u"\\fax.txt", "n");
        EXPECT_FALSE(Qzpf::TakeOneTimeFaxFile(data_, record));
    }

    // A folder named by the setting is neither read nor removed.
    writeFile(temp + u"\\dir\\inner.txt", "x");
    Use({{"FileNameOneTime", qz::ToUtf8(temp + u"\\dir")}});
    Qzpf::CJobInfoRecord record;
    record.LayoutEntries();
    EXPECT_FALSE(Qzpf::TakeOneTimeFaxFile(data_, record));
    EXPECT_NE(GetFileAttributesW((temp + u"\\dir\\inner.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// With the monitor, "0123\n4567\nrest\nmore" is cut at its first two line breaks: "0123" and
// "4567" go to the line entries, and "rest\nmore" keeps its own break. Text with fewer lines
// leaves the remaining entries empty. Without the monitor the same kind of text goes uncut into
// the extra entry.
TEST_F(StartJobChecksTest, FaxDestinationsAreSplitIntoLinesOnlyForTheDocumentMonitor) {
    struct Case {
        bool monitor;
        std::string text;
        const char *line1, *line2, *rest;
    } cases[] = {
        {false, "0123\n4567\nrest", "", "", "0123\n4567\nrest"},
        {true, "0123\n4567\nrest\nmore", "0123", "4567", "rest\nmore"},
        {true, "only", "only", "", ""},
        {true, "a\nb", "a", "b", ""},
    };
    for (const Case& c : cases) {
        data_.globals.clear();
        if (c.monitor) data_.globals["*CapSupport_DOKVIS:"] = "True";
        // A new record for each row, so an entry expected to be empty cannot hold text from the
        // row before.
        Qzpf::CJobInfoRecord record;
        record.LayoutEntries();
        Qzpf::StoreFaxDestinations(data_, record, c.text);
        // Entries that got no text are expected to read as an empty string; a null pointer would
        // fail the comparison.
        EXPECT_STREQ(record.GetString(Qzpf::kJiFaxLine1), c.line1) << c.text;
        EXPECT_STREQ(record.GetString(Qzpf::kJiFaxLine2), c.line2) << c.text;
        EXPECT_STREQ(record.GetString(Qzpf::kJiExtraJobControl), c.rest) << c.text;
    }
}

// ---- pop-up programs and the web page --------------------------------------------------------

// The arguments as the started program's run-time splits its command line.
std::vector<std::u16string> SplitArguments(const std::u16string& line) {
    int count = 0;
    // Returns null on failure, which the loop condition below turns into an empty list, so the
    // callers' size checks then fail.
    LPWSTR* args = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::u16string> out;
    // The strings are copied because the array and its texts share one block, which is freed right
    // after the loop.
    for (int i = 0; args && i < count; ++i) out.emplace_back(qz::WView(args[i]));
    // One call frees the array with its strings, and a null pointer is accepted.
    LocalFree(args);
    return out;
}

// First the exact text, then the same line split again as the started program would see it. The
// split order is fixed: program, /ID, /LOCALE, /TRAY, /PNAME, /DUPLEX, /TRAYOPTION, at positions 0
// to 6, and the checks below index by it.
TEST_F(StartJobChecksTest, ManualDuplexCommandLinesKeepEachArgumentWhole) {
    Use({{"InputBin", "Bypass"},
         {"PrivateDuplex", "DuplexShortEdgeManual"},
         {"TrayComposition", "2Tray"}});
    const std::u16string program = u"C:\\Program Files\\QZ Driver\\mdup.exe";
    // "Bypass" becomes tray 4, manual short-edge duplex becomes 3 and "2Tray" becomes tray option
    // 1. The program path is quoted because of the space in its folder names.
    EXPECT_EQ(Qzpf::BuildManualDuplexCommandLine(data_, program, 12, u"1033", u"Office"),
              u"\"C:\\Program Files\\QZ Driver\\mdup.exe\" /ID:12 /LOCALE:\"1033\" /TRAY:4 "
              u"/PNAME:\"Office\" /DUPLEX:3 /TRAYOPTION:1");

    struct Case {
        CheckOptions settings;
        std::u16string tray, duplex, option;
    } cases[] = {
        {{}, u"/TRAY:1", u"/DUPLEX:1", u"/TRAYOPTION:0"},
        {{{"InputBin", "Tray2"}, {"PrivateDuplex", "DuplexLongEdgeManual"}},
         u"/TRAY:3",
         u"/DUPLEX:2",
         u"/TRAYOPTION:0"},
        {{{"InputBin", "Tray1"}, {"PrivateDuplex", "None"}, {"TrayComposition", "1Tray"}},
         u"/TRAY:1",
         u"/DUPLEX:1",
         u"/TRAYOPTION:0"},
    };
    for (const Case& c : cases) {
        Use(c.settings);
        const auto args =
            SplitArguments(Qzpf::BuildManualDuplexCommandLine(data_, program, 7, u"1033", u"P"));
        // Stops the test before positions up to 6 are read from a list that may be shorter.
        ASSERT_EQ(args.size(), 7u);
        EXPECT_EQ(args[3], c.tray);
        EXPECT_EQ(args[5], c.duplex);
        EXPECT_EQ(args[6], c.option);
    }

    // Hostile printer names and locale texts stay one argument each, as typed.
    const std::u16string names[] = {
        u"Floor 2 Printer",
        u"Evil\" /ID:99 /TRAY:4 \"x",
        u"Trailing\\",
        u"Two\\\\\"quoted\"\\",
        u"\"",
        u"",
    };
    // No settings are needed here: the tray, duplex and tray-option arguments fall back to 1, 1
    // and 0, as the first row above shows.
    Use({});
    for (const std::u16string& name : names) {
        const auto args =
            SplitArguments(Qzpf::BuildManualDuplexCommandLine(data_, program, 5, name, name));
        // Seven arguments means the name did not break out of its quotes. An unescaped quote in
        // the second name would end /PNAME early and add a second /ID and /TRAY. A name ending in
        // a backslash needs it doubled, or it would escape the closing quote and swallow the
        // arguments after it.
        ASSERT_EQ(args.size(), 7u) << qz::ToUtf8(name);
        EXPECT_EQ(args[0], program);
        EXPECT_EQ(args[1], u"/ID:5");
        EXPECT_EQ(args[2], u"/LOCALE:" + name);
        EXPECT_EQ(args[4], u"/PNAME:" + name);
    }
}

// The locale follows the program without a switch in front of it, so its quoting is all that marks
// where it begins and ends. The second locale combines a space, a quote and a trailing backslash,
// and must come back unchanged as one argument.
TEST_F(StartJobChecksTest, DirectFaxCommandLinesCarryTheLocaleAsOneArgument) {
    EXPECT_EQ(Qzpf::BuildDirectFaxCommandLine(u"C:\\d\\dfax.exe", u"1033"),
              u"\"C:\\d\\dfax.exe\" \"1033\"");
    const auto args =
        SplitArguments(Qzpf::BuildDirectFaxCommandLine(u"C:\\a b\\dfax.exe", u"10 33\" x\\"));
    EXPECT_EQ(args, (std::vector<std::u16string>{u"C:\\a b\\dfax.exe", u"10 33\" x\\"}));
}

TEST_F(StartJobChecksTest, StartedProgramsAreRecordedWithTheirCommandLine) {
    // Empties the recorded calls, so that the count of one below is this test's own.
    qz::ClearCreateProcessCalls();
    EXPECT_TRUE(Qzpf::StartPopupProgram(u"\"C:\\d\\p.exe\" \"x\""));
    const auto calls = qz::CreateProcessCalls();
    ASSERT_EQ(calls.size(), 1u);
    // No separate application name is passed, so Windows takes the program from the start of the
    // command line. This is why the builders above quote the path: unquoted, "C:\a b\dfax.exe"
    // could be read as the program "C:\a".
    EXPECT_EQ(calls[0].application, u"");
    EXPECT_EQ(calls[0].commandLine, u"\"C:\\d\\p.exe\" \"x\"");
    // Stays in force for later starts until it is set back to 0, as is done below.
    qz::SetCreateProcessFailure(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Qzpf::StartPopupProgram(u"\"C:\\d\\p.exe\""));
    qz::SetCreateProcessFailure(0);
    qz::ClearCreateProcessCalls();
}

TEST_F(StartJobChecksTest, OnlyWebAddressesAreOpened) {
    struct Case {
        std::u16string address;
        bool web;
    } cases[] = {
        {u"http://acct.example/login", true},
        {u"HTTPS://acct.example", true},
        {u"https://10.0.0.1:8443/a?b=c", true},
        {u"http://", false},
        {u"http:///etc", false},
        {u"file:///C:/Windows/System32/calc.exe", false},
        {u"C:\\Windows\\System32\\calc.exe", false},
        {u"calc.exe", false},
        {u"javascript:alert(1)", false},
        {u"\\\\server\\share\\x.exe", false},
        {u"mailto:someone@example", false},
        {u" http://acct.example", false},
        {u"http://acct.example/a b", false},
        {u"http://acct.example/\"", false},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qzpf::IsWebAddress(c.address), c.web) << qz::ToUtf8(c.address);
}

// The user's name must stay a single query value. Unencoded, the "&" in "Ann Lee&x=1/é" would
// start a second parameter named x. The space becomes "+", "&", "=" and "/" become %26, %3D and
// %2F, and "é" (U+00E9) becomes its two UTF-8 bytes, %C3%A9.
TEST_F(StartJobChecksTest, TheAccountingAddressCarriesTheUserPercentEncoded) {
    EXPECT_EQ(Qzpf::BuildAccountingAddress(u"http://a.example/acct", u"ann"),
              u"http://a.example/acct?qzid=ann");
    EXPECT_EQ(Qzpf::BuildAccountingAddress(u"http://a.example/acct", u"Ann Lee&x=1/\u00e9"),
              u"http://a.example/acct?qzid=Ann+Lee%26x%3D1%2F%C3%A9");
}

}  // namespace
}  // namespace qztest
