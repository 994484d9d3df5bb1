#include "config/printtime/doc_prop_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "config/testing/config_fixture.h"
#include "framework/description/user_registry_path.h"
#include "framework/storage/current_user_reg.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

class DocPropFileTest : public ConfigTest {
  protected:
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
    std::map<std::u16string, std::u16string> Records() {
        std::map<std::u16string, std::u16string> values;
        Qzpf::CCurrentUserRegAccess(Qzpf::GetUserRegistryPath(printer_) + u"\\TempFile")
            .EnumValues(values);
        return values;
    }
    bool Exists(const std::u16string& file) { return std::filesystem::exists(native(file)); }
    std::u16string TempFolder() {
        WCHAR folder[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        return std::u16string(folder, length);
    }

    std::vector<HWND> windows_;
};

TEST_F(DocPropFileTest, AFileIsMadeInTheTemporaryFolderAndRecordedWithItsWindow) {
    Qzpf::CDocPropFile files(printer_);
    EXPECT_EQ(files.RecordKeyPath(), Qzpf::GetUserRegistryPath(printer_) + u"\\TempFile");
    const std::u16string file = files.CreateTempFile(printer_, NewWindow());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.rfind(TempFolder() + u"qz", 0), 0u) << qz::ToUtf8(file);
    EXPECT_TRUE(Exists(file));
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.begin()->first, file);
    // Two documents of one window get two files.
    const std::u16string second = files.CreateTempFile(printer_, windows_.front());
    EXPECT_NE(second, file);
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(DocPropFileTest, FilesOfWindowsThatAreGoneAreTidiedAway) {
    Qzpf::CDocPropFile files(printer_);
    const std::u16string kept = files.CreateTempFile(printer_, NewWindow());
    HWND closing = NewWindow();
    const std::u16string stale = files.CreateTempFile(printer_, closing);
    const std::u16string vanished = files.CreateTempFile(printer_, NewWindow());
    ASSERT_FALSE(kept.empty() || stale.empty() || vanished.empty());
    DestroyWindow(closing);
    std::filesystem::remove(native(vanished));
    // Records anyone may write: a file of another name, a file outside the
    // temporary folder, a window that is no number.
    writeFile(u"C:\\Users\\keep.txt", "mine");
    const std::u16string foreign = TempFolder() + u"report.txt";
    writeFile(foreign, "mine");
    const std::u16string garbled = files.CreateTempFile(printer_, NewWindow());
    Qzpf::CCurrentUserRegAccess records(files.RecordKeyPath());
    ASSERT_TRUE(records.WriteString(u"C:\\Users\\keep.txt", u"0"));
    ASSERT_TRUE(records.WriteString(foreign, u"0"));
    ASSERT_TRUE(records.WriteString(garbled, u"not a window"));
    const std::u16string climbing = TempFolder() + u"qz..\\..\\keep.txt";
    ASSERT_TRUE(records.WriteString(climbing, u"0"));

    files.RemoveStaleFiles();
    const auto left = Records();
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(left.count(kept), 1u);
    EXPECT_TRUE(Exists(kept));
    EXPECT_FALSE(Exists(stale));
    EXPECT_FALSE(Exists(garbled));
    // Only files of its own naming are ever deleted.
    EXPECT_TRUE(Exists(u"C:\\Users\\keep.txt"));
    EXPECT_TRUE(Exists(foreign));
}

}  // namespace
}  // namespace qztest
