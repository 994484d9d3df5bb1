/*
 * Checks the quoting of command lines, the start of the monitor program and the values under
 * "Printer Bidi", on printers installed with small additions to their description. The fixture
 * binds a plug-in object to a printer and hands its data manager to the class under test. Starts
 * are judged from the recorded ShellExecute calls, a list that has to be cleared between cases for
 * the counts to hold. The last test lets two writers compete for one counter.
 */
#include "config/core/bidi_exe.h"

#include <gtest/gtest.h>

#include "config/core/oem_ui.h"
#include "config/core/prop_sheet.h"
#include "config/testing/config_fixture.h"
#include "framework/storage/current_user_reg.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/testing/writer_processes.h"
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
    // The array and its strings are one block, so a single LocalFree releases them once the
    // strings are copied.
    LocalFree(argv);
    return out;
}

TEST(BidiExe, APrinterNameStaysOneArgument) {
    // The names cover a mark that could open a second argument, a backslash just before the
    // closing mark, two backslashes before an inner mark, and an empty name, which has to arrive
    // as an empty argument and not vanish.
    for (const std::u16string name :
         {u"QZ Sample 5500", u"Evil\" -install \"C:\\x", u"Trailing\\", u"Back\\\\\"slash", u""}) {
        const std::u16string quoted = Qzpf::QuoteCommandLineArgument(name);
        EXPECT_EQ(Arguments(quoted), std::vector<std::u16string>{name});
        // The added switch shows that the closing mark really ends the name: a wrongly escaped one
        // would pull " -u" into it.
        EXPECT_EQ(Arguments(quoted + u" -u"), (std::vector<std::u16string>{name, u"-u"}));
    }
}

class BidiTest : public ConfigTest {
  protected:
    // The plug-in object goes before the printer handle it was attached to, and the base class is
    // torn down last. Clearing the calls keeps one test's starts out of the next test's count.
    void TearDown() override {
        if (ui_) ui_->Release();
        if (variant_) ClosePrinter(variant_);
        qz::ClearShellExecuteCalls();
        ConfigTest::TearDown();
    }
    // A plug-in object bound to `printer` with its data manager wired.
    Qzpf::CDataMgr& Bind(HANDLE printer) {
        // The pointer is overwritten here, so a test that binds more than once has to release the
        // earlier object first, as the loops below do.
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
    // Only the last nine characters, the length of "qzmon.exe", are compared, because the folder
    // in front depends on the installation.
    EXPECT_EQ(calls[0].file.substr(calls[0].file.size() - 9), u"qzmon.exe");
    EXPECT_EQ(Arguments(calls[0].parameters),
              (std::vector<std::u16string>{u"Bidi \"Quoted\" Printer", u"-u"}));

    // SE_ERR_FNF is 2, within the range up to 32 that means failure, so Run has to return false.
    qz::SetShellExecuteAnswer(SE_ERR_FNF);
    EXPECT_FALSE(exe.Run(false));
}

TEST_F(BidiTest, OnlyAProgramOfTheDriverFolderIsStarted) {
    struct Case {
        const char16_t* printer;
        const char* program;
        bool known;
    };
    // "C:qzmon.exe" has no slash and is refused for its colon alone; ".." has no separator at all
    // and is refused by the direct comparison.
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
        // Run returns true for a refused name as well, since its path is empty; only the number of
        // recorded calls tells the two outcomes apart.
        EXPECT_TRUE(exe.Run(false));
        EXPECT_EQ(qz::ShellExecuteCalls().size(), c.known ? 1u : 0u);
        qz::ClearShellExecuteCalls();
        ui_->Release();
        ui_ = nullptr;
        ClosePrinter(printer);
    }
}

TEST_F(BidiTest, APrinterWhoseDescriptionCannotBeReadHasNoMonitor) {
    // The feature's opening brace is never closed, which is what makes this description
    // unreadable.
    variant_ =
        InstallVariant(u"Broken Bidi", "\r\n*BidiEXE: \"qzmon.exe\"\r\n*Feature: X\r\n{\r\n", {});
    ASSERT_NE(variant_, nullptr);
    ui_ = new Qzpf::IOemUI();
    ASSERT_EQ(ui_->PublishDriverInterface(Helper(Core::Unidrv)), S_OK);
    // The handle is set on the manager directly, because Bind would expect AttachPrinter to
    // succeed.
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

// A site feature whose one option is the value the bidi key takes.
std::string ValueFeature(const char* name, const char* value) {
    return std::string("\r\n*Feature: ") + name + "\r\n{\r\n    *InputType: PickOne\r\n" +
           "    *DefaultOption: " + value + "\r\n    *DataType: DWORD\r\n" +
           "    *OEMDataType: TEMPORARY\r\n    *Featuretype: PRINTER_PROPERTY\r\n" +
           "    *Option: " + value + "\r\n    {\r\n        *Value: 0\r\n    }\r\n}\r\n";
}

TEST_F(BidiTest, BidiSettingsAreWrittenInOrderUpToTheFirstMissingOne) {
    const std::string globals = "\r\n*BidiDAT: \"qzmon.dat\"\r\n*DeviceDLL: \"qzdev.dll\"\r\n";
    const std::string address = ValueFeature("NetworkAddress", "Host42");
    const std::string community = ValueFeature("CommunityName", "public");
    struct Case {
        const char16_t* printer;
        std::string site;
        bool help;  // a ".chm" among the driver's files
        bool written;
        const char16_t* lastWritten;  // null: none
    };
    // Each case but the first takes away one source, and lastWritten names the value just before
    // the gap. Without the community feature, for example, DeviceAddress is written and
    // SNMPCNString is the first one missing.
    const Case cases[] = {
        {u"Bidi All", address + community + globals, true, true, u"PollingInterval"},
        {u"Bidi No Community", address + globals, true, false, u"DeviceAddress"},
        {u"Bidi No Globals", address + community, true, false, u"SNMPCNString"},
        {u"Bidi No Help", address + community + globals, false, false, u"PravekFileName"},
    };
    const char16_t* order[] = {u"DeviceAddress",  u"SNMPCNString", u"DataFileName",
                               u"PravekFileName", u"HelpFileID",   u"PollingInterval"};
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.printer));
        std::vector<std::pair<std::string, std::string>> files;
        if (c.help) files.push_back({"qzhelp.chm", "help"});
        HANDLE printer = InstallVariant(c.printer, c.site, files);
        ASSERT_NE(printer, nullptr);
        Qzpf::CPrinterBidiKey key(printer);
        EXPECT_EQ(key.WriteBidiSettings(Bind(printer), 30), c.written);
        // Stays true up to and including lastWritten, then turns false, so every later name has to
        // be absent. For "Bidi No Community" the first name must be present and the other five
        // absent.
        bool before = true;
        for (const char16_t* name : order) {
            std::u16string text;
            DWORD number = 0;
            // The values differ in type, so a name counts as present when it reads either as a
            // string or as a number.
            const bool present =
                Qzpf::ReadPrinterUserRegString(printer, u"Printer Bidi", name, text) ||
                Qzpf::ReadPrinterUserRegDword(printer, u"Printer Bidi", name, number);
            EXPECT_EQ(present, before) << qz::ToUtf8(name);
            if (std::u16string_view(name) == c.lastWritten) before = false;
        }
        if (c.written) {
            std::u16string text;
            ASSERT_TRUE(
                Qzpf::ReadPrinterUserRegString(printer, u"Printer Bidi", u"HelpFileID", text));
            EXPECT_EQ(text, u"qzhelp.chm,11250");
            ASSERT_TRUE(
                Qzpf::ReadPrinterUserRegString(printer, u"Printer Bidi", u"DeviceAddress", text));
            EXPECT_EQ(text, u"Host42");
        }
        ui_->Release();
        ui_ = nullptr;
        ClosePrinter(printer);
    }
}

TEST_F(BidiTest, BidiSettingsStopAtTheFirstValueThatCannotBeRead) {
    Qzpf::CPrinterBidiKey key(printer_);
    // The sample has no "NetworkAddress" setting: nothing is written.
    EXPECT_FALSE(key.WriteBidiSettings(Bind(printer_), 30));
    std::u16string text;
    EXPECT_FALSE(Qzpf::ReadPrinterUserRegString(printer_, u"Printer Bidi", u"DeviceAddress", text));
    EXPECT_EQ(key.ReadBidiLink(), 0u);
    // A release with no counted sheet has to fail; after one AddReference the same call succeeds.
    EXPECT_FALSE(key.ReleaseReference());
    EXPECT_TRUE(key.AddReference());
    EXPECT_TRUE(key.ReleaseReference());
}

// Sheets opened and closed in two processes at once: each change of the
// counter is read and written whole, so none is lost.
TEST_F(BidiTest, TwoProcessesCountEverySheet) {
    Qzpf::CPrinterBidiKey key(printer_);
    constexpr int kSheets = 300;
    auto count = [&] {
        // Stays 0 if the value cannot be read.
        DWORD n = 0;
        Qzpf::ReadPrinterUserRegDword(printer_, u"Printer Bidi", u"ReferenceCounter", n);
        return n;
    };
    EXPECT_TRUE(RunWritersAtOnce(2, kSheets, [&](int, int) { return key.AddReference(); }));
    // Two writers with 300 additions each make 600; an update lost between a read and a write
    // would leave fewer.
    EXPECT_EQ(count(), 2u * kSheets);
    EXPECT_TRUE(RunWritersAtOnce(2, kSheets, [&](int, int) { return key.ReleaseReference(); }));
    EXPECT_EQ(count(), 0u);
}

}  // namespace
}  // namespace qztest
