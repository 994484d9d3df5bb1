#include "config/core/bidi_exe.h"

#include <gtest/gtest.h>

#include "config/core/oem_ui.h"
#include "config/core/prop_sheet.h"
#include "config/testing/config_fixture.h"
#include "framework/storage/current_user_reg.h"
#include "platform/base/sysinfo.h"
#include "platform/user/shell_execute.h"

namespace qztest {
namespace {

// The arguments a program started with `parameters` receives.
std::vector<std::u16string> Arguments(const std::u16string& parameters) {
    const std::u16string line = u"monitor.exe " + parameters;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::u16string> out;
    for (int i = 1; i < count; ++i) out.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    LocalFree(argv);
    return out;
}

TEST(BidiExe, APrinterNameStaysOneArgument) {
    for (const std::u16string name :
         {u"QZ Sample 5500", u"Evil\" -install \"C:\\x", u"Trailing\\", u"Back\\\\\"slash", u""}) {
        const std::u16string quoted = Qzpf::QuoteCommandLineArgument(name);
        EXPECT_EQ(Arguments(quoted), std::vector<std::u16string>{name});
        EXPECT_EQ(Arguments(quoted + u" -u"), (std::vector<std::u16string>{name, u"-u"}));
    }
}

class BidiTest : public ConfigTest {
  protected:
    void TearDown() override {
        if (ui_) ui_->Release();
        if (variant_) ClosePrinter(variant_);
        qz::ClearShellExecuteCalls();
        ConfigTest::TearDown();
    }
    // A plug-in object bound to `printer` with its data manager wired.
    Qzpf::CDataMgr& Bind(HANDLE printer) {
        ui_ = new Qzpf::IOemUI();
        EXPECT_EQ(ui_->PublishDriverInterface(Helper(Core::Unidrv)), S_OK);
        EXPECT_EQ(ui_->AttachPrinter(printer, nullptr, {}), S_OK);
        ui_->BuildDataManager();
        return ui_->Data();
    }
    Qzpf::IOemUI* ui_ = nullptr;
    HANDLE variant_ = nullptr;
};

TEST_F(BidiTest, TheMonitorStartsWithTheQuotedPrinterName) {
    variant_ = InstallVariant(u"Bidi \"Quoted\" Printer",
                              "\r\n*BidiEXE: \"qzmon.exe\"\r\n*BidiDAT: \"qzmon.dat\"\r\n", {});
    ASSERT_NE(variant_, nullptr);
    Qzpf::CBidiExe exe;
    ASSERT_TRUE(exe.Init(Bind(variant_)));
    EXPECT_EQ(exe.PrinterName(), u"Bidi \"Quoted\" Printer");
    EXPECT_TRUE(exe.Run(true));
    const auto calls = qz::ShellExecuteCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file.substr(calls[0].file.size() - 9), u"qzmon.exe");
    EXPECT_EQ(Arguments(calls[0].parameters),
              (std::vector<std::u16string>{u"Bidi \"Quoted\" Printer", u"-u"}));

    qz::SetShellExecuteAnswer(SE_ERR_FNF);
    EXPECT_FALSE(exe.Run(false));
}

TEST_F(BidiTest, OnlyAProgramOfTheDriverFolderIsStarted) {
    struct Case {
        const char16_t* printer;
        const char* program;
        bool known;
    };
    const Case cases[] = {
        {u"Bidi Plain", "qzmon.exe", true},    {u"Bidi Parent", "..\\..\\..\\cmd.exe", false},
        {u"Bidi Drive", "C:qzmon.exe", false}, {u"Bidi Folder", "tools/qzmon.exe", false},
        {u"Bidi Dots", "..", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        HANDLE printer =
            InstallVariant(c.printer, std::string("\r\n*BidiEXE: \"") + c.program + "\"\r\n", {});
        ASSERT_NE(printer, nullptr);
        Qzpf::CBidiExe exe;
        EXPECT_EQ(exe.Init(Bind(printer)), c.known);
        EXPECT_TRUE(exe.Run(false));
        EXPECT_EQ(qz::ShellExecuteCalls().size(), c.known ? 1u : 0u);
        qz::ClearShellExecuteCalls();
        ui_->Release();
        ui_ = nullptr;
        ClosePrinter(printer);
    }
}

TEST_F(BidiTest, APrinterWhoseDescriptionCannotBeReadHasNoMonitor) {
    variant_ =
        InstallVariant(u"Broken Bidi", "\r\n*BidiEXE: \"qzmon.exe\"\r\n*Feature: X\r\n{\r\n", {});
    ASSERT_NE(variant_, nullptr);
    ui_ = new Qzpf::IOemUI();
    ASSERT_EQ(ui_->PublishDriverInterface(Helper(Core::Unidrv)), S_OK);
    ui_->Manager().SetPrinterHandle(variant_);
    ui_->BuildDataManager();
    Qzpf::CBidiExe exe;
    EXPECT_FALSE(exe.Init(ui_->Data()));
    EXPECT_TRUE(exe.ProgramPath().empty());
}

TEST_F(BidiTest, WithoutAProgramNothingStarts) {
    Qzpf::CBidiExe exe;
    EXPECT_FALSE(exe.Init(Bind(printer_)));  // the sample names no monitor
    EXPECT_TRUE(exe.Run(false));
    EXPECT_TRUE(qz::ShellExecuteCalls().empty());
}

TEST_F(BidiTest, BidiSettingsStopAtTheFirstValueThatCannotBeRead) {
    Qzpf::CPrinterBidiKey key(printer_);
    // The sample has no "NetworkAddress" setting: nothing is written.
    EXPECT_FALSE(key.WriteBidiSettings(Bind(printer_), 30));
    std::u16string text;
    EXPECT_FALSE(Qzpf::ReadPrinterUserRegString(printer_, u"Printer Bidi", u"DeviceAddress", text));
    EXPECT_EQ(key.ReadBidiLink(), 0u);
    EXPECT_FALSE(key.ReleaseReference());
    EXPECT_TRUE(key.AddReference());
    EXPECT_TRUE(key.ReleaseReference());
}

}  // namespace
}  // namespace qztest
