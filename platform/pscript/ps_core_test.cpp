// The PostScript core's job: the injection texts as their QZDo blocks arrive
// (blocks built here byte by byte as the configuration plug-in sends them),
// and the job the core writes with them into the printer's spooler job.
#include "platform/pscript/ps_core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/devmode.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"
#include "testing/temp_dir.h"

namespace {

// A block: continuation, version, kind, page, then the chunk and a 0 byte
// (`terminated` false: the block ends right after the chunk).
std::vector<BYTE> Block(DWORD continuation, WORD kind, WORD page, const std::string& chunk,
                        DWORD version = 0x00010000, bool terminated = true) {
    std::vector<BYTE> b;
    for (DWORD v : {continuation, version})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    for (WORD v : {kind, page})
        for (int i = 0; i < 2; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    b.insert(b.end(), chunk.begin(), chunk.end());
    if (terminated) b.push_back(0);
    return b;
}

TEST(PsInjectionTexts, ReassemblesEachTextByKindAndPage) {
    struct Case {
        const char* what;
        std::vector<std::vector<BYTE>> blocks;
        std::vector<bool> taken;
        WORD kind, page;
        std::string text;
    } cases[] = {
        {"one block", {Block(0, 105, 0, "DrawWatermark")}, {true}, 105, 0, "DrawWatermark\r\n"},
        {"a text that ends its line keeps it", {Block(0, 17, 0, "a\r\n")}, {true}, 17, 0, "a\r\n"},
        {"a continuation appends",
         {Block(0, 102, 3, "gsave "), Block(1, 102, 3, "grestore")},
         {true, true},
         102,
         3,
         "gsave grestore\r\n"},
        {"the chunk ends at its first 0 byte",
         {Block(0, 105, 1, std::string("ab\0cd", 5))},
         {true},
         105,
         1,
         "ab\r\n"},
        {"a new first block replaces the text",
         {Block(0, 105, 0, "old"), Block(0, 105, 0, "new")},
         {true, true},
         105,
         0,
         "new\r\n"},
        {"a continuation of another page continues nothing",
         {Block(0, 105, 0, "a"), Block(1, 105, 1, "b")},
         {true, false},
         105,
         1,
         ""},
        {"a continuation with nothing begun", {Block(1, 105, 0, "a")}, {false}, 105, 0, ""},
        {"another version", {Block(0, 105, 0, "a", 0x00020000)}, {false}, 105, 0, ""},
        {"no 0 byte after the chunk",
         {Block(0, 105, 0, "a", 0x00010000, false)},
         {false},
         105,
         0,
         ""},
        {"only a head", {std::vector<BYTE>(12, 0)}, {false}, 0, 0, ""},
        {"an empty text", {Block(0, 102, 0, "")}, {true}, 102, 0, ""},
    };
    for (const Case& c : cases) {
        qz::pscript::PsInjectionTexts texts;
        for (size_t i = 0; i < c.blocks.size(); ++i)
            EXPECT_EQ(texts.Take(c.blocks[i]), c.taken[i]) << c.what << ", block " << i;
        EXPECT_EQ(texts.Text(c.kind, c.page), c.text) << c.what;
        texts.Clear();
        EXPECT_EQ(texts.Text(c.kind, c.page), "") << c.what;
    }
}

TEST(PsInjectionTexts, AWholeBlockOfTheSenderIsTaken) {
    // The sender's block is 65548 bytes; a full chunk of 65535 bytes then
    // a 0 byte.
    std::vector<BYTE> block = Block(0, 17, 0, std::string(65535, 'x'));
    ASSERT_EQ(block.size(), 65548u);
    qz::pscript::PsInjectionTexts texts;
    ASSERT_TRUE(texts.Take(block));
    ASSERT_TRUE(texts.Take(Block(1, 17, 0, "y")));
    EXPECT_EQ(texts.Text(17, 0), std::string(65535, 'x') + "y\r\n");
}

// The sink on a printer whose driver has the sample's PPD: a job of one
// page with a text at each injection point, read back from the spooler's job
// file in the order a device reads it.
class PostScriptDcSinkTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        std::ifstream in(qztest::sourceDir() / "samples" / "qzsample" / "qzsample.ppd",
                         std::ios::binary);
        std::stringstream ppd;
        ppd << in.rdbuf();
        const std::string manifest =
            "[Driver]\nName=QZ PS\nDependentFiles=qzsample.dqd,qzsample.ppd\n"
            "[Printer]\nName=QZ PS\n";
        qztest::WriteSamplePackage(dir_, "pkg", manifest);
        dir_.write("pkg/qzsample.ppd", ppd.str());
        qz::InstallDriverPackage(dir_.path() / "pkg");
        std::u16string name = u"QZ PS";
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
        ASSERT_EQ(qz::pscript::CreatePostScriptCoreHelper(ppd.str(), &helper_), S_OK);
    }
    void TearDown() override {
        qz::SetWritePrinterFault({});
        if (helper_) helper_->Release();
        if (printer_) ClosePrinter(printer_);
        FreshMachineTest::TearDown();
    }
    std::vector<BYTE> Devmode(const char* paper, bool landscape, short copies, bool collate) {
        std::vector<BYTE> dm = qz::pscript::BuildDefaultDevMode(helper_, u"QZ PS");
        auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
        const PRINT_FEATURE_OPTION pairs[] = {{"PageSize", paper}, {"Duplex", "DuplexTumble"}};
        DWORD written = 0, result = 0;
        EXPECT_EQ(helper_->SetOptions(d, static_cast<DWORD>(dm.size()), FALSE, pairs, 2, &written,
                                      &result),
                  S_OK);
        d->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        d->dmCopies = copies;
        d->dmCollate = collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
        d->dmPrintQuality = 300;
        d->dmFields |= DM_ORIENTATION | DM_COPIES | DM_COLLATE | DM_PRINTQUALITY;
        return dm;
    }
    // One page printed; the job's bytes.
    std::string Print(const std::vector<BYTE>& devmode, bool withHeader = true) {
        qz::PrinterDcInfo info{nullptr, u"QZ PS", qz::PrinterCore::PostScript, devmode, printer_};
        qz::pscript::PsJobHeaderSource header;
        if (withHeader)
            header = [](std::span<const BYTE> dm, std::span<const BYTE> packet,
                        qz::pscript::PsJobHeader& out, std::string&) {
                out.header = "HEADER " + std::to_string(dm.size()) + " " +
                             std::to_string(packet.size()) + "\r\n";
                out.trailer = "TRAILER\r\n";
                return true;
            };
        std::string error;
        auto sink = qz::pscript::PostScriptDcSink::Open(info, header, &error);
        EXPECT_TRUE(sink) << error;
        if (!sink) return {};
        std::u16string doc = u"Doc (1)";
        DOC_INFO_1W job{doc.data(), nullptr, nullptr};
        const DWORD id = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&job));
        EXPECT_NE(id, 0u);
        std::vector<BYTE> out(8);
        const std::vector<BYTE> hello{1, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(sink->Escape(0x515A446C, hello, {}), 1);
        const DOCINFOW di{sizeof(DOCINFOW), doc.c_str(), nullptr, nullptr, 0};
        EXPECT_TRUE(sink->StartDoc(id, di));
        const std::vector<BYTE> two{2, 0, 0, 0, 0, 0, 0, 0}, six{6, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(sink->Escape(0x515A446D, two, out), 8);
        EXPECT_EQ(out[0], 0);  // the job is started here
        EXPECT_EQ(sink->Escape(0x515A446D, six, out), 8);
        EXPECT_EQ(out[0], 1);
        // A sub-code alone (4 bytes) is read as one.
        const std::vector<BYTE> sixAlone{6, 0, 0, 0};
        out.assign(8, 0xFF);
        EXPECT_EQ(sink->Escape(0x515A446D, sixAlone, out), 8);
        EXPECT_EQ(out[0], 1);
        // The DEVMODE in two steps: its size, then its bytes into a buffer of
        // exactly that size (one byte short gets nothing).
        const std::vector<BYTE> four{4, 0, 0, 0, 0, 0, 0, 0};
        const int size = sink->Escape(0x515A446D, four, {});
        EXPECT_EQ(size, static_cast<int>(devmode.size()));
        std::vector<BYTE> copy(devmode.size());
        EXPECT_EQ(sink->Escape(0x515A446D, four, copy), size);
        EXPECT_EQ(copy, devmode);
        std::vector<BYTE> shortBuffer(devmode.size() - 1);
        EXPECT_EQ(sink->Escape(0x515A446D, four, shortBuffer), 0);
        const std::vector<BYTE> five{5, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(sink->Escape(0x515A446D, five, {}), 0);  // no settings block
        const std::vector<BYTE> packet{1, 2, 3};
        EXPECT_EQ(sink->Escape(0x515A446A, packet, {}), 1);
        EXPECT_FALSE(sink->Draw({}));  // no page yet
        EXPECT_EQ(sink->Escape(0x515A446F, Block(0, 102, 0, "MARK-102"), {}), 1);
        EXPECT_EQ(sink->Escape(0x515A446F, Block(0, 17, 0, "MARK-17"), {}), 1);
        EXPECT_EQ(sink->Escape(0x515A446F, Block(0, 105, 0, "MARK-105"), {}), 1);
        EXPECT_TRUE(sink->StartPage());
        EXPECT_TRUE(
            sink->Draw({qz::pscript::PsDrawing::Kind::Text, RECTL{10, 20, 90, 50}, "a(b)"}));
        EXPECT_TRUE(sink->Draw({qz::pscript::PsDrawing::Kind::Fill, RECTL{1, 2, 4, 8}, {}}));
        EXPECT_TRUE(sink->Draw({qz::pscript::PsDrawing::Kind::Line, RECTL{1, 2, 3, 4}, {}}));
        EXPECT_TRUE(sink->EndPage());
        EXPECT_FALSE(sink->EndPage());
        EXPECT_TRUE(sink->EndDoc());
        EXPECT_TRUE(EndDocPrinter(printer_));
        const std::vector<BYTE> bytes = qz::ReadJobData(id);
        return {bytes.begin(), bytes.end()};
    }
    HANDLE printer_ = nullptr;
    IPrintCoreHelperPS* helper_ = nullptr;
};

// Each line in order, each after the one before.
void ExpectInOrder(const std::string& job, const std::vector<std::string>& lines,
                   const std::string& what) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = job.find(line, at);
        ASSERT_NE(found, std::string::npos) << what << ": " << line << " after " << at << "\n"
                                            << job;
        at = found + line.size();
    }
}

TEST_F(PostScriptDcSinkTest, WritesTheJobWithItsTextsAtTheirPoints) {
    struct Case {
        const char* paper;
        bool landscape;
        short copies;
        bool collate;
        std::vector<std::string> lines;
    } cases[] = {
        {"A3",
         false,
         1,
         false,
         {"HEADER ",
          "\r\n%!PS-Adobe-3.0\r\n",
          "%%Title: Doc (1)\r\n",
          "%%BoundingBox: 0 0 842 1191\r\n",
          "%%DocumentMedia: A3 842 1191 0 () ()\r\n",
          "%%Orientation: Portrait\r\n",
          "%%LanguageLevel: 3\r\n",
          "%%Pages: (atend)\r\n",
          "%%EndComments\r\n",
          "%%BeginSetup\r\n",
          "[{\r\n%%BeginFeature: *PageSize A3\r\n",
          "<</PageSize[842 1191]/ImagingBBox null>>setpagedevice\r\n%%EndFeature\r\n} "
          "stopped cleartomark\r\n",
          "*Duplex DuplexTumble\r\n<</Duplex true/Tumble true>>setpagedevice",
          "%%BeginNonPPDFeature: NumCopies 1\r\n<</NumCopies 1>>setpagedevice\r\n",
          "%%BeginNonPPDFeature: Collate False\r\n<</Collate false>>setpagedevice\r\n",
          "MARK-17\r\n%%EndSetup\r\n",
          "%%Page: 1 1\r\n%%BeginPageSetup\r\n",
          "save def\r\n0 1191 translate\r\n0.24 -0.24 scale\r\n",
          "MARK-102\r\n%%EndPageSetup\r\n",
          "(a\\(b\\)) show",
          "1 2 3 6 rectfill",
          "1 2 moveto 3 4 lineto stroke",
          "MARK-105\r\n",
          "restore\r\nshowpage\r\n",
          "%%PageTrailer\r\n%%Trailer\r\n%%Pages: 1\r\n%%EOF\r\nTRAILER\r\n"}},
        {"Letter",
         true,
         3,
         true,
         {"%%BoundingBox: 0 0 612 792\r\n", "%%Orientation: Landscape\r\n", "*PageSize Letter\r\n",
          "<</NumCopies 3>>setpagedevice", "<</Collate true>>setpagedevice",
          "MARK-17\r\n%%EndSetup", "save def\r\n90 rotate\r\n0.24 -0.24 scale\r\nMARK-102",
          "MARK-105", "%%EOF\r\nTRAILER\r\n"}},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> dm = Devmode(c.paper, c.landscape, c.copies, c.collate);
        const std::string job = Print(dm);
        ExpectInOrder(job, c.lines, c.paper);
        // The header source saw the DEVMODE and the packet.
        EXPECT_EQ(job.rfind("HEADER " + std::to_string(dm.size()) + " 3\r\n", 0), 0u) << c.paper;
        EXPECT_EQ(job.find("PageRegion"), std::string::npos) << c.paper;
        EXPECT_EQ(job.size() - job.rfind("TRAILER\r\n"), 9u) << c.paper;
    }
    // Without a header source the job is PostScript alone.
    EXPECT_EQ(Print(Devmode("A4", false, 1, false), false).rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
}

TEST_F(PostScriptDcSinkTest, APaperThePpdDoesNotGiveFailsThePage) {
    // A DEVMODE whose core part is not this PPD's: no paper, no page.
    std::vector<BYTE> dm = Devmode("A4", false, 1, false);
    auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
    std::fill(dm.begin() + d->dmSize, dm.begin() + d->dmSize + 4, BYTE{0});
    qz::PrinterDcInfo info{nullptr, u"QZ PS", qz::PrinterCore::PostScript, dm, printer_};
    auto sink = qz::pscript::PostScriptDcSink::Open(info, {}, nullptr);
    ASSERT_TRUE(sink);
    std::u16string doc = u"Doc";
    DOC_INFO_1W job{doc.data(), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&job)), 0u);
    EXPECT_FALSE(sink->StartPage());  // before StartDoc
    const DOCINFOW di{sizeof(DOCINFOW), doc.c_str(), nullptr, nullptr, 0};
    ASSERT_TRUE(sink->StartDoc(1, di));
    EXPECT_FALSE(sink->StartPage());
    EXPECT_EQ(sink->Error(), "the DEVMODE's paper is not one of the PPD's");
    AbortPrinter(printer_);
}

// The spooler takes a few bytes a call: the job is the same. It fails a
// call: the step that wrote fails and says why.
TEST_F(PostScriptDcSinkTest, ShortWritesGoOnAndAFailedWriteFailsTheStep) {
    const std::vector<BYTE> dm = Devmode("A4", false, 1, false);
    const std::string whole = Print(dm);
    ASSERT_FALSE(whole.empty());
    qz::SetWritePrinterFault(
        [](DWORD, DWORD count) -> int64_t { return std::min<DWORD>(count, 7); });
    EXPECT_EQ(Print(dm), whole);

    struct Case {
        int failingCall;  // 1: the document's head at the first page, 2: the page's setup
    } cases[] = {{1}, {2}};
    for (const Case& c : cases) {
        int calls = 0;
        qz::SetWritePrinterFault([&calls, &c](DWORD, DWORD count) -> int64_t {
            return ++calls == c.failingCall ? int64_t{-1} : int64_t{count};
        });
        qz::PrinterDcInfo info{nullptr, u"QZ PS", qz::PrinterCore::PostScript, dm, printer_};
        auto sink = qz::pscript::PostScriptDcSink::Open(info, {}, nullptr);
        ASSERT_TRUE(sink);
        std::u16string doc = u"Doc";
        DOC_INFO_1W job{doc.data(), nullptr, nullptr};
        ASSERT_NE(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&job)), 0u);
        const DOCINFOW di{sizeof(DOCINFOW), doc.c_str(), nullptr, nullptr, 0};
        ASSERT_TRUE(sink->StartDoc(1, di));
        EXPECT_FALSE(sink->StartPage()) << c.failingCall;
        EXPECT_EQ(sink->Error(), "the job cannot be written") << c.failingCall;
        EXPECT_FALSE(sink->Draw({})) << c.failingCall;
        AbortPrinter(printer_);
        qz::SetWritePrinterFault({});
    }
}

// A reset between pages turns the next page; within a page it is refused.
TEST_F(PostScriptDcSinkTest, AResetBetweenPagesTurnsTheNextPage) {
    const std::vector<BYTE> portrait = Devmode("A4", false, 1, false);
    const std::vector<BYTE> landscape = Devmode("A4", true, 1, false);
    qz::PrinterDcInfo info{nullptr, u"QZ PS", qz::PrinterCore::PostScript, portrait, printer_};
    auto sink = qz::pscript::PostScriptDcSink::Open(info, {}, nullptr);
    ASSERT_TRUE(sink);
    std::u16string doc = u"Doc";
    DOC_INFO_1W job{doc.data(), nullptr, nullptr};
    const DWORD id = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&job));
    ASSERT_NE(id, 0u);
    const DOCINFOW di{sizeof(DOCINFOW), doc.c_str(), nullptr, nullptr, 0};
    ASSERT_TRUE(sink->StartDoc(id, di));
    ASSERT_TRUE(sink->StartPage());
    EXPECT_FALSE(sink->ResetDC(landscape));
    ASSERT_TRUE(sink->EndPage());
    EXPECT_TRUE(sink->ResetDC(landscape));
    ASSERT_TRUE(sink->StartPage());
    ASSERT_TRUE(sink->EndDoc());  // ends the open page too
    ASSERT_TRUE(EndDocPrinter(printer_));
    const std::vector<BYTE> bytes = qz::ReadJobData(id);
    const std::string text(bytes.begin(), bytes.end());
    ExpectInOrder(text,
                  {"%%Orientation: Portrait", "%%Page: 1 1", "0 842 translate", "showpage",
                   "%%Page: 2 2", "90 rotate", "showpage", "%%Pages: 2"},
                  "reset");
}

}  // namespace
