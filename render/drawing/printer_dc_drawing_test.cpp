// What an application draws on a printer DC, printed through the GDI front,
// the Unidrv core stand-in and the render plug-in into the spooler: the
// drawing reaches the plug-in's drawing hooks and so the spool file, and a
// model whose page language is PCL XL gets a PCL XL page stream, read back by
// a reader of the public format (testing/pclxl_reader.h).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/paths.h"
#include "platform/gdi/print_front.h"
#include "platform/spooler/winspool.h"
#include "render/testing/dc_printing.h"
#include "testing/pclxl_reader.h"

namespace qztest {
namespace {

constexpr char kUel[] = "\x1B%-12345X";
constexpr char16_t kPcl[] = u"QZ Pcl";

// Operators and attributes of the format.
constexpr int kBeginSession = 0x41, kEndSession = 0x42, kBeginPage = 0x43, kEndPage = 0x44,
              kSetBrushSource = 0x63, kPaintPath = 0x86, kText = 0xA8, kBeginImage = 0xB0,
              kReadImage = 0xB1, kLinePath = 0x9B, kBezierPath = 0x93;
constexpr int aRGBColor = 11, aMediaSize = 37, aOrientation = 40, aCustomMediaSize = 47,
              aCustomMediaSizeUnits = 48, aUnitsPerMeasure = 137, aSourceWidth = 108,
              aSourceHeight = 107, aTextData = 171;

std::string Spooled(DWORD jobId) {
    const std::vector<BYTE> bytes = qz::ReadJobData(jobId);
    return std::string(bytes.begin(), bytes.end());
}

// The job's PCL XL stream: it follows the PJL line that enters the language
// and ends just before the trailer's universal exit, which ends the job.
PclXlStream PclXlOf(const std::string& spool) {
    const std::string enter = "@PJL ENTER LANGUAGE=PCLXL\n";
    const size_t at = spool.find(enter);
    EXPECT_NE(at, std::string::npos) << spool.substr(0, 300);
    if (at == std::string::npos) return {};
    EXPECT_EQ(spool.rfind(std::string(kUel) + "@PJL ", 0), 0u);
    const size_t start = at + enter.size();
    PclXlStream stream = ReadPclXl(std::string_view(spool).substr(start));
    EXPECT_TRUE(stream.ok) << stream.error;
    EXPECT_EQ(spool.substr(start + stream.end), std::string(kUel) + "@PJL EOJ\n");
    return stream;
}

// The operators of each page, BeginPage first.
std::vector<std::vector<PclXlOperator>> Pages(const PclXlStream& s) {
    std::vector<std::vector<PclXlOperator>> pages;
    bool open = false;
    for (const PclXlOperator& op : s.operators) {
        if (op.code == kBeginPage) {
            EXPECT_FALSE(open) << "a page inside a page";
            pages.emplace_back();
            open = true;
        }
        if (open) pages.back().push_back(op);
        if (op.code == kEndPage) open = false;
    }
    EXPECT_FALSE(open) << "a page without its end";
    return pages;
}

size_t Count(const std::vector<PclXlOperator>& page, int code) {
    size_t n = 0;
    for (const PclXlOperator& op : page) n += op.code == code;
    return n;
}

// The page data of a job in the model's own language, the printer handle of
// each page start's output record masked.
std::string PageData(const std::string& spool) {
    const size_t start = spool.find("@PJL ENTER LANGUAGE=RXPL\n");
    const size_t end = spool.rfind(kUel);
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    std::string data = spool.substr(start, end - start);
    // The output record of each page start holds the printer handle.
    const std::string record("\x1C\x02\0\0", 4);
    for (size_t at = data.find(record); at != std::string::npos && at + 8 <= data.size();
         at = data.find(record, at + 1))
        data.replace(at + 4, 4, 4, '\0');
    return data;
}

class PrinterDcDrawingTest : public ::testing::Test {
  protected:
    static constexpr const char16_t* kPrinter = PluginMachine::kPrinter;
    void SetUp() override { machine_ = std::make_unique<PluginMachine>(); }
    void TearDown() override { machine_.reset(); }
    void InstallVariant(const std::u16string& printer, const std::string& dqd,
                        const std::map<std::string, std::string>& defaults) {
        machine_->InstallVariant(printer, dqd, defaults);
    }
    std::unique_ptr<PluginMachine> machine_;

    // A printer DC with a DEVMODE of `paper` and `orientation`.
    static std::vector<BYTE> Devmode(SHORT paper, SHORT orientation) {
        std::vector<BYTE> bytes(sizeof(DEVMODEW), 0);
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
        dm->dmSize = sizeof(DEVMODEW);
        dm->dmSpecVersion = 0x0401;
        dm->dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES | DM_SCALE | DM_PRINTQUALITY |
                       DM_YRESOLUTION | DM_COLOR | DM_DUPLEX | DM_COLLATE;
        dm->dmPaperSize = paper;
        dm->dmOrientation = orientation;
        dm->dmCopies = 1;
        dm->dmScale = 100;
        dm->dmPrintQuality = 600;
        dm->dmYResolution = 600;
        dm->dmColor = 1;
        dm->dmDuplex = 1;
        dm->dmCollate = 1;
        return bytes;
    }

    // The application's page: a red rectangle without outline, a line of
    // text, a line and a 2 x 1 picture (red, blue) stretched to 40 x 20.
    static void DrawPage(HDC dc) {
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HGDIOBJ oldBrush = SelectObject(dc, red);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        EXPECT_TRUE(Rectangle(dc, 100, 100, 500, 300));
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(red);
        SetBkMode(dc, TRANSPARENT);
        EXPECT_TRUE(TextOutW(dc, 100, 400, u"Hello", 5));
        MoveToEx(dc, 100, 600, nullptr);
        EXPECT_TRUE(LineTo(dc, 700, 600));
        struct {
            BITMAPINFOHEADER header;
            BYTE pixels[8];
        } dib{};
        dib.header.biSize = sizeof(BITMAPINFOHEADER);
        dib.header.biWidth = 2;
        dib.header.biHeight = 1;
        dib.header.biPlanes = 1;
        dib.header.biBitCount = 24;
        const BYTE row[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // blue-green-red: red, blue
        std::memcpy(dib.pixels, row, 8);
        EXPECT_EQ(StretchDIBits(dc, 800, 100, 40, 20, 0, 0, 2, 1, dib.pixels,
                                reinterpret_cast<const BITMAPINFO*>(&dib.header), DIB_RGB_COLORS,
                                SRCCOPY),
                  1);
    }
};

// Through the printer DC on a PCL model: two pages, the second after a
// ResetDC to another paper and orientation; each page's media and
// orientation are the DEVMODE's of its time, and the page's drawing is in
// the stream: the red fill, the text, the line and the picture's pixels.
TEST_F(PrinterDcDrawingTest, APclModelsJobIsAPclXlStreamOfTheDcsPages) {
    InstallVariant(kPcl, "qzpcl", {{"PDLKind", "PCL"}});
    const std::vector<BYTE> a4 = Devmode(DMPAPER_A4, DMORIENT_PORTRAIT);
    HDC dc = CreateDCW(u"WINSPOOL", kPcl, nullptr, reinterpret_cast<const DEVMODEW*>(a4.data()));
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"dc page", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &info);
    ASSERT_GT(job, 0) << GetLastError();
    ASSERT_GT(StartPage(dc), 0);
    DrawPage(dc);
    ASSERT_GT(EndPage(dc), 0);
    const std::vector<BYTE> letter = Devmode(DMPAPER_LETTER, DMORIENT_LANDSCAPE);
    ASSERT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(letter.data())), dc);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(Ellipse(dc, 100, 100, 300, 200));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    const std::string spool = Spooled(static_cast<DWORD>(job));
    const PclXlStream stream = PclXlOf(spool);
    ASSERT_TRUE(stream.ok);
    EXPECT_EQ(stream.header.rfind(") HP-PCL XL;2;0", 0), 0u);
    ASSERT_GE(stream.operators.size(), 2u);
    EXPECT_EQ(stream.operators.front().code, kBeginSession);
    EXPECT_EQ(stream.operators.front().Number(aUnitsPerMeasure, 0), 600);
    EXPECT_EQ(stream.operators.back().code, kEndSession);
    // Nothing of the plug-in's own page data is left in the job.
    EXPECT_EQ(spool.find("EA\x80"), std::string::npos);
    EXPECT_EQ(spool.find("Ec"), std::string::npos);

    const auto pages = Pages(stream);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0][0].Number(aMediaSize), 2);    // eA4Paper
    EXPECT_EQ(pages[0][0].Number(aOrientation), 0);  // portrait
    EXPECT_EQ(pages[1][0].Number(aMediaSize), 0);    // eLetterPaper
    EXPECT_EQ(pages[1][0].Number(aOrientation), 1);  // landscape

    // Page 1: the red fill, the text, the line, the picture.
    bool red = false;
    for (const PclXlOperator& op : pages[0])
        if (op.code == kSetBrushSource && op.Has(aRGBColor))
            red = red || (op.Number(aRGBColor, 0) == 255 && op.Number(aRGBColor, 1) == 0 &&
                          op.Number(aRGBColor, 2) == 0);
    EXPECT_TRUE(red);
    EXPECT_GE(Count(pages[0], kPaintPath), 2u);
    EXPECT_GE(Count(pages[0], kLinePath), 4u);
    std::string text;
    for (const PclXlOperator& op : pages[0])
        if (op.code == kText) text += op.attributes.at(aTextData).Text();
    EXPECT_EQ(text, "Hello");
    const PclXlOperator* image = nullptr;
    for (size_t i = 0; i < pages[0].size(); ++i)
        if (pages[0][i].code == kBeginImage) image = &pages[0][i];
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Number(aSourceWidth), 2);
    EXPECT_EQ(image->Number(aSourceHeight), 1);
    std::string pixels;
    for (const PclXlOperator& op : pages[0])
        if (op.code == kReadImage) pixels += op.data;
    EXPECT_EQ(pixels.substr(0, 6), std::string("\xFF\0\0\0\0\xFF", 6));
    // Page 2: the ellipse as curves.
    EXPECT_EQ(Count(pages[1], kBezierPath), 4u);
}

// The configuration plug-in places its print-time drawing with its paper
// offset escape: on a PCL model the drawing that follows it is moved by the
// offset, until the drawing's bracket closes.
TEST_F(PrinterDcDrawingTest, ThePaperOffsetEscapeMovesThePrintTimeDrawing) {
    InstallVariant(kPcl, "qzpcl", {{"PDLKind", "PCL"}});
    const std::vector<BYTE> a4 = Devmode(DMPAPER_A4, DMORIENT_PORTRAIT);
    HDC dc = CreateDCW(u"WINSPOOL", kPcl, nullptr, reinterpret_cast<const DEVMODEW*>(a4.data()));
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"offset", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &info);
    ASSERT_GT(job, 0);
    ASSERT_GT(StartPage(dc), 0);
    const int32_t offset[2] = {1000, 2000};
    const int32_t end = 0;
    const RECT box{100, 100, 200, 200};
    ExtEscape(dc, 0x5004, 8, reinterpret_cast<const char*>(offset), 0, nullptr);
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ExtEscape(dc, 0x5003, 4, reinterpret_cast<const char*>(&end), 0, nullptr);
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const auto pages = Pages(PclXlOf(Spooled(static_cast<DWORD>(job))));
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::pair<double, double>> starts;  // SetCursor: the figures' first points
    for (const PclXlOperator& op : pages[0])
        if (op.code == 0x6B) starts.emplace_back(op.Number(76, 0), op.Number(76, 1));
    const std::vector<std::pair<double, double>> expected{{1100, 2100}, {100, 100}};
    EXPECT_EQ(starts, expected);
}

// The document's paper and orientation, one job each, through the core's
// own document run: a named paper by its media size, one PCL XL has no name
// for by its size in tenths of a millimetre.
TEST_F(PrinterDcDrawingTest, EachPageCarriesTheDocumentsMediaAndOrientation) {
    InstallVariant(kPcl, "qzpcl", {{"PDLKind", "PCL"}});
    const struct {
        SHORT paper;
        SHORT orientation;
        int media;  // -1: a custom size
        int orient;
    } cases[] = {
        {DMPAPER_A4, DMORIENT_PORTRAIT, 2, 0},         {DMPAPER_A3, DMORIENT_LANDSCAPE, 5, 1},
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, 0, 0},     {DMPAPER_LEGAL, DMORIENT_LANDSCAPE, 1, 1},
        {13 /* B5 (JIS) */, DMORIENT_PORTRAIT, 11, 0}, {11 /* A5 */, DMORIENT_PORTRAIT, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paper);
        const DWORD job = machine_->PrintBoxes(kPcl, u"media", 2, 100, 100, 900, 400, c.paper,
                                               c.orientation, 1480, 2100);
        ASSERT_NE(job, 0u);
        const PclXlStream stream = PclXlOf(Spooled(job));
        const auto pages = Pages(stream);
        ASSERT_EQ(pages.size(), 2u);
        for (const auto& page : pages) {
            EXPECT_EQ(page[0].Number(aOrientation), c.orient);
            if (c.media >= 0) {
                EXPECT_EQ(page[0].Number(aMediaSize), c.media);
                EXPECT_FALSE(page[0].Has(aCustomMediaSize));
            } else {
                EXPECT_FALSE(page[0].Has(aMediaSize));
                EXPECT_EQ(page[0].Number(aCustomMediaSize, 0), 1480);
                EXPECT_EQ(page[0].Number(aCustomMediaSize, 1), 2100);
                EXPECT_EQ(page[0].Number(aCustomMediaSizeUnits), 2);  // tenths of a millimetre
            }
            EXPECT_EQ(Count(page, kPaintPath), 1u);
            EXPECT_EQ(page.back().code, kEndPage);
        }
    }
}

// On the model's own language the DC's drawing reaches the same hooks as
// the core's scripted drawing: a black rectangle filled through FillRect and
// an ellipse give the same page data as the same shapes drawn by the core.
TEST_F(PrinterDcDrawingTest, TheDcsDrawingReachesTheHooksAsTheCoresOwnDrawingDoes) {
    // Through the DC.
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"same", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &info);
    ASSERT_GT(job, 0);
    ASSERT_GT(StartPage(dc), 0);
    const RECT box{100, 100, 900, 400};
    EXPECT_EQ(FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const std::string throughDc = Spooled(static_cast<DWORD>(job));
    ASSERT_NE(throughDc.find("@PJL ENTER LANGUAGE=RXPL\n"), std::string::npos);
    // The core's own drawing of the same shape.
    const DWORD scriptedJob = machine_->PrintBoxes(kPrinter, u"same", 1, 100, 100, 900, 400);
    ASSERT_NE(scriptedJob, 0u);
    const std::string scripted = Spooled(scriptedJob);
    EXPECT_EQ(PageData(throughDc), PageData(scripted));
    // A blank page differs: the fill is in both.
    EXPECT_GT(PageData(throughDc).size(), 0u);
}

// Drawing outside a page, or on a DC without a driver part, draws nothing
// and fails nothing; a hook's failure is the call's.
TEST_F(PrinterDcDrawingTest, DrawingOutsideAPageGoesNowhere) {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
    EXPECT_TRUE(TextOutW(dc, 0, 0, u"x", 1));
    DOCINFOW info{sizeof(DOCINFOW), u"outside", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &info);
    ASSERT_GT(job, 0);
    EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));  // between StartDoc and StartPage
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_TRUE(LineTo(dc, 50, 50));  // after the page
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // The same as a page with nothing drawn.
    dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const int blank = StartDocW(dc, &info);
    ASSERT_GT(blank, 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_EQ(PageData(Spooled(static_cast<DWORD>(job))),
              PageData(Spooled(static_cast<DWORD>(blank))));
}

}  // namespace
}  // namespace qztest
