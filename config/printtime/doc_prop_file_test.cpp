/*
 * Runs CDocPropFile against real windows, registry records and files, and judges it by what is
 * left in the registry key and on disk. Each test creates files through CreateTempFile, which also
 * writes the records that Records reads back. The tidying test then destroys a window, backdates
 * files with Age and overwrites records before it calls RemoveStaleFiles, because the outcome
 * depends on the owner window, the last write and the record's bytes together. The fixture keeps
 * the windows it hands out and destroys them at the end.
 */
#include "config/printtime/doc_prop_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "config/printtime/doc_prop_file_seams.h"
#include "config/testing/config_fixture.h"
#include "framework/description/user_registry_path.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/document_settings_file.h"
#include "platform/base/sysinfo.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

class DocPropFileTest : public ConfigTest {
  protected:
    // The IsWindow check passes over windows that a test has already destroyed itself. The base
    // teardown comes last, after the windows are gone.
    void TearDown() override {
        for (HWND window : windows_)
            if (IsWindow(window)) DestroyWindow(window);
        ConfigTest::TearDown();
    }
    HWND NewWindow() {
        HWND window = CreateWindowExW(0, u"Static", u"Document", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                      100, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        windows_.push_back(window);
        return window;
    }
    // Maps each value name, which is the full path of a file, to its data. A fresh read on each
    // call shows the key as it is at that moment.
    std::map<std::u16string, std::u16string> Records() {
        std::map<std::u16string, std::u16string> values;
        Qzpf::CCurrentUserRegAccess(Qzpf::GetUserRegistryPath(printer_) + u"\\TempFile")
            .EnumValues(values);
        return values;
    }
    bool Exists(const std::u16string& file) { return std::filesystem::exists(native(file)); }
    // The driver's per-user folder, where the files are made.
    std::u16string TempFolder() { return Qzpf::GetDocumentSettingsFolder(); }

    std::vector<HWND> windows_;
};

TEST_F(DocPropFileTest, AFileIsMadeInTheDriversFolderAndRecordedWithItsWindow) {
    Qzpf::CDocPropFile files(printer_);
    EXPECT_EQ(files.RecordKeyPath(), Qzpf::GetUserRegistryPath(printer_) + u"\\TempFile");
    const std::u16string file = files.CreateTempFile(printer_, NewWindow());
    ASSERT_FALSE(file.empty());
    // Searching backwards from position 0 can match at the start alone, so 0 means the path begins
    // with the folder and "qz".
    EXPECT_EQ(file.rfind(TempFolder() + u"qz", 0), 0u) << qz::ToUtf8(file);
    EXPECT_TRUE(Exists(file));
    // A file the settings stores read and write, so the document's later saves succeed.
    EXPECT_TRUE(Qzpf::IsAllowedDocumentSettingsPath(file));
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.begin()->first, file);
    // Two documents of one window get two files.
    const std::u16string second = files.CreateTempFile(printer_, windows_.front());
    EXPECT_NE(second, file);
    EXPECT_EQ(Records().size(), 2u);
}

// The file's last write, `days` before the machine's clock.
void Age(const std::filesystem::path& file, int days) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The two halves are joined into one 64-bit count of 100 ns units so that the subtraction
    // borrows correctly from the upper half.
    uint64_t t = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    // A day is 864,000,000,000 units, about 201 steps of the upper half. Four days make about 805
    // and six about 1207, either side of the limit of 1000.
    t -= static_cast<uint64_t>(days) * 24 * 3600 * 10'000'000ULL;
    const FILETIME when{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    HANDLE h = CreateFileW(file.u16string().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The null creation and access times stay as they were. A failed ASSERT leaves Age alone, so
    // the calling test goes on, marked as failed.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);
}

TEST_F(DocPropFileTest, TheRecordNamesTheTopLevelWindowAndItsModule) {
    HWND frame = NewWindow();
    // The child is not kept in windows_, because it is destroyed together with its parent.
    HWND child = CreateWindowExW(0, u"Static", u"Page", WS_CHILD, 0, 0, 10, 10, frame, nullptr,
                                 nullptr, nullptr);
    Qzpf::CDocPropFile files(printer_);
    const std::u16string file = files.CreateTempFile(printer_, child);
    ASSERT_FALSE(file.empty());
    // The buffer has room for more than the 8 bytes a record should have. ParseRecord refuses any
    // other size, so size must come back as 8.
    BYTE value[16] = {};
    DWORD size = sizeof value;
    ASSERT_TRUE(Qzpf::CCurrentUserRegAccess(files.RecordKeyPath()).ReadBinary(file, value, size));
    DWORD window = 0, instance = 0;
    ASSERT_TRUE(Qzpf::docprop::ParseRecord(std::span(value, size), window, instance));
    // The record holds 32 bits of the handle, so the handle is cut to its lower half before
    // comparing.
    EXPECT_EQ(window, static_cast<DWORD>(reinterpret_cast<uintptr_t>(frame)));
    EXPECT_EQ(instance, static_cast<DWORD>(GetWindowLongW(frame, GWLP_HINSTANCE)));
}

TEST_F(DocPropFileTest, FilesOfWindowsLongGoneAreTidiedAway) {
    Qzpf::CDocPropFile files(printer_);
    HWND open = NewWindow();
    HWND closing = NewWindow();
    const std::u16string kept = files.CreateTempFile(printer_, open);
    const std::u16string recent = files.CreateTempFile(printer_, closing);
    const std::u16string stale = files.CreateTempFile(printer_, closing);
    const std::u16string vanished = files.CreateTempFile(printer_, open);
    ASSERT_FALSE(kept.empty() || recent.empty() || stale.empty() || vanished.empty());
    // The owner must close after its files are made, since CreateTempFile records a live window.
    DestroyWindow(closing);
    Age(native(kept), 30);
    Age(native(recent), 4);
    Age(native(stale), 6);
    // The record of this file must go although its window is still open.
    std::filesystem::remove(native(vanished));
    // A window handle that now belongs to another module's window counts as gone.
    const std::u16string reused = files.CreateTempFile(printer_, open);
    Qzpf::CCurrentUserRegAccess records(files.RecordKeyPath());
    const DWORD openWindow = static_cast<DWORD>(reinterpret_cast<uintptr_t>(open));
    BYTE foreignModule[8] = {};
    // Bytes 0 to 3 hold the handle of the open window and bytes 4 to 7 read as instance 0x77, so
    // the window exists but the module does not match.
    std::memcpy(foreignModule, &openWindow, 4);
    foreignModule[4] = 0x77;
    ASSERT_TRUE(records.WriteBinary(reused, foreignModule, 8));
    Age(native(reused), 6);
    // Records anyone may write: a file of another name, one outside the
    // temporary folder, a value of the wrong size.
    writeFile(u"C:\\Users\\keep.txt", "mine");
    const std::u16string foreign = TempFolder() + u"report.txt";
    writeFile(foreign, "mine");
    const std::u16string garbled = files.CreateTempFile(printer_, open);
    const BYTE gone[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(records.WriteBinary(u"C:\\Users\\keep.txt", gone, 8));
    ASSERT_TRUE(records.WriteBinary(foreign, gone, 8));
    // Writing 4 of the 8 bytes gives the wrong size, so no owner can be read from this record.
    ASSERT_TRUE(records.WriteBinary(garbled, gone, 4));
    for (const std::u16string& f : {std::u16string(u"C:\\Users\\keep.txt"), foreign, garbled})
        Age(native(f), 9);

    files.RemoveStaleFiles();
    const auto left = Records();
    // The open window's file (however old), the recent one and the unreadable record stay.
    EXPECT_EQ(left.size(), 3u);
    // With the total of three, these checks also prove that the records of the two planted files
    // are gone, while the files themselves must stay.
    EXPECT_EQ(left.count(kept), 1u);
    EXPECT_EQ(left.count(recent), 1u);
    EXPECT_EQ(left.count(garbled), 1u);
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Exists(recent));
    EXPECT_FALSE(Exists(stale));
    EXPECT_FALSE(Exists(reused));
    // Only files of its own naming are ever deleted.
    EXPECT_TRUE(Exists(u"C:\\Users\\keep.txt"));
    EXPECT_TRUE(Exists(foreign));
}

TEST_F(DocPropFileTest, NoFileWithoutARoomyDriversFolder) {
    // "C:\" and 258 letters make 261 characters, more than MAX_PATH (260), so no file path fits.
    // CreateTempFile reports this with an empty string.
    setEnvironment(u"LOCALAPPDATA", u"C:\\" + std::u16string(258, u't'));
    EXPECT_TRUE(Qzpf::CDocPropFile(printer_).CreateTempFile(printer_, NewWindow()).empty());
}

}  // namespace
}  // namespace qztest
