/*
 * Checks how a job starts and ends the page-description library and which library calls the
 * encoder's operations turn into. The job tests put settings, port and library names into the fake
 * core, start the job, then compare the records and the call log that the fake library kept. The
 * resend tests go one step further and compare the bytes of the print jobs left in the spooler.
 * The last tests load the sample library itself and call its exports directly, so there the
 * handles and the resend file are real.
 */
#include "render/encoder/rxlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/modules/module_seams.h"
#include "platform/spooler/winspool.h"
#include "render/testing/fake_render_core.h"
#include "testing/machine_fixture.h"
#include "testing/spooler_fixture.h"

namespace {

using qztest::FakeHostLibrary;
using qztest::RenderJobTest;

// Joins four bytes, lowest first. The top byte is widened to unsigned before its shift, because a
// byte of 128 or more shifted by 24 does not fit a signed int. The record must reach to at + 3;
// nothing checks it.
uint32_t U32(const std::vector<uint8_t>& r, size_t at) {
    return r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<uint32_t>(r[at + 3]) << 24;
}
// Two bytes, lowest first, returned as 32 bits so that they compare with unsigned literals: 58 02
// in hexadecimal reads as 600.
uint32_t U16(const std::vector<uint8_t>& r, size_t at) {
    return r[at] | r[at + 1] << 8;
}
// Stops at the first zero byte, so an unset name field reads as an empty string.
std::string Text(const std::vector<uint8_t>& r, size_t at) {
    return std::string(reinterpret_cast<const char*>(r.data() + at));
}

TEST(RxNames, LoadAndComponentNames) {
    EXPECT_EQ(RxLoadName(u"qzrx?S.dll"), u"qzrxzd.dll");
    EXPECT_EQ(RxLoadName(u"qzrx?s.dll"), u"qzrxzd.dll");
    EXPECT_EQ(RxLoadName(u"qzrx?T.dll"), u"qzrx?T.dll");
    EXPECT_EQ(RxLoadName(u"qzrx.d?S"), u"qzrx.d?S");      // among the last three: not seen
    EXPECT_EQ(RxLoadName(u"a?Sb?T.dll"), u"a?Sb?T.dll");  // the search stops at the first "?"
    EXPECT_EQ(RxLoadName(u"?S"), u"?S");
    // Of two question marks the last one gives way, and the S behind it stays. The load name
    // differs: there both characters are replaced.
    EXPECT_EQ(RxComponentName(u"qz?x?S.dll"), u"qz?xIS.dll");
    EXPECT_EQ(RxComponentName(u"plain.dll"), u"plain.dll");
}

TEST(RxRecords, ScreenCodes) {
    // A code comes from exactly one known bit in the low byte. Two bits together (0x03) give 0,
    // and 0x101 answers like 0x01 because the bits above the low byte do not count.
    const std::vector<std::pair<int32_t, uint8_t>> cases = {
        {0x01, 253}, {0x02, 254}, {0x04, 255}, {0x10, 1}, {0x20, 2},   {0x40, 3},
        {0x03, 0},   {0x08, 0},   {0x80, 0},   {0, 0},    {0x101, 253}};
    for (const auto& [value, code] : cases) EXPECT_EQ(RxScreenCode(value), code) << value;
}

// Adds nothing to the shared fixture; it gives these tests their suite name and the resend tests
// their base.
class RxJobTest : public RenderJobTest {};

TEST_F(RxJobTest, StartsTheLibraryWithItsRecords) {
    core_.settings = {{334, 0},  {471, 1},  {1320, 1}, {1302, 1},   {16, 2},    {321, 2},
                      {20, 300}, {21, 150}, {286, 1},  {287, 1},    {288, 4},   {273, 3},
                      {1314, 0}, {1309, 1}, {270, 1},  {401, 0x10}, {392, 0x04}};
    // This name comes back with the driver folder in front in the module record checked further
    // down.
    core_.dllNames[13] = u"qzdec.dll";
    StartLibrary();
    // One call is the whole start: the records travel as arguments of RX_Initialize, not in calls
    // of their own.
    EXPECT_EQ(library_->Log(), "RX_Initialize()\n");

    const std::vector<uint8_t> init = library_->Record("init");
    ASSERT_EQ(init.size(), 236u);
    EXPECT_EQ(U32(init, 0), 236u);
    // The record is read as an array of 32-bit words, so the offset is the word's index times
    // four: word 22 lies at byte 88, and the 236 bytes hold words 0 to 58.
    EXPECT_EQ(U32(init, 4 * 22), 0x6201u);
    EXPECT_EQ(U32(init, 4 * 24), 0x3005u);
    EXPECT_EQ(U32(init, 4 * 40), 1u);
    EXPECT_EQ(U32(init, 4 * 25), 0x3003u);
    EXPECT_EQ(U32(init, 4 * 41), 70u);
    EXPECT_EQ(U32(init, 4 * 56), 0x2101u);
    EXPECT_EQ(U32(init, 4 * 57), 5u);

    const std::vector<uint8_t> out = library_->Record("output");
    EXPECT_EQ(U32(out, 0), 540u);
    // The field has 32 bits, so the printer handle is compared by its low half.
    EXPECT_EQ(U32(out, 4), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(printer_)));
    EXPECT_EQ(Text(out, 8),
              std::string("C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\qzrxIS.dll"));
    // No resend file is named for an ordinary job. The resend tests find the opposite: a name here
    // and an empty path at byte 8.
    EXPECT_EQ(Text(out, 268), "");

    const std::vector<uint8_t> dev = library_->Record("device");
    EXPECT_EQ(U32(dev, 0), 296u);
    EXPECT_EQ(U16(dev, 16), 600u);
    EXPECT_EQ(U16(dev, 20), 300u);
    EXPECT_EQ(U16(dev, 22), 150u);
    EXPECT_EQ(U16(dev, 24), 200u);
    EXPECT_EQ(U16(dev, 28), 7200u);   // 3048 * 600 / 254
    EXPECT_EQ(U16(dev, 30), 21260u);  // 9000 * 600 / 254 = 21259.8
    EXPECT_EQ(U32(dev, 292), 3u);
    EXPECT_FALSE(Text(dev, 32).empty());

    const std::vector<uint8_t> colour = library_->Record("colour");
    ASSERT_EQ(colour.size(), 14380u);
    // Both object bits set all three words; item 1309 adds bits 0 and 1 to A;
    // the white/gamma choice sets and the clear step removes 0x8 and 0x10.
    EXPECT_EQ(U32(colour, 4), 0x1403u);
    // Item 1306 is not set, so B lacks the bit 1 that item 1309 gave to A: 0x1000 + 0x400 + 1.
    EXPECT_EQ(U32(colour, 8), 0x1401u);
    EXPECT_EQ(U32(colour, 16), 6500u);
    EXPECT_EQ(U32(colour, 20), 26u);
    EXPECT_EQ(U16(colour, 52), 1u);
    EXPECT_EQ(U16(colour, 54), 4u);
    EXPECT_EQ(U32(colour, 56), 256u);
    EXPECT_EQ(U32(colour, 68), 128u);
    EXPECT_EQ(colour[112], 1);
    EXPECT_EQ(colour[96], 1);
    EXPECT_EQ(colour[80], 1);
    EXPECT_EQ(colour[124], 255);

    const std::vector<uint8_t> debug = library_->Record("debug");
    EXPECT_EQ(U32(debug, 0), 268u);
    EXPECT_EQ(Text(debug, 4), "C:\\Windows\\System32\\Spool\\Drivers\\w32x86\\3\\QZDBG.tmp");
    const std::vector<uint8_t> module = library_->Record("module");
    EXPECT_EQ(Text(module, 4), "C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\qzdec.dll");

    // The device record names a fresh temporary file, deleted before the library starts:
    // only its name is passed, and nothing of it is left in the temporary folder.
    const std::u16string temp = qz::ToUtf16(Text(dev, 32));
    WCHAR tempFolder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, tempFolder), 0u);
    // A search from the end that may start no later than position 0 is a test for the prefix:
    // temporary folder, then QZP.
    EXPECT_EQ(temp.rfind(std::u16string(qz::WView(tempFolder)) + u"QZP", 0), 0u) << Text(dev, 32);
    EXPECT_FALSE(std::filesystem::exists(qz::NativePath(temp)));
    EXPECT_EQ(EndRxJob(&pdev_), 0);
    EXPECT_FALSE(std::filesystem::exists(qz::NativePath(temp)));
    // 81 is the handle the fake library gave out at the start; the calls made for the job carry it
    // as their first argument.
    EXPECT_EQ(library_->Log(), "RX_Initialize()\nRX_Finalize(81)\n");
    // The end also clears the encoder's pointer to the job context, so nothing reaches a context
    // that has ended.
    EXPECT_EQ(encoder_->host, nullptr);
}

TEST_F(RxJobTest, FaxResolutionsAndRounding) {
    core_.settings = {{334, 5}, {1803, 2}};
    core_.port = u"FILE:";
    StartLibrary();
    const std::vector<uint8_t> dev = library_->Record("device");
    EXPECT_EQ(U16(dev, 16), 400u);
    EXPECT_EQ(U16(dev, 18), 400u);
    EXPECT_EQ(U16(dev, 26), 400u);
    // With 21259.8 giving 21260 in the test above, 4866.1 giving 4866 shows that sizes are rounded
    // to the nearest dot, not cut or raised.
    EXPECT_EQ(U16(dev, 28), 4866u);  // 3090 * 400 / 254 = 4866.1
    const std::vector<uint8_t> init = library_->Record("init");
    EXPECT_EQ(U32(init, 4 * 24), 0x3007u);
    EXPECT_EQ(U32(init, 4 * 25), 0x3005u);
    EXPECT_EQ(U32(init, 4 * 41), 0u);
    const std::vector<uint8_t> colour = library_->Record("colour");
    // Just the fax bit of word A is looked at here; the whole words are compared in the next test.
    EXPECT_EQ(U32(colour, 4) & 0x800, 0x800u);
}

// The colour record's three flag words (object classes A, B, C at bytes 4, 8
// and 12) for each way item 1314 reads the object bits of item 273 and the
// items 1309 and 1306: with 1314 on, each bit sets its own word and 1309 and
// 1306 add bit 1 only to a word that is set; otherwise any bit sets all three
// and 1309 and 1306 add bits 0 and 1 to A and B. Every word then carries 0x400
// and 0x1000, 0x800 for a fax, and bit 0 when white and gamma are chosen.
TEST_F(RxJobTest, ColourRecordFlagWordsForEachSettingOfTheObjectChoice) {
    // In the first case item 273 is 5, bits 0 and 2, so A and C get bit 0. Item 1309 then adds bit
    // 1 to A, and item 1306 adds nothing because B is not set: 0x1403, 0x1400, 0x1401. With the
    // choice shared and no object bit, item 1309 alone still gives A both bits.
    const struct {
        const char* what;
        std::map<uint32_t, int32_t> settings;
        uint32_t a, b, c;
    } cases[] = {
        {"own words, A and C", {{1314, 1}, {273, 5}, {1309, 1}, {1306, 1}}, 0x1403, 0x1400, 0x1401},
        {"own words, B alone", {{1314, 1}, {273, 2}, {1309, 1}, {1306, 1}}, 0x1400, 0x1403, 0x1400},
        {"own words, none", {{1314, 1}, {273, 0}, {1309, 1}, {1306, 1}}, 0x1400, 0x1400, 0x1400},
        {"own words, all", {{1314, 1}, {273, 7}, {1309, 0}, {1306, 0}}, 0x1401, 0x1401, 0x1401},
        {"shared, no bit, 1309",
         {{1314, 0}, {273, 0}, {1309, 1}, {1306, 0}},
         0x1403,
         0x1400,
         0x1400},
        {"shared, bit 2, 1306",
         {{1314, 0}, {273, 4}, {1309, 0}, {1306, 1}},
         0x1401,
         0x1403,
         0x1401},
        {"1314 at 2 shares", {{1314, 2}, {273, 1}, {1309, 0}, {1306, 0}}, 0x1401, 0x1401, 0x1401},
        {"white and gamma set bit 0",
         {{1314, 1}, {273, 0}, {286, 1}, {287, 0}, {288, 0}},
         0x1401,
         0x1401,
         0x1401},
        {"a fax", {{1314, 1}, {273, 1}, {334, 5}}, 0x1C01, 0x1C00, 0x1C00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core_.settings = c.settings;
        core_.port = u"FILE:";
        // The fake library is set up in the first round. Later rounds clear what it recorded and
        // start the job directly, so the record read below belongs to the current case.
        if (!library_) {
            StartLibrary();
        } else {
            library_->Reset();
            ASSERT_EQ(StartRxJob(&pdev_), 0);
        }
        const std::vector<uint8_t> colour = library_->Record("colour");
        ASSERT_EQ(colour.size(), 14380u);
        EXPECT_EQ(U32(colour, 4), c.a);
        EXPECT_EQ(U32(colour, 8), c.b);
        EXPECT_EQ(U32(colour, 12), c.c);
        // Each round ends its job before the next one starts on the same device.
        EXPECT_EQ(EndRxJob(&pdev_), 0);
    }
}

TEST_F(RxJobTest, WhiteAndGammaOutOfRangeFailTheStart) {
    core_.settings = {{286, 1}, {287, 12}};
    // Installed step by step because the test needs the result of StartRxJob itself.
    FakeHostLibrary::Install("qzrxzd.so");
    core_.dllNames[12] = u"qzrx?S.dll";
    EXPECT_EQ(StartRxJob(&pdev_), -1);
    // Item 287 is left out this time, so the refusal can come only from item 288.
    core_.settings = {{286, 1}, {288, 20}};
    EXPECT_EQ(StartRxJob(&pdev_), -1);
}

TEST_F(RxJobTest, EveryExportMustBePresent) {
    FakeHostLibrary::Install("qzrxzd.so");
    core_.dllNames[12] = u"qzrx?S.dll";
    // A sample of the export names stands for the whole table; one missing name is enough to
    // refuse the library.
    for (const char* name : {"RX_SetAxis", "RX_DrawFont", "RX_ErrorFinalize", "RX_Initialize"}) {
        SCOPED_TRACE(name);
        qz::SetExportMissing(u"qzrxzd.dll", name);
        EXPECT_EQ(StartRxJob(&pdev_), -1);
        // Ending a job that failed to start succeeds, so a caller may end it without remembering
        // how the start went.
        EXPECT_EQ(EndRxJob(&pdev_), 0);
        qz::SetExportMissing(u"qzrxzd.dll", name, false);
        // The library was not left loaded.
        EXPECT_EQ(GetModuleHandleW(reinterpret_cast<LPCWSTR>(u"qzrxzd.dll")), nullptr);
    }
    // With the exports back the same device starts, so the failed attempts left nothing behind
    // that blocks a new one.
    EXPECT_EQ(StartRxJob(&pdev_), 0);
}

TEST_F(RxJobTest, MissingLibraryOrNameFails) {
    core_.dllNames[12] = u"absent?S.dll";
    EXPECT_EQ(StartRxJob(&pdev_), -1);
    // First a name whose file does not exist, now no name at all.
    core_.dllNames.clear();
    EXPECT_EQ(StartRxJob(&pdev_), -1);
}

TEST_F(RxJobTest, InitializeAnsweringZeroFails) {
    FakeHostLibrary::Install("qzrxzd.so");
    core_.dllNames[12] = u"qzrx?S.dll";
    // The fake must exist before the start, since the failure has to be armed before RX_Initialize
    // is called. Zero is no handle, so the start reports -1.
    library_ = std::make_unique<FakeHostLibrary>(u"qzrxzd.dll");
    library_->FailCall("RX_Initialize");
    EXPECT_EQ(StartRxJob(&pdev_), -1);
}

TEST_F(RxJobTest, StartPageSendsTheBlocksAndTheColourRecord) {
    StartLibrary();
    // Drops the line of the start, so that the log begins with the page's first call.
    library_->Reset();
    ASSERT_EQ(EncodeStartPage(encoder_), 0);
    const std::string log = library_->Log();
    EXPECT_EQ(log.rfind("RX_StartPage(81,[20:", 0), 0u) << log;
    EXPECT_NE(log.find("\nRX_SetColorParameter(81,[14380:"), std::string::npos);
    // Only -1 fails it.
    library_->FailCall("RX_StartPage", 1, 5);
    EXPECT_EQ(EncodeStartPage(encoder_), 0);
    // The colour call counts as much as the page call: its -1 fails the page although RX_StartPage
    // was accepted.
    library_->FailCall("RX_SetColorParameter", 1, -1);
    EXPECT_EQ(EncodeStartPage(encoder_), -1);
}

TEST_F(RxJobTest, RasterPatternTooLongForTheLibraryIsRefused) {
    StartLibrary();
    std::vector<uint8_t> data(70000, 1);
    // Cut to 16 bits, 70000 would become 4464 and the library would take a short pattern. The
    // largest 16-bit length, 65535, still passes.
    EXPECT_EQ(EncodeSetRasterPattern(encoder_, 0, 0, 0, 4, 8, 100, 100, 0, 70000, data.data()), -1);
    EXPECT_EQ(EncodeSetRasterPattern(encoder_, 0, 0, 0, 4, 8, 100, 100, 0, 65535, data.data()), 0);
}

TEST_F(RxJobTest, JobRecordsGoToTheLibraryOrAsBytes) {
    StartLibrary();
    // The record's form: total size 12, data length 4, both lowest byte first, then the data. The
    // library receives the four data bytes without the eight in front.
    const uint8_t record[12] = {12, 0, 0, 0, 4, 0, 0, 0, 'P', 'J', 'L', '\n'};
    library_->Reset();
    EXPECT_EQ(EncodeJobData(encoder_, record, 12, 1), 0);
    EXPECT_EQ(EncodeJobData(encoder_, record, 12, 0), 0);
    const std::string data = qztest::FakeBytes(record + 8, 4);
    EXPECT_EQ(library_->Log(),
              "RX_SendJobHeader(81," + data + ")\nRX_SendJobTrailer(81," + data + ")\n");
    library_->FailCall("RX_SendJobHeader", 1, 3);
    EXPECT_EQ(EncodeJobData(encoder_, record, 12, 1), 0);
    library_->FailCall("RX_SendJobHeader", 1, -1);
    EXPECT_EQ(EncodeJobData(encoder_, record, 12, 1), -1);
    // Seven bytes cannot hold the two length words, so the record is refused.
    EXPECT_EQ(EncodeJobData(encoder_, record, 7, 1), -1);
}

// The fax broadcast: the library spooled the job; it is sent once per
// destination line, first on the job itself, then as new RAW jobs.
class ResendTest : public RxJobTest {
  protected:
    // Brings a job to the point just before its end: header set and sent, two pages shown, and the
    // path of the spool file remembered for the checks.
    void StartResend(const std::string& header) {
        core_.settings = {{334, 5}};
        core_.port = u"LPT1:";
        StartLibrary();
        // The header is stored in the job context first, and that stored record, with its two
        // length words, is what is then sent.
        ASSERT_EQ(SetRxJobRecord(encoder_->host, 1, reinterpret_cast<const uint8_t*>(header.data()),
                                 static_cast<uint32_t>(header.size())),
                  0);
        ASSERT_EQ(EncodeJobData(encoder_, encoder_->host->jobHeader.data(),
                                static_cast<uint32_t>(encoder_->host->jobHeader.size()), 1),
                  0);
        ASSERT_EQ(EncodeShowPage(encoder_), 0);
        ASSERT_EQ(EncodeShowPage(encoder_), 0);
        spool_ = Text(library_->Record("output"), 268);
        ASSERT_FALSE(spool_.empty());
        EXPECT_EQ(Text(library_->Record("output"), 8), "");
    }
    // Returns the bytes of each queued or printed job in the order the spooler lists them; a job
    // without data gives an empty string.
    std::vector<std::string> Jobs() {
        std::vector<std::string> out;
        for (DWORD id : qztest::QueuedAndPrintedJobIds(kPrinter)) {
            const std::vector<BYTE> b = qz::ReadJobData(id);
            out.emplace_back(b.begin(), b.end());
        }
        return out;
    }
    std::string spool_;
};

TEST_F(ResendTest, OneTransmissionPerDestination) {
    const std::string header =
        "@PJL JOB\n@PJL SET JOBATTR=\"@FANU=111\"\n@PJL SET JOBATTR=\"@FANU=222\"\n"
        "@PJL SET JOBATTR=\"@FANU=333\"\n@PJL SET X=1\n@PJL SET JOBATTR=\"@FANU=999\"\n";
    StartResend(header);
    EXPECT_EQ(EndRxJob(&pdev_), 0);
    // The first transmission travels on the document's own job, so the document is ended before
    // the jobs are read.
    EndDocument();
    // The destination lines are the unbroken run of three. The line with 999 comes after another
    // setting, so it belongs to the rest and goes out with every transmission.
    const std::string rest = "@PJL SET X=1\n@PJL SET JOBATTR=\"@FANU=999\"\npage 1\npage 2\n";
    EXPECT_EQ(Jobs(),
              (std::vector<std::string>{"@PJL JOB\n@PJL SET JOBATTR=\"@FANU=111\"\n" + rest,
                                        "@PJL JOB\n@PJL SET JOBATTR=\"@FANU=222\"\n" + rest,
                                        "@PJL JOB\n@PJL SET JOBATTR=\"@FANU=333\"\n" + rest}));
    EXPECT_FALSE(std::filesystem::exists(qz::NativePath(qz::ToUtf16(spool_))));
}

TEST_F(ResendTest, NoDestinationLinesSendNothing) {
    StartResend("@PJL JOB\n@PJL SET X=1\n");
    EXPECT_EQ(EndRxJob(&pdev_), 0);
    EndDocument();
    // One empty job remains, the document's own; neither header nor pages were sent, and the end
    // still counts as a success.
    EXPECT_EQ(Jobs(), (std::vector<std::string>{""}));
}

TEST_F(ResendTest, AFailedTransmissionIsWithdrawnAndReported) {
    StartResend(
        "@PJL SET JOBATTR=\"@FANU=1\"\n@PJL SET JOBATTR=\"@FANU=2\"\n"
        "@PJL SET JOBATTR=\"@FANU=3\"\n");
    // Counts from here, so that writes made while starting do not shift the number of the failing
    // one. Writes 1 and 2 belong to the first destination.
    core_.writeCalls = 0;
    core_.failWriteAt = 3;  // the second destination's line (two writes per transmission)
    EXPECT_EQ(EndRxJob(&pdev_), -1);
    EndDocument();
    const std::vector<std::string> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2u);  // the cut one was withdrawn
    EXPECT_EQ(jobs[0], "@PJL SET JOBATTR=\"@FANU=1\"\npage 1\npage 2\n");
    // The third destination is still served after the second failed, although the end as a whole
    // reports -1.
    EXPECT_EQ(jobs[1], "@PJL SET JOBATTR=\"@FANU=3\"\npage 1\npage 2\n");
}

}  // namespace

// The sample devices' library itself: a finished job's handle is refused
// however recently it was used, from this thread or another; the other jobs
// go on.
TEST(SampleRxLibrary, FinishedHandlesAreRefused) {
    void* lib = ::dlopen(QZ_SAMPLE_RX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    const auto initialize = reinterpret_cast<RX_InitializeFn>(::dlsym(lib, "RX_Initialize"));
    const auto finalize = reinterpret_cast<RX_HandleFn>(::dlsym(lib, "RX_Finalize"));
    const auto errorFinalize = reinterpret_cast<RX_HandleFn>(::dlsym(lib, "RX_ErrorFinalize"));
    const auto initClip = reinterpret_cast<RX_HandleFn>(::dlsym(lib, "RX_InitClip"));
    ASSERT_TRUE(initialize && finalize && errorFinalize && initClip);
    // All zeros: no printer handle and no resend file. The other records are passed as null.
    std::array<uint8_t, 540> output{};
    const auto start = [&] {
        return initialize(nullptr, output.data(), nullptr, nullptr, nullptr, nullptr);
    };
    const RxHandle a = start(), b = start(), c = start();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(initClip(0), -1);
    EXPECT_EQ(finalize(a), 0);  // nothing pending: nothing to write
    EXPECT_EQ(initClip(b), 0);
    // The call on b came in between, so a is refused after another handle was used last; finishing
    // it a second time is refused as well.
    EXPECT_EQ(initClip(a), -1);
    EXPECT_EQ(finalize(a), -1);
    EXPECT_EQ(errorFinalize(b), 0);
    EXPECT_EQ(initClip(b), -1);
    EXPECT_EQ(initClip(c), 0);
    // Handle c was just used on this thread and is now finished on another, so the check after the
    // join fails if a thread trusts what it remembers of a handle.
    std::thread([&] {
        EXPECT_EQ(initClip(c), 0);
        EXPECT_EQ(errorFinalize(c), 0);
    }).join();
    EXPECT_EQ(initClip(c), -1);
    // Jobs on threads of their own, each finished while the others go on.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                const RxHandle h = start();
                EXPECT_EQ(initClip(h), 0);
                // The repeated call tries a handle the library has just looked up; the call after
                // the finish must not be answered from that memory.
                EXPECT_EQ(initClip(h), 0);
                EXPECT_EQ(errorFinalize(h), 0);
                EXPECT_EQ(initClip(h), -1);
            }
        });
    for (auto& thread : threads) thread.join();
    // Many jobs at once, each used, then most finished: a finished handle is
    // refused while the jobs left are found, however the library spreads
    // the handles it remembers.
    std::vector<RxHandle> many;
    for (int i = 0; i < 80; ++i) {
        many.push_back(start());
        ASSERT_NE(many.back(), 0u);
        EXPECT_EQ(initClip(many.back()), 0);
    }
    const size_t kept = 16;
    // The sum is compared instead of a difference of unsigned sizes. With 80 jobs and 16 kept,
    // jobs 0 to 63 are finished here.
    for (size_t i = 0; i + kept < many.size(); ++i) EXPECT_EQ(errorFinalize(many[i]), 0);
    for (size_t i = 0; i < many.size(); ++i)
        EXPECT_EQ(initClip(many[i]), i + kept < many.size() ? -1 : 0) << "job " << i;
    for (size_t i = many.size() - kept; i < many.size(); ++i) EXPECT_EQ(errorFinalize(many[i]), 0);
    for (const RxHandle h : many) EXPECT_EQ(initClip(h), -1);
    ::dlclose(lib);
}

// The sample library writes a job's bytes to the printer handle its output
// record holds, or, when the record names a resend file, appended to that
// file and to no printer.
class SampleRxResendTest : public qztest::MachineTest {};

TEST_F(SampleRxResendTest, BytesGoToTheResendFileTheRecordNames) {
    void* lib = ::dlopen(QZ_SAMPLE_RX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    const auto initialize = reinterpret_cast<RX_InitializeFn>(::dlsym(lib, "RX_Initialize"));
    const auto finalize = reinterpret_cast<RX_HandleFn>(::dlsym(lib, "RX_Finalize"));
    const auto initClip = reinterpret_cast<RX_HandleFn>(::dlsym(lib, "RX_InitClip"));
    ASSERT_TRUE(initialize && finalize && initClip);
    const std::string path = "C:\\resend.bin";
    // The first round has no resend file, the next two share one, so the last round shows that
    // bytes are appended.
    for (const bool named : {false, true, true}) {
        SCOPED_TRACE(named);
        std::array<uint8_t, 540> output{};  // no printer handle
        // The path is copied without its terminator; the zeroed array supplies it.
        if (named) std::memcpy(output.data() + 268, path.data(), path.size());
        const RxHandle h = initialize(nullptr, output.data(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(h);
        // Gives the job something to write; a job with nothing pending finishes with 0 even
        // without a printer.
        EXPECT_EQ(initClip(h), 0);
        EXPECT_EQ(finalize(h), named ? 0 : -1);  // the printer handle refuses the bytes
    }
    // Two letters from each of the two named rounds and nothing from the first.
    EXPECT_EQ(readFile(u"C:\\resend.bin"), "ARAR");
    ::dlclose(lib);
}
