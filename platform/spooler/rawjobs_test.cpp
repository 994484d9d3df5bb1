#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace {

constexpr char16_t kRawPrinter[] = u"QZ Sample 5500";

class RawJobTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
        std::u16string name = kRawPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    void TearDown() override {
        qz::SetWritePrinterFault({});
        if (printer_) ClosePrinter(printer_);
        FreshMachineTest::TearDown();
    }
    DWORD Start(std::u16string doc, const char16_t* type = u"RAW") {
        std::u16string t = type ? type : u"";
        DOC_INFO_1W info{doc.data(), nullptr, type ? t.data() : nullptr};
        return StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
    }
    BOOL Write(const std::string& bytes, DWORD* written) {
        return WritePrinter(printer_, const_cast<char*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()), written);
    }
    static std::string Text(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

    HANDLE printer_ = nullptr;
};

TEST_F(RawJobTest, BytesOfEachJobLandInItsOwnFile) {
    const DWORD first = Start(u"one");
    ASSERT_NE(first, 0u);
    DWORD n = 0;
    ASSERT_TRUE(StartPagePrinter(printer_));
    ASSERT_TRUE(Write("abc", &n));
    EXPECT_EQ(n, 3u);
    ASSERT_TRUE(Write(std::string("\0\x1b", 2), &n));
    ASSERT_TRUE(EndPagePrinter(printer_));
    // A second document on the same handle only after the first ended.
    EXPECT_EQ(Start(u"too early"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
    ASSERT_TRUE(EndDocPrinter(printer_));
    const DWORD second = Start(u"two");
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    ASSERT_TRUE(Write("xyz", &n));
    ASSERT_TRUE(EndDocPrinter(printer_));

    EXPECT_EQ(Text(qz::ReadJobData(first)), std::string("abc\0\x1b", 5));
    EXPECT_EQ(Text(qz::ReadJobData(second)), "xyz");
    EXPECT_EQ(qz::JobIds(kRawPrinter), (std::vector<DWORD>{first, second}));

    DWORD needed = 0;
    GetJobW(printer_, first, 1, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetJobW(printer_, first, 1, buf.data(), needed, &needed));
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buf.data());
    EXPECT_EQ(qz::WView(info->pDocument), u"one");
    EXPECT_EQ(info->TotalPages, 1u);
    EXPECT_EQ(info->Status & JOB_STATUS_PRINTED, JOB_STATUS_PRINTED);
}

TEST_F(RawJobTest, CallsWithoutADocumentOrWithBadArgumentsFail) {
    DWORD n = 7;
    EXPECT_FALSE(Write("a", &n));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(EndDocPrinter(printer_));
    EXPECT_FALSE(AbortPrinter(printer_));
    EXPECT_EQ(Start(u"emf", u"NT EMF 1.008"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);
    EXPECT_NE(Start(u"default type", nullptr), 0u);
    EXPECT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(StartDocPrinterW(nullptr, 1, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(RawJobTest, AbortRemovesTheJobAndItsBytes) {
    const DWORD id = Start(u"gone");
    DWORD n = 0;
    ASSERT_TRUE(Write("data", &n));
    ASSERT_TRUE(AbortPrinter(printer_));
    EXPECT_TRUE(qz::JobIds(kRawPrinter).empty());
    EXPECT_FALSE(std::filesystem::exists(qz::JobDataPath(id)));
}

TEST_F(RawJobTest, InjectedFailuresAndShortWrites) {
    const DWORD id = Start(u"faults");
    int calls = 0;
    qz::SetWritePrinterFault([&calls](DWORD, DWORD count) -> int64_t {
        ++calls;
        if (calls == 1) return -1;
        if (calls == 2) return 2;
        return count;
    });
    DWORD n = 9;
    EXPECT_FALSE(Write("lost", &n));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(Write("short", &n));
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(Write("full", &n));
    EXPECT_EQ(n, 4u);
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(Text(qz::ReadJobData(id)), "shfull");
}

}  // namespace
