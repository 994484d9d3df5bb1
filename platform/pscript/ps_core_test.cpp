// The PostScript core's job: the injection texts as their QZDo blocks arrive
// (blocks built here byte by byte as the configuration plug-in sends them),
// and the job the core writes with them into the printer's spooler job.
#include "platform/pscript/ps_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/devmode.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "testing/ps_injection.h"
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
    // A sink over `devmode` with its spool document and its own document
    // started; null (the test failed) when a step refuses. `id` is the job.
    std::unique_ptr<qz::pscript::PostScriptDcSink> StartJob(const std::vector<BYTE>& devmode,
                                                            DWORD& id) {
        qz::PrinterDcInfo info{nullptr, u"QZ PS", qz::PrinterCore::PostScript, devmode, printer_};
        auto sink = qz::pscript::PostScriptDcSink::Open(info, {}, nullptr);
        EXPECT_TRUE(sink);
        if (!sink) return nullptr;
        id = StartDocument(*sink);
        return id ? std::move(sink) : nullptr;
    }
    // A spool document named `name` started, and the sink's document on it;
    // the job, 0 (the test failed) when a step refuses.
    DWORD StartDocument(qz::pscript::PostScriptDcSink& sink, std::u16string name = u"Doc") {
        DOC_INFO_1W job{name.data(), nullptr, nullptr};
        const DWORD id = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&job));
        EXPECT_NE(id, 0u);
        const DOCINFOW di{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
        if (id == 0 || !sink.StartDoc(id, di)) {
            ADD_FAILURE() << "the document did not start";
            return 0;
        }
        return id;
    }
    std::vector<BYTE> Devmode(const char* paper, bool landscape, short copies, bool collate) {
        std::vector<BYTE> dm = qz::pscript::BuildDefaultDevMode(helper_, u"QZ PS");
        auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
        EXPECT_EQ(SetChoices(dm, {{"PageSize", paper}, {"Duplex", "DuplexTumble"}}), S_OK);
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
    // The document of `pages` pages (`draw` draws page n, from 1) printed
    // without a header source; the job's bytes.
    std::string PrintPages(const std::vector<BYTE>& devmode, int pages,
                           const std::function<void(qz::pscript::PostScriptDcSink&, int)>& draw,
                           const qz::pscript::PsJobLayout* layout = nullptr) {
        qz::PrinterDcInfo info{nullptr, u"QZ PS", qz::PrinterCore::PostScript, devmode, printer_};
        std::string error;
        qz::pscript::PsJobHeaderSource header;
        if (layout)
            header = [layout](std::span<const BYTE>, std::span<const BYTE>,
                              qz::pscript::PsJobHeader& out, std::string&) {
                out.layout = *layout;
                return true;
            };
        auto sink = qz::pscript::PostScriptDcSink::Open(info, header, &error);
        EXPECT_TRUE(sink) << error;
        if (!sink) return {};
        const DWORD id = StartDocument(*sink);
        if (!id) return {};
        for (int n = 1; n <= pages; ++n) {
            EXPECT_TRUE(sink->StartPage()) << n;
            draw(*sink, n);
            EXPECT_TRUE(sink->EndPage()) << n;
        }
        EXPECT_TRUE(sink->EndDoc());
        EXPECT_TRUE(EndDocPrinter(printer_));
        const std::vector<BYTE> bytes = qz::ReadJobData(id);
        return {bytes.begin(), bytes.end()};
    }
    // Sets these choices in `dm` through the core helper; its result.
    HRESULT SetChoices(std::vector<BYTE>& dm, std::initializer_list<PRINT_FEATURE_OPTION> pairs) {
        DWORD written = 0, result = 0;
        return helper_->SetOptions(reinterpret_cast<DEVMODEW*>(dm.data()),
                                   static_cast<DWORD>(dm.size()), FALSE, pairs.begin(),
                                   static_cast<DWORD>(pairs.size()), &written, &result);
    }
    // The DEVMODE of Devmode() with these pages per sheet and order.
    std::vector<BYTE> NupDevmode(const char* perSheet, const char* order, bool landscape) {
        std::vector<BYTE> dm = Devmode("A4", landscape, 1, false);
        EXPECT_EQ(SetChoices(dm, {{"%PagePerSheet", perSheet}, {"%PagePerSheetOrder", order}}),
                  S_OK);
        return dm;
    }
    // The page of Devmode("A4", ...) at 300 dots per inch, as drawn.
    struct PageSize {
        LONG width, height;
    };
    static PageSize A4Page(bool landscape) {
        return landscape ? PageSize{3508, 2480} : PageSize{2480, 3508};
    }
    HANDLE printer_ = nullptr;
    IPrintCoreHelperPS* helper_ = nullptr;
};

// A sheet as Ghostscript draws it in grey levels, rows from the top.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<unsigned char> grey;
};

// The sheets of `job` drawn by Ghostscript at `dpi` (binary PGM files read
// here); empty when Ghostscript fails.
std::vector<Bitmap> DrawSheets(const std::string& job, const std::filesystem::path& folder,
                               int dpi) {
    const std::filesystem::path file = folder / "job.ps";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << job;
    const std::string command =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw "
        "-dFIXEDRESOLUTION -r" +
        std::to_string(dpi) + " '-sOutputFile=" + (folder / "sheet-%d.pgm").string() + "' '" +
        file.string() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<Bitmap> sheets;
    for (int n = 1;; ++n) {
        std::ifstream in(folder / ("sheet-" + std::to_string(n) + ".pgm"), std::ios::binary);
        if (!in) break;
        std::string magic;
        in >> magic;
        Bitmap b;
        // Comment lines may stand between the header's numbers.
        auto number = [&in]() {
            in >> std::ws;
            while (in.peek() == '#') {
                std::string comment;
                std::getline(in, comment);
                in >> std::ws;
            }
            int v = 0;
            in >> v;
            return v;
        };
        b.width = number();
        b.height = number();
        const int maxValue = number();
        in.get();
        if (magic != "P5" || maxValue != 255 || b.width <= 0 || b.height <= 0) return {};
        b.grey.resize(static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
        in.read(reinterpret_cast<char*>(b.grey.data()),
                static_cast<std::streamsize>(b.grey.size()));
        if (!in) return {};
        sheets.push_back(std::move(b));
    }
    return sheets;
}

// The marked (not white) pixels of each cell of a columns x rows grid laid
// over the sheet, cells in rows from the top left; with the sum of their
// places across and down the cell (0 to 1) to tell which side of the cell
// the marks lean to.
struct CellMarks {
    long count = 0;
    double across = 0, down = 0;
};

std::vector<CellMarks> MarksPerCell(const Bitmap& b, int columns, int rows) {
    std::vector<CellMarks> cells(static_cast<size_t>(columns * rows));
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            if (b.grey[static_cast<size_t>(y) * static_cast<size_t>(b.width) +
                       static_cast<size_t>(x)] > 240)
                continue;
            const int column = x * columns / b.width, row = y * rows / b.height;
            CellMarks& c = cells[static_cast<size_t>(row * columns + column)];
            ++c.count;
            c.across += (x - column * b.width / static_cast<double>(columns)) /
                        (b.width / static_cast<double>(columns));
            c.down += (y - row * b.height / static_cast<double>(rows)) /
                      (b.height / static_cast<double>(rows));
        }
    return cells;
}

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
    DWORD id = 0;
    auto sink = StartJob(portrait, id);
    ASSERT_TRUE(sink);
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

// Pages per sheet: the job Ghostscript draws has one sheet for each N
// pages (and one for what is left), each page in its cell in the chosen
// order, upright as the sheet is read. Page n of N fills a band across its
// top, n / (N + 1) of its height: the more marks in a cell, the later its
// page. The cells below are those of the sheet as it lies portrait, in
// rows from its top left; a sheet read in landscape is the portrait one
// turned a quarter anticlockwise (its top along the sheet's left edge).
TEST_F(PostScriptDcSinkTest, PagesPerSheetLandInTheirCellsInTheChosenOrder) {
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    using Cell = std::pair<int, int>;  // column, row of the portrait sheet
    struct Case {
        const char* perSheet;
        const char* order;
        bool landscape;
        int columns, rows;        // of the sheet as it lies portrait
        std::vector<Cell> cells;  // of pages 1 to N
        bool readLandscape;       // the pages' tops lie along the sheet's left edge
    };
    auto rowsFromTopLeft = [](int columns, int rows) {
        std::vector<Cell> cells;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) cells.emplace_back(c, r);
        return cells;
    };
    const Case cases[] = {
        {"4", "RightThenDown", false, 2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, false},
        {"4", "DownThenRight", false, 2, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, false},
        {"4", "LeftThenDown", false, 2, 2, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}, false},
        {"4", "DownThenLeft", false, 2, 2, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}, false},
        {"4", "RightThenDown", true, 2, 2, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}, true},
        {"4", "LeftThenDown", true, 2, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, true},
        {"4", "DownThenRight", true, 2, 2, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, true},
        // Two pages of a portrait document side by side on a sheet read in
        // landscape; of a landscape one, one above the other, upright.
        {"2", "RightThenDown", false, 1, 2, {{0, 1}, {0, 0}}, true},
        {"2", "LeftThenDown", false, 1, 2, {{0, 0}, {0, 1}}, true},
        {"2", "RightThenDown", true, 1, 2, {{0, 0}, {0, 1}}, false},
        {"2", "DownThenLeft", true, 1, 2, {{0, 0}, {0, 1}}, false},
        {"6", "RightThenDown", false, 2, 3, {{0, 2}, {0, 1}, {0, 0}, {1, 2}, {1, 1}, {1, 0}}, true},
        {"9", "RightThenDown", false, 3, 3, rowsFromTopLeft(3, 3), false},
        {"16", "RightThenDown", false, 4, 4, rowsFromTopLeft(4, 4), false},
    };
    constexpr int kDpi = 36;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.perSheet) + " " + c.order +
                     (c.landscape ? " landscape" : " portrait"));
        const int perSheet = std::stoi(c.perSheet);
        ASSERT_EQ(c.cells.size(), static_cast<size_t>(perSheet));
        const LONG pageWidth = A4Page(c.landscape).width, pageHeight = A4Page(c.landscape).height;
        // One page more than a sheet holds: it goes alone on a second sheet.
        const std::string job = PrintPages(
            NupDevmode(c.perSheet, c.order, c.landscape), perSheet + 1,
            [&](qz::pscript::PostScriptDcSink& sink, int n) {
                const int k = (n - 1) % perSheet + 1;
                EXPECT_TRUE(sink.Draw({qz::pscript::PsDrawing::Kind::Fill,
                                       RECTL{0, 0, pageWidth, pageHeight * k / (perSheet + 1)},
                                       {}}));
            });
        EXPECT_NE(job.find("%%Trailer\r\n%%Pages: 2\r\n"), std::string::npos);
        EXPECT_NE(
            job.find(std::string("%%Orientation: ") + (c.readLandscape ? "Landscape" : "Portrait")),
            std::string::npos);
        const std::vector<Bitmap> sheets = DrawSheets(job, dir_.path(), kDpi);
        ASSERT_EQ(sheets.size(), 2u);
        for (const Bitmap& sheet : sheets) {
            EXPECT_NEAR(sheet.width, 595 * kDpi / 72.0, 1.0);
            EXPECT_NEAR(sheet.height, 842 * kDpi / 72.0, 1.0);
        }
        const std::vector<CellMarks> first = MarksPerCell(sheets[0], c.columns, c.rows);
        const std::vector<CellMarks> second = MarksPerCell(sheets[1], c.columns, c.rows);
        auto at = [&](const std::vector<CellMarks>& marks, Cell cell) {
            return marks[static_cast<size_t>(cell.second * c.columns + cell.first)];
        };
        for (int n = 1; n <= perSheet; ++n) {
            const CellMarks page = at(first, c.cells[static_cast<size_t>(n - 1)]);
            ASSERT_GT(page.count, 0) << "page " << n;
            // Each page has more marks than the one before.
            if (n > 1)
                EXPECT_GT(page.count, at(first, c.cells[static_cast<size_t>(n - 2)]).count)
                    << "page " << n;
            // The band lies at the page's top: the upper half of its cell, or
            // the left half on a sheet read in landscape.
            const double lean = (c.readLandscape ? page.across : page.down) / page.count;
            EXPECT_LT(lean, 0.5) << "page " << n;
        }
        // The second sheet holds the last page alone, in the first cell,
        // with fewer marks than the first sheet's second page (a filled
        // edge may touch a pixel of the next cell).
        long marked = 0;
        for (const CellMarks& m : second) marked += m.count;
        EXPECT_GT(static_cast<double>(at(second, c.cells[0]).count), 0.98 * marked);
        EXPECT_LT(marked, at(first, c.cells[1]).count);
    }
}

// Pages per sheet, each page filled whole: every page is scaled to fit its
// cell and centred in it, so the marks of a cell lie evenly about its
// middle and cover the share of it the page's shape leaves (six A4 pages a
// sheet leave a quarter of each cell bare, across the cell or down it),
// whatever resolution the pages are drawn at.
TEST_F(PostScriptDcSinkTest, PagesPerSheetAreScaledToFitAndCentredInTheirCells) {
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    struct Case {
        const char* perSheet;
        bool landscape;
        short dpi;
        int columns, rows;  // of the sheet as it lies portrait
        double covered;     // of each cell
    };
    const Case cases[] = {
        {"6", false, 300, 2, 3, 0.749},  // pages side by side on a sheet read in landscape
        {"6", true, 600, 2, 3, 0.749},   // landscape pages one above the other
        {"4", false, 150, 2, 2, 1.0},
        {"2", true, 300, 1, 2, 0.999},
    };
    constexpr int kDpi = 72;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.perSheet) + (c.landscape ? " landscape " : " portrait ") +
                     std::to_string(c.dpi));
        const int perSheet = std::stoi(c.perSheet);
        // A4 in the page's own pixels.
        const LONG width = 595 * c.dpi / 72, height = 842 * c.dpi / 72;
        const LONG pageWidth = c.landscape ? height : width;
        const LONG pageHeight = c.landscape ? width : height;
        std::vector<BYTE> devmode = NupDevmode(c.perSheet, "RightThenDown", c.landscape);
        reinterpret_cast<DEVMODEW*>(devmode.data())->dmPrintQuality = c.dpi;
        const std::string job =
            PrintPages(devmode, perSheet, [&](qz::pscript::PostScriptDcSink& sink, int) {
                EXPECT_TRUE(sink.Draw(
                    {qz::pscript::PsDrawing::Kind::Fill, RECTL{0, 0, pageWidth, pageHeight}, {}}));
            });
        const std::vector<Bitmap> sheets = DrawSheets(job, dir_.path(), kDpi);
        ASSERT_EQ(sheets.size(), 1u);
        const double cellPixels =
            static_cast<double>(sheets[0].width) * sheets[0].height / (c.columns * c.rows);
        const std::vector<CellMarks> cells = MarksPerCell(sheets[0], c.columns, c.rows);
        for (size_t i = 0; i < cells.size(); ++i) {
            const CellMarks& m = cells[i];
            ASSERT_GT(m.count, 0) << "cell " << i;
            EXPECT_NEAR(m.count / cellPixels, c.covered, 0.02) << "cell " << i;
            EXPECT_NEAR(m.across / m.count, 0.5, 0.01) << "cell " << i;
            EXPECT_NEAR(m.down / m.count, 0.5, 0.01) << "cell " << i;
        }
    }
}

// A reset between pages that changes the layout shows the sheet begun and
// starts the next page on a sheet of its own; one that keeps the layout lets
// the next pages join the sheet begun.
TEST_F(PostScriptDcSinkTest, AResetToAnotherLayoutEndsTheSheetBegun) {
    const std::vector<BYTE> four = NupDevmode("4", "RightThenDown", false);
    struct Case {
        const char* what;
        std::vector<BYTE> after;  // the DEVMODE of the reset
        int pagesAfter;
        int sheets;
    };
    const Case cases[] = {
        {"same layout", four, 2, 1},
        {"one page a sheet", Devmode("A4", false, 1, false), 1, 2},
        {"another order", NupDevmode("4", "DownThenRight", false), 2, 2},
        {"landscape", NupDevmode("4", "RightThenDown", true), 2, 2},
        {"two a sheet", NupDevmode("2", "RightThenDown", false), 2, 2},
        {"a reset and no page after it", NupDevmode("2", "RightThenDown", false), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD id = 0;
        auto sink = StartJob(four, id);
        ASSERT_TRUE(sink);
        for (int n = 0; n < 2; ++n) {
            ASSERT_TRUE(sink->StartPage());
            ASSERT_TRUE(sink->EndPage());
        }
        EXPECT_TRUE(sink->ResetDC(c.after));
        for (int n = 0; n < c.pagesAfter; ++n) {
            ASSERT_TRUE(sink->StartPage());
            ASSERT_TRUE(sink->EndPage());
        }
        ASSERT_TRUE(sink->EndDoc());
        ASSERT_TRUE(EndDocPrinter(printer_));
        const std::vector<BYTE> bytes = qz::ReadJobData(id);
        const std::string text(bytes.begin(), bytes.end());
        int shown = 0;
        for (size_t at = text.find("\r\nshowpage\r\n"); at != std::string::npos;
             at = text.find("\r\nshowpage\r\n", at + 1))
            ++shown;
        EXPECT_EQ(shown, c.sheets) << text;
        EXPECT_NE(text.find("%%Pages: " + std::to_string(c.sheets) + "\r\n"), std::string::npos)
            << text;
        for (int n = 1; n <= c.sheets; ++n) {
            const std::string page = "%%Page: " + std::to_string(n) + " " + std::to_string(n);
            EXPECT_NE(text.find(page), std::string::npos) << page;
        }
    }
}

// Back to front: the sheets come out the last first, each sheet's pages in
// their cells as drawn, the %%Page: comments numbered in the order written.
// Printed on both sides, each sheet keeps its front before its back: the
// sides go out in pairs, the last pair first, and an odd last side gets a
// blank back (a side of its own, counted). Page n of a document is a band
// down from its top n/(pages+1) of its height, so Ghostscript's marks in a
// cell tell which page it holds.
TEST_F(PostScriptDcSinkTest, BackToFrontPrintsTheLastSheetFirst) {
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    using Cell = std::pair<int, int>;  // column, row of the sheet lying portrait
    struct Case {
        const char* perSheet;
        const char* duplex;
        bool landscape;
        int pages;
        int columns, rows;
        std::vector<Cell> cells;               // where the 1st, 2nd... page of a sheet goes
        std::vector<std::vector<int>> sheets;  // the pages of each side as printed
    };
    const Case cases[] = {
        {"1", "None", false, 3, 1, 1, {{0, 0}}, {{3}, {2}, {1}}},
        {"1", "None", true, 2, 1, 1, {{0, 0}}, {{2}, {1}}},
        {"2", "None", false, 5, 1, 2, {{0, 1}, {0, 0}}, {{5}, {3, 4}, {1, 2}}},
        {"4", "None", true, 6, 2, 2, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}, {{5, 6}, {1, 2, 3, 4}}},
        // Both sides.
        {"1", "DuplexTumble", false, 3, 1, 1, {{0, 0}}, {{3}, {}, {1}, {2}}},
        {"1", "DuplexNoTumble", false, 4, 1, 1, {{0, 0}}, {{3}, {4}, {1}, {2}}},
        {"1", "DuplexNoTumble", true, 6, 1, 1, {{0, 0}}, {{5}, {6}, {3}, {4}, {1}, {2}}},
        {"1", "DuplexNoTumble", false, 1, 1, 1, {{0, 0}}, {{1}, {}}},
        {"2", "DuplexTumble", false, 5, 1, 2, {{0, 1}, {0, 0}}, {{5}, {}, {1, 2}, {3, 4}}},
        {"4",
         "DuplexNoTumble",
         true,
         6,
         2,
         2,
         {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
         {{1, 2, 3, 4}, {5, 6}}},
    };
    constexpr int kDpi = 72;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.perSheet) + " a sheet, " + c.duplex +
                     (c.landscape ? ", landscape, " : ", ") + std::to_string(c.pages) + " pages");
        std::vector<BYTE> dm = NupDevmode(c.perSheet, "RightThenDown", c.landscape);
        ASSERT_EQ(SetChoices(dm, {{"%PageOrder", "BackToFront"}, {"Duplex", c.duplex}}), S_OK);
        const LONG pageWidth = A4Page(c.landscape).width, pageHeight = A4Page(c.landscape).height;
        const std::string job =
            PrintPages(dm, c.pages, [&](qz::pscript::PostScriptDcSink& sink, int n) {
                EXPECT_TRUE(sink.Draw({qz::pscript::PsDrawing::Kind::Fill,
                                       RECTL{0, 0, pageWidth, pageHeight * n / (c.pages + 1)},
                                       {}}));
            });
        // The sheets numbered 1, 2... in the order written, and counted.
        std::vector<std::string> pageComments;
        for (size_t n = 1; n <= c.sheets.size(); ++n)
            pageComments.push_back("%%Page: " + std::to_string(n) + " " + std::to_string(n) +
                                   "\r\n");
        pageComments.push_back("%%Trailer\r\n%%Pages: " + std::to_string(c.sheets.size()) +
                               "\r\n%%EOF");
        ExpectInOrder(job, pageComments, "back to front");
        // A folder of its own: no sheet of an earlier case is read again.
        const std::filesystem::path folder = dir_.path() / ("back" + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        const std::vector<Bitmap> drawn = DrawSheets(job, folder, kDpi);
        ASSERT_EQ(drawn.size(), c.sheets.size());
        std::vector<std::vector<CellMarks>> marks;
        for (const Bitmap& b : drawn) marks.push_back(MarksPerCell(b, c.columns, c.rows));
        auto at = [&](size_t sheet, Cell cell) {
            return marks[sheet][static_cast<size_t>(cell.second * c.columns + cell.first)].count;
        };
        // Each cell's marks by the page expected in it: more marks for each
        // later page, about none in a cell left empty.
        std::map<int, long> byPage;
        long most = 0;
        for (size_t s = 0; s < c.sheets.size(); ++s)
            for (size_t i = 0; i < c.cells.size(); ++i) {
                const long marks = at(s, c.cells[i]);
                most = std::max(most, marks);
                if (i < c.sheets[s].size())
                    byPage[c.sheets[s][i]] = marks;
                else
                    EXPECT_LT(marks, 20) << "sheet " << s + 1 << ", empty cell " << i + 1;
            }
        ASSERT_EQ(byPage.size(), static_cast<size_t>(c.pages));
        long before = 0;
        for (const auto& [page, marks] : byPage) {
            EXPECT_GT(marks, before) << "page " << page;
            // In proportion to the page's band, within the pixels' rounding.
            EXPECT_NEAR(static_cast<double>(marks) / most, static_cast<double>(page) / c.pages, 0.1)
                << "page " << page;
            before = marks;
        }
    }
}

// Front to back, the core's default, writes the job it always wrote.
TEST_F(PostScriptDcSinkTest, FrontToBackKeepsTheJob) {
    auto draw = [](qz::pscript::PostScriptDcSink& sink, int n) {
        sink.Draw({qz::pscript::PsDrawing::Kind::Fill, RECTL{0, 0, 100 * n, 100}, {}});
    };
    for (const char* perSheet : {"1", "2"}) {
        const std::vector<BYTE> plain = NupDevmode(perSheet, "RightThenDown", false);
        std::vector<BYTE> front = plain;
        ASSERT_EQ(SetChoices(front, {{"%PageOrder", "FrontToBack"}}), S_OK);
        EXPECT_EQ(PrintPages(front, 3, draw), PrintPages(plain, 3, draw)) << perSheet;
    }
}

// One page a sheet writes the job it always wrote.
TEST_F(PostScriptDcSinkTest, OnePageASheetKeepsTheJob) {
    auto draw = [](qz::pscript::PostScriptDcSink& sink, int n) {
        sink.Draw({qz::pscript::PsDrawing::Kind::Fill, RECTL{0, 0, 100 * n, 100}, {}});
    };
    for (const bool landscape : {false, true}) {
        const std::string plain = PrintPages(Devmode("A4", landscape, 1, false), 3, draw);
        ASSERT_NE(plain.find("%%Pages: 3"), std::string::npos);
        for (const char* perSheet : {"1"})
            EXPECT_EQ(PrintPages(NupDevmode(perSheet, "DownThenLeft", landscape), 3, draw), plain)
                << perSheet;
    }
}

// The temporary files of kept pages in the machine's temp folder.
std::vector<std::string> KeptFiles() {
    WCHAR dir[MAX_PATH];
    if (GetTempPathW(MAX_PATH, dir) == 0) return {};
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(qz::NativePath(dir), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("qzp", 0) == 0) names.push_back(name);
    }
    return names;
}

// Poster: each page on N x N sheets, each sheet one tile of the page
// enlarged N times, the tiles along each row from the page's top left. The
// page has a mark in each quadrant q (column c, row r of the page's 2 x 2
// quarters) lying in that quadrant's own quarter (c, r): on the tile that
// shows quadrant q enlarged, Ghostscript finds marks in the sheet's quarter
// (c, r) only, a quarter of it covered (the mark is half the quarter's
// width and height once enlarged). A sheet read in landscape lies turned
// on the portrait bitmap: the page's top left at the bitmap's bottom left.
TEST_F(PostScriptDcSinkTest, APosterPrintsEachTileOfThePageEnlargedOnASheet) {
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    struct Case {
        bool landscape;
        int pages;
        bool backToFront;
    };
    const Case cases[] = {{false, 1, false}, {true, 1, false}, {false, 2, true}};
    constexpr int kDpi = 36;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.landscape ? "landscape, " : "portrait, ") +
                     std::to_string(c.pages) + " pages" + (c.backToFront ? ", back to front" : ""));
        std::vector<BYTE> dm = NupDevmode("1", "RightThenDown", c.landscape);
        ASSERT_EQ(SetChoices(dm, {{"%PageOrder", c.backToFront ? "BackToFront" : "FrontToBack"},
                                  {"Duplex", "None"}}),
                  S_OK);
        const LONG pageWidth = A4Page(c.landscape).width, pageHeight = A4Page(c.landscape).height;
        const qz::pscript::PsJobLayout layout{2, 2, false};
        const std::string job = PrintPages(
            dm, c.pages,
            [&](qz::pscript::PostScriptDcSink& sink, int n) {
                // Page 2's marks are smaller: a tile tells its page.
                const LONG w = pageWidth / 8 / n, h = pageHeight / 8 / n;
                for (int q = 0; q < 4; ++q) {
                    const LONG x =
                        (q % 2) * pageWidth / 2 + (q % 2) * pageWidth / 4 + pageWidth / 16;
                    const LONG y =
                        (q / 2) * pageHeight / 2 + (q / 2) * pageHeight / 4 + pageHeight / 16;
                    EXPECT_TRUE(sink.Draw(
                        {qz::pscript::PsDrawing::Kind::Fill, RECTL{x, y, x + w, y + h}, {}}));
                }
            },
            &layout);
        EXPECT_NE(job.find("%%Pages: " + std::to_string(4 * c.pages) + "\r\n"), std::string::npos);
        const std::filesystem::path folder = dir_.path() / ("poster" + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        const std::vector<Bitmap> drawn = DrawSheets(job, folder, kDpi);
        ASSERT_EQ(drawn.size(), static_cast<size_t>(4 * c.pages));
        for (size_t s = 0; s < drawn.size(); ++s) {
            const int tile = static_cast<int>(c.backToFront ? drawn.size() - 1 - s : s) % 4;
            const int page = static_cast<int>(c.backToFront ? drawn.size() - 1 - s : s) / 4 + 1;
            SCOPED_TRACE("sheet " + std::to_string(s + 1));
            const int column = tile % 2, row = tile / 2;
            const int bitmapColumn = c.landscape ? row : column;
            const int bitmapRow = c.landscape ? 1 - column : row;
            const std::vector<CellMarks> cells = MarksPerCell(drawn[s], 2, 2);
            const long cellPixels = static_cast<long>(drawn[s].width) * drawn[s].height / 4;
            for (int cell = 0; cell < 4; ++cell) {
                const long marks = cells[static_cast<size_t>(cell)].count;
                if (cell == bitmapRow * 2 + bitmapColumn)
                    EXPECT_NEAR(static_cast<double>(marks) / cellPixels, 0.25 / (page * page), 0.03)
                        << "cell " << cell;
                else
                    EXPECT_LT(marks, 10) << "cell " << cell;
            }
        }
    }
}

// Booklet ("%PagePerSheet" "Booklet", or the job's layout): the pages
// filled up to a multiple of four and laid two a side in booklet order on
// the document's paper, sheet by sheet front then back, both sides turned
// on the short edge; back to front the last sheet first. Page n is a band
// down from its top n/(pages+1) of its height, so Ghostscript's marks in a
// half tell which page it holds (0: a blank half).
TEST_F(PostScriptDcSinkTest, ABookletLaysThePagesTwoASideInBookletOrder) {
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    using Cell = std::pair<int, int>;  // column, row of the sheet lying portrait
    struct Case {
        bool fromCore;  // "%PagePerSheet" "Booklet", else the job's layout
        bool landscape;
        bool backToFront;
        int pages;
        int columns, rows;
        std::vector<Cell> cells;               // where a side's first and second page go
        std::vector<std::vector<int>> sheets;  // each side's pages as printed
    };
    const Case cases[] = {
        {true, false, false, 4, 1, 2, {{0, 1}, {0, 0}}, {{4, 1}, {2, 3}}},
        {false, false, false, 4, 1, 2, {{0, 1}, {0, 0}}, {{4, 1}, {2, 3}}},
        {false, false, false, 5, 1, 2, {{0, 1}, {0, 0}}, {{0, 1}, {2, 0}, {0, 3}, {4, 5}}},
        {true, true, false, 5, 1, 2, {{0, 0}, {0, 1}}, {{0, 1}, {2, 0}, {0, 3}, {4, 5}}},
        {false, false, true, 8, 1, 2, {{0, 1}, {0, 0}}, {{6, 3}, {4, 5}, {8, 1}, {2, 7}}},
    };
    constexpr int kDpi = 36;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fromCore ? "core, " : "layout, ") +
                     (c.landscape ? "landscape, " : "portrait, ") +
                     (c.backToFront ? "back to front, " : "") + std::to_string(c.pages) + " pages");
        std::vector<BYTE> dm =
            NupDevmode(c.fromCore ? "Booklet" : "1", "RightThenDown", c.landscape);
        ASSERT_EQ(SetChoices(dm, {{"%PageOrder", c.backToFront ? "BackToFront" : "FrontToBack"},
                                  {"Duplex", "None"}}),
                  S_OK);
        const qz::pscript::PsJobLayout layout{1, 1, !c.fromCore};
        const LONG pageWidth = A4Page(c.landscape).width, pageHeight = A4Page(c.landscape).height;
        const std::string job = PrintPages(
            dm, c.pages,
            [&](qz::pscript::PostScriptDcSink& sink, int n) {
                EXPECT_TRUE(sink.Draw({qz::pscript::PsDrawing::Kind::Fill,
                                       RECTL{0, 0, pageWidth, pageHeight * n / (c.pages + 1)},
                                       {}}));
            },
            &layout);
        ExpectInOrder(job,
                      {"%%BeginNonPPDFeature: Duplex DuplexTumble\r\n<</Duplex true/Tumble "
                       "true>>setpagedevice",
                       "%%EndSetup", "%%Page: 1 1",
                       "%%Trailer\r\n%%Pages: " + std::to_string(c.sheets.size()) + "\r\n"},
                      "booklet");
        const std::filesystem::path folder = dir_.path() / ("booklet" + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        const std::vector<Bitmap> drawn = DrawSheets(job, folder, kDpi);
        ASSERT_EQ(drawn.size(), c.sheets.size());
        std::map<int, long> byPage;
        long most = 0;
        for (size_t s = 0; s < drawn.size(); ++s) {
            const std::vector<CellMarks> marks = MarksPerCell(drawn[s], c.columns, c.rows);
            for (size_t i = 0; i < 2; ++i) {
                const Cell cell = c.cells[i];
                const long count =
                    marks[static_cast<size_t>(cell.second * c.columns + cell.first)].count;
                most = std::max(most, count);
                // A blank half: at most a row of pixels the neighbour's edge
                // reaches into.
                const long half = static_cast<long>(drawn[s].width) * drawn[s].height / 2;
                if (c.sheets[s][i] == 0)
                    EXPECT_LT(count, half / 50)
                        << "sheet side " << s + 1 << ", blank half " << i + 1;
                else
                    byPage[c.sheets[s][i]] = count;
            }
        }
        ASSERT_EQ(byPage.size(), static_cast<size_t>(c.pages));
        for (const auto& [page, count] : byPage)
            EXPECT_NEAR(static_cast<double>(count) / most, static_cast<double>(page) / c.pages, 0.1)
                << "page " << page;
    }
}

// Kept pages (back to front, poster, booklet) lie in a temporary file while
// the document is printed; the file is gone when the document ends, is
// aborted or fails at its end, and the job's bytes are those of the pages
// as drawn.
TEST_F(PostScriptDcSinkTest, KeptPagesLieInATemporaryFileGoneWithTheDocument) {
    enum class End { EndDoc, AbortDoc, FailedEnd };
    struct Case {
        const char* order;
        bool booklet;
        int posterTiles;
        End end;
    };
    const Case cases[] = {
        {"BackToFront", false, 1, End::EndDoc},    {"BackToFront", false, 1, End::AbortDoc},
        {"BackToFront", false, 1, End::FailedEnd}, {"FrontToBack", true, 1, End::EndDoc},
        {"FrontToBack", true, 1, End::FailedEnd},  {"FrontToBack", false, 3, End::AbortDoc},
        {"BackToFront", false, 2, End::EndDoc},
    };
    ASSERT_TRUE(KeptFiles().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + (c.booklet ? ", booklet" : "") + ", poster " +
                     std::to_string(c.posterTiles) + ", end " +
                     std::to_string(static_cast<int>(c.end)));
        std::vector<BYTE> dm = NupDevmode("1", "RightThenDown", false);
        ASSERT_EQ(SetChoices(dm, {{"%PageOrder", c.order}}), S_OK);
        const qz::pscript::PsJobLayout layout{c.posterTiles, c.posterTiles, c.booklet};
        qz::PrinterDcInfo info{nullptr, u"QZ PS", qz::PrinterCore::PostScript, dm, printer_};
        auto sink = qz::pscript::PostScriptDcSink::Open(
            info,
            [layout](std::span<const BYTE>, std::span<const BYTE>, qz::pscript::PsJobHeader& out,
                     std::string&) {
                out.layout = layout;
                return true;
            },
            nullptr);
        ASSERT_TRUE(sink);
        const DWORD id = StartDocument(*sink);
        ASSERT_NE(id, 0u);
        constexpr int kPages = 6;
        for (int n = 1; n <= kPages; ++n) {
            ASSERT_TRUE(sink->StartPage());
            ASSERT_TRUE(sink->Draw({qz::pscript::PsDrawing::Kind::Text, RECTL{10, 20, 90, 50},
                                    "PAGE-" + std::to_string(n)}));
            ASSERT_TRUE(sink->EndPage());
            // The job holds no page text kept for later.
            const std::vector<BYTE> sofar = qz::ReadJobData(id);
            if (c.posterTiles == 1 || std::string(c.order) == "BackToFront")
                EXPECT_EQ(std::string(sofar.begin(), sofar.end()).find("PAGE-"), std::string::npos);
            EXPECT_EQ(KeptFiles().size(), 1u) << "page " << n;
        }
        switch (c.end) {
            case End::EndDoc: {
                ASSERT_TRUE(sink->EndDoc());
                ASSERT_TRUE(EndDocPrinter(printer_));
                const std::vector<BYTE> bytes = qz::ReadJobData(id);
                const std::string text(bytes.begin(), bytes.end());
                // Every page's text, once for each of its sheets.
                for (int n = 1; n <= kPages; ++n) {
                    const std::string mark = "(PAGE-" + std::to_string(n) + ") show";
                    size_t count = 0;
                    for (size_t at = text.find(mark); at != std::string::npos;
                         at = text.find(mark, at + 1))
                        ++count;
                    EXPECT_EQ(count, static_cast<size_t>(c.posterTiles * c.posterTiles)) << mark;
                }
                break;
            }
            case End::AbortDoc:
                sink->AbortDoc();
                AbortPrinter(printer_);
                break;
            case End::FailedEnd: {
                int calls = 0;
                qz::SetWritePrinterFault([&calls](DWORD, DWORD count) -> int64_t {
                    return ++calls == 2 ? int64_t{-1} : int64_t{count};
                });
                EXPECT_FALSE(sink->EndDoc());
                qz::SetWritePrinterFault({});
                AbortPrinter(printer_);
                break;
            }
        }
        EXPECT_TRUE(KeptFiles().empty());
    }
}

// Back to front, a document whose sheets cannot be written at its end fails
// there; the next document of the same sink holds its own sheets only.
TEST_F(PostScriptDcSinkTest, AfterAFailedBackToFrontEndTheNextDocumentHoldsOnlyItsOwnSheets) {
    struct Case {
        const char* duplex;
        int failingWrite;  // of the document's end, from 1
    };
    const Case cases[] = {{"None", 1}, {"None", 2}, {"DuplexNoTumble", 1}, {"DuplexTumble", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.duplex) + ", write " + std::to_string(c.failingWrite));
        std::vector<BYTE> dm = NupDevmode("1", "RightThenDown", false);
        ASSERT_EQ(SetChoices(dm, {{"%PageOrder", "BackToFront"}, {"Duplex", c.duplex}}), S_OK);
        DWORD id = 0;
        auto sink = StartJob(dm, id);
        ASSERT_TRUE(sink);
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(sink->StartPage());
            ASSERT_TRUE(sink->Draw({qz::pscript::PsDrawing::Kind::Text, RECTL{10, 20, 90, 50},
                                    "FIRST-" + std::to_string(n)}));
            ASSERT_TRUE(sink->EndPage());
        }
        int calls = 0;
        qz::SetWritePrinterFault([&calls, &c](DWORD, DWORD count) -> int64_t {
            return ++calls == c.failingWrite ? int64_t{-1} : int64_t{count};
        });
        EXPECT_FALSE(sink->EndDoc());
        qz::SetWritePrinterFault({});
        AbortPrinter(printer_);

        const DWORD second = StartDocument(*sink, u"Second");
        ASSERT_NE(second, 0u);
        ASSERT_TRUE(sink->StartPage());
        ASSERT_TRUE(
            sink->Draw({qz::pscript::PsDrawing::Kind::Text, RECTL{10, 20, 90, 50}, "SECOND"}));
        ASSERT_TRUE(sink->EndPage());
        ASSERT_TRUE(sink->EndDoc());
        ASSERT_TRUE(EndDocPrinter(printer_));
        const std::vector<BYTE> bytes = qz::ReadJobData(second);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("FIRST"), std::string::npos) << text;
        const bool twoSided = std::string(c.duplex) != "None";
        const int sides = twoSided ? 2 : 1;
        int shown = 0;
        for (size_t at = text.find("%%Page: "); at != std::string::npos;
             at = text.find("%%Page: ", at + 1))
            ++shown;
        EXPECT_EQ(shown, sides) << text;
        ExpectInOrder(text,
                      {"%%Page: 1 1", "(SECOND)", "%%Trailer\r\n%%Pages: " + std::to_string(sides)},
                      "second document");
    }
}

}  // namespace
