// Form registration as the printer-properties page runs it: a form file on
// disk sent as a spool job of its own, whose bytes are read back from the
// spooler: the header built here, the file's page data, the trailer; and no
// job left behind when a step fails.
#include "config/printtime/form_registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/testing/display_fixture.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/spooler_info.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "testing/user_id_server.h"

namespace qztest {
namespace form_registration {
namespace {

const std::string kUel = "\x1b%-12345X";
const std::string kHead = kUel + "@PJL JOB NAME=\"old\"\r\n@PJL SET COPIES=3\r\n";
constexpr char kPageBytes[] = "\x1b*r1A page bytes\r\n\x00\x01\x02 more\n";
const std::string kPage(kPageBytes, sizeof kPageBytes - 1);

struct Scan {
    bool ok;
    int kind;
    uint64_t start, length;
};

Scan ScanText(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    Qzpf::CQzFormFile form;
    EXPECT_TRUE(form.OpenForm(file.u16string(), Qzpf::CQzFile::kModeRead, u".prn"));
    const bool ok = form.ScanForm();
    return {ok, form.Kind(), form.DataStart(), form.GetFormDataLength()};
}

class FormFiles : public ::testing::Test {
  protected:
    std::filesystem::path file_ =
        std::filesystem::temp_directory_path() / ("qzform-" + std::to_string(::getpid()) + ".prn");
    void TearDown() override { std::filesystem::remove(file_); }
};

TEST_F(FormFiles, TheScannerFindsThePageDataBetweenTheLanguageLineAndTheLastSeparator) {
    const std::string& page = kPage;
    const std::string language = "@PJL ENTER LANGUAGE=RXPL\r\n";
    const std::string trailer = kUel + "@PJL EOJ\r\n" + kUel;
    const std::string own = kUel + "@PJL EOJ\r\n@PJL COMMENT QZJOBINFO END\r\n";
    const std::string longLine(1024, 'L');
    const size_t dataStart = kHead.size() + language.size();
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        int kind;
        uint64_t start, length;
    };
    const Case cases[] = {
        {"language line", kHead + language + page + trailer, true, 2, dataStart,
         page.size() + trailer.size() - kUel.size()},
        {"PL line", kHead + "@PL> RXPL\n" + page + kUel, true, 1, kHead.size() + 10, page.size()},
        {"own trailer", kHead + language + page + own, true, 3, dataStart,
         page.size() + own.size()},
        {"1024-byte line then CR LF", longLine + "\r\n" + language + page + kUel, true, 2,
         1026 + language.size(), page.size()},
        {"1024-byte line then LF", longLine + "\n" + language + page + kUel, true, 2,
         1025 + language.size(), page.size()},
        {"1024-byte line then another byte", longLine + "x\n" + language + page + kUel, false, 0, 0,
         0},
        {"no language line", kHead + page + kUel, false, 0, 0, 0},
        {"no separator in the last 1024 bytes", kHead + language + kUel + std::string(1100, 'p'),
         false, 0, 0, 0},
        {"NUL in the tail", kHead + language + kUel + std::string("a\0b", 3), false, 0, 0, 0},
        {"empty page data", kHead + language + kUel, true, 2, dataStart, 0},
        // The only separator stands before the data: no page data, never a wrapped length.
        {"separator before the data", kUel + "\n@PJL ENTER LANGUAGE=RXPL\n" + "page", true, 2,
         kUel.size() + 26, 0},
        {"empty file", "", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Scan s = ScanText(file_, c.bytes);
        EXPECT_EQ(s.ok, c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(s.start, c.start) << c.name;
        EXPECT_EQ(s.length, c.length) << c.name;
    }
}

TEST(FormDocumentName, TheFileNameWithoutItsExtension) {
    struct Case {
        std::u16string path, extension, name;
    };
    const Case cases[] = {
        {u"C:\\forms\\letterhead.prn", u".prn", u"letterhead"},
        {u"C:\\forms\\letterhead.prn.txt", u".prn", u"letterhead.prn.txt"},
        {u"C:\\forms\\a.prn.prn", u".prn", u"a.prn"},
        {u"letterhead.prn", u".prn", u"letterhead"},
        {u"C:\\forms\\letterhead.prn", u"", u"letterhead.prn"},
        {u"C:\\forms\\x.ps", u".ps", u"x.ps"},
        {u"", u".prn", u""},
    };
    for (const Case& c : cases) {
        Qzpf::CQzFormFile form;
        form.OpenForm(c.path, Qzpf::CQzFile::kModeRead, c.extension);
        EXPECT_EQ(form.GetDocumentName(), c.name);
    }
}

// The command with scripted answers of the user-identification component
// and of the account pop-up rule.
class ScriptedRegisterForm : public Qzpf::CUICmd_RegisterForm {
  public:
    using CUICmd_RegisterForm::CUICmd_RegisterForm;
    bool installed = false, supplied = false, popup = false;
    INT_PTR dialogAnswer = 1;
    std::u16string user = u"alice", password = u"secret", account = u"A-17";

  protected:
    bool IsAccountingComponentInstalled() override { return installed; }
    bool AskUserIdentification(HWND, std::u16string& u, std::u16string& p,
                               std::u16string& a) override {
        u = user;
        p = password;
        a = account;
        return supplied;
    }
    bool IsAccountPopupWanted(const char* kind) override {
        return popup && std::string(kind) == "Form";
    }
    INT_PTR ShowUserDetailsDialog(HWND) override { return dialogAnswer; }
};

std::string AccountingSite() {
    std::string site =
        "\r\n*Feature: AccountingSystem\r\n{\r\n    *InputType: PickOne\r\n"
        "    *DefaultOption: Off\r\n    *DataType: BYTE\r\n    *OEMDataType: TEMPORARY\r\n";
    int value = 0;
    for (const char* option : {"Off", "Standard", "UseTool"})
        site += std::string("    *Option: ") + option +
                "\r\n    {\r\n        *Value: " + std::to_string(value++) + "\r\n    }\r\n";
    return site + "}\r\n" + SitePickOne("AccountPopup_Admin", "On", {"Off", "On"}) +
           SitePickOne("AccountIDSelection", "BillingID", {"UserID_AccountID", "BillingID"});
}

class FormJobs : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        const std::string site = AccountingSite();
        UseVariant(u"Form Printer", site, [&](const std::filesystem::path& package) {
            DropRedefinedFeatures(package, site);
        });
        Bind();
        // The form jobs' records and bytes are read after their end: the
        // printer keeps its printed documents, as "Keep printed documents" does.
        ASSERT_TRUE(qz::SetPrinterAttributes(
            u"Form Printer", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS));
        form_ = native(u"C:\\forms\\letterhead.prn");
        std::filesystem::create_directories(form_.parent_path());
    }
    void WriteForm(const std::string& bytes) {
        std::ofstream(form_, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::vector<DWORD> Jobs() { return qz::JobIds(u"Form Printer"); }
    std::filesystem::path form_;
};

TEST_F(FormJobs, TheJobIsAFreshHeaderTheFilesPageDataAndATrailer) {
    const std::string data = "@PJL ENTER LANGUAGE=RXPL\r\n";
    WriteForm(kHead + data + kPage + kUel + "@PJL EOJ\r\n" + kUel);
    ScriptedRegisterForm command(&ui_->Data(), nullptr, u"C:\\forms\\letterhead.prn");
    ASSERT_EQ(command.Execute(), 1);
    const std::vector<DWORD> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const std::vector<BYTE> spooled = qz::ReadJobData(jobs[0]);
    const std::string bytes(spooled.begin(), spooled.end());
    // The page data once, between a header and a trailer of this driver.
    const size_t at = bytes.find(kPage);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(kPage, at + 1), std::string::npos);
    const std::string header = bytes.substr(0, at);
    const std::string trailer = bytes.substr(at + kPage.size());
    EXPECT_EQ(header.rfind(kUel, 0), 0u);
    EXPECT_EQ(header.find("COPIES=3"), std::string::npos) << "the file's own header is not sent";
    EXPECT_EQ(trailer.rfind(kUel, 0), 0u) << trailer;
    // The header was written for the form job's record.
    EXPECT_STREQ(command.JobRecord().GetString(Qzpf::kJiJobType), "Form");
    // The name without the extension of the sample's form filter ("*.prn").
    EXPECT_STREQ(command.JobRecord().GetString(Qzpf::kJiDocumentName), "letterhead");
    EXPECT_EQ(command.JobRecord().GetShort(Qzpf::kJiNupCount), 1);

    // A file that carries its own trailer is sent to its end, with no second one.
    const std::string own = kUel + "@PJL EOJ\r\n@PJL COMMENT QZJOBINFO END\r\n";
    WriteForm(kHead + data + kPage + own);
    ASSERT_EQ(command.Execute(), 1);
    ASSERT_EQ(Jobs().size(), 2u);
    const std::vector<BYTE> second = qz::ReadJobData(Jobs()[1]);
    const std::string text(second.begin(), second.end());
    ASSERT_GE(text.size(), own.size());
    EXPECT_EQ(text.substr(text.size() - own.size() - kPage.size()), kPage + own);
}

TEST_F(FormJobs, AStepThatFailsLeavesNoJob) {
    ScriptedRegisterForm command(&ui_->Data(), nullptr, u"C:\\forms\\letterhead.prn");
    // No separator near the end: found only after the header went out.
    WriteForm("@PJL ENTER LANGUAGE=RXPL\r\n" + kPage + std::string(1100, 'p'));
    EXPECT_EQ(command.Execute(), 0);
    // Empty page data, and a file that is not there.
    WriteForm("@PJL ENTER LANGUAGE=RXPL\r\n" + kUel);
    EXPECT_EQ(command.Execute(), 0);
    ScriptedRegisterForm missing(&ui_->Data(), nullptr, u"C:\\forms\\none.prn");
    EXPECT_EQ(missing.Execute(), 0);
    EXPECT_TRUE(Jobs().empty());
}

TEST_F(FormJobs, AccountingDecidesWhetherTheJobIsMade) {
    WriteForm("@PJL ENTER LANGUAGE=RXPL\r\n" + kPage + kUel);
    struct Case {
        const char* system;
        bool installed, supplied, popup;
        INT_PTR dialog;
        std::u16string password;
        bool sent;
    };
    const Case cases[] = {
        {"Off", true, false, true, 2, u"x", true},
        {"UseTool", false, false, false, 1, u"x", true},  // no component: passes
        {"UseTool", true, false, false, 1, u"x", false},  // the component supplied nothing
        {"UseTool", true, true, false, 1, u"0123456789abcdef", true},
        // A password longer than its 16-unit field is refused, not cut.
        {"UseTool", true, true, false, 1, u"0123456789abcdefg", false},
        {"Standard", false, false, true, 2, u"x", false},  // the dialog cancelled
        {"Standard", false, false, true, 1, u"x", true},
        {"Standard", false, false, false, 2, u"x", true},  // no pop-up wanted
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        Set("AccountingSystem", c.system);
        ScriptedRegisterForm command(&ui_->Data(), nullptr, u"C:\\forms\\letterhead.prn");
        command.installed = c.installed;
        command.supplied = c.supplied;
        command.popup = c.popup;
        command.dialogAnswer = c.dialog;
        command.password = c.password;
        EXPECT_EQ(command.Execute(), c.sent ? 1 : 0) << c.system << " " << c.installed;
        if (c.sent) ++expected;
        EXPECT_EQ(Jobs().size(), expected) << c.system;
        if (!c.sent || !c.supplied) continue;
        // The IDs went into the account record, flagged as entered at print time.
        BYTE record[Qzpf::JobAccountRecord::kSize] = {};
        ASSERT_TRUE(command.JobRecord().GetBytes(Qzpf::kJiAccountRecord, record, sizeof record));
        EXPECT_EQ(record[3] & 0x80, 0x80);
        EXPECT_EQ(record[Qzpf::JobAccountRecord::kOwnerName], 'a');
        EXPECT_EQ(record[Qzpf::JobAccountRecord::kAccountId], 'A');
        EXPECT_EQ(record[Qzpf::JobAccountRecord::kOwnerPassword + 30], 'f');
        EXPECT_EQ(record[Qzpf::JobAccountRecord::kOwnerPassword + 32], 0);
    }
}

// The command as the page runs it, with the real user-identification
// component (the recording fake) and the real user-details dialog: the
// component's IDs go into the form job's account record with the password
// only in its protected form; a cancel in either makes no job.
TEST_F(FormJobs, TheComponentOrTheUserDetailsDialogIdentifiesTheFormsUser) {
    WriteForm("@PJL ENTER LANGUAGE=RXPL\r\n" + kPage + kUel);
    FakeUserIdServer::InstallModule();
    ASSERT_TRUE(FakeUserIdServer::Register());
    Set("AccountingSystem", "UseTool");
    FakeUserIdServer::Calls().answer = FakeUserIdServer::Answer(
        {{"UserID", "alice"}, {"Password", "pw1234"}, {"AccountID", "A-17"}});
    Qzpf::CUICmd_RegisterForm command(&ui_->Data(), nullptr, u"C:\\forms\\letterhead.prn");
    ASSERT_EQ(command.Execute(), 1);
    EXPECT_TRUE(command.Identified());
    ASSERT_EQ(FakeUserIdServer::Calls().dialogTitles.size(), 1u);
    BYTE record[Qzpf::JobAccountRecord::kSize] = {};
    ASSERT_TRUE(command.JobRecord().GetBytes(Qzpf::kJiAccountRecord, record, sizeof record));
    auto field = [&](DWORD offset, DWORD bytes) {
        std::string out;
        for (DWORD at = offset; at + 1 < offset + bytes && record[at]; at += 2)
            out += static_cast<char>(record[at]);
        return out;
    };
    using R = Qzpf::JobAccountRecord;
    EXPECT_EQ(field(R::kOwnerName, R::kNameField), "alice");
    EXPECT_EQ(field(R::kAccountId, R::kNameField), "A-17");
    EXPECT_EQ(field(R::kOwnerPassword, R::kPasswordField), Qzpf::EncodeProtectedValue("pw1234"));
    const std::vector<BYTE> spooled = qz::ReadJobData(Jobs().back());
    const std::string bytes(spooled.begin(), spooled.end());
    EXPECT_EQ(bytes.find("pw1234"), std::string::npos);

    // Cancelled in the component's dialog: no job.
    FakeUserIdServer::Calls().dialogResult = 1;
    Qzpf::CUICmd_RegisterForm cancelled(&ui_->Data(), nullptr, u"C:\\forms\\letterhead.prn");
    EXPECT_EQ(cancelled.Execute(), 0);
    EXPECT_EQ(Jobs().size(), 1u);
    qz::UnregisterBuiltinModule(u"qzuserid.dll");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, FakeUserIdServer::kServerKey);
    FakeUserIdServer::Reset();

    // "Standard": the user-details dialog of printed jobs; Cancel tells the
    // user why and makes no job, OK makes it.
    Set("AccountingSystem", "Standard");
    for (const int button : {IDCANCEL, IDOK}) {
        qz::ResetMessageBoxes();
        qz::TakeModalDialogLog();
        qz::SetDialogScript(2117, [&](HWND window) {
            qz::ui::Type(GetDlgItem(window, 1283), u"B-7");
            if (button == IDOK)
                EXPECT_TRUE(qz::ui::PressDialogOk(window));
            else
                qz::ui::PressDialogCancel(window);
        });
        Qzpf::CUICmd_RegisterForm standard(&ui_->Data(), nullptr, u"C:\\forms\\letterhead.prn");
        EXPECT_EQ(standard.Execute(), button == IDOK ? 1 : 0);
        qz::ClearDialogScripts();
        const auto dialogs = qz::TakeModalDialogLog();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].result, button);
        EXPECT_EQ(qz::TakeMessageBoxLog().size(), button == IDOK ? 0u : 1u);
        EXPECT_EQ(Jobs().size(), button == IDOK ? 2u : 1u);
    }
}

// The sample's own form file, registered as the page does with the sample's
// filter: the document is named without the filter's extension, and its
// page data goes out once between this driver's header and trailer.
TEST_F(FormJobs, TheSamplesFormFileIsRegistered) {
    std::filesystem::copy_file(sourceDir() / "samples" / "qzsample" / "qzsample_form.prn",
                               form_.parent_path() / "qzsample_form.prn",
                               std::filesystem::copy_options::overwrite_existing);
    Set("AccountingSystem", "Off");
    Qzpf::CUICmd_RegisterForm command(&ui_->Data(), nullptr, u"C:\\forms\\qzsample_form.prn");
    ASSERT_EQ(command.Execute(), 1);
    EXPECT_STREQ(command.JobRecord().GetString(Qzpf::kJiDocumentName), "qzsample_form");
    ASSERT_EQ(Jobs().size(), 1u);
    CJobInfo job(printer_, Jobs()[0], 1);
    ASSERT_TRUE(job.Refresh());
    EXPECT_EQ(std::u16string(job.GetInfo1()->pDocument), u"qzsample_form");
    const std::vector<BYTE> spooled = qz::ReadJobData(Jobs()[0]);
    const std::string bytes(spooled.begin(), spooled.end());
    const std::string page = "QZ Sample Ltd. - 1 Example Road - Sampletown\r\n";
    const size_t at = bytes.find(page);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(page, at + 1), std::string::npos);
    // The file's own job frame stays behind: not its job name, not its EOJ.
    EXPECT_EQ(bytes.find("Letterhead"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.rfind(kUel, 0), 0u);
    EXPECT_EQ(bytes.substr(at + page.size()).rfind(kUel, 0), 0u);
}

// A printer that offers the document monitor, with its monitor installed
// (the fake API library): the form job is handed to it as a printed job is.
class FormJobsWithMonitor : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        const std::string site =
            AccountingSite() + SitePickOne("UseDocumentMonitor", "On", {"Off", "On"});
        UseVariant(u"Form Printer", site, [&](const std::filesystem::path& package) {
            DropRedefinedFeatures(package, site);
            const std::filesystem::path dqdPath = package / "qzsample.dqd";
            std::ifstream in(dqdPath, std::ios::binary);
            std::string dqd{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            in.close();
            const size_t at = dqd.find("*CapSupport_SEF_LANDSCAPE:");
            ASSERT_NE(at, std::string::npos);
            dqd.insert(at, "*CapSupport_DOKVIS: True\r\n");
            std::ofstream(dqdPath, std::ios::binary | std::ios::trunc) << dqd;
        });
        Bind();
        form_ = native(u"C:\\forms\\letterhead.prn");
        std::filesystem::create_directories(form_.parent_path());
        const std::u16string folder = u"C:\\Program Files\\Varrix\\Dokvis\\";
        writeFile(folder + u"dokvis.exe", "MZ");
        std::filesystem::copy_file(std::filesystem::path(QZ_FAKES_DIR) / "dokvis" / "qzvdmfake.so",
                                   native(folder + u"VdmApi.so"),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varrix\\Corvexa\\Client\\Dokvis",
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        SetValue(nullptr, folder + u"dokvis.exe");
        SetValue(u"VdmApi", u"VdmApi.dll");
        fake_ = LoadLibraryW((folder + u"VdmApi.dll").c_str());
        ASSERT_NE(fake_, nullptr);
        log_ = reinterpret_cast<const char* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(fake_, "QzFakeVdm_Log")));
        ASSERT_NE(log_, nullptr);
    }
    void TearDown() override {
        if (key_) RegCloseKey(key_);
        if (fake_) FreeLibrary(fake_);
        DisplayTest::TearDown();
    }
    void SetValue(const char16_t* name, const std::u16string& text) {
        RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * 2));
    }
    std::filesystem::path form_;
    HKEY key_ = nullptr;
    HMODULE fake_ = nullptr;
    const char* (*log_)() = nullptr;
};

TEST_F(FormJobsWithMonitor, TheFormJobIsHandedToTheDocumentMonitor) {
    std::ofstream(form_, std::ios::binary | std::ios::trunc)
        << kHead + "@PJL ENTER LANGUAGE=RXPL\r\n" + kPage + kUel + "@PJL EOJ\r\n" + kUel;
    Set("AccountingSystem", "Off");
    struct Case {
        const char* use;
        bool handed;
    };
    for (const Case c : {Case{"On", true}, Case{"Off", false}}) {
        SCOPED_TRACE(c.use);
        Set("UseDocumentMonitor", c.use);
        const std::string before = log_();
        Qzpf::CUICmd_RegisterForm command(&ui_->Data(), nullptr, u"C:\\forms\\letterhead.prn");
        ASSERT_EQ(command.Execute(), 1);
        const std::string calls = std::string(log_()).substr(before.size());
        EXPECT_EQ(command.JobRecord().IsPresent(Qzpf::kJiMonitorClientId), c.handed);
        if (!c.handed) {
            EXPECT_EQ(calls.find("VdmCreateClientId"), std::string::npos) << calls;
            continue;
        }
        EXPECT_STREQ(command.JobRecord().GetString(Qzpf::kJiMonitorClientId), "C1.J7");
        // The data, then the monitor shown, then the session let go.
        const size_t data = calls.find("VdmSetVdmDataEx");
        const size_t shown = calls.find("VdmExecDokvis\n");
        ASSERT_NE(data, std::string::npos) << calls;
        ASSERT_NE(shown, std::string::npos) << calls;
        EXPECT_LT(data, shown) << calls;
        EXPECT_LT(shown, calls.rfind("VdmUnInitializeDokvis")) << calls;
        // The header carries the monitor's client ID.
        // Printed: the printer's port keeps the job's bytes in a file of its own.
        const std::vector<DWORD> printed = qz::PrintedJobIds(u"Form Printer");
        ASSERT_FALSE(printed.empty());
        const std::vector<BYTE> spooled = qz::ReadJobData(printed.back());
        const std::string bytes(spooled.begin(), spooled.end());
        EXPECT_NE(bytes.find("@JCID=C1.J7"), std::string::npos) << bytes;
    }
}

}  // namespace
}  // namespace form_registration
}  // namespace qztest
