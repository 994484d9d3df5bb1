// Values a job carries for the device, read from the spool file by a reader
// of this test's own: a custom paper's size in each page header, whether the
// page is sent at once or from the page store, and the side a manually
// duplexed job's second pass starts at, in the job header.
//
// A page header follows "Ec" (48 bytes, its size word first, then the
// 540-byte output record); its 16-bit paper code is at byte 6, the custom
// width and height (32 bits, tenths of a millimetre) at 16 and 20, their
// unit (16 bits) at 24.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "render/testing/plugin_fixture.h"

namespace qztest {
namespace {

using qz::unidrv::CoreDevice;
using qz::unidrv::Document;
using qz::unidrv::DocumentOp;
using qz::unidrv::PrintRun;

uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

std::vector<size_t> PageHeaders(const std::string& spool) {
    std::vector<size_t> at;
    const std::string head = std::string("Ec") + std::string("\x30\0\0\0", 4);
    for (size_t p = spool.find(head); p != std::string::npos; p = spool.find(head, p + 1)) {
        if (p + 2 + 48 + 540 > spool.size()) break;
        if (spool.compare(p + 2 + 48, 4, std::string("\x1C\x02\0\0", 4)) == 0) at.push_back(p + 2);
    }
    return at;
}

Document Pages(int pages) {
    Document d;
    d.name = u"values";
    for (int k = 0; k < pages; ++k)
        d.pages.push_back({DocumentOp{DocumentOp::Fill, RECTL{100, 100 + 20 * k, 300, 600}, {}}});
    return d;
}

class JobHeaderValuesTest : public RenderPluginTest {
  protected:
    std::string Print(const std::u16string& printer, const Document& document,
                      const std::function<void(std::vector<BYTE>&)>& application,
                      const std::function<void(CoreDevice&)>& tweak = {}) {
        auto core = OpenCore(printer);
        EXPECT_EQ(core->EnableDriver(), S_OK);
        CoreDevice device;
        EXPECT_EQ(core->BuildDevmode(device.devmode), S_OK);
        if (application) {
            std::vector<BYTE> asked = device.devmode;
            application(asked);
            EXPECT_EQ(core->BuildDevmode(device.devmode, &asked), S_OK);
        }
        if (tweak) tweak(device);
        EXPECT_EQ(core->EnablePDEV(device), S_OK);
        PrintRun run;
        core->PrintDocument(device, document, &run);
        EXPECT_TRUE(run.endDoc);
        EXPECT_EQ(core->DisablePDEV(device), S_OK);
        const std::vector<BYTE> bytes = qz::ReadJobData(run.jobId);
        return std::string(bytes.begin(), bytes.end());
    }
};

// A paper the application sizes itself leaves in every page header as the
// custom code 255 with its width and height in tenths of a millimetre (unit
// 2), also when the pages are sent again from the store (reverse order,
// collated copies).
TEST_F(JobHeaderValuesTest, ACustomPapersSizeIsInEveryPageHeader) {
    InstallVariant(u"QZ Reverse", "qzreverse", {{"ReverseOrder", "On"}});
    const struct {
        int16_t width, length;  // tenths of a millimetre, as the DEVMODE asks
        uint32_t code, customWidth, customHeight, unit;
    } sizes[] = {
        {1500, 2000, 255, 1500, 2000, 2},
        {1000, 2970, 255, 1000, 2970, 2},
        {2970, 4200, 255, 2970, 4200, 2},
    };
    auto collate = [](CoreDevice& d) {
        d.Devmode()->dmCopies = 2;
        d.Devmode()->dmCollate = DMCOLLATE_TRUE;
        d.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
    };
    const struct {
        const char* what;
        std::u16string printer;
        std::function<void(CoreDevice&)> tweak;
        size_t sides;
    } jobs[] = {
        {"in page order", kPrinter, {}, 2},
        {"reverse order", u"QZ Reverse", {}, 2},
        {"collated copies", kPrinter, collate, 4},
    };
    for (const auto& size : sizes) {
        for (const auto& job : jobs) {
            SCOPED_TRACE(std::string(job.what) + ", " + std::to_string(size.width) + " x " +
                         std::to_string(size.length));
            const std::string spool = Print(
                job.printer, Pages(2),
                [&](std::vector<BYTE>& devmode) {
                    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
                    dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
                    dm->dmPaperSize = 256;
                    dm->dmPaperWidth = size.width;
                    dm->dmPaperLength = size.length;
                },
                job.tweak);
            const std::vector<size_t> headers = PageHeaders(spool);
            ASSERT_EQ(headers.size(), job.sides);
            for (size_t h : headers) {
                EXPECT_EQ(Le(spool, h + 6, 2), size.code);
                EXPECT_EQ(Le(spool, h + 16, 4), size.customWidth);
                EXPECT_EQ(Le(spool, h + 20, 4), size.customHeight);
                EXPECT_EQ(Le(spool, h + 24, 2), size.unit);
            }
        }
    }
}

// A manually duplexed job on the devices that run it in two passes tells the
// device in its header where the second pass starts, "@PJL SET
// IWASIDE2START": one past half the sides the job sends (a last page alone on
// its sheet has an empty back side), for every collated copy the driver makes.
TEST_F(JobHeaderValuesTest, AManualDuplexJobsHeaderNamesTheSideItsSecondPassStartsAt) {
    InstallVariant(
        u"QZ Manual", "qzmanual",
        {{"ManualDuplex", "On"}, {"pfsst_ManualDuplex", "True"}, {"pfsst_DevicePF", "Brillen"}});
    const std::regex line("@PJL SET IWASIDE2START=([0-9]+)\r?\n");
    for (int copies = 1; copies <= 2; ++copies) {
        for (int pages = 1; pages <= 6; ++pages) {
            SCOPED_TRACE(std::to_string(pages) + " page(s), " + std::to_string(copies) + " cop" +
                         (copies == 1 ? "y" : "ies"));
            const std::string spool = Print(u"QZ Manual", Pages(pages), {}, [&](CoreDevice& d) {
                d.Devmode()->dmDuplex = DMDUP_VERTICAL;
                d.Devmode()->dmCopies = static_cast<short>(copies);
                d.Devmode()->dmCollate = DMCOLLATE_TRUE;
                d.Devmode()->dmFields |= DM_DUPLEX | DM_COPIES | DM_COLLATE;
            });
            const int sides = (pages + 1) / 2 * 2;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(spool, m, line));
            EXPECT_EQ(std::stoi(m[1]), copies * sides / 2 + 1);
            if (copies == 1) EXPECT_EQ(PageHeaders(spool).size(), static_cast<size_t>(sides));
        }
    }
}

}  // namespace
}  // namespace qztest
