// The PostScript document events of a printer whose settings choose a text
// watermark, printed through the GDI front as an application prints: the
// texts that reach the render side by QZDo, reassembled per injection point
// and page, make a job that Ghostscript reads and draws, for each of two
// documents printed on one printer DC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "config/printtime/doc_event.h"
#include "config/printtime/ps_watermark_job.h"
#include "config/testing/config_fixture.h"
#include "framework/jobheader/render_escape_codes.h"
#include "platform/com/oem_ui_host.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/print_front.h"
#include "testing/escape_sink.h"
#include "testing/ps_injection.h"
#include "testing/watermark_package.h"

namespace qztest {
namespace {

constexpr char16_t kWatermarkPrinter[] = u"QZ Watermark Printer";

class PsDocEventTest : public ConfigTest {
  protected:
    void TearDown() override {
        sinks_.reset();
        if (variant_) ClosePrinter(variant_);
        ConfigTest::TearDown();
    }
    // Installs the watermark printer with `text` as its watermark text.
    void Install(const std::string& text) {
        const std::string site = WatermarkSite(text);
        variant_ = InstallVariant(kWatermarkPrinter, site, {}, [&](const auto& package) {
            DropRedefinedFeatures(package, site);
        });
        ASSERT_NE(variant_, nullptr);
        {
            qz::OemUIPlugIn host(Layout(Core::PostScript));
            ASSERT_EQ(host.Load(u"qzconfig.dll"), S_OK);
            ASSERT_EQ(host.Publish(Helper(Core::PostScript), nullptr), S_OK);
            std::u16string name = kWatermarkPrinter;
            ASSERT_EQ(host.Object()->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0),
                      S_OK);
        }
        script_ = std::make_shared<EscapeScript>();
        sinks_.emplace(script_);
        qz::SetPrinterCore(kWatermarkPrinter, qz::PrinterCore::PostScript);
    }
    // `documents` documents of `pages` pages on one DC.
    void Print(int documents, int pages) {
        HDC dc = CreateDCW(u"WINSPOOL", kWatermarkPrinter, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        for (int d = 0; d < documents; ++d) {
            DOCINFOW info{sizeof(DOCINFOW), u"Minutes", nullptr, nullptr, 0};
            ASSERT_GT(StartDocW(dc, &info), 0);
            for (int p = 0; p < pages; ++p) {
                EXPECT_GT(StartPage(dc), 0);
                EXPECT_GT(EndPage(dc), 0);
            }
            EXPECT_GT(EndDoc(dc), 0);
        }
        EXPECT_TRUE(DeleteDC(dc));
    }
    std::vector<std::vector<PsInjection>> SentDocuments() {
        std::vector<PsInjection> texts;
        std::string error;
        EXPECT_TRUE(ReassembleQzdo(script_->Inputs(Qzpf::kEscapeQZDo), texts, &error)) << error;
        return SplitDocuments(texts);
    }

    HANDLE variant_ = nullptr;
    std::shared_ptr<EscapeScript> script_;
    std::optional<ScopedEscapeSinks> sinks_;
};

TEST_F(PsDocEventTest, EachDocumentOnOneDcDefinesTheProcedureItsPagesCall) {
    Install("QZ (draft)");
    Print(2, 2);
    const auto documents = SentDocuments();
    ASSERT_EQ(documents.size(), 2u);
    for (const auto& document : documents) {
        // Per page: 102, then 17 on the first page, then 105.
        ASSERT_EQ(document.size(), 5u);
        const WORD kinds[] = {102, 17, 105, 102, 105};
        const WORD pages[] = {0, 0, 0, 1, 1};
        for (size_t i = 0; i < document.size(); ++i) {
            EXPECT_EQ(document[i].kind, kinds[i]) << i;
            EXPECT_EQ(document[i].page, pages[i]) << i;
        }
        EXPECT_NE(document[1].text.find("globaldict /DrawWatermark {"), std::string::npos);
        EXPECT_NE(document[1].text.find("fill"), std::string::npos);
        for (size_t i : {2u, 4u}) {
            EXPECT_NE(document[i].text.find("\r\nDrawWatermark\r\n"), std::string::npos) << i;
            EXPECT_EQ(document[i].text.find("fill"), std::string::npos) << i;
        }
        EXPECT_EQ(document[0].text, "");
        // The DEVMODE names A4 by its code only and has no dmPrintQuality:
        // the page is A4 (842 points high) at the "Resolution" setting's 600 dpi.
        EXPECT_NE(document[2].text.find("0 842 translate\r\n0.12 -0.12 scale\r\n"),
                  std::string::npos)
            << document[2].text;
        if (!HaveGhostscript()) continue;
        const GhostscriptRun run =
            RunGhostscript(AssemblePsJob(document), root() / "gs", "document", 24);
        EXPECT_TRUE(run.Ok()) << run.output;
        EXPECT_EQ(run.pngs.size(), 2u);
    }
}

TEST_F(PsDocEventTest, NothingIsSentWithoutASelectedWatermark) {
    // An event object whose settings were never bound selects nothing.
    Qzpf::CDocEventPS event(printer_);
    EXPECT_FALSE(event.SendPageWatermark());
    LONG area[4] = {};
    EXPECT_FALSE(event.GetJobImageableArea(area));
}

// An event object bound to a DC whose settings select a watermark sends the
// page's texts and says so.
TEST_F(PsDocEventTest, ASelectedWatermarkIsSentAndSaidSo) {
    Install("QZ");
    HDC dc = CreateDCW(u"WINSPOOL", kWatermarkPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const std::vector<BYTE> devmode = qz::GetPrinterDcDevmode(dc);
    Qzpf::CDocEventPS event(variant_);
    event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(), false);
    event.Dispatch(DOCUMENTEVENT_CREATEDCPOST, dc, 0, nullptr, 0, nullptr,
                   Helper(Core::PostScript));
    script_->calls.clear();
    EXPECT_TRUE(event.SendPageWatermark());
    EXPECT_FALSE(script_->Inputs(Qzpf::kEscapeQZDo).empty());
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PsDocEventTest, HostileTextsPrintAndPassGhostscript) {
    if (!HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    Install("(x) %%EOF \\\\ ) showpage (");
    Print(1, 1);
    const auto documents = SentDocuments();
    ASSERT_EQ(documents.size(), 1u);
    std::string all;
    for (const PsInjection& i : documents[0]) all += i.text;
    EXPECT_NE(all.find("fill"), std::string::npos);
    EXPECT_EQ(all.find("%%EOF"), std::string::npos);
    EXPECT_EQ(all.find("showpage"), std::string::npos);
    const GhostscriptRun run =
        RunGhostscript(AssemblePsJob(documents[0]), root() / "gs", "hostile", 24);
    EXPECT_TRUE(run.Ok()) << run.output;
}

}  // namespace
}  // namespace qztest
