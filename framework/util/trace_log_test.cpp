/*
 * Checks the trace log by writing through its entry points and comparing the text of the resulting
 * files, which sit on a test drive reached through Windows paths. A typical test writes a ".cfg"
 * file with a chosen switch value, makes log objects or calls the trace and dump functions, then
 * reads the log file back. The order matters: the first log object or trace call in a process
 * fixes the switch for good and, if it is non-zero, picks the one shared file, so the ".cfg" path
 * has to be remembered before that. The fixture clears this process-wide state around each test.
 */
#include "framework/util/trace_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/util/trace_log_seams.h"
#include "platform/kernel/machine.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

namespace fs = std::filesystem;

// Gives each test the state of a fresh process, plus helpers that write the switch file and read
// the logs. The log files are read while the shared file is still open, so the comparisons also
// rely on finished lines having reached the file by then.
class TraceLogTest : public qztest::MachineTest {
  protected:
    // The switch, the ".cfg" path and the open file are process-wide and would outlive a test.
    // Without the reset, a switch read by an earlier test in the same process would stay in force
    // here.
    void SetUp() override {
        MachineTest::SetUp();
        ResetTraceLogForTesting();
    }
    // The reset comes before the base class teardown, so the log drops its shared file before the
    // fixture it was opened under is torn down.
    void TearDown() override {
        ResetTraceLogForTesting();
        MachineTest::TearDown();
    }

    // A ".cfg" file with the given [Log] section text, remembered as the switch file.
    void UseCfg(const std::string& logSection) {
        // Call this before the first log object or trace call of a test; later it has no effect,
        // as the switch is read only once. The [Options] section in front means the reader has to
        // find [Log] beyond another section.
        writeFile(u"C:\\drv\\qz.cfg", "[Options]\r\nX=1\r\n" + logSection);
        SetLogSwitchFile(u"C:\\drv\\qz.cfg");
    }

    fs::path Native(const char16_t* winPath) const { return native(winPath); }

    // Binary mode keeps "\r\n" as written. A missing file also reads as "", so an empty result
    // doesn't prove that the file exists; tests that care check fs::exists as well.
    static std::string ReadText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string TraceFile() const {
        return ReadText(Native(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt"));
    }
    std::string DebugFile() const { return ReadText(Native(u"C:\\DEBUG_LOG\\DEBUG_LOG.txt")); }

    // Lines as written ("\r\n" ends), with the running time masked.
    static std::string Masked(const std::string& text) {
        // The pattern demands exactly six decimals. A time printed in another format stays
        // unmasked and makes the comparison fail, so the mask also checks the number format.
        static const std::regex time("Calling Time is [0-9]+\\.[0-9]{6} microseconds\\.");
        return std::regex_replace(text, time, "Calling Time is <t> microseconds.");
    }
    // Expects text with bare "\n" ends; a "\r\n" passed in would become "\r\r\n".
    static std::string Crlf(const std::string& lf) {
        return std::regex_replace(lf, std::regex("\n"), "\r\n");
    }

    // Returns a fresh copy of the sample on each call, so a test may patch fields such as dmSize
    // without affecting others.
    static std::vector<BYTE> UnidrvFixture() {
        std::ifstream in(qztest::sourceDir() / "samples" / "devmodes" / "unidrv.bin",
                         std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
    }
};

// An in-memory settings source. A feature absent from `options` counts as unreadable, which is how
// the tests provoke the "Failed to get the setting of" line.
class FakeSettings : public ILogSettingsSource {
  public:
    std::map<std::string, std::string> options;
    // The default option reported for PDLKind; while empty, the attribute query fails.
    std::string pdlDefault;
    bool GetOption(std::string_view feature, std::string& option) override {
        auto it = options.find(std::string(feature));
        if (it == options.end()) return false;
        option = it->second;
        return true;
    }
    bool GetFeatureAttribute(std::string_view feature, std::string_view attribute,
                             std::string& value) override {
        // Answers one query only, the DefaultOption of PDLKind; other features or attributes fail
        // as if unknown.
        if (feature != "PDLKind" || attribute != "DefaultOption" || pdlDefault.empty())
            return false;
        value = pdlDefault;
        return true;
    }
};

TEST_F(TraceLogTest, CallTraceSwitchWritesTraceLinesWithRunningTime) {
    UseCfg("[Log]\r\nLog=0x10000000\r\n");
    TraceIn("IOemUI::DevMode");
    // A second "IN <<" line before any "OUT>>" starts the stopwatch again, and the first start is
    // kept.
    TraceIn("Mode = OEMDM_CONVERT");
    TraceOut("IOemUI::DevMode RetValue = S_OK");
    TraceRunningTime("IOemUI::DevMode");

    EXPECT_EQ(GetLogSwitch(), 0x10000000u);
    EXPECT_TRUE(IsLogSwitchOn(kLogCallTrace));
    // IsLogSwitchOn is true when at least one bit of the mask is set, so a false result for the
    // combined mask shows that both bits are off.
    EXPECT_FALSE(IsLogSwitchOn(kLogBeforeConvert | kLogPublicDevmode));
    EXPECT_EQ(Masked(TraceFile()), Crlf("IN <<IOemUI::DevMode\n"
                                        "IN <<Mode = OEMDM_CONVERT\n"
                                        "OUT>>IOemUI::DevMode RetValue = S_OK\n"
                                        "OUT>>IOemUI::DevMode -> Calling Time is <t> "
                                        "microseconds.\n"
                                        "\n"));
    // The trace file alone: the first log object chose the file.
    EXPECT_FALSE(fs::exists(Native(u"C:\\DEBUG_LOG\\DEBUG_LOG.txt")));
}

TEST_F(TraceLogTest, CallTraceFlagIsDecidedOnce) {
    // Asking for the flag must not read the switch. If it did, the switch would be fixed at 0
    // here, before the ".cfg" path is known, and the check after DecideCallTraceFlag would fail.
    EXPECT_FALSE(IsCallTraceOn());
    UseCfg("[Log]\r\nLog=0x10000000\r\n");
    EXPECT_FALSE(IsCallTraceOn());  // nothing decided yet
    DecideCallTraceFlag();
    EXPECT_TRUE(IsCallTraceOn());
    // The deciding log object opened the file and wrote nothing into it.
    EXPECT_TRUE(fs::exists(Native(u"C:\\DEBUG_LOG\\DEBUG_LOG.txt")));
    EXPECT_EQ(DebugFile(), "");
}

TEST_F(TraceLogTest, CallTraceFlagStaysOffWhenDecidedWithoutTheBit) {
    // The value is non-zero, so logging is on, but bit 28 is clear, so the call-trace flag stays
    // off.
    UseCfg("[Log]\r\nLog=0x1\r\n");
    DecideCallTraceFlag();
    EXPECT_FALSE(IsCallTraceOn());
    EXPECT_TRUE(IsLogSwitchOn(kLogPublicDevmode));
}

TEST_F(TraceLogTest, DecimalSwitchDumpsHeadingAndPublicFieldsOnly) {
    UseCfg("[Log]\r\nLog=33554433\r\n");  // bits 25 and 0
    std::vector<BYTE> dm = UnidrvFixture();
    FakeSettings settings;
    // Settings are supplied although bit 2 is clear. The expected text has no "<PrivateDevmode>"
    // part, so the switch bit decides, not the presence of a source.
    settings.options = {{"OutputBin", "Tray1"}};
    LogDevmodeDump("<IOemUI::DevMode OEMDM_CONVERT> in", reinterpret_cast<DEVMODEW*>(dm.data()),
                   dm.size(), &settings);

    // The blank line at the end is the new line LogDevmode adds after the public fields. Names are
    // padded to 25 characters: "dmDeviceName" has 12, so 13 spaces follow before "=".
    EXPECT_EQ(DebugFile(), Crlf(R"(<IOemUI::DevMode OEMDM_CONVERT> in
<PublicDevmode>
dmDeviceName             =  QZ Office 5000
dmSpecVersion            =  1025
dmDriverVersion          =  1536
dmSize                   =  220
dmDriverExtra            =  104
dmFields                 =  114435
dmOrientation            =  1
dmPaperSize              =  9
dmPaperLength            =  0
dmPaperWidth             =  0
dmScale                  =  0
dmCopies                 =  1
dmDefaultSource          =  7
dmPrintQuality           =  600
dmColor                  =  2
dmDuplex                 =  1
dmYResolution            =  600
dmTTOption               =  0
dmCollate                =  1
dmFormName               =  A4
dmLogPixels              =  0
dmBitsPerPel             =  0
dmPelsWidth              =  0
dmPelsHeight             =  0
dmDisplayFlags           =  0
dmDisplayFrequency       =  0
dmICMMethod              =  0
dmICMIntent              =  0
dmMediaType              =  0
dmDitherType             =  0
dmReserved1              =  0
dmReserved2              =  0
dmPanningWidth           =  0
dmPanningHeight          =  0

)"));
}

TEST_F(TraceLogTest, FieldTableNullDevmodeAndPrivateSettings) {
    UseCfg("[Log]\r\nLog=0x7\r\n");
    std::vector<BYTE> dm = UnidrvFixture();
    {
        CLog log;
        log.DumpDevmodeFields(reinterpret_cast<DEVMODEW*>(dm.data()), dm.size());
    }
    // Bits 0 and 1 are both set, so the null DEVMODE is reported once for the public fields and
    // once for the field table. Bit 2 is set too, but without a settings source it writes nothing.
    LogDevmodeDump("<IOemUI::DocumentPropertySheets> in", nullptr, 0, nullptr);
    FakeSettings settings;
    settings.options = {
        {"OutputBin", "Tray1"}, {"OutputMethod", "Staple"}, {"BypassPaperType", "Plain"}};
    {
        CLog log;
        log.DumpPrivateSettings(settings);
    }
    // With PostScript as the PDLKind default, the dump leaves out BypassPaperType, although
    // `options` still holds "Plain" for it.
    settings.pdlDefault = "PS";
    {
        CLog log;
        log.DumpPrivateSettings(settings);
    }

    std::string text = DebugFile();
    // 29 rows in mask order, names as the log has always written them.
    EXPECT_NE(text.find(Crlf("<dmFields>\n"
                             "dmOrientation            =  ON\n"
                             "dmPaperSize              =  ON\n"
                             "dmPaperLength            =  OFF\n")),
              std::string::npos);
    // The sample's dmFields is 114435, or 0x1BF03. Bits 0 and 1 are set, so orientation and paper
    // size are ON; bit 2 is clear, so paper length is OFF; bit 16 is set, so dmFormName is ON, and
    // no higher bit is set.
    EXPECT_NE(text.find(Crlf("dmFormName               =  ON\n"
                             "dmLogPixels              =  OFF\n"
                             "dmBitsPerPel             =  OFF\n"
                             "dmPelsWidth              =  OFF\n"
                             "dmPelsheight             =  OFF\n"
                             "dmDisplayFlags           =  OFF\n"
                             "dmDisplayFrequen         =  OFF\n"
                             "dmICMMetHod              =  OFF\n"
                             "dmICMintent              =  OFF\n"
                             "dmMediaType              =  OFF\n"
                             "dmDitherType             =  OFF\n"
                             "dmPanningHeight          =  OFF\n"
                             "dmDisplayFixedOutPut     =  OFF\n")),
              std::string::npos);
    EXPECT_NE(text.find(Crlf("<IOemUI::DocumentPropertySheets> in\n"
                             "lpDevmode = NULL\n"
                             "lpDevmode = NULL\n")),
              std::string::npos);
    // Four settings, one unreadable; then the PostScript form without BypassPaperType.
    EXPECT_NE(text.find(Crlf("<PrivateDevmode>\n"
                             "OutputBin                =  Tray1\n"
                             "OutputMethod             =  Staple\n"
                             "Failed to get the setting of OutputColor\n"
                             "BypassPaperType          =  Plain\n"
                             "<PrivateDevmode>\n"
                             "OutputBin                =  Tray1\n"
                             "OutputMethod             =  Staple\n"
                             "Failed to get the setting of OutputColor\n")),
              std::string::npos);
    // The search above would also match if a BypassPaperType line followed; this check rules that
    // out for the last dump.
    EXPECT_TRUE(text.ends_with("Failed to get the setting of OutputColor\r\n"));
}

TEST_F(TraceLogTest, ShortDevmodeDumpsOnlyFieldsPresent) {
    UseCfg("[Log]\r\nLog=1\r\n");
    std::vector<BYTE> dm = UnidrvFixture();
    {
        CLog log;
        // dmFormName takes bytes 102 to 165, so 120 readable bytes end inside it. A field that is
        // only partly readable is left out whole.
        log.DumpPublicDevmode(reinterpret_cast<DEVMODEW*>(dm.data()), 120);
    }
    // dmSize smaller than the structure: an older DEVMODE ends at dmCollate.
    WORD oldSize = 102;
    // 102 is the offset of dmFormName, so dmCollate at bytes 100 and 101 is the last field within
    // dmSize. The full buffer is still passed as readable, so dmSize alone sets the limit.
    std::memcpy(&dm[offsetof(DEVMODEW, dmSize)], &oldSize, 2);
    {
        CLog log;
        log.DumpPublicDevmode(reinterpret_cast<DEVMODEW*>(dm.data()), dm.size());
    }
    std::string text = DebugFile();
    EXPECT_EQ(text.find("dmFormName"), std::string::npos);
    EXPECT_TRUE(text.ends_with("dmCollate                =  1\r\n"));
}

TEST_F(TraceLogTest, SwitchZeroOrUnreadableWritesNothing) {
    // No [Log] section.
    UseCfg("");
    TraceIn("IOemUI::DevMode");
    LogDevmodeDump("<IOemUI::DevMode OEMDM_MERGE> out", nullptr, 0, nullptr);
    EXPECT_EQ(GetLogSwitch(), 0u);
    EXPECT_FALSE(IsDebugLogOpen());
    // With a zero switch not even the log folder may be created.
    EXPECT_FALSE(fs::exists(Native(u"C:\\DEBUG_LOG")));
}

TEST_F(TraceLogTest, SwitchIsReadOnceEvenWithoutACfgPath) {
    CLog early;  // before any ".cfg" path is known: the switch stays 0 for good
    UseCfg("[Log]\r\nLog=0x10000000\r\n");
    TraceIn("IOemUI::DevMode");
    EXPECT_EQ(GetLogSwitch(), 0u);
    EXPECT_FALSE(fs::exists(Native(u"C:\\DEBUG_LOG")));
}

TEST_F(TraceLogTest, FirstOpenedFileReceivesEveryLogObject) {
    UseCfg("[Log]\r\nLog=0x10000001\r\n");
    {
        CLog log;
        log << "first" << std::endl;
    }
    // The first log object is gone, but the shared file stays open, so the trace line lands in
    // "DEBUG_LOG.txt" despite the trace file name it asks for.
    TraceIn("IOemUI::DeviceCapabilities");
    EXPECT_EQ(DebugFile(), "first\r\nIN <<IOemUI::DeviceCapabilities\r\n");
    EXPECT_FALSE(fs::exists(Native(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt")));
}

TEST_F(TraceLogTest, AppendsToAnExistingFile) {
    writeFile(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt", "old line\r\n");
    UseCfg("[Log]\r\nLog=0x10000000\r\n");
    TraceIn("IOemUI::DevMode");
    EXPECT_EQ(TraceFile(), "old line\r\nIN <<IOemUI::DevMode\r\n");
}

TEST_F(TraceLogTest, LogFolderAlwaysEndsWithBackslash) {
    EXPECT_EQ(GetWindowsDriveRoot(), u"C:\\");
    // The folder is created by the call itself, without any switch having been read.
    EXPECT_EQ(GetLogFolder(kTraceLogFileName), u"C:\\DEBUG_LOG\\WIN2000\\");
    EXPECT_TRUE(fs::is_directory(Native(u"C:\\DEBUG_LOG\\WIN2000")));

    // A file where the folder should be: the folder cannot be made, the path is
    // still a folder path and opening the log fails quietly.
    fs::remove_all(Native(u"C:\\DEBUG_LOG"));
    writeFile(u"C:\\DEBUG_LOG", "not a folder");
    EXPECT_EQ(GetLogFolder(kDebugLogFileName), u"C:\\DEBUG_LOG\\");
    UseCfg("[Log]\r\nLog=1\r\n");
    CLog log;
    log << "lost" << std::endl;
    EXPECT_FALSE(IsDebugLogOpen());
    EXPECT_EQ(ReadText(Native(u"C:\\DEBUG_LOG")), "not a folder");
}

TEST_F(TraceLogTest, StopwatchKeepsTheFirstStartAndClears) {
    EXPECT_EQ(StopwatchElapsedMicroseconds(), 0.0);  // frequency never asked
    StopwatchStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopwatchStart();  // nested: the outer start stays
    StopwatchStop();
    // 50 ms are 50000 microseconds. Had the nested start replaced the first, the result would be
    // close to 0.
    EXPECT_GE(StopwatchElapsedMicroseconds(), 50000.0);
    // Reading cleared the start: the next pair measures on its own.
    StopwatchStart();
    StopwatchStop();
    // If the old start had survived the reading, this pair would again include the 50 ms sleep.
    EXPECT_LT(StopwatchElapsedMicroseconds(), 50000.0);
}

TEST_F(TraceLogTest, LinesOfConcurrentWritersStayWhole) {
    UseCfg("[Log]\r\nLog=0x10000000\r\n");
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // No log object exists before the threads start, so reading the switch and opening the
        // file are contended as well as the writing. A new log object per line also covers
        // construction and destruction running in parallel.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                CLog log = CLog::OpenWithTrace(kTraceLogFileName, false);
                log << "thread " << t << " line " << i << " " << std::string(40, 'a' + t)
                    << std::endl;
            }
        });
    }
    for (auto& th : threads) th.join();

    std::istringstream lines(TraceFile());
    std::string line;
    int count = 0;
    // Thread 3 writes forty times 'd': one letter captured, then 39 repeats of it. The "\r" stays
    // in the pattern because getline removes only the "\n".
    const std::regex whole("IN <<thread ([0-7]) line [0-9]+ ([a-h])\\2{39}\r");
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        // Ties the letter to the thread number, so a line joined from two threads' text fails even
        // when its shape is right.
        EXPECT_EQ(m[2].str()[0], 'a' + (m[1].str()[0] - '0'));
        ++count;
    }
    // 8 threads with 200 lines each must give 1600 lines, so lost lines are noticed too.
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace Qzpf
