// The render trace log: its switch and item list from the driver's ".cfg"
// file, the DDI call lines with their timing, and a traced PDEV life.
#include "render/host/render_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "render/host/render_pdev.h"
#include "render/host/render_trace_seams.h"
#include "render/testing/fake_render_core.h"
#include "render/testing/plugin_fixture.h"

namespace qztest {
namespace {

// Where the trace goes: the user's own temporary folder.
std::u16string TraceFilePathOfUser() {
    WCHAR path[MAX_PATH] = {};
    // Built from the environment rather than asked of the trace code, so a change of the file's
    // place makes the tests fail.
    ExpandEnvironmentStringsW(u"%TMP%\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt", path, MAX_PATH);
    return path;
}

TEST(RenderTraceSettings, LogValues) {
    struct Case {
        const char16_t* text;
        DWORD mask;
    };
    // The two long decimal texts mark the length limit: ten characters pass, eleven give 0. "0x"
    // has no digits, "3a" mixes decimal with a letter, and "4294967296" is one more than 32 bits
    // hold.
    const Case cases[] = {
        {u"0x3", 0x3},       {u"0X80000003", 0x80000003},
        {u"3", 3},           {u"0x123456789", 0},  // nine digits switch tracing off
        {u"0x", 0},          {u"", 0},
        {u"3a", 0},          {u"0xfF", 0xFF},
        {u"4294967296", 0},  {u"0x1g", 0},
        {u"0x000000003", 0},  // nine digits, however small the number
        {u"0000000003", 3},  {u"00000000003", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTraceMask(c.text), c.mask) << qz::ToUtf8(c.text);
}

TEST(RenderTraceSettings, ItemListTakesEachNumberOnce) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; built from a plain pointer, the string would end at
    // the first one.
    const std::u16string section =
        u"Log=0x3\0LOGOUT.DDMID=0x1B\0logout.ddmid=27\0LOGOUT.DDMID=x\0LOGOUT.DDMID=70000\0"
        u"OTHER=5\0LOGOUT.DDMID=0x20"s;
    // 0x1B and 27 count once, "x" is no number, 70000 exceeds 16 bits and OTHER is another key.
    // The last line, 0x20, is read although no NUL follows it.
    EXPECT_EQ(ParseTraceItemList(section), (std::vector<uint16_t>{27, 32}));
    std::u16string many;
    // 300 distinct numbers, so only the limit of 256 lines can shorten the result.
    for (int i = 1; i <= 300; ++i)
        many += u"LOGOUT.DDMID=" + qz::ToUtf16(std::to_string(i)) + u'\0';
    EXPECT_EQ(ParseTraceItemList(many).size(), kTraceMaxItems);
}

class RenderTraceTest : public RenderPluginTest {
  protected:
    // Replaces the whole ".cfg" file, then loads it through an open printer as LoadTraceSettings
    // expects. A failed ASSERT leaves only this helper, not the test that called it.
    void WriteCfg(const std::string& log) {
        writeFile(std::u16string(qz::kDriverFolder) + u"qzsample.cfg", "[Log]\nLog=" + log + "\n");
        HANDLE printer = nullptr;
        // OpenPrinterW takes a writable name, hence the copy.
        std::u16string name = kPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
        LoadTraceSettings(printer);
        ClosePrinter(printer);
    }
    std::string TraceFile() const { return readFile(TraceFilePathOfUser()); }
};

TEST_F(RenderTraceTest, CallLinesGoToTheFile) {
    WriteCfg("0x3");
    TraceIn("DrvBitBlt");
    TraceOut("DrvBitBlt RetValue = %d", 1);
    // Overwrites the real counts left by TraceIn and TraceOut: 15000 ticks at 10000000 per second
    // are 1500000 ns.
    SetTraceTimingForTest(10000000, 1000, 16000);  // 1.5 ms
    TraceTime("DrvBitBlt");
    EXPECT_EQ(TraceFile(),
              "IN <<DrvBitBlt\nOUT>>DrvBitBlt RetValue = 1\n"
              "OUT>>DrvBitBlt -> Calling Time is 1500000 nanoseconds.\n\n");
    // TraceTime has cleared the counts, so they are set again, this time equal, which gives zero
    // elapsed time.
    SetTraceTimingForTest(10000000, 5, 5);
    TraceTime("DrvCopyBits");
    EXPECT_NE(TraceFile().find("OUT>>DrvCopyBits -> Calling Time is less than 1 nanosecond.\n"),
              std::string::npos);
}

// The trace file is the user's own: it lies in the user's temporary folder,
// not in a folder of the drive every user can write to, and while it is open
// nobody else may write, rename or delete it (readers may follow it).
TEST_F(RenderTraceTest, TheFileIsTheUsersOwn) {
    WriteCfg("0x3");
    // Holds the file open across the checks below; otherwise WriteTraceLine would close it after
    // each line and there would be no share mode to test.
    ASSERT_EQ(OpenTraceLog(), 1);
    const std::u16string path = TraceFilePathOfUser();
    // The reader must itself allow writing, because the trace already holds the file with write
    // access.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    // This open shares everything, so a refusal can only come from the share mode of the trace's
    // own handle.
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, all, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileW(path.c_str(), (path + u".old").c_str()));
    // Goes through the handle opened above and leaves the nesting at 0, so the single
    // CloseTraceLog below really closes the file.
    EXPECT_EQ(WriteTraceLine(u"held open"), 1);
    CloseTraceLog();
    EXPECT_EQ(TraceFile(), "held open\n");
    EXPECT_FALSE(std::filesystem::exists(native(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt")));
    // Without a temporary folder of the user's there is no trace file at all.
    ResetTraceStateForTest();
    // The reset before this matters: the path is kept once built, and the old folder would still
    // be used. Both variables must go, as either one can supply the folder.
    setEnvironment(u"TMP", std::nullopt);
    setEnvironment(u"TEMP", std::nullopt);
    WriteCfg("0x3");
    EXPECT_EQ(WriteTraceLine(u"nowhere"), 0);
}

// Device contexts on several threads trace at once while another one loads
// its settings: no line is lost or torn, and no item list is read while it
// changes.
TEST_F(RenderTraceTest, DeviceContextsTraceAtOnce) {
    WriteCfg("0x3");
    // Not loaded here. The loading thread brings the list in, so it grows from empty to three
    // items while the writers read it.
    writeFile(std::u16string(qz::kDriverFolder) + u"qzsample.cfg",
              "[Log]\nLog=0x3\nLOGOUT.DDMID=1\nLOGOUT.DDMID=2\nLOGOUT.DDMID=3\n");
    HANDLE printer = nullptr;
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    constexpr int kWriters = 4;
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                TracePrintf("writer %d line %03d", t, i);
                // The count is asked for again at each step and may change before the read;
                // GetTraceItem answers 0 for an index that is gone.
                for (size_t n = 0; n < GetTraceItemCount(); ++n) GetTraceItem(n);
            }
        });
    // Each load finds Log=0x3 again, so tracing is never switched off under the writers and no
    // line may be missing.
    threads.emplace_back([printer] {
        for (int i = 0; i < kLines; ++i) LoadTraceSettings(printer);
    });
    for (std::thread& thread : threads) thread.join();
    ClosePrinter(printer);
    const std::string text = TraceFile();
    for (int t = 0; t < kWriters; ++t)
        for (int i = 0; i < kLines; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "writer %d line %03d\n", t, i);
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
    EXPECT_EQ(text.size(), static_cast<size_t>(kWriters * kLines) * 18);
}

// The driver's ".cfg" file is read only when its path is shorter than 260
// characters.
TEST_F(RenderTraceTest, AConfigurationPathOf260CharactersIsNotRead) {
    // The two lengths on either side of the limit.
    for (const size_t length : {259u, 260u}) {
        SCOPED_TRACE(length);
        // Folder, the run of "c" and the four characters of ".cfg" add up to exactly the wanted
        // length.
        const std::string name = std::string(length - qz::kDriverFolder.size() - 4, 'c') + ".cfg";
        const std::u16string printer = u"QZ Long " + qz::ToUtf16(std::to_string(length));
        InstallVariant(printer, "qzlong" + std::to_string(length), {}, {{"qzsample.cfg", name}});
        writeFile(std::u16string(qz::kDriverFolder) + qz::ToUtf16(name), "[Log]\nLog=0x3\n");
        HANDLE handle = nullptr;
        std::u16string printerName = printer;
        ASSERT_TRUE(OpenPrinterW(printerName.data(), &handle, nullptr));
        LoadTraceSettings(handle);
        ClosePrinter(handle);
        // The second round also shows that a load without a usable file replaces the 0x3 of the
        // first round with 0.
        EXPECT_EQ(GetTraceMask(), length < 260 ? 0x3u : 0u);
    }
}

TEST_F(RenderTraceTest, DebuggerModeAndLongLines) {
    // Sends the debugger output to a file the test can read back.
    updateSettings([](qz::MachineSettings& s) { s.debugOutput = u"C:\\debug.txt"; });
    // The top bit selects the debugger; the low bits 0x3 are still needed for TraceIn to write.
    WriteCfg("0x80000003");
    TraceIn("DrvFillPath");
    EXPECT_EQ(readFile(u"C:\\debug.txt"), "IN <<DrvFillPath\n");
    EXPECT_EQ(TraceFile(), "");
    // One character over the limit and then exactly at it.
    EXPECT_EQ(WriteTraceLine(std::u16string(514, u'x')), 0);
    EXPECT_EQ(WriteTraceLine(std::u16string(513, u'x')), 1);
    // Refused while formatting, before WriteTraceLine is reached.
    EXPECT_EQ(TracePrintf("%s", std::string(520, 'y').c_str()), 0);
}

TEST_F(RenderTraceTest, OffWritesNothing) {
    // "0x2" asks for DDI lines without the on bit, and the nine hexadecimal digits read as 0.
    for (const char* log : {"0", "0x2", "0x123456789"}) {
        // The DDI switch and mask of the round before must not carry over.
        ResetTraceStateForTest();
        WriteCfg(log);
        TraceIn("DrvBitBlt");
        TraceOut("DrvBitBlt RetValue = %d", 1);
        TraceTime("DrvBitBlt");
        EXPECT_EQ(TracePrintf("dump"), 0);
        EXPECT_EQ(TraceFile(), "") << log;
    }
}

TEST_F(RenderTraceTest, DmFieldsDump) {
    // The on bit and the dmFields bit; without 0x8 DumpDmFields returns at once.
    WriteCfg("0x9");
    DEVMODEW dm{};
    // Sets dmOrientation and dmICMMetHod, leaving the rows between and after them OFF.
    dm.dmFields = 0x1 | 0x800000;
    // A null title gives the default one, which begins with a newline and so leaves a blank line
    // first.
    DumpDmFields(nullptr, &dm);
    // A null DEVMODE leaves a single line and no title, which is why that line directly follows
    // the last row of the first dump.
    DumpDmFields(nullptr, nullptr);
    const std::string text = TraceFile();
    EXPECT_NE(text.find("\n<dmFields>\ndmOrientation = ON\ndmPaperSize = OFF\n"),
              std::string::npos);
    EXPECT_NE(text.find("dmICMMetHod = ON\n"), std::string::npos);
    EXPECT_NE(text.find("dmDisplayFixedOutPut = OFF\nlpDevmode = NULL\n"), std::string::npos);
}

// Each item is written in the form of its type (texts in the ANSI code page,
// as every line of the file); an item that cannot be read writes nothing.
TEST_F(RenderTraceTest, ItemsAreWrittenByTheirType) {
    // The on bit is enough, since DumpItem checks no item bits of its own.
    WriteCfg("0x1");
    // Answers with the item number as the type, so each call below tests one print form. The
    // lambda captures nothing, as TraceItemReader is a plain function pointer.
    SetTraceItemReader(
        [](RENDER_PDEV*, uint16_t item, uint16_t* type, int32_t* value, std::u16string* text) {
            if (item == 0x99) return false;
            *type = static_cast<uint16_t>(item);
            *value = item == 4 ? -7 : 0x2A;
            *text = u"caf\u00E9";
            return true;
        });
    for (uint16_t item : {1, 2, 3, 4, 5, 6, 7, 8, 10, 0x99}) DumpItem(item, nullptr);
    // Puts the default reader back, because the setting is process-wide and would reach later
    // tests.
    SetTraceItemReader(nullptr);
    EXPECT_EQ(TraceFile(),
              "[0x0001] = [42]\n[0x0002] = [42]\n[0x0003] = [0x2a]\n[0x0004] = [-7]\n"
              "[0x0005] = [0x002a]\n[0x0006] = [caf\xE9]\n???\n[0x0008] = [0x2a]\n"
              "[0x000a] = [42]\n");
}

TEST_F(RenderTraceTest, RecordDumpsFollowTheirMasks) {
    qztest::FakeRenderCore core;
    core.settings[7] = 2;
    core.settings[20] = 600;
    auto pdev = std::make_unique<RENDER_PDEV>();
    pdev->core = &core;
    const std::string dashes(69, '-');
    struct Case {
        const char* log;
        const char* items;  // LOGOUT.DDMID lines
        DWORD dumpMask;
        bool written;
        size_t itemLines;
    };
    // A dump bit in the mask lets only its own dump through, and a mask without one lets any
    // through. Bit 0x10 gives items 1 to 25, bit 0x20 gives 257 to 483, which is 227 lines, and
    // 0x1 alone writes nothing unless items are listed.
    const Case cases[] = {
        {"0x10011", "", kTraceOutputDevmode, true, 25},
        {"0x10011", "", kTraceResetDevmodes, false, 0},
        {"0x11", "", kTraceResetDevmodes, true, 25},
        {"0x1", "", kTraceOutputDevmode, false, 0},
        {"0x1", "LOGOUT.DDMID=20\nLOGOUT.DDMID=0x7\n", kTraceOutputDevmode, true, 2},
        {"0x21", "", kTraceOutputDevmode, true, 227},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.log << " " << c.items);
        ResetTraceStateForTest();
        writeFile(std::u16string(qz::kDriverFolder) + u"qzsample.cfg",
                  std::string("[Log]\nLog=") + c.log + "\n" + c.items);
        HANDLE printer = nullptr;
        std::u16string name = kPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
        LoadTraceSettings(printer);
        ClosePrinter(printer);
        // The trace appends, so the lines of the case before would be counted again.
        std::filesystem::remove(native(TraceFilePathOfUser()));
        DumpRenderDevmode(c.dumpMask, "<OUTPUT DEVMODE>", pdev.get());
        const std::string text = TraceFile();
        if (!c.written) {
            EXPECT_EQ(text, "");
            continue;
        }
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(text.rfind("<OUTPUT DEVMODE>\n" + dashes + "\n", 0), 0u) << text;
        size_t lines = 0;
        // The text "] = [" occurs once in each item line and not in the title or dashes, so
        // counting it counts the items.
        for (size_t at = text.find("] = ["); at != std::string::npos;
             at = text.find("] = [", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.itemLines);
        if (c.itemLines == 2) {
            // The list keeps the order of the ".cfg" file: item 20 (0x14) comes before item 7.
            EXPECT_NE(text.find("[0x0014] = [600]\n[0x0007] = [2]\n"), std::string::npos) << text;
        }
    }
    // Without a record the dump returns before it reads any settings.
    DumpRenderDevmode(kTraceOutputDevmode, "<OUTPUT DEVMODE>", nullptr);
}

// The plug-in's own trace through the core: every hooked call it received,
// with the timing masked.
TEST_F(RenderTraceTest, TracedPdevLife) {
    // Only written, not loaded: the settings have to come in through the calls made on the core
    // below.
    writeFile(std::u16string(qz::kDriverFolder) + u"qzsample.cfg", "[Log]\nLog=0x3\n");
    auto core = OpenCore();
    ASSERT_EQ(core->EnableDriver(), S_OK);
    qz::unidrv::CoreDevice device;
    ASSERT_EQ(core->EnablePDEV(device), S_OK);
    auto startPage = reinterpret_cast<PFN_DrvStartPage>(core->Hook(INDEX_DrvStartPage));
    EXPECT_EQ(startPage(&device.surface), TRUE);
    EXPECT_EQ(core->DisablePDEV(device), S_OK);
    EXPECT_EQ(core->DisableDriver(), S_OK);
    std::string text = TraceFile();
    // Real timings differ from run to run, and a very short call gives the other wording, so both
    // forms are brought to the same text.
    text = std::regex_replace(text, std::regex("Calling Time is [0-9]+ nanoseconds\\."),
                              "Calling Time is N nanoseconds.");
    text = std::regex_replace(text, std::regex("Calling Time is less than 1 nanosecond\\."),
                              "Calling Time is N nanoseconds.");
    // A returned handle is different in each run; only its form of eight hexadecimal digits is
    // checked.
    text =
        std::regex_replace(text, std::regex("RetValue = 0x[0-9A-F]{8}"), "RetValue = 0xPPPPPPPP");
    // The text begins with DrvEnablePDEV, so EnableDriver before it must leave no line.
    EXPECT_EQ(text,
              "IN <<DrvEnablePDEV\n"
              "OUT>>DrvEnablePDEV RetValue = 0xPPPPPPPP\n"
              "OUT>>DrvEnablePDEV -> Calling Time is N nanoseconds.\n\n"
              "IN <<DrvStartPage\n"
              "OUT>>DrvStartPage RetValue = 1\n"
              "OUT>>DrvStartPage -> Calling Time is N nanoseconds.\n\n"
              "IN <<DrvDisablePDEV\n"
              "OUT>>DrvDisablePDEV\n"
              "OUT>>DrvDisablePDEV -> Calling Time is N nanoseconds.\n\n"
              "IN <<DrvDisableDriver\n"
              "OUT>>DrvDisableDriver\n"
              "OUT>>DrvDisableDriver -> Calling Time is N nanoseconds.\n\n");
}

}  // namespace
}  // namespace qztest
