// The job-information file: its name from a real spooler job of a machine
// with a fixed clock, user and computer name, and its creation in the user's
// own temporary folder.
#include "framework/devmode/job_info_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace Qzpf {
namespace {

std::string Hex(std::u16string_view units) {
    std::string out;
    static const char kDigits[] = "0123456789ABCDEF";
    for (char16_t u : units) {
        for (BYTE b : {static_cast<BYTE>(u & 0xFF), static_cast<BYTE>(u >> 8)}) {
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        }
    }
    return out;
}

class JobInfoFileTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", kPrinter);
        std::u16string name(kPrinter);
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    void TearDown() override {
        if (printer_) ClosePrinter(printer_);
        MachineTest::TearDown();
    }

    // Starts a document and reads the spooler's record of its job.
    std::vector<BYTE> StartJob() {
        std::u16string doc = u"Report";
        DOC_INFO_1W info{doc.data(), nullptr, nullptr};
        const DWORD id = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
        EXPECT_NE(id, 0u);
        DWORD needed = 0;
        GetJobW(printer_, id, 1, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(GetJobW(printer_, id, 1, buffer.data(), needed, &needed));
        EndDocPrinter(printer_);
        return buffer;
    }
    static const JOB_INFO_1W& Job(const std::vector<BYTE>& buffer) {
        return *reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    }

    static constexpr char16_t kPrinter[] = u"QZ Job Printer";
    HANDLE printer_ = nullptr;
};

TEST_F(JobInfoFileTest, NameOfARealJobFromAFixedClockUserAndMachine) {
    // 2026-10-14 15:59:07.255 UTC
    setClock(SYSTEMTIME{2026, 10, 3, 14, 15, 59, 7, 255});
    setUserName(u"abcdefghijklmnopqrstuvwxy");  // 25 units: the last 20 count
    setComputerName(u"WORKSTATION-0123456");    // "\\" + 19 units: the first 15 count
    const std::vector<BYTE> buffer = StartJob();
    ASSERT_FALSE(buffer.empty());

    CJobInfoFileName name;
    std::u16string file;
    EXPECT_EQ(name.GetFileName(file), E_FAIL);  // no job given yet
    ASSERT_EQ(name.SetJobInfo(Job(buffer)), S_OK);
    ASSERT_EQ(name.GetFileName(file), S_OK);

    // Year 2026 = 0x07EA, month 0x0A, day 0x0E, hour 0x0F, minute 0x3B,
    // second 0x07, milliseconds 255 = 0x00FF.
    std::string expected = "EA070A0E0F3B07FF00";
    expected += Hex(u"fghijklmnopqrstuvwxy") + "0000";  // 20 units and the terminator
    expected += Hex(u"\\\\WORKSTATION-0") + "0000";     // 15 units and the terminator
    ASSERT_EQ(expected.size(), 166u);
    EXPECT_EQ(qz::ToUtf8(file), expected + ".fif");
}

TEST_F(JobInfoFileTest, ShortAndMissingNamesLeaveZeros) {
    JOB_INFO_1W job{};
    job.Submitted = SYSTEMTIME{0xFF0A, 0x10A, 0, 0xFF, 0, 0, 0, 0};
    std::u16string user = u"Bob";
    job.pUserName = user.data();  // no machine name
    CJobInfoFileName name;
    ASSERT_EQ(name.SetJobInfo(job), S_OK);
    std::u16string file;
    ASSERT_EQ(name.GetFileName(file), S_OK);
    ASSERT_EQ(file.size(), 166u + 4);
    // Bytes 0x0A and 0xFF as "0A" and "FF"; only the low byte of the month counts.
    EXPECT_EQ(qz::ToUtf8(file.substr(0, 8)), "0AFF0AFF");
    EXPECT_EQ(qz::ToUtf8(file.substr(18, 12)), Hex(u"Bob"));
    EXPECT_EQ(file.substr(30, 136), std::u16string(136, u'0'));

    // A name given again replaces the key whole.
    JOB_INFO_1W other{};
    ASSERT_EQ(name.SetJobInfo(other), S_OK);
    ASSERT_EQ(name.GetFileName(file), S_OK);
    EXPECT_EQ(file, std::u16string(166, u'0') + u".fif");
}

TEST_F(JobInfoFileTest, CreatedOnceInTheUsersTemporaryFolder) {
    setClock(SYSTEMTIME{2026, 1, 1, 2, 3, 4, 5, 6});
    const std::vector<BYTE> buffer = StartJob();
    const std::vector<BYTE> packet = {'Q', 'z', 'J', 'I', 2, 0, 0, 0};
    std::u16string path;
    ASSERT_EQ(CreateJobInfoFile(Job(buffer), packet, &path), S_OK);

    std::u16string folder;
    ASSERT_TRUE(GetJobInfoFolder(folder));
    EXPECT_EQ(folder, *qz::GetMachineEnvironment(u"TMP") + u"\\");
    std::u16string expected;
    ASSERT_TRUE(GetJobInfoFilePath(Job(buffer), expected));
    EXPECT_EQ(path, expected);
    EXPECT_EQ(readFile(path), std::string("QzJI\2\0\0\0", 8));

    // A file already there (a second writer, or one planted beforehand) is
    // neither replaced nor used.
    EXPECT_EQ(CreateJobInfoFile(Job(buffer), std::vector<BYTE>{'X'}),
              HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    EXPECT_EQ(readFile(path), std::string("QzJI\2\0\0\0", 8));
}

TEST_F(JobInfoFileTest, APlantedLinkIsNotFollowed) {
    const std::vector<BYTE> buffer = StartJob();
    std::u16string path;
    ASSERT_TRUE(GetJobInfoFilePath(Job(buffer), path));
    const std::filesystem::path target = root() / "elsewhere.txt";
    std::filesystem::create_symlink(target, native(path));
    EXPECT_NE(CreateJobInfoFile(Job(buffer), std::vector<BYTE>{'X'}), S_OK);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(JobInfoFileTest, NeverInTheSharedWindowsFolder) {
    const std::vector<BYTE> buffer = StartJob();
    struct Case {
        std::optional<std::u16string> tmp, temp;
        bool found;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},             // only %windir% would expand
        {u"%NOSUCH%", std::nullopt, false},              // expands to a variable left as written
        {u"\\Temp", std::nullopt, false},                // the current drive's shared folder
        {std::nullopt, u"C:\\Users\\User\\Tmp2", true},  // %TEMP% when %TMP% is missing
    };
    for (const Case& c : cases) {
        setEnvironment(u"TMP", c.tmp);
        setEnvironment(u"TEMP", c.temp);
        std::u16string folder;
        EXPECT_EQ(GetJobInfoFolder(folder), c.found);
        if (c.found) {
            EXPECT_EQ(folder, *c.temp + u"\\");
        } else {
            EXPECT_EQ(CreateJobInfoFile(Job(buffer), std::vector<BYTE>{'X'}),
                      HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        }
    }
}

}  // namespace
}  // namespace Qzpf
