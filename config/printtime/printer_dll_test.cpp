/*
 * Checks that the host's string 2 can choose which printer DLL is loaded but not from where, and
 * that the trace log obeys its level, prefix and line length. The fixture builds a fake machine
 * with a host process and two modules in the driver's folder, one with the entry point and one
 * without. Each case swaps in a new host image carrying another string before it loads.
 */
#include "config/printtime/printer_dll.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/printtime/qzps_trace.h"
#include "config/printtime/qzps_trace_seams.h"
#include "platform/modules/module.h"
#include "testing/machine_fixture.h"

namespace qztest {
namespace {

class PrinterDllTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        setProcess(u"C:\\Program Files\\Host\\host.exe", u"host.exe");
        namespace fs = std::filesystem;
        const fs::path folder = native(qz::kDriverFolder);
        fs::create_directories(folder);
        fs::copy_file(fs::path(QZ_FAKES_DIR) / "printerdll" / "qzprinterdllfake.so",
                      folder / "QZPRN.fpl", fs::copy_options::overwrite_existing);
        // A module with strings but no KelmFunction, for the case where loading works and the
        // entry lookup fails.
        writeFile(std::u16string(qz::kDriverFolder) + u"NOENTRY.fpl",
                  "STRINGTABLE\nBEGIN\n  8308, \"1041\"\nEND\n");
    }
    void TearDown() override {
        // The module is held in static state, so without this a loaded DLL would carry over into
        // the next test.
        Qzps::FreePrinterDll();
        Qzps::seams::SetTrace(0, u"");
        MachineTest::TearDown();
    }
    void HostString(const std::string& text) {
        // LoadPrinterDll returns at once while a module and entry are held, so the new string
        // would not be read without freeing first.
        Qzps::FreePrinterDll();
        // A new program image makes the layer read its resources again.
        setProcess(
            u"C:\\Program Files\\Host\\host" + qz::ToUtf16(std::to_string(++serial_)) + u".exe",
            u"host.exe");
        writeFile(u"C:\\Program Files\\Host\\host" + qz::ToUtf16(std::to_string(serial_)) + u".rc",
                  "STRINGTABLE\nBEGIN\n  2, \"" + text + "\"\nEND\n");
    }
    // Counts the host images, so that each HostString call gets a path not used before in the
    // test.
    int serial_ = 0;
};

TEST_F(PrinterDllTest, TheHostNamesTheDllButTheDriverFolderHoldsIt) {
    struct Case {
        const char* hostString;
        bool loaded;  // the DLL with its entry point
        bool module;
    };
    // Backslashes are escaped once for C++ and once for the resource text. The last two names
    // therefore hold a path and are refused, although a QZPRN.fpl exists.
    const Case cases[] = {
        {"QZPRN", true, true},
        {"NOENTRY", false, true},  // loaded, but without KelmFunction
        {"MISSING", false, false},
        {"..\\\\..\\\\QZPRN", false, false},
        {"C:\\\\Windows\\\\System32\\\\spool\\\\DRIVERS\\\\x64\\\\3\\\\QZPRN", false, false},
    };
    for (const Case& c : cases) {
        HostString(c.hostString);
        EXPECT_EQ(Qzps::LoadPrinterDll(), c.loaded) << c.hostString;
        EXPECT_EQ(Qzps::GetPrinterDllModule() != nullptr, c.module) << c.hostString;
    }
    // No string 2 at all.
    Qzps::FreePrinterDll();
    setProcess(u"C:\\Program Files\\Other\\other.exe", u"other.exe");
    EXPECT_FALSE(Qzps::LoadPrinterDll());
}

TEST_F(PrinterDllTest, TheTraceWritesNothingUntilItsLevelIsRaised) {
    const std::filesystem::path log = native(u"C:\\Users\\User\\AppData\\Local\\Temp\\qzps.log");
    EXPECT_EQ(Qzps::QzpsTrace(Qzps::kTraceError, "a.cpp", 1, "", "%d", 1), 0);
    EXPECT_EQ(Qzps::QzpsTrace(Qzps::kTraceError, "a.cpp", 1, "", nullptr), -1);
    // The failed load traces an error, which at the initial level must not even create the log.
    HostString("MISSING");
    EXPECT_FALSE(Qzps::LoadPrinterDll());
    EXPECT_FALSE(std::filesystem::exists(log));

    // At the warning level the info line is dropped, while the error and assert lines are written.
    Qzps::seams::SetTrace(Qzps::kTraceWarn, u"qzps");
    setClock(SYSTEMTIME{2026, 3, 0, 2, 9, 5, 7, 0});
    Qzps::QzpsTrace(Qzps::kTraceInfo, "x.cpp", 3, "", "below the level");
    Qzps::QzpsTrace(Qzps::kTraceError, "C:\\src\\doc_event.cpp", 42, "Job", "sent %d bytes\n", 60);
    Qzps::QzpsTrace(Qzps::kTraceAssert, nullptr, 0, nullptr, "%s", std::string(400, 'z').c_str());
    std::ifstream in(log, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.substr(0, 64),
              "2026/03/02 09:05:07 QZPS[ERROR]: doc_event.cpp(42): Job: sent 60");
    // The message's own line feed and the line end give just one CR LF, and a null file and
    // function leave no prefix.
    EXPECT_NE(text.find("sent 60 bytes\r\n2026/03/02 09:05:07 QZPS[ASSERT]: zzz"),
              std::string::npos);
    // Lines stop at 255 characters (after the 20 of the time).
    const size_t last = text.rfind("2026/03/02");
    // The final 2 are the CR LF.
    EXPECT_EQ(text.size() - last, 20u + 255 + 2);
}

}  // namespace
}  // namespace qztest
