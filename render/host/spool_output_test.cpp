// Spool and data-file output and the temporary-file records, on a fresh
// machine with the sample printer: real files and real spooler jobs.
#include "render/host/spool_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "render/host/temp_file_records.h"
#include "testing/spooler_fixture.h"

namespace qztest {
namespace {

// Must be the name of the printer that the sample package installs, since SetUp opens it right
// after the installation.
constexpr char16_t kPrinter[] = u"QZ Sample 5500";

// Gives each test a machine with the driver installed and printer_ open on the sample printer.
// Tests start documents on printer_ themselves, or let OpenRawPrintJob open a handle of its own
// beside it.
class SpoolOutputTest : public FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        qz::InstallDriverPackage(WriteSamplePackage(dir_));
        std::u16string name = kPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    void TearDown() override {
        // The fault callbacks capture locals of the test body by reference, and those are gone by
        // now, so the callback is removed before anything else can reach the spooler.
        qz::SetWritePrinterFault({});
        // TearDown also runs after a failed SetUp, when printer_ may still be null.
        if (printer_) ClosePrinter(printer_);
        FreshMachineTest::TearDown();
    }
    // Starts a RAW document on the printer handle; its job ID.
    DWORD StartDocument() {
        // DOC_INFO_1W takes pointers to writable text, so the strings are local copies that live
        // through the call.
        std::u16string doc = u"doc", raw = u"RAW";
        DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
        return StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
    }
    // Makes every new spooler job fail to start: its data folder is a file.
    void BreakJobFolder() {
        // Only the parent folder matters here; the job number 1 is just a way to get to it.
        const std::filesystem::path jobs = qz::JobDataPath(1).parent_path();
        std::filesystem::remove_all(jobs);
        std::filesystem::create_directories(jobs.parent_path());
        std::ofstream(jobs) << "not a folder";
    }

    HANDLE printer_ = nullptr;
};

// The counts lie on both sides of the limit: exactly 1000000 must stay one call, one byte more
// must make a second call of 1 byte, and 0 must make no call at all.
TEST_F(SpoolOutputTest, ChunkedWritesGoInCallsOfAtMostAMillionBytes) {
    struct Case {
        DWORD count;
        std::vector<DWORD> calls;
    };
    const Case cases[] = {
        {0, {}},
        {17, {17}},
        {1000000, {1000000}},
        {1000001, {1000000, 1}},
        {2500000, {1000000, 1000000, 500000}},
    };
    for (const Case& c : cases) {
        std::vector<DWORD> calls;
        // The callback's answer is the number of bytes the spooler takes from a call. Here it
        // takes them all, so the callback only records the sizes.
        qz::SetWritePrinterFault([&](DWORD, DWORD count) {
            calls.push_back(count);
            return static_cast<int64_t>(count);
        });
        const DWORD job = StartDocument();
        ASSERT_NE(job, 0u);
        std::vector<BYTE> bytes(c.count);
        // The pattern repeats every 256 bytes, and 1000000 is not a multiple of 256: the byte at
        // 1000000 is 192 while the first is 0. A second chunk sent again from the start of the
        // buffer would therefore show in the job data.
        for (DWORD i = 0; i < c.count; ++i) bytes[i] = static_cast<BYTE>(i * 7);
        // Starts at a wrong value, so the case of 0 bytes proves that `written` is set even when
        // no call is made.
        DWORD written = 99;
        EXPECT_EQ(WritePrinterChunked(printer_, bytes.data(), c.count, &written), 1) << c.count;
        EXPECT_EQ(written, c.count);
        EXPECT_EQ(calls, c.calls) << c.count;
        ASSERT_TRUE(EndDocPrinter(printer_));
        EXPECT_EQ(qz::ReadJobData(job), bytes);
    }
}

TEST_F(SpoolOutputTest, AFailedChunkFailsAndCountsWhatWasSent) {
    int call = 0;
    // The second call is short: the spooler takes only 10 bytes of it.
    qz::SetWritePrinterFault([&](DWORD, DWORD count) {
        return ++call == 2 ? int64_t{10} : static_cast<int64_t>(count);
    });
    const DWORD job = StartDocument();
    std::vector<BYTE> bytes(2500000, 0x5A);
    DWORD written = 0;
    EXPECT_EQ(WritePrinterChunked(printer_, bytes.data(), 2500000, &written), 0);
    // The full first piece and the 10 bytes of the second: 1000000 + 10.
    EXPECT_EQ(written, 1000010u);
    // A third call would mean that the loop went on after a short piece and left a gap in the
    // data.
    EXPECT_EQ(call, 2);
    EXPECT_EQ(qz::ReadJobData(job).size(), 1000010u);

    // A call the spooler refuses outright: nothing of it was sent.
    call = 0;
    qz::SetWritePrinterFault([&](DWORD, DWORD count) {
        // -1 makes the call itself fail, unlike the short count above, which the spooler accepts.
        // `call` was set back to 0, so the refusal meets the first call.
        return ++call == 1 ? int64_t{-1} : static_cast<int64_t>(count);
    });
    EXPECT_EQ(WritePrinterChunked(printer_, bytes.data(), 20, &written), 0);
    // `written` still held 1000010 from the first part, so 0 shows that it is reset at the start
    // of each run.
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(WritePrinterChunked(printer_, nullptr, 5, &written), 0);
    ASSERT_TRUE(EndDocPrinter(printer_));
}

TEST_F(SpoolOutputTest, RawJobsBesideTheCurrentJob) {
    // The job's record is read after its end: the printer keeps printed documents.
    ASSERT_TRUE(qz::SetPrinterAttributes(
        kPrinter, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS));
    // Longer than the 255 characters a document name may have, so the name read back from the job
    // must be cut.
    const std::u16string longName(300, u'n');
    HANDLE job = OpenRawPrintJob(printer_, longName.c_str());
    ASSERT_NE(job, nullptr);
    DWORD written = 0;
    ASSERT_EQ(WritePrinterChunked(job, "fax 2", 5, &written), 1);
    EXPECT_EQ(CloseRawPrintJob(job), 1);
    const std::vector<DWORD> ids = qz::JobIds(kPrinter);
    // Nothing was started on printer_ itself, so the one job listed is the one that
    // OpenRawPrintJob made on its own handle.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(qz::ReadJobData(ids[0]), (std::vector<BYTE>{'f', 'a', 'x', ' ', '2'}));
    DWORD needed = 0;
    // Asks only for the size; the second call fills the buffer, and pDocument points into it.
    GetJobW(printer_, ids[0], 1, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetJobW(printer_, ids[0], 1, info.data(), needed, &needed));
    EXPECT_EQ(qz::WView(reinterpret_cast<JOB_INFO_1W*>(info.data())->pDocument),
              std::u16string(255, u'n'));
    EXPECT_EQ(CloseRawPrintJob(nullptr), 0);

    // A job that could not be started gives no handle and leaves no job (the
    // jobs are kept in the folder that went).
    BreakJobFolder();
    EXPECT_EQ(OpenRawPrintJob(printer_, u"never"), nullptr);
    // The finished fax job went with the folder, so a job listed here could only come from the
    // failed start.
    EXPECT_TRUE(qz::JobIds(kPrinter).empty());
}

TEST_F(SpoolOutputTest, TemporaryNamesTakeTheFirstFolderThatWorks) {
    WCHAR name[kTempFileNameChars];
    // CreateTempFileName also creates the file, which is why the test can look for it on disk
    // right away.
    ASSERT_EQ(CreateTempFileName(name, u"dft"), 1);
    const std::u16string first(name);
    EXPECT_EQ(first.rfind(u"C:\\Users\\User\\AppData\\Local\\Temp\\dft", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(native(first)));
    EXPECT_TRUE(IsInTempFileFolder(name));

    // The temporary folder is gone: the Windows folder, then the system
    // folder, then the current folder.
    setEnvironment(u"TMP", u"C:\\Gone");
    setEnvironment(u"TEMP", u"C:\\Gone");
    std::filesystem::remove_all(native(u"C:\\Gone"));  // the machine made it
    ASSERT_EQ(CreateTempFileNameDefault(name), 1);
    EXPECT_EQ(std::u16string(name).rfind(u"C:\\Windows\\QZP", 0), 0u);
    // The machine makes the folders it is given: they are taken away again.
    auto without = [&](const std::function<void(qz::MachineSettings&)>& change) {
        updateSettings(change);
        for (const char16_t* gone : {u"C:\\Gone", u"C:\\NoWindows", u"C:\\NoSystem"})
            std::filesystem::remove_all(native(gone));
    };
    // The system folder is a setting of its own, so it stays at C:\Windows\System32 when the
    // Windows folder moves away.
    without([](qz::MachineSettings& s) { s.windowsDirectory = u"C:\\NoWindows"; });
    ASSERT_EQ(CreateTempFileNameDefault(name), 1);
    EXPECT_EQ(std::u16string(name).rfind(u"C:\\Windows\\System32\\QZP", 0), 0u);
    without([](qz::MachineSettings& s) {
        s.systemDirectory = u"C:\\NoSystem";
        s.currentDirectory = u"C:\\Work";
    });
    std::filesystem::create_directories(native(u"C:\\Work"));
    ASSERT_EQ(CreateTempFileNameDefault(name), 1);
    EXPECT_EQ(std::u16string(name).rfind(u"C:\\Work\\QZP", 0), 0u);

    // None works: the job fails; no name is made up, no shared file is used.
    without([](qz::MachineSettings& s) { s.currentDirectory = u"C:\\NoCurrent"; });
    // A leftover character shows that the name is emptied on failure, so a caller cannot go on
    // with an old one.
    name[0] = u'x';
    EXPECT_EQ(CreateTempFileNameDefault(name), 0);
    EXPECT_EQ(name[0], 0);
    EXPECT_FALSE(std::filesystem::exists(native(u"C:\\qzzlt.tmp")));
    EXPECT_EQ(CreateTempFileName(nullptr, nullptr), 0);
}

TEST_F(SpoolOutputTest, DataFilesAreUnsharedAndTheirModesDecideCreationAndAccess) {
    const std::u16string path = u"C:\\Users\\User\\AppData\\Local\\Temp\\data.bin";
    HANDLE f = OpenDataFile(path.c_str(), 0);  // open always, read and write
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_EQ(WriteDataFile(f, "abcdef", 6, &n), 1);
    EXPECT_EQ(n, 6u);
    // `f` is still open with a share mode of 0, so even the same process cannot open the file a
    // second time.
    EXPECT_EQ(OpenDataFile(path.c_str(), 0), INVALID_HANDLE_VALUE);  // no sharing
    EXPECT_EQ(SeekDataFile(f, 2), 2);
    char buffer[8] = {};
    ASSERT_EQ(ReadDataFile(f, buffer, 3, &n), 1);
    // Reading 3 bytes from position 2 of "abcdef" gives "cde" and leaves the position at 5.
    EXPECT_EQ(std::string(buffer, n), "cde");
    // One byte before the end of 6 bytes is position 5, counted from the start of the file.
    EXPECT_EQ(SeekDataFileFromEnd(f, -1), 5);
    // A null buffer fails only when there are bytes to move; the next line passes the same null
    // with a count of 0.
    EXPECT_EQ(ReadDataFile(f, nullptr, 3, &n), 0);
    EXPECT_EQ(ReadDataFile(f, nullptr, 0, &n), 1);
    EXPECT_EQ(CloseDataFile(f), 1);
    EXPECT_EQ(CloseDataFile(INVALID_HANDLE_VALUE), 0);

    // Mode 0 keeps the bytes; mode 3 truncates and opens for reading only.
    f = OpenDataFile(path.c_str(), 0);
    // Seeking 0 bytes from the end answers the file's length, which shows here that the 6 bytes
    // survived the new opening.
    EXPECT_EQ(SeekDataFileFromEnd(f, 0), 6);
    CloseDataFile(f);
    f = OpenDataFile(path.c_str(), 3);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SeekDataFileFromEnd(f, 0), 0);
    // The handle was opened with GENERIC_READ alone, so the system refuses the write.
    EXPECT_EQ(WriteDataFile(f, "x", 1, &n), 0);
    EXPECT_EQ(n, 0u);
    CloseDataFile(f);
    EXPECT_EQ(DeleteDataFile(path.c_str()), 1);
    // The file is already gone, and deleting a missing file counts as a failure.
    EXPECT_EQ(DeleteDataFile(path.c_str()), 0);
    EXPECT_EQ(OpenDataFile(nullptr, 1), INVALID_HANDLE_VALUE);
}

// ---- temporary-file records ----

class TempFileRecordTest : public SpoolOutputTest {
  protected:
    void TearDown() override {
        // The registry base is not tied to a test object, so a test that changes it would
        // otherwise pass its own key on to the next test.
        SetTempFileRegistryBase(u"Software\\Velmora\\QZ ZLT Printer Driver\\");
        SpoolOutputTest::TearDown();
    }
    // Lists the record names as they are stored, with forward slashes. A missing TempFile key and
    // an empty one both give an empty list, so this cannot tell the two apart.
    static std::vector<std::u16string> Records() {
        std::vector<std::u16string> names;
        HKEY key = nullptr;
        // The base ends with a backslash, so the key name is simply appended.
        const std::u16string path = GetTempFileRegistryBase() + u"TempFile";
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return names;
        WCHAR name[261];
        for (DWORD i = 0; RegEnumKeyW(key, i, name, 261) == ERROR_SUCCESS; ++i)
            names.emplace_back(name);
        RegCloseKey(key);
        return names;
    }
    std::u16string MakeFile(const std::u16string& path) {
        writeFile(path, "page data");
        return path;
    }
};

TEST_F(TempFileRecordTest, ARecordIsAKeyNamedByTheSlashedPathWithItsTimeStamp) {
    // The third field of SYSTEMTIME is the day of the week: this is Tuesday, 5 March 2024,
    // 14:07:09, and the stamp must show day 05, not 02.
    setClock(SYSTEMTIME{2024, 3, 2, 5, 14, 7, 9, 0}, 0);
    ASSERT_EQ(RegisterTempFileRecord(u"C:\\Temp\\QZP1A.tmp"), 0);
    // A backslash separates registry levels, so the path is stored with forward slashes to remain
    // a single key name.
    const std::u16string key =
        u"Software\\Velmora\\QZ ZLT Printer Driver\\TempFile\\C:/Temp/QZP1A.tmp";
    HKEY handle = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
    WCHAR stamp[40] = {};
    // The size is counted in bytes, not characters.
    DWORD size = sizeof stamp;
    // The stamp is the key's unnamed default value, hence the null value name.
    ASSERT_EQ(
        RegQueryValueExW(handle, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(stamp), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(stamp), u"[2024,03/05,14:07:09]");
    RegCloseKey(handle);
    EXPECT_EQ(UnregisterTempFileRecord(u"C:\\Temp\\QZP1A.tmp"), 0);
    // The first call removed the record, so the second finds none and answers -1.
    EXPECT_EQ(UnregisterTempFileRecord(u"C:\\Temp\\QZP1A.tmp"), -1);
    EXPECT_EQ(RegisterTempFileRecord(nullptr), -1);

    // The document start names the driver's own key.
    ASSERT_EQ(SetTempFileRegistryBase(u"Software\\QZ Sample\\QZ Sample 5500\\"), 0);
    ASSERT_EQ(RegisterTempFileRecord(u"C:\\Temp\\QZP1B.tmp"), 0);
    // Only the new record is listed: the earlier one was removed, and it stood under the previous
    // base.
    EXPECT_EQ(Records(), std::vector<std::u16string>{u"C:/Temp/QZP1B.tmp"});
    EXPECT_EQ(SetTempFileRegistryBase(std::u16string(128, u'k').c_str()), -1);
    EXPECT_EQ(SetTempFileRegistryBase(nullptr), -1);
}

TEST_F(TempFileRecordTest, TheSweepDeletesOnlyLeftoversOfTheDriversOwnFolders) {
    // Without the record key the sweep answers -1; an existing key without records gives 0, as the
    // last call of this test shows.
    EXPECT_EQ(CleanupStaleTempFiles(), -1);  // no records at all
    const std::u16string temp = u"C:\\Users\\User\\AppData\\Local\\Temp\\";
    const std::u16string leftover = MakeFile(temp + u"QZP11.tmp");
    // Has the same folder and kind of name as the leftover; only the handle held on it below sets
    // it apart.
    const std::u16string running = MakeFile(temp + u"QZP22.tmp");
    const std::u16string elsewhere = MakeFile(u"C:\\Users\\User\\Documents\\thesis.doc");
    // Ends in .tmp but lies outside the temporary folder, so a sweep that went by the name alone
    // would delete it.
    const std::u16string sneaky = MakeFile(u"C:\\Users\\User\\Documents\\keep.tmp");
    // Recorded but never made, so the sweep has to drop a record whose file does not exist.
    const std::u16string gone = temp + u"QZP33.tmp";
    // The folders temporary names fall back to are not the driver's own:
    // their files stay, whatever their names.
    WCHAR folder[MAX_PATH + 1];
    const UINT windowsChars = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    ASSERT_GT(windowsChars, 0u);
    const std::u16string inWindows =
        MakeFile(std::u16string(folder, windowsChars) + u"\\QZP44.tmp");
    const UINT systemChars = GetSystemDirectoryW(folder, MAX_PATH + 1);
    ASSERT_GT(systemChars, 0u);
    const std::u16string inSystem = MakeFile(std::u16string(folder, systemChars) + u"\\QZP55.tmp");
    const DWORD currentChars = GetCurrentDirectoryW(MAX_PATH + 1, folder);
    ASSERT_GT(currentChars, 0u);
    std::u16string current(folder, currentChars);
    // A current folder that is a drive root already ends with a backslash, so one is added only
    // where it is missing.
    if (current.back() != u'\\') current += u'\\';
    const std::u16string inCurrent = MakeFile(current + u"QZP66.tmp");
    for (const std::u16string& path : {leftover, running, elsewhere, sneaky, gone, inWindows,
                                       inSystem, inCurrent, temp + u"..\\Temp\\QZP11.tmp"})
        ASSERT_EQ(RegisterTempFileRecord(path.c_str()), 0);
    // A running job holds its file, sharing reading and deletion.
    HANDLE held =
        CreateFileW(running.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle shares deletion, so a plain DeleteFileW could succeed on this file. The sweep
    // must notice in another way that it is in use.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(CleanupStaleTempFiles(), 0);
    // Every record goes, also those of files that stay on disk, so a later sweep no longer knows
    // about them.
    EXPECT_TRUE(Records().empty());
    EXPECT_FALSE(std::filesystem::exists(native(leftover)));
    EXPECT_TRUE(std::filesystem::exists(native(running)));
    EXPECT_TRUE(std::filesystem::exists(native(elsewhere)));
    EXPECT_TRUE(std::filesystem::exists(native(sneaky)));
    for (const std::u16string& kept : {inWindows, inSystem, inCurrent})
        EXPECT_TRUE(std::filesystem::exists(native(kept))) << qz::ToUtf8(kept);
    CloseHandle(held);
    EXPECT_EQ(CleanupStaleTempFiles(), 0);  // an empty record key
}

}  // namespace
}  // namespace qztest
