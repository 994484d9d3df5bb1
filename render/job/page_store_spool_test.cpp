// Jobs that the page store orders, printed through the Unidrv core stand-in
// and the render plug-in, read back from their spool files by a reader of
// this test's own: which page lands on which sheet side of a booklet (one
// booklet, even subsets, subsets of a number of sheets) and of manual duplex
// on both device families, alone and with booklets; and that a process
// printing one document after another keeps no store file and no
// descriptor of the documents before.
//
// The reader: the sheet sides are the page starts ("Ec" with the 48-byte
// page header, its size word first, then the 540-byte output record; the
// header's 16-bit word at byte 30 is the blank flag). Each page of the
// documents fills one rectangle whose top edge tells the page; the page's
// fill leaves as "Cg" and four big-endian floats (left, top, right, bottom),
// the same wherever the page is placed (the placement is the axis before it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/render_escape_codes.h"
#include "framework/jobheader/render_send_data.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "render/testing/ddd_builder.h"
#include "render/testing/plugin_fixture.h"

namespace qztest {
namespace {

using qz::unidrv::CoreDevice;
using qz::unidrv::Document;
using qz::unidrv::DocumentOp;
using qz::unidrv::PrintRun;

constexpr size_t kPageHeader = 48;
constexpr size_t kOutputRecord = 540;
constexpr int kMaxPages = 12;

// ---- the reader ----

uint32_t Be32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

float BeFloat(const std::string& s, size_t at) {
    const uint32_t bits = Be32(s, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::vector<size_t> PageStarts(const std::string& spool) {
    std::vector<size_t> at;
    const std::string head = std::string("Ec") + std::string("\x30\0\0\0", 4);
    for (size_t p = spool.find(head); p != std::string::npos; p = spool.find(head, p + 1)) {
        if (p + 2 + kPageHeader + kOutputRecord > spool.size()) break;
        if (spool.compare(p + 2 + kPageHeader, 4, std::string("\x1C\x02\0\0", 4)) == 0)
            at.push_back(p);
    }
    return at;
}

// One sheet side: its blank flag and the tops of the rectangles filled on it.
struct Side {
    bool blank = false;
    std::vector<float> tops;
};

std::vector<Side> Sides(const std::string& spool, float left) {
    std::vector<Side> sides;
    std::vector<size_t> starts = PageStarts(spool);
    starts.push_back(spool.size());
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        Side side;
        side.blank = (static_cast<uint8_t>(spool[starts[i] + 2 + 30]) |
                      static_cast<uint8_t>(spool[starts[i] + 2 + 31]) << 8) != 0;
        for (size_t p = spool.find("Cg", starts[i]); p != std::string::npos && p < starts[i + 1];
             p = spool.find("Cg", p + 2)) {
            if (p + 18 > spool.size() || BeFloat(spool, p + 2) != left) continue;
            side.tops.push_back(BeFloat(spool, p + 6));
        }
        sides.push_back(side);
    }
    return sides;
}

// Sheet sides as text: each side's pages (1-based, sorted) joined by "+",
// "-" for an empty side, "?" for a rectangle no page filled; sides apart
// by " ".
std::string Describe(const std::vector<Side>& sides, const std::map<float, int>& pageOfTop) {
    std::ostringstream out;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (i) out << ' ';
        std::vector<int> pages;
        for (float top : sides[i].tops) {
            const auto it = pageOfTop.find(top);
            pages.push_back(it == pageOfTop.end() ? 0 : it->second);
        }
        std::sort(pages.begin(), pages.end());
        if (pages.empty()) out << '-';
        for (size_t k = 0; k < pages.size(); ++k) {
            if (k) out << '+';
            if (pages[k] == 0)
                out << '?';
            else
                out << pages[k];
        }
    }
    return out.str();
}

// ---- the expected orders, written from the rules of the sheets ----

// A booklet subset of pages first..last (1-based): its sheets, each four
// places; the places past the last page are empty. Face-up order starts
// with the innermost sheet (its first side holds the two middle places),
// face-down order with the outermost (the first and the last place).
std::vector<std::string> SubsetSides(int first, int last, bool faceDown) {
    const int count = last - first + 1;
    const int places = (count + 3) / 4 * 4;
    std::vector<std::string> sides;
    for (int u = 0; u < places / 2; ++u) {
        const int a = faceDown ? u : places / 2 - 1 - u;
        const int b = faceDown ? places - 1 - u : places / 2 + u;
        std::vector<int> pages;
        for (int place : {a, b})
            if (place < count) pages.push_back(first + place);
        std::sort(pages.begin(), pages.end());
        std::string text;
        for (int page : pages) text += (text.empty() ? "" : "+") + std::to_string(page);
        if (text.empty()) {
            if (faceDown) continue;  // no empty side leaves in face-down order
            text = "-";
        }
        sides.push_back(text);
    }
    return sides;
}

// A booklet subset of pages 1..last whose outer sheet is a cover printed
// apart, face-up. The cover sheet is printed on one side only: the first
// page (the front cover) and the back cover. The body takes the fewest whole
// sheets that hold every page but the first and the last; the pages from
// the second on fill the body's places in order, and a page past them is
// the back cover. The body's sheets leave as a booklet of their own
// (innermost first), the cover side after them.
std::vector<std::string> CoverSubsetSides(int last) {
    const int bodySheets = last <= 2 ? 0 : (last - 2 + 3) / 4;
    const int bodyPlaces = 4 * bodySheets;
    std::vector<std::string> sides;
    // Body place p (0-based) holds page p + 2; its empty places are those
    // past the last page, as in a booklet of those pages alone.
    if (bodySheets > 0) sides = SubsetSides(2, std::min(last, bodyPlaces + 1), false);
    std::string cover = "1";
    if (last > bodyPlaces + 1) cover += "+" + std::to_string(last);
    sides.push_back(cover);
    return sides;
}

// The subsets of a booklet of `pages` pages: kind 0 one booklet, kind 1
// `sheets` sheets a subset at most and the sheets spread evenly (the first
// subsets one more), kind 2 subsets of `sheets` sheets, the last the rest;
// with a cover printed apart the first subset of kind 2 has two pages
// fewer (the cover sheet is printed on one side).
std::vector<std::pair<int, int>> Subsets(int kind, int sheets, int pages, bool coverApart = false) {
    std::vector<std::pair<int, int>> subsets;
    if (kind == 0) return {{1, pages}};
    if (kind == 2) {
        int size = 4 * sheets - (coverApart ? 2 : 0);
        for (int first = 1; first <= pages; first += size, size = 4 * sheets)
            subsets.push_back({first, std::min(pages, first + size - 1)});
        return subsets;
    }
    const int total = (pages + 3) / 4;
    const int count = (total + sheets - 1) / sheets;
    int first = 1;
    for (int i = 0; i < count; ++i) {
        const int own = total / count + (i < total % count ? 1 : 0);
        const int last = std::min(pages, first + 4 * own - 1);
        subsets.push_back({first, last});
        first = last + 1;
    }
    return subsets;
}

std::string Join(const std::vector<std::string>& sides) {
    std::string text;
    for (const std::string& side : sides) text += (text.empty() ? "" : " ") + side;
    return text;
}

class PageStoreSpoolTest : public RenderPluginTest {
  protected:
    // Page k (from 0) fills one rectangle whose top is 100 + 20 k.
    static Document Pages(int pages) {
        Document d;
        d.name = u"order";
        for (int k = 0; k < pages; ++k)
            d.pages.push_back(
                {DocumentOp{DocumentOp::Fill, RECTL{100, 100 + 20 * k, 300, 600}, {}}});
        return d;
    }

    static void TwoSided(CoreDevice& d) {
        d.Devmode()->dmDuplex = DMDUP_VERTICAL;
        d.Devmode()->dmFields |= DM_DUPLEX;
    }

    std::string Read(DWORD jobId) {
        const std::vector<BYTE> bytes = qz::ReadJobData(jobId);
        return std::string(bytes.begin(), bytes.end());
    }

    // A device context of the printer, enabled: an application's DC on
    // which it prints one document after another.
    struct PrinterDc {
        std::unique_ptr<qz::unidrv::UnidrvCore> core;
        CoreDevice device;
    };

    // With `paperSize` the application asks for that paper in its DEVMODE.
    std::unique_ptr<PrinterDc> OpenDc(const std::u16string& printer,
                                      const std::function<void(CoreDevice&)>& tweak = {},
                                      short paperSize = 0) {
        auto dc = std::make_unique<PrinterDc>();
        dc->core = OpenCore(printer);
        EXPECT_EQ(dc->core->EnableDriver(), S_OK);
        CoreDevice& device = dc->device;
        EXPECT_EQ(dc->core->BuildDevmode(device.devmode), S_OK);
        if (paperSize) {
            std::vector<BYTE> application = device.devmode;
            auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
            dm->dmPaperSize = paperSize;
            dm->dmFields |= DM_PAPERSIZE;
            EXPECT_EQ(dc->core->BuildDevmode(device.devmode, &application), S_OK);
        }
        if (tweak) tweak(device);
        EXPECT_EQ(dc->core->EnablePDEV(device), S_OK);
        return dc;
    }

    std::string PrintOn(PrinterDc& dc, const Document& document, PrintRun* run = nullptr) {
        PrintRun local;
        PrintRun& r = run ? *run : local;
        dc.core->PrintDocument(dc.device, document, &r);
        EXPECT_TRUE(r.endDoc);
        return Read(r.jobId);
    }

    static void CloseDc(PrinterDc& dc) { EXPECT_EQ(dc.core->DisablePDEV(dc.device), S_OK); }

    std::string Print(const Document& document, const std::u16string& printer,
                      const std::function<void(CoreDevice&)>& tweak = {}, PrintRun* run = nullptr,
                      short paperSize = 0) {
        const std::unique_ptr<PrinterDc> dc = OpenDc(printer, tweak, paperSize);
        std::string spool = PrintOn(*dc, document, run);
        CloseDc(*dc);
        return spool;
    }

    // The pages of a plain job of kMaxPages pages, one a side in order:
    // the left edge and the top of each page's rectangle as the spool holds them.
    void LearnPages() {
        const std::string spool = Print(Pages(kMaxPages), kPrinter);
        const std::vector<size_t> starts = PageStarts(spool);
        ASSERT_EQ(starts.size(), static_cast<size_t>(kMaxPages));
        const size_t cg = spool.find("Cg", starts[0]);
        ASSERT_NE(cg, std::string::npos);
        left_ = BeFloat(spool, cg + 2);
        const std::vector<Side> sides = Sides(spool, left_);
        for (int k = 0; k < kMaxPages; ++k) {
            ASSERT_EQ(sides[k].tops.size(), 1u) << k;
            pageOfTop_[sides[k].tops[0]] = k + 1;
        }
    }

    std::string Layout(const std::string& spool) const {
        return Describe(Sides(spool, left_), pageOfTop_);
    }

    // The job header comes before the first sheet side.
    static bool HeaderFirst(const std::string& spool) {
        const size_t header = spool.find("@PJL ENTER LANGUAGE=");
        const std::vector<size_t> starts = PageStarts(spool);
        return header != std::string::npos && (starts.empty() || header < starts.front());
    }

    float left_ = 0;
    std::map<float, int> pageOfTop_;
};

// The sample's device takes booklets face-up: the innermost sheet leaves
// first, and an empty side leaves as one.
TEST_F(PageStoreSpoolTest, BookletPagesLandOnTheirSheetSidesOnceEach) {
    ASSERT_NO_FATAL_FAILURE(LearnPages());
    const struct {
        int kind;
        const char* type;
        const char* sheetsFeature;
    } kinds[] = {{0, "OneBooklet", nullptr},
                 {1, "EvenSubsets", "BookletSubsetSheets"},
                 {2, "SheetsPerSubset", "BookletSheets"}};
    int variant = 0;
    for (const auto& k : kinds) {
        for (int sheets = 1; sheets <= 3; ++sheets) {
            if (k.kind == 0 && sheets > 1) break;
            std::map<std::string, std::string> defaults = {{"PageLayout", "Booklet"},
                                                           {"BookletType", k.type}};
            if (k.sheetsFeature) defaults[k.sheetsFeature] = std::to_string(sheets);
            const std::u16string printer = u"QZ Booklet " + qz::ToUtf16(std::to_string(variant));
            InstallVariant(printer, "qzbooklet" + std::to_string(variant++), defaults);
            for (int pages = 1; pages <= kMaxPages; ++pages) {
                SCOPED_TRACE(std::string(k.type) + ", " + std::to_string(sheets) +
                             " sheet(s) a subset, " + std::to_string(pages) + " page(s)");
                std::vector<std::string> expected;
                for (const auto& [first, last] : Subsets(k.kind, sheets, pages)) {
                    const std::vector<std::string> sides = SubsetSides(first, last, false);
                    expected.insert(expected.end(), sides.begin(), sides.end());
                }
                const std::string spool = Print(Pages(pages), printer);
                EXPECT_TRUE(HeaderFirst(spool));
                EXPECT_EQ(Layout(spool), Join(expected));
                // Collated copies keep the pages and lay each copy out the
                // same way (the whole booklet is stored and laid out at the end).
                if (pages % 4 == 0 || pages == 5) {
                    const std::string copies = Print(Pages(pages), printer, [](CoreDevice& d) {
                        d.Devmode()->dmCopies = 2;
                        d.Devmode()->dmCollate = DMCOLLATE_TRUE;
                        d.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
                    });
                    EXPECT_EQ(Layout(copies), Join(expected) + " " + Join(expected));
                }
            }
        }
    }
}

// Features of the test's own copy of the description: the booklet cover
// (none, the outer sheets from the cover tray, a blank sheet from the cover
// tray fed), its tray, and which setting gives the body tray (the second
// makes the cover mode hold for the body pages).
const char kCoverFeatures[] =
    "*Feature: BookletCover\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: None\r\n"
    "    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n    *Featuretype: DOC_PROPERTY\r\n"
    "    *DMOrder: 9994\r\n    *DdmMap: 332\r\n"
    "    *Option: None\r\n    {\r\n        *DdmMap: 0\r\n    }\r\n"
    "    *Option: OuterSheets\r\n    {\r\n        *DdmMap: 1\r\n    }\r\n"
    "    *Option: BlankSheet\r\n    {\r\n        *DdmMap: 2\r\n    }\r\n}\r\n"
    "*Feature: BookletCoverTray\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: Auto\r\n"
    "    *DataType: WORD\r\n    *OEMDataType: OEMDM_MUST\r\n    *Featuretype: DOC_PROPERTY\r\n"
    "    *DMOrder: 9995\r\n    *DdmMap: 333\r\n"
    "    *Option: Auto\r\n    {\r\n        *DdmMap: 7\r\n    }\r\n"
    "    *Option: Tray1\r\n    {\r\n        *DdmMap: 257\r\n    }\r\n}\r\n"
    "*Feature: BodyTraySetting\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: First\r\n"
    "    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n    *Featuretype: DOC_PROPERTY\r\n"
    "    *DMOrder: 9996\r\n    *DdmMap: 457\r\n"
    "    *Option: First\r\n    {\r\n        *DdmMap: 1\r\n    }\r\n"
    "    *Option: Second\r\n    {\r\n        *DdmMap: 2\r\n    }\r\n}\r\n";

// Booklets with a cover from the cover tray. The cover sheet is printed
// apart only when the cover tray is chosen automatically and the device does
// not take the job's paper automatically: on A4, which the sample's device
// takes, the outer sheets are laid out with the body's, and the sheet sides
// are those of the booklet without a cover; on Letter, which its database
// says it does not take automatically, the cover sheet is printed apart
// (see CoverSubsetSides). A blank cover sheet is one empty side before the
// booklet (each copy's).
TEST_F(PageStoreSpoolTest, BookletCoversLandOnTheirSheetSidesOnceEach) {
    ASSERT_NO_FATAL_FAILURE(LearnPages());
    const struct {
        int kind;
        const char* type;
        const char* sheetsFeature;
    } kinds[] = {{0, "OneBooklet", nullptr},
                 {1, "EvenSubsets", "BookletSubsetSheets"},
                 {2, "SheetsPerSubset", "BookletSheets"}};
    const struct {
        const char* mode;
        const char* tray;
        bool letter;
        int maxSheets;
        bool blankSheet;
        bool apart;
    } covers[] = {{"OuterSheets", "Auto", true, 3, false, true},
                  {"OuterSheets", "Auto", false, 3, false, false},
                  {"BlankSheet", "Tray1", false, 1, true, false}};
    int variant = 0;
    for (const auto& cover : covers) {
        for (const auto& k : kinds) {
            for (int sheets = 1; sheets <= cover.maxSheets; ++sheets) {
                if (k.kind == 0 && sheets > 1) break;
                std::map<std::string, std::string> defaults = {{"PageLayout", "Booklet"},
                                                               {"BookletType", k.type},
                                                               {"BookletCover", cover.mode},
                                                               {"BookletCoverTray", cover.tray},
                                                               {"BodyTraySetting", "Second"}};
                if (k.sheetsFeature) defaults[k.sheetsFeature] = std::to_string(sheets);
                const std::u16string printer =
                    u"QZ Cover Booklet " + qz::ToUtf16(std::to_string(variant));
                InstallVariant(printer, "qzcover" + std::to_string(variant++), defaults, {}, {},
                               kCoverFeatures);
                const short paper = cover.letter ? DMPAPER_LETTER : 0;
                // Each page count is a document of its own, printed one
                // after another on one DC (and the copies on another), as
                // an application prints them.
                const std::unique_ptr<PrinterDc> dc = OpenDc(printer, {}, paper);
                const std::unique_ptr<PrinterDc> collatedDc = OpenDc(
                    printer,
                    [](CoreDevice& d) {
                        d.Devmode()->dmCopies = 2;
                        d.Devmode()->dmCollate = DMCOLLATE_TRUE;
                        d.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
                    },
                    paper);
                for (int pages = 1; pages <= kMaxPages; ++pages) {
                    SCOPED_TRACE(std::string(k.type) + ", " + std::to_string(sheets) +
                                 " sheet(s) a subset, cover " + cover.mode + " from " + cover.tray +
                                 (cover.letter ? " on Letter, " : ", ") + std::to_string(pages) +
                                 " page(s)");
                    std::vector<std::string> expected;
                    for (const auto& [first, last] : Subsets(k.kind, sheets, pages, cover.apart)) {
                        const std::vector<std::string> sides =
                            cover.apart && first == 1 ? CoverSubsetSides(last)
                                                      : SubsetSides(first, last, false);
                        expected.insert(expected.end(), sides.begin(), sides.end());
                    }
                    const std::string copy = (cover.blankSheet ? "- " : "") + Join(expected);
                    const std::string spool = PrintOn(*dc, Pages(pages));
                    EXPECT_TRUE(HeaderFirst(spool));
                    EXPECT_EQ(Layout(spool), copy);
                    // Collated copies store the whole job and divide it into
                    // subsets at the end: the same sheets for each copy (a
                    // cover apart with 6 or 10 pages fills its last subset
                    // exactly with one or two sheets a subset; with 7 pages
                    // one page is left for a subset of its own with one or
                    // two sheets a subset).
                    if (pages == 5 || pages == 10 || (cover.apart && (pages == 6 || pages == 7))) {
                        const std::string copies = PrintOn(*collatedDc, Pages(pages));
                        EXPECT_EQ(Layout(copies), copy + " " + copy);
                    }
                }
                CloseDc(*dc);
                CloseDc(*collatedDc);
            }
        }
    }
}

// Booklets whose outer sheet comes from the cover tray, read back side by
// side as "pages@tray" (the tray is the header's 16-bit word at byte 26):
// the side holding the first page, and the side holding the second page
// when the cover sheet is laid out with the body's, are fed from the cover
// tray; every other side from the body tray (a setting of its own here, so
// that the two trays differ). A cover printed apart is one side of its own
// (its back cover aside), and the second page is then a body page. With
// subsets of one sheet only the first subset holds the cover. The header
// names the first tray 1 (the upper tray), the automatic tray 7.
TEST_F(PageStoreSpoolTest, BookletCoverSidesComeFromTheCoverTray) {
    ASSERT_NO_FATAL_FAILURE(LearnPages());
    const std::string bodyTrayFeature =
        "*Feature: BodyTray\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: Auto\r\n"
        "    *DataType: WORD\r\n    *OEMDataType: OEMDM_MUST\r\n    *Featuretype: DOC_PROPERTY\r\n"
        "    *DMOrder: 9997\r\n    *DdmMap: 265\r\n"
        "    *Option: Auto\r\n    {\r\n        *DdmMap: 7\r\n    }\r\n"
        "    *Option: Upper\r\n    {\r\n        *DdmMap: 1\r\n    }\r\n}\r\n";
    const struct {
        const char* coverTray;
        const char* bodyTray;
        bool letter;  // the paper the device does not take automatically
        bool apart;
        int coverWord;
        int bodyWord;
    } covers[] = {{"Tray1", "Auto", false, false, 1, 7}, {"Auto", "Upper", true, true, 7, 1}};
    const struct {
        int kind;
        const char* type;
        const char* sheetsFeature;
    } kinds[] = {{0, "OneBooklet", nullptr}, {2, "SheetsPerSubset", "BookletSheets"}};
    int variant = 0;
    for (const auto& cover : covers) {
        for (const auto& k : kinds) {
            std::map<std::string, std::string> defaults = {
                {"PageLayout", "Booklet"},       {"BookletType", k.type},
                {"BookletCover", "OuterSheets"}, {"BookletCoverTray", cover.coverTray},
                {"BodyTraySetting", "Second"},   {"BodyTray", cover.bodyTray}};
            if (k.sheetsFeature) defaults[k.sheetsFeature] = "1";
            const std::u16string printer = u"QZ Cover Tray " + qz::ToUtf16(std::to_string(variant));
            InstallVariant(printer, "qzcovertray" + std::to_string(variant++), defaults, {}, {},
                           kCoverFeatures + bodyTrayFeature);
            const std::unique_ptr<PrinterDc> dc =
                OpenDc(printer, {}, cover.letter ? DMPAPER_LETTER : 0);
            for (int pages : {3, 6, 9}) {
                SCOPED_TRACE(std::string(k.type) + ", cover from " + cover.coverTray +
                             (cover.apart ? " apart, " : ", ") + std::to_string(pages) +
                             " page(s)");
                std::vector<std::string> expected;
                for (const auto& [first, last] : Subsets(k.kind, 1, pages, cover.apart)) {
                    const std::vector<std::string> sides = cover.apart && first == 1
                                                               ? CoverSubsetSides(last)
                                                               : SubsetSides(first, last, false);
                    for (const std::string& side : sides) {
                        std::vector<std::string> held;
                        std::stringstream in(side);
                        for (std::string page; std::getline(in, page, '+');) held.push_back(page);
                        const auto holds = [&](const char* page) {
                            return std::find(held.begin(), held.end(), page) != held.end();
                        };
                        const bool fromCover = holds("1") || (holds("2") && !cover.apart);
                        expected.push_back(
                            side + "@" +
                            std::to_string(fromCover ? cover.coverWord : cover.bodyWord));
                    }
                }
                const std::string spool = PrintOn(*dc, Pages(pages));
                const std::vector<size_t> starts = PageStarts(spool);
                const std::vector<Side> sides = Sides(spool, left_);
                ASSERT_EQ(starts.size(), sides.size());
                std::vector<std::string> read;
                for (size_t i = 0; i < starts.size(); ++i) {
                    const size_t tray = starts[i] + 2 + 26;
                    read.push_back(Describe({sides[i]}, pageOfTop_) + "@" +
                                   std::to_string(static_cast<uint8_t>(spool[tray]) |
                                                  static_cast<uint8_t>(spool[tray + 1]) << 8));
                }
                EXPECT_EQ(Join(read), Join(expected));
            }
            CloseDc(*dc);
        }
    }
}

// Manual duplex: the device family that runs it in passes sends the backs
// of the sheets first, the last first (the even pages), and then the fronts
// in order; the header, which counts the sheets, before both. The other
// family sends the pages in order and leaves the passes to the device.
TEST_F(PageStoreSpoolTest, ManualDuplexSendsEachPageOnceOnBothFamilies) {
    ASSERT_NO_FATAL_FAILURE(LearnPages());
    for (const char* family : {"Standard", "Brillen"}) {
        const bool passes = std::string(family) == "Brillen";
        const std::u16string printer = u"QZ Manual " + qz::ToUtf16(family);
        InstallVariant(
            printer, std::string("qzmanual") + family,
            {{"ManualDuplex", "On"}, {"pfsst_ManualDuplex", "True"}, {"pfsst_DevicePF", family}});
        for (int pages = 1; pages <= 7; ++pages) {
            SCOPED_TRACE(std::string(family) + ", " + std::to_string(pages) + " page(s)");
            // A last sheet with one page gets an empty back side.
            const int sides = (pages + 1) / 2 * 2;
            std::vector<std::string> expected;
            auto side = [&](int page) {
                expected.push_back(page <= pages ? std::to_string(page) : "-");
            };
            if (passes) {
                for (int page = sides; page >= 2; page -= 2) side(page);
                for (int page = 1; page < sides; page += 2) side(page);
            } else {
                for (int page = 1; page <= sides; ++page) side(page);
            }
            const std::string spool = Print(Pages(pages), printer, TwoSided);
            EXPECT_TRUE(HeaderFirst(spool));
            EXPECT_EQ(Layout(spool), Join(expected));
        }
    }
}

// Manual duplex given up: a page whose paper an application changed with
// ResetDC ends the passes; the fronts pass had sent nothing yet (its first
// page, the last even one, is on the new paper), so every page leaves once,
// in order. A page on other paper than the first page's takes a sheet of its
// own, and the sheet before it ends with an empty side. Without the reset,
// or with it before the first page (the whole job on the other paper), the
// passes run.
TEST_F(PageStoreSpoolTest, ManualDuplexGivenUpByAResetToOtherPaperSendsEachPageOnce) {
    ASSERT_NO_FATAL_FAILURE(LearnPages());
    const std::u16string printer = u"QZ Manual Reset";
    InstallVariant(
        printer, "qzmanualreset",
        {{"ManualDuplex", "On"}, {"pfsst_ManualDuplex", "True"}, {"pfsst_DevicePF", "Brillen"}});
    const struct {
        int resetBefore;  // page index; -1 none
        const char* sides;
    } cases[] = {
        {-1, "6 4 2 1 3 5"},        {0, "6 4 2 1 3 5"},         {1, "1 - 2 - 3 - 4 - 5 - 6 -"},
        {2, "1 2 3 - 4 - 5 - 6 -"}, {3, "1 2 3 - 4 - 5 - 6 -"}, {5, "1 2 3 4 5 - 6 -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("reset before page index " + std::to_string(c.resetBefore));
        Document d = Pages(6);
        if (c.resetBefore >= 0) {
            d.resetBeforePage = {static_cast<size_t>(c.resetBefore)};
            d.resetDevmode = [](size_t, std::vector<BYTE>& application) {
                auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
                dm->dmPaperSize = DMPAPER_A5;
                dm->dmFields |= DM_PAPERSIZE;
            };
        }
        PrintRun run;
        const std::string spool = Print(d, printer, TwoSided, &run);
        ASSERT_EQ(run.resets.size(), c.resetBefore >= 0 ? 1u : 0u);
        for (HRESULT reset : run.resets) EXPECT_EQ(reset, S_OK);
        EXPECT_TRUE(HeaderFirst(spool));
        EXPECT_EQ(Layout(spool), c.sides);
    }
}

// A booklet with manual duplex: on the family that runs the passes, the
// fronts pass sends the second side of every sheet, the last sheet of the
// last subset first, and the backs pass the first sides in order; an empty
// side leaves too, so that both passes feed every sheet. The header comes
// first and each page is on one side only.
TEST_F(PageStoreSpoolTest, ManualDuplexBookletsSendEachSideOnce) {
    ASSERT_NO_FATAL_FAILURE(LearnPages());
    int variant = 0;
    for (const char* family : {"Standard", "Brillen"}) {
        const bool passes = std::string(family) == "Brillen";
        for (int sheets : {0, 1, 2}) {
            std::map<std::string, std::string> defaults = {{"PageLayout", "Booklet"},
                                                           {"ManualDuplex", "On"},
                                                           {"pfsst_ManualDuplex", "True"},
                                                           {"pfsst_DevicePF", family}};
            if (sheets > 0) {
                defaults["BookletType"] = "SheetsPerSubset";
                defaults["BookletSheets"] = std::to_string(sheets);
            }
            const std::u16string printer =
                u"QZ Manual Booklet " + qz::ToUtf16(std::to_string(variant));
            InstallVariant(printer, "qzmanualbooklet" + std::to_string(variant++), defaults);
            for (int pages : {1, 2, 4, 5, 8, 10, 12}) {
                SCOPED_TRACE(std::string(family) + ", " + std::to_string(sheets) +
                             " sheet(s) a subset, " + std::to_string(pages) + " page(s)");
                std::vector<std::vector<std::string>> subsets;
                for (const auto& [first, last] : Subsets(sheets ? 2 : 0, sheets, pages))
                    subsets.push_back(SubsetSides(first, last, false));
                std::vector<std::string> expected;
                if (passes) {
                    for (auto it = subsets.rbegin(); it != subsets.rend(); ++it)
                        for (size_t u = it->size(); u-- > 0;)
                            if (u % 2 == 1) expected.push_back((*it)[u]);
                    for (const auto& subset : subsets)
                        for (size_t u = 0; u < subset.size(); u += 2) expected.push_back(subset[u]);
                } else {
                    for (const auto& subset : subsets)
                        expected.insert(expected.end(), subset.begin(), subset.end());
                }
                const std::string spool = Print(Pages(pages), printer, TwoSided);
                EXPECT_TRUE(HeaderFirst(spool));
                EXPECT_EQ(Layout(spool), Join(expected));
            }
        }
    }
}

// ---- the page store's files ----

size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// The records of temporary files, wherever a driver keeps them: the keys
// below every "TempFile" key of the machine's software, as the files'
// paths on this machine.
void CollectRecords(HKEY key, bool records, std::vector<std::filesystem::path>* paths) {
    WCHAR name[261];
    for (DWORD i = 0; RegEnumKeyW(key, i, name, 261) == ERROR_SUCCESS; ++i) {
        if (records) {
            std::u16string path(name);
            std::replace(path.begin(), path.end(), u'/', u'\\');
            paths->push_back(qz::NativePath(path));
            continue;
        }
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        CollectRecords(child, std::u16string(name) == u"TempFile", paths);
        RegCloseKey(child);
    }
}

std::vector<std::filesystem::path> RecordedFiles() {
    std::vector<std::filesystem::path> paths;
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &software) != ERROR_SUCCESS)
        return paths;
    CollectRecords(software, false, &paths);
    RegCloseKey(software);
    return paths;
}

size_t TempFileRecords() {
    return RecordedFiles().size();
}

std::vector<std::filesystem::path> StoreFilePaths() {
    WCHAR temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    const std::filesystem::path folder = qz::NativePath(std::u16string_view(temp, n));
    std::vector<std::filesystem::path> paths;
    if (!std::filesystem::is_directory(folder)) return paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("QZP", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
            paths.push_back(entry.path());
    }
    return paths;
}

// A store file that cannot be deleted at its document's end (it was made
// read-only meanwhile) stays with its record; once it can go, the next
// document's sweep deletes it and drops the record.
TEST_F(PageStoreSpoolTest, AStoreFileThatStaysKeepsItsRecordForTheNextSweep) {
    auto core = OpenCore(kPrinter);
    ASSERT_EQ(core->EnableDriver(), S_OK);
    const size_t records = TempFileRecords();
    EXPECT_EQ(records, 0u);
    CoreDevice device;
    ASSERT_EQ(core->BuildDevmode(device.devmode), S_OK);
    ASSERT_EQ(core->EnablePDEV(device), S_OK);
    std::u16string name = u"kept", raw = u"RAW";
    DOC_INFO_1W info{name.data(), nullptr, raw.data()};
    const DWORD job = StartDocPrinterW(core->Printer(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(job, 0u);
    StartPagePrinter(core->Printer());
    ASSERT_TRUE(core->StartDoc(device, name, job));
    const Document pages = Pages(2);
    std::vector<std::filesystem::path> held;
    for (const auto& page : pages.pages) {
        EXPECT_TRUE(core->StartPage(device));
        for (const DocumentOp& op : page) EXPECT_TRUE(core->Draw(device, op));
        EXPECT_TRUE(core->SendPage(device));
        if (held.empty()) {
            // The store's file is the one with a record.
            held = RecordedFiles();
            ASSERT_EQ(held.size(), records + 1);
            held.erase(held.begin(), held.end() - 1);
            ASSERT_TRUE(std::filesystem::exists(held[0]));
            std::filesystem::permissions(held[0], std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
        }
    }
    EXPECT_TRUE(core->EndDoc(device, 0));
    EXPECT_EQ(core->DisablePDEV(device), S_OK);
    EndPagePrinter(core->Printer());
    EndDocPrinter(core->Printer());
    EXPECT_EQ(StoreFilePaths(), held);
    EXPECT_EQ(RecordedFiles(), held);

    std::filesystem::permissions(held[0], std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    PrintRun run;
    EXPECT_EQ(PageStarts(Print(Pages(1), kPrinter, {}, &run)).size(), 1u);
    EXPECT_TRUE(StoreFilePaths().empty());
    EXPECT_EQ(TempFileRecords(), records);
}

// A process that prints one document after another (as the spooler's
// does) holds no more files or descriptors after each than before the
// first: every document closes and deletes its page store's file.
// Long documents whose stored pages fill many of the store's read blocks
// leave each page whole and in its place: collated copies, reverse order
// and a booklet against the same document printed plainly. A sheet side's
// bytes after its page start (the axis, the page's commands, ShowPage, the
// page end) are those of the plain job's side of the same page; a booklet
// side is told by the rectangles on it.
TEST_F(PageStoreSpoolTest, LongDocumentsReplayEveryPageWhole) {
    // The sample printer prints in grey by its driver's pre-configuration,
    // which a copy under another driver name does not get: the reverse
    // printer is given the same colour mode, so that its pages' bytes can be
    // those of the sample's (in the automatic mode black text would leave as
    // a grey level, 0xFF, instead of RGB 000000: the same black).
    InstallVariant(u"QZ Reverse", "qzreverse", {{"ReverseOrder", "On"}, {"OutputColor", "Gray"}});
    InstallVariant(u"QZ Booklet", "qzbooklet", {{"PageLayout", "Booklet"}});
    constexpr size_t kPageStart = 2 + kPageHeader + kOutputRecord + 20;
    // Page k (from 0) fills a rectangle of its own and writes a line of text.
    auto pages = [](int count) {
        Document d;
        d.name = u"long";
        for (int k = 0; k < count; ++k)
            d.pages.push_back({DocumentOp{DocumentOp::Fill,
                                          RECTL{100 + 5 * (k % 40), 100 + 20 * (k / 40), 900, 600},
                                          {}},
                               DocumentOp{DocumentOp::Text, RECTL{100, 700, 900, 760},
                                          u"Page " + qz::ToUtf16(std::to_string(k + 1))}});
        return d;
    };
    // Each side's bytes after its page start, and its first rectangle's
    // operands (left, top, right, bottom) as they stand in the spool.
    auto sides = [&](const std::string& spool, std::vector<std::string>* rects) {
        std::vector<std::string> out;
        std::vector<size_t> starts = PageStarts(spool);
        starts.push_back(spool.size());
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            const size_t body = std::min(starts[i] + kPageStart, starts[i + 1]);
            std::string side = spool.substr(body, starts[i + 1] - body);
            // The job's end follows the last side.
            if (i + 2 == starts.size()) side.erase(std::min(side.size(), side.rfind("EB")));
            out.push_back(side);
            const size_t cg = spool.find("Cg", starts[i]);
            rects->push_back(cg < starts[i + 1] && cg + 18 <= spool.size() ? spool.substr(cg, 18)
                                                                           : "");
        }
        return out;
    };
    auto collate = [](CoreDevice& d) {
        d.Devmode()->dmCopies = 3;
        d.Devmode()->dmCollate = DMCOLLATE_TRUE;
        d.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
    };
    for (const int count : {1, 45, 120}) {
        SCOPED_TRACE(std::to_string(count) + " page(s)");
        const Document document = pages(count);
        std::vector<std::string> plainRects;
        const std::vector<std::string> plain = sides(Print(document, kPrinter), &plainRects);
        ASSERT_EQ(plain.size(), static_cast<size_t>(count));
        std::map<std::string, int> pageOfRect;
        for (int k = 0; k < count; ++k) pageOfRect[plainRects[k]] = k + 1;
        ASSERT_EQ(pageOfRect.size(), static_cast<size_t>(count));
        auto pageOf = [&](const std::string& rect) {
            const auto it = pageOfRect.find(rect);
            return it == pageOfRect.end() ? 0 : it->second;
        };
        auto sameBody = [&](const std::string& side, int page) { return side == plain[page - 1]; };
        std::vector<std::string> rects;
        const std::vector<std::string> copies = sides(Print(document, kPrinter, collate), &rects);
        ASSERT_EQ(copies.size(), 3u * count);
        for (size_t i = 0; i < copies.size(); ++i) {
            const int page = static_cast<int>(i % count) + 1;
            EXPECT_EQ(pageOf(rects[i]), page) << "side " << i;
            EXPECT_TRUE(sameBody(copies[i], page)) << "side " << i;
        }

        rects.clear();
        const std::vector<std::string> reverse = sides(Print(document, u"QZ Reverse"), &rects);
        ASSERT_EQ(reverse.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(pageOf(rects[i]), count - i) << "side " << i;
            EXPECT_TRUE(sameBody(reverse[i], count - i)) << "side " << i;
        }

        // Face-up booklet sides, innermost sheet first; each side's pages
        // are told by their rectangles.
        const std::string booklet = Print(document, u"QZ Booklet");
        std::vector<std::string> got;
        std::vector<size_t> starts = PageStarts(booklet);
        starts.push_back(booklet.size());
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            std::vector<int> on;
            for (size_t p = booklet.find("Cg", starts[i]); p < starts[i + 1];
                 p = booklet.find("Cg", p + 2))
                if (const int page = pageOf(booklet.substr(p, 18))) on.push_back(page);
            std::sort(on.begin(), on.end());
            std::string text;
            for (const int page : on) text += (text.empty() ? "" : "+") + std::to_string(page);
            got.push_back(text.empty() ? "-" : text);
        }
        EXPECT_EQ(Join(got), Join(SubsetSides(1, count, false)));
    }
}

// ---- colours in every order ----

// The solid colours a sheet side sets, as RGB values in the order they
// are set: "AM", the target byte (1 or 2), then code 3 and one grey ink
// byte (255 - level, so 0xFF is black) or code 4 and red, green, blue.
std::vector<uint32_t> SideColours(const std::string& spool, size_t from, size_t to) {
    std::vector<uint32_t> colours;
    for (size_t p = spool.find("AM", from); p != std::string::npos && p < to;
         p = spool.find("AM", p + 2)) {
        if (p + 4 >= to) break;
        const auto target = static_cast<uint8_t>(spool[p + 2]);
        const auto code = static_cast<uint8_t>(spool[p + 3]);
        if (target != 1 && target != 2) continue;
        uint32_t rgb = 0;
        if (code == 3) {
            const uint32_t level = 255u - static_cast<uint8_t>(spool[p + 4]);
            rgb = level * 0x010101u;
        } else if (code == 4 && p + 7 <= to) {
            rgb = static_cast<uint32_t>(static_cast<uint8_t>(spool[p + 4])) << 16 |
                  static_cast<uint32_t>(static_cast<uint8_t>(spool[p + 5])) << 8 |
                  static_cast<uint8_t>(spool[p + 6]);
        } else {
            continue;
        }
        if (colours.empty() || colours.back() != rgb) colours.push_back(rgb);
    }
    return colours;
}

std::string Hex(const std::vector<uint32_t>& colours) {
    std::ostringstream out;
    out << std::hex;
    for (size_t i = 0; i < colours.size(); ++i) out << (i ? " " : "") << colours[i];
    return out.str();
}

// A document printed in another order (reverse, booklet, manual duplex on
// both device families) sets on each of its pages the colours the same
// document sets printed in page order, under each colour mode: black text
// stays black (whether it leaves as a grey level or as RGB), blue and red
// text and a red filled rectangle keep their colours. Every printer here is a copy
// of the sample package installed the same way, so all share the same
// colour settings but the mode named.
TEST_F(PageStoreSpoolTest, PagesKeepTheirColoursInEveryOrder) {
    constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF;
    // Page k (from 0): a red rectangle whose top tells the page, a line
    // each of black, blue and red text (the brushes' colours are 0xRRGGBB,
    // as on the device's 24-bit surface). A page ends in the colour the
    // next begins with: each page sets it again, whatever the page before.
    Document document;
    document.name = u"colours";
    for (int k = 0; k < 3; ++k) {
        DocumentOp fill{DocumentOp::Fill, RECTL{100, 100 + 20 * k, 300, 600}, {}};
        fill.colour = kRed;
        DocumentOp black{DocumentOp::Text, RECTL{100, 700, 900, 760}, u"Black"};
        DocumentOp blue{DocumentOp::Text, RECTL{100, 800, 900, 860}, u"Blue"};
        blue.colour = kBlue;
        DocumentOp red{DocumentOp::Text, RECTL{100, 900, 900, 960}, u"Red"};
        red.colour = kRed;
        document.pages.push_back({fill, black, blue, red});
    }
    const struct {
        const char* name;
        std::map<std::string, std::string> defaults;
        bool twoSided;
    } orders[] = {
        {"Reverse", {{"ReverseOrder", "On"}}, false},
        {"Booklet", {{"PageLayout", "Booklet"}}, false},
        {"ManualStandard",
         {{"ManualDuplex", "On"}, {"pfsst_ManualDuplex", "True"}, {"pfsst_DevicePF", "Standard"}},
         true},
        {"ManualBrillen",
         {{"ManualDuplex", "On"}, {"pfsst_ManualDuplex", "True"}, {"pfsst_DevicePF", "Brillen"}},
         true},
    };
    for (const char* mode : {"Auto", "Color", "Gray"}) {
        SCOPED_TRACE(std::string("colour mode ") + mode);
        const std::string tag = std::string("qzcolour") + mode;
        const std::u16string plainPrinter = u"QZ Colour " + qz::ToUtf16(mode);
        InstallVariant(plainPrinter, tag, {{"OutputColor", mode}});
        const std::string plain = Print(document, plainPrinter);
        std::vector<size_t> starts = PageStarts(plain);
        ASSERT_EQ(starts.size(), 3u);
        starts.push_back(plain.size());
        const std::vector<uint32_t> expected = SideColours(plain, starts[0], starts[1]);
        for (size_t i = 1; i + 1 < starts.size(); ++i)
            EXPECT_EQ(Hex(SideColours(plain, starts[i], starts[i + 1])), Hex(expected)) << i;
        // Each colour of the page is set, in every mode: a job printed in
        // grey leaves the grey to the device.
        for (uint32_t colour : {kBlack, kRed, kBlue})
            EXPECT_NE(std::find(expected.begin(), expected.end(), colour), expected.end())
                << std::hex << colour << " in " << Hex(expected);
        for (const auto& o : orders) {
            SCOPED_TRACE(o.name);
            std::map<std::string, std::string> defaults = o.defaults;
            defaults["OutputColor"] = mode;
            const std::u16string printer =
                u"QZ Colour " + qz::ToUtf16(mode) + u" " + qz::ToUtf16(o.name);
            InstallVariant(printer, tag + o.name, defaults);
            const std::string spool =
                o.twoSided ? Print(document, printer, TwoSided) : Print(document, printer);
            std::vector<size_t> sides = PageStarts(spool);
            ASSERT_FALSE(sides.empty());
            sides.push_back(spool.size());
            int pages = 0;
            for (size_t i = 0; i + 1 < sides.size(); ++i) {
                // A side holds as many pages as it has rectangles; each
                // page sets the plain page's colours.
                int onSide = 0;
                for (size_t p = spool.find("Cg", sides[i]); p < sides[i + 1];
                     p = spool.find("Cg", p + 2))
                    ++onSide;
                pages += onSide;
                std::vector<uint32_t> want;
                for (int k = 0; k < onSide; ++k)
                    for (uint32_t colour : expected)
                        if (want.empty() || want.back() != colour) want.push_back(colour);
                EXPECT_EQ(Hex(SideColours(spool, sides[i], sides[i + 1])), Hex(want))
                    << "side " << i;
            }
            EXPECT_EQ(pages, 3);
        }
    }
}

TEST_F(PageStoreSpoolTest, EachDocumentTakesItsStoreFileAlong) {
    InstallVariant(u"QZ Reverse", "qzreverse", {{"ReverseOrder", "On"}});
    auto core = OpenCore(kPrinter);
    ASSERT_EQ(core->EnableDriver(), S_OK);
    auto reverse = OpenCore(u"QZ Reverse");
    ASSERT_EQ(reverse->EnableDriver(), S_OK);
    const auto print = [](qz::unidrv::UnidrvCore& c, PrintRun& run) {
        CoreDevice device;
        ASSERT_EQ(c.BuildDevmode(device.devmode), S_OK);
        ASSERT_EQ(c.EnablePDEV(device), S_OK);
        c.PrintDocument(device, Pages(3), &run);
        EXPECT_TRUE(run.endDoc);
        EXPECT_EQ(c.DisablePDEV(device), S_OK);
    };
    // A first document of each: the registry keeps open the hives the
    // store's records were written to (at most a few, whatever the jobs).
    for (qz::unidrv::UnidrvCore* c : {core.get(), reverse.get()}) {
        PrintRun run;
        print(*c, run);
    }
    const size_t files = StoreFilePaths().size();
    const size_t records = TempFileRecords();
    const size_t descriptors = OpenDescriptors();
    EXPECT_EQ(files, 0u);
    for (int document = 1; document <= 4; ++document) {
        SCOPED_TRACE("document " + std::to_string(document));
        // Plain pages pass through the store one at a time; reverse order
        // keeps them all.
        PrintRun run;
        print(document % 2 ? *core : *reverse, run);
        EXPECT_EQ(PageStarts(Read(run.jobId)).size(), 3u);
        EXPECT_EQ(StoreFilePaths().size(), files);
        EXPECT_EQ(TempFileRecords(), records);
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
}

// Pages whose paper or tray an application changes with ResetDC before
// each page: each page header leaves with the feed rotation (byte 4), the
// paper code (byte 6) and the tray (byte 26) of that page's paper and tray,
// whatever the pages before it, as "rotation/paper/tray" a page: 7 the
// automatic tray, 4 the manual feed, 1 the upper tray. The sample turns A4
// (9) in the automatic and upper trays, not in the manual feed.
TEST_F(PageStoreSpoolTest, PageHeadersFollowEachPagesPaperAndTrayAcrossResets) {
    struct Setting {
        short paper;
        short source;
    };
    const Setting a4Auto{DMPAPER_A4, DMBIN_AUTO}, a5Auto{DMPAPER_A5, DMBIN_AUTO},
        a3Auto{DMPAPER_A3, DMBIN_AUTO}, a4Manual{DMPAPER_A4, DMBIN_MANUAL},
        a5Manual{DMPAPER_A5, DMBIN_MANUAL}, a4Upper{DMPAPER_A4, DMBIN_UPPER};
    const auto apply = [](DEVMODEW* dm, const Setting& s) {
        dm->dmPaperSize = s.paper;
        dm->dmDefaultSource = s.source;
        dm->dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE;
    };
    const auto word = [](const std::string& spool, size_t at) {
        return static_cast<uint8_t>(spool[at]) | static_cast<uint8_t>(spool[at + 1]) << 8;
    };
    const struct {
        const char* name;
        std::vector<Setting> pages;
        const char* headers;
    } cases[] = {
        {"paper changes, tray stays",
         {a4Auto, a5Auto, a3Auto, a4Auto, a5Auto},
         "1/9/7 1/255/7 1/8/7 1/9/7 1/255/7"},
        {"tray changes, paper stays",
         {a4Auto, a4Manual, a4Upper, a4Auto, a4Manual},
         "1/9/7 0/9/4 1/9/1 1/9/7 0/9/4"},
        {"both change",
         {a5Manual, a4Auto, a3Auto, a5Auto, a4Manual, a5Manual},
         "0/255/4 1/9/7 1/8/7 1/255/7 0/9/4 0/255/4"},
        {"back and forth",
         {a4Auto, a5Manual, a4Auto, a5Manual, a4Auto, a5Manual},
         "1/9/7 0/255/4 1/9/7 0/255/4 1/9/7 0/255/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d = Pages(static_cast<int>(c.pages.size()));
        for (size_t k = 0; k < c.pages.size(); ++k) d.resetBeforePage.push_back(k);
        const std::vector<Setting> pages = c.pages;
        d.resetDevmode = [&](size_t index, std::vector<BYTE>& application) {
            apply(reinterpret_cast<DEVMODEW*>(application.data()), pages[index]);
        };
        PrintRun run;
        const std::string spool = Print(d, kPrinter, {}, &run);
        ASSERT_EQ(run.resets.size(), pages.size());
        for (HRESULT reset : run.resets) EXPECT_EQ(reset, S_OK);
        std::string headers;
        for (size_t start : PageStarts(spool)) {
            const size_t h = start + 2;
            headers += (headers.empty() ? "" : " ") + std::to_string(word(spool, h + 4)) + "/" +
                       std::to_string(word(spool, h + 6)) + "/" +
                       std::to_string(word(spool, h + 26));
        }
        EXPECT_EQ(headers, c.headers);
    }
}

// Each sheet side's page header as "rotation/paper/tray/feed": the feed
// rotation (byte 4), the paper code (byte 6) and the tray (byte 26) of the
// 48-byte header, and the feed code (byte 10) of the 20-byte extension
// after the output record.
std::vector<std::string> SideFeeds(const std::string& spool) {
    const auto word = [&](size_t at) {
        return std::to_string(static_cast<uint8_t>(spool[at]) | static_cast<uint8_t>(spool[at + 1])
                                                                    << 8);
    };
    std::vector<std::string> feeds;
    for (size_t start : PageStarts(spool)) {
        const size_t h = start + 2, x = h + kPageHeader + kOutputRecord;
        if (x + 12 > spool.size()) break;
        feeds.push_back(word(h + 4) + "/" + word(h + 6) + "/" + word(h + 26) + "/" + word(x + 10));
    }
    return feeds;
}

// Pages whose tray an application changes with ResetDC, printed in the
// orders that keep every page and send it later (collated copies, reverse
// order, both): each page leaves with the feed and tray it leaves with in
// page order, whatever tray the job names when the stored pages are sent.
// The sample turns A4 in the automatic and upper trays, not in the manual
// feed; the last page's manual feed is the tray named at the end.
TEST_F(PageStoreSpoolTest, StoredPagesLeaveWithTheFeedAndTrayOfTheirFirstPrinting) {
    InstallVariant(u"QZ Reverse Trays", "qzreversetrays", {{"ReverseOrder", "On"}});
    const struct {
        short paper, source;
    } pages[] = {{DMPAPER_A4, DMBIN_AUTO},
                 {DMPAPER_A4, DMBIN_UPPER},
                 {DMPAPER_A5, DMBIN_AUTO},
                 {DMPAPER_A4, DMBIN_AUTO},
                 {DMPAPER_A4, DMBIN_MANUAL}};
    const size_t count = sizeof pages / sizeof pages[0];
    Document d = Pages(static_cast<int>(count));
    for (size_t k = 0; k < count; ++k) d.resetBeforePage.push_back(k);
    d.resetDevmode = [&](size_t index, std::vector<BYTE>& application) {
        auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
        dm->dmPaperSize = pages[index].paper;
        dm->dmDefaultSource = pages[index].source;
        dm->dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE;
    };
    const auto collated = [](CoreDevice& device) {
        device.Devmode()->dmCopies = 2;
        device.Devmode()->dmCollate = DMCOLLATE_TRUE;
        device.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
    };
    const std::vector<std::string> plain = SideFeeds(Print(d, kPrinter));
    ASSERT_EQ(plain,
              (std::vector<std::string>{"1/9/7/1", "1/9/1/1", "1/255/7/1", "1/9/7/1", "0/9/4/1"}));
    std::vector<std::string> reversed(plain.rbegin(), plain.rend());
    const auto twice = [](std::vector<std::string> v) {
        const std::vector<std::string> once = v;
        v.insert(v.end(), once.begin(), once.end());
        return v;
    };
    const struct {
        const char* name;
        std::u16string printer;
        bool copies;
        std::vector<std::string> expected;
    } cases[] = {
        {"two collated copies", kPrinter, true, twice(plain)},
        {"reverse order", u"QZ Reverse Trays", false, reversed},
        {"reverse order, two collated copies", u"QZ Reverse Trays", true, twice(reversed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintRun run;
        const std::string spool =
            c.copies ? Print(d, c.printer, collated, &run) : Print(d, c.printer, {}, &run);
        for (HRESULT reset : run.resets) EXPECT_EQ(reset, S_OK);
        EXPECT_EQ(SideFeeds(spool), c.expected);
    }
}

// The description text of a feature that sets the bypass setting (item
// 29308): with it on, a page the automatic tray may also take from the
// bypass tray alternates its feed from copy to copy.
const char kBypassFeature[] =
    "*Feature: BypassFeed\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: Off\r\n"
    "    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n    *Featuretype: DOC_PROPERTY\r\n"
    "    *DMOrder: 9998\r\n    *DdmMap: 29308\r\n"
    "    *Option: Off\r\n    {\r\n        *DdmMap: 0\r\n    }\r\n"
    "    *Option: On\r\n    {\r\n        *DdmMap: 1\r\n    }\r\n}\r\n";

// Sequences of pages where each page header's feed decision could be taken
// over from the page header before it when it must not: an application
// changes the tray, the paper or the orientation by ResetDC before pages
// (or leaves them as they are), and the pages leave page by page, with
// collated copies (every copy decides its pages' feeds again), in reverse
// order, and with the bypass setting on (the feed alternates by copy). Each
// sheet side's header as "rotation/paper/tray/feed" (see SideFeeds): 7 the
// automatic tray, 4 the manual feed, 1 the upper tray; 9 A4, 255 A5 (a
// custom size here).
TEST_F(PageStoreSpoolTest, EachPageHeaderDecidesItsFeedAfterEveryChange) {
    InstallVariant(u"QZ Feed Reverse", "qzfeedreverse", {{"ReverseOrder", "On"}});
    InstallVariant(u"QZ Feed Bypass", "qzfeedbypass", {{"BypassFeed", "On"}}, {}, {},
                   kBypassFeature);
    InstallVariant(u"QZ Feed Bypass Reverse", "qzfeedbypassreverse",
                   {{"BypassFeed", "On"}, {"ReverseOrder", "On"}}, {}, {}, kBypassFeature);
    struct Setting {
        short paper, source, orientation;
    };
    const Setting a4{DMPAPER_A4, DMBIN_AUTO, DMORIENT_PORTRAIT},
        a4Manual{DMPAPER_A4, DMBIN_MANUAL, DMORIENT_PORTRAIT},
        a4Upper{DMPAPER_A4, DMBIN_UPPER, DMORIENT_PORTRAIT},
        a4Wide{DMPAPER_A4, DMBIN_AUTO, DMORIENT_LANDSCAPE},
        a5{DMPAPER_A5, DMBIN_AUTO, DMORIENT_PORTRAIT},
        a5Wide{DMPAPER_A5, DMBIN_AUTO, DMORIENT_LANDSCAPE};
    const std::vector<Setting> mixed = {a4, a4Manual, a4, a4Wide, a5Wide, a5, a4Upper, a4};
    const std::vector<Setting> same = {a4, a4, a4, a4};
    const struct {
        const char* name;
        std::u16string printer;
        std::vector<Setting> pages;
        bool resets;  // ResetDC before every page (else only before the first)
        short copies;
        bool twoSided;
        const char* sides;  // every side in the order they leave
    } cases[] = {
        {"page by page", kPrinter, mixed, true, 1, false,
         "1/9/7/1 0/9/4/1 1/9/7/1 1/9/7/1 1/255/7/1 1/255/7/1 1/9/1/1 1/9/7/1"},
        {"two collated copies", kPrinter, mixed, true, 2, false,
         "1/9/7/1 0/9/4/1 1/9/7/1 1/9/7/1 1/255/7/1 1/255/7/1 1/9/1/1 1/9/7/1 "
         "1/9/7/1 0/9/4/1 1/9/7/1 1/9/7/1 1/255/7/1 1/255/7/1 1/9/1/1 1/9/7/1"},
        {"reverse order", u"QZ Feed Reverse", mixed, true, 1, false,
         "1/9/7/1 1/9/1/1 1/255/7/1 1/255/7/1 1/9/7/1 1/9/7/1 0/9/4/1 1/9/7/1"},
        {"reverse order, two collated copies", u"QZ Feed Reverse", mixed, true, 2, false,
         "1/9/7/1 1/9/1/1 1/255/7/1 1/255/7/1 1/9/7/1 1/9/7/1 0/9/4/1 1/9/7/1 "
         "1/9/7/1 1/9/1/1 1/255/7/1 1/255/7/1 1/9/7/1 1/9/7/1 0/9/4/1 1/9/7/1"},
        {"nothing changes, three copies", kPrinter, same, false, 3, false,
         "1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1 "
         "1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1"},
        {"bypass on, three two-sided copies", u"QZ Feed Bypass", same, false, 3, true,
         "1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1 0/9/7/1 0/9/7/3 0/9/7/1 0/9/7/3 "
         "1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1"},
        {"bypass on, trays change, three two-sided copies",
         u"QZ Feed Bypass",
         {a4, a4Manual, a4, a4Upper},
         true,
         3,
         true,
         "1/9/7/1 1/9/4/1 1/9/7/1 1/9/1/1 0/9/7/1 0/9/4/1 0/9/7/1 0/9/1/1 "
         "1/9/7/1 1/9/4/1 1/9/7/1 1/9/1/1"},
        {"bypass on, reverse order, two two-sided copies", u"QZ Feed Bypass Reverse", same, false,
         2, true, "1/9/7/1 1/9/7/1 1/9/7/1 1/9/7/1 0/9/7/3 0/9/7/1 0/9/7/3 0/9/7/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d = Pages(static_cast<int>(c.pages.size()));
        for (size_t k = 0; k < (c.resets ? c.pages.size() : 1); ++k) d.resetBeforePage.push_back(k);
        const std::vector<Setting> pages = c.pages;
        d.resetDevmode = [&](size_t index, std::vector<BYTE>& application) {
            auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
            dm->dmPaperSize = pages[index].paper;
            dm->dmDefaultSource = pages[index].source;
            dm->dmOrientation = pages[index].orientation;
            dm->dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_ORIENTATION;
        };
        const short copies = c.copies;
        const bool twoSided = c.twoSided;
        PrintRun run;
        const std::string spool = Print(
            d, c.printer,
            [&](CoreDevice& device) {
                if (twoSided) TwoSided(device);
                if (copies > 1) {
                    device.Devmode()->dmCopies = copies;
                    device.Devmode()->dmCollate = DMCOLLATE_TRUE;
                    device.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
                }
            },
            &run);
        for (HRESULT reset : run.resets) EXPECT_EQ(reset, S_OK);
        std::string sides;
        for (const std::string& side : SideFeeds(spool)) sides += (sides.empty() ? "" : " ") + side;
        EXPECT_EQ(sides, c.sides);
    }
}

// Features of the test's own copy of the description that travel with a
// job's render data packet: the setting every page header carries (item
// 266, its word at byte 28), and the setting that turns a page fed by hand
// (item 438).
const char kHeaderItemFeatures[] =
    "*Feature: HeaderWord\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: Two\r\n"
    "    *DataType: WORD\r\n    *OEMDataType: OEMDM\r\n    *Featuretype: DOC_PROPERTY\r\n"
    "    *DMOrder: 9997\r\n    *DdmMap: 266\r\n"
    "    *Option: Two\r\n    {\r\n        *DdmMap: 2\r\n    }\r\n"
    "    *Option: Five\r\n    {\r\n        *DdmMap: 5\r\n    }\r\n}\r\n"
    "*Feature: ManualFeedTurn\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: Off\r\n"
    "    *DataType: BYTE\r\n    *OEMDataType: OEMDM\r\n    *Featuretype: DOC_PROPERTY\r\n"
    "    *DMOrder: 9996\r\n    *DdmMap: 438\r\n"
    "    *Option: Off\r\n    {\r\n        *DdmMap: 0\r\n    }\r\n"
    "    *Option: On\r\n    {\r\n        *DdmMap: 1\r\n    }\r\n}\r\n";

// Between the two pages of one document on one device context, the job
// changes something a page header reads or its feed decision is made of,
// without a new device, tray or paper: a setting carried by the render data
// packet (QZDj), the job record carried by the settings escape (QZPV) or by
// the packet. The second page's header follows the change; the first
// page's is that of the setting before. Each page header as
// "rotation/tray/word 28" (word 28 the setting item 266); tray 7 the
// automatic tray, 4 the manual feed.
TEST_F(PageStoreSpoolTest, APageHeaderFollowsASettingTheJobChangesBetweenItsPages) {
    InstallVariant(u"QZ Header Items", "qzheaderitems", {}, {}, {}, kHeaderItemFeatures);
    using Bytes = std::vector<BYTE>;
    const auto packet = [](DWORD item, const Bytes& data) {
        Qzpf::CRenderSendData writer;
        writer.AddItem(item, static_cast<DWORD>(data.size()), data.data());
        DWORD size = 0;
        const BYTE* bytes = nullptr;
        writer.GetPacket(&size, &bytes);
        return Bytes(bytes, bytes + size);
    };
    const auto settings = [&](const std::string& pairs) {
        return packet(Qzpf::kItemExternalPrinterData, Bytes(pairs.begin(), pairs.end()));
    };
    const auto faxRecord = [] {
        Qzpf::CJobInfoRecord record;
        record.LayoutEntries();
        record.SetString(Qzpf::kJiJobType, "Fax");
        Bytes blob(record.GetBlobSize());
        record.Serialize(blob.data(), static_cast<DWORD>(blob.size()));
        return blob;
    };
    const auto signed_ = [](const Bytes& blob) {
        Bytes in(4);
        const DWORD signature = Qzpf::kQzpsSignature;
        std::memcpy(in.data(), &signature, 4);
        in.insert(in.end(), blob.begin(), blob.end());
        return in;
    };
    const struct {
        const char* name;
        short source;
        ULONG escape;
        Bytes input;
        const char* headers;  // the first page's, the second page's
    } cases[] = {
        {"nothing changes", DMBIN_AUTO, 0, {}, "1/7/2 1/7/2"},
        {"nothing changes, manual feed", DMBIN_MANUAL, 0, {}, "0/4/2 0/4/2"},
        {"the packet sets item 266", DMBIN_AUTO, static_cast<ULONG>(Qzpf::kEscapeQZDj),
         settings(std::string("HeaderWord\0Five\0", 16)), "1/7/2 1/7/5"},
        {"the packet turns the manual feed", DMBIN_MANUAL, static_cast<ULONG>(Qzpf::kEscapeQZDj),
         settings(std::string("ManualFeedTurn\0On\0", 18)), "0/4/2 1/4/2"},
        {"the settings escape makes the job a fax", DMBIN_AUTO,
         static_cast<ULONG>(Qzpf::kEscapeQZPV), signed_(faxRecord()), "1/7/2 0/7/2"},
        {"the packet makes the job a fax", DMBIN_AUTO, static_cast<ULONG>(Qzpf::kEscapeQZDj),
         packet(Qzpf::kItemJobInfo, faxRecord()), "1/7/2 0/7/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto core = OpenCore(u"QZ Header Items");
        ASSERT_EQ(core->EnableDriver(), S_OK);
        CoreDevice device;
        ASSERT_EQ(core->BuildDevmode(device.devmode), S_OK);
        std::vector<BYTE> application = device.devmode;
        auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
        dm->dmPaperSize = DMPAPER_A4;
        dm->dmDefaultSource = c.source;
        dm->dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE;
        ASSERT_EQ(core->BuildDevmode(device.devmode, &application), S_OK);
        ASSERT_EQ(core->EnablePDEV(device), S_OK);
        std::u16string name = u"between", raw = u"RAW";
        DOC_INFO_1W info{name.data(), nullptr, raw.data()};
        const DWORD job = StartDocPrinterW(core->Printer(), 1, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(job, 0u);
        StartPagePrinter(core->Printer());
        EXPECT_TRUE(core->StartDoc(device, name, job));
        const Document d = Pages(2);
        for (size_t k = 0; k < d.pages.size(); ++k) {
            if (k == 1 && c.escape) {
                BYTE answer[8] = {};
                EXPECT_EQ(static_cast<LONG>(core->Escape(device, c.escape, c.input, answer)), 1);
            }
            EXPECT_TRUE(core->StartPage(device));
            for (const DocumentOp& op : d.pages[k]) EXPECT_TRUE(core->Draw(device, op));
            EXPECT_TRUE(core->SendPage(device));
        }
        EXPECT_TRUE(core->EndDoc(device, 0));
        EXPECT_EQ(core->DisablePDEV(device), S_OK);
        EndPagePrinter(core->Printer());
        EndDocPrinter(core->Printer());
        const std::string spool = Read(job);
        const auto word = [&](size_t at) {
            return std::to_string(static_cast<uint8_t>(spool[at]) |
                                  static_cast<uint8_t>(spool[at + 1]) << 8);
        };
        std::string headers;
        for (size_t start : PageStarts(spool)) {
            const size_t h = start + 2;
            headers += (headers.empty() ? "" : " ") + word(h + 4) + "/" + word(h + 26) + "/" +
                       word(h + 28);
        }
        EXPECT_EQ(headers, c.headers);
    }
}

// Each sheet side as "pages@tray/side": its pages (as Describe names them),
// the tray (byte 26) and the side the header marks (byte 34: 1 the front, 2
// the back).
std::vector<std::string> SidesWithTrays(const std::string& spool, float left,
                                        const std::map<float, int>& pageOfTop) {
    const std::vector<size_t> starts = PageStarts(spool);
    const std::vector<Side> sides = Sides(spool, left);
    std::vector<std::string> out;
    for (size_t i = 0; i < starts.size() && i < sides.size(); ++i) {
        const size_t h = starts[i] + 2;
        const auto word = [&](size_t at) {
            return static_cast<uint8_t>(spool[h + at]) | static_cast<uint8_t>(spool[h + at + 1])
                                                             << 8;
        };
        out.push_back(Describe({sides[i]}, pageOfTop) + "@" + std::to_string(word(26)) + "/" +
                      std::to_string(word(34)));
    }
    return out;
}

// Two-sided jobs whose pages change tray (and paper) by ResetDC, printed in
// reverse order with collated copies: a page on another tray or paper
// starts a sheet of its own, and the sheet before it gets an empty back.
// Each sheet leaves back first, then front; every empty back names the tray
// of the front it shares its sheet with (a device feeds one sheet for both
// sides), never the tray named since for the next page, and every page
// keeps its own tray. Sides as "pages@tray/side": 7 the automatic tray, 1
// the upper tray, 4 the manual feed; a negative source below asks for A5 on
// that tray.
TEST_F(PageStoreSpoolTest, AnEmptyBackComesFromTheTrayOfItsSheetsFront) {
    LearnPages();
    InstallVariant(u"QZ Reverse Two-Sided", "qzreverseduplex", {{"ReverseOrder", "On"}});
    const auto collated = [](CoreDevice& device) {
        TwoSided(device);
        device.Devmode()->dmCopies = 2;
        device.Devmode()->dmCollate = DMCOLLATE_TRUE;
        device.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
    };
    const struct {
        const char* name;
        std::vector<short> sources;  // each page's tray, named before it
        const char* copy;            // the sides of one copy
    } cases[] = {
        {"the first page from the upper tray",
         {DMBIN_UPPER, DMBIN_AUTO, DMBIN_AUTO},
         "3@7/2 2@7/1 -@1/2 1@1/1"},
        {"the first page from the automatic tray",
         {DMBIN_AUTO, DMBIN_UPPER, DMBIN_UPPER},
         "3@1/2 2@1/1 -@7/2 1@7/1"},
        {"the manual feed last", {DMBIN_AUTO, DMBIN_MANUAL}, "-@4/2 2@4/1 -@7/2 1@7/1"},
        {"four pages, the last apart",
         {DMBIN_UPPER, DMBIN_UPPER, DMBIN_UPPER, DMBIN_AUTO},
         "-@7/2 4@7/1 -@1/2 3@1/1 2@1/2 1@1/1"},
        {"paper changes too",
         {DMBIN_UPPER, -DMBIN_UPPER, -DMBIN_AUTO, DMBIN_AUTO},
         "4@7/2 3@7/1 -@1/2 2@1/1 -@1/2 1@1/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d = Pages(static_cast<int>(c.sources.size()));
        for (size_t k = 0; k < c.sources.size(); ++k) d.resetBeforePage.push_back(k);
        const std::vector<short> sources = c.sources;
        d.resetDevmode = [&](size_t index, std::vector<BYTE>& application) {
            auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
            dm->dmPaperSize = sources[index] < 0 ? DMPAPER_A5 : DMPAPER_A4;
            dm->dmDefaultSource = static_cast<short>(std::abs(sources[index]));
            dm->dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE;
        };
        PrintRun run;
        const std::string spool = Print(d, u"QZ Reverse Two-Sided", collated, &run);
        for (HRESULT reset : run.resets) EXPECT_EQ(reset, S_OK);
        std::string sides;
        for (const std::string& side : SidesWithTrays(spool, left_, pageOfTop_))
            sides += (sides.empty() ? "" : " ") + side;
        EXPECT_EQ(sides, std::string(c.copy) + " " + c.copy);
    }
}

// A tray whose code is above 255 (257, the sample's "Tray1"): the page
// header's tray names it by its low byte, as a stored page start keeps it
// and every page leaves from the store; the empty sides of the same sheets
// (an odd count of pages printed two-sided, a booklet's empty side) name it
// alike.
TEST_F(PageStoreSpoolTest, EverySideOfASheetNamesItsTrayAlike) {
    const struct {
        const char* name;
        std::map<std::string, std::string> defaults;
        bool twoSided;
        int pages;
        bool blankSide;  // the job holds an empty side
    } cases[] = {
        {"page by page, two-sided", {}, true, 3, false},
        {"reverse order, two-sided", {{"ReverseOrder", "On"}}, true, 3, true},
        {"booklet of one page", {{"PageLayout", "Booklet"}}, false, 1, true},
        {"booklet of three pages", {{"PageLayout", "Booklet"}}, false, 3, false},
    };
    int variant = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string printer = u"QZ Wide Tray " + qz::ToUtf16(std::to_string(variant));
        InstallVariant(printer, "qzwidetray" + std::to_string(variant++), c.defaults);
        // The application names the tray in its DEVMODE before the first page.
        Document d = Pages(c.pages);
        d.resetBeforePage.push_back(0);
        d.resetDevmode = [](size_t, std::vector<BYTE>& application) {
            auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
            dm->dmDefaultSource = 257;
            dm->dmFields |= DM_DEFAULTSOURCE;
        };
        const std::string spool = c.twoSided ? Print(d, printer, TwoSided) : Print(d, printer);
        const std::vector<size_t> starts = PageStarts(spool);
        ASSERT_FALSE(starts.empty());
        bool blank = false;
        for (size_t i = 0; i < starts.size(); ++i) {
            const size_t h = starts[i] + 2;
            const int tray =
                static_cast<uint8_t>(spool[h + 26]) | static_cast<uint8_t>(spool[h + 27]) << 8;
            const bool empty = (static_cast<uint8_t>(spool[h + 30]) |
                                static_cast<uint8_t>(spool[h + 31]) << 8) != 0;
            blank = blank || empty;
            EXPECT_EQ(tray, 1) << "side " << i << (empty ? " (empty)" : "");
        }
        EXPECT_EQ(blank, c.blankSide);
    }
}

// A device whose upper tray has the code 258 and a feed rule of its own: it
// feeds every paper long edge first (no turn), where the tray its low byte
// names (2) turns A4. The package is the sample's with one list record added
// to its device database.
constexpr char kWideTrayRecord[] =
    "\nrecord 5 258\n  str \"WideTray\"\n  pairref 20\n  u16 0\n"
    "  list 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n"
    "  list 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n  u8 1\n  str none\nend\n";

// Pages printed from tray 258 in every order that sends them again from the
// store (collated copies, reverse order, a booklet, two-sided with an odd
// page count and its empty side), and a booklet's cover sheet from tray 258
// while its pages were started from the automatic tray: every side is fed
// by the rule of tray 258 (rotation 0), not by that of tray 2 (rotation 1
// for A4) nor of the tray the page was started from, and names the tray by
// its low byte as a stored page start keeps it.
TEST_F(PageStoreSpoolTest, PagesOfATrayAbove255AreFedByThatTraysOwnRule) {
    // A booklet cover from tray 258 (the pages from the automatic tray): the
    // sample's cover features, with the cover tray 258 in place of 257.
    std::string coverFeatures = kCoverFeatures;
    const std::string tray1 = "*Option: Tray1\r\n    {\r\n        *DdmMap: 257";
    const size_t option = coverFeatures.find(tray1);
    ASSERT_NE(option, std::string::npos);
    coverFeatures.replace(option, tray1.size(), "*Option: Tray2\r\n    {\r\n        *DdmMap: 258");
    coverFeatures +=
        "*Feature: BodyTray\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: Auto\r\n"
        "    *DataType: WORD\r\n    *OEMDataType: OEMDM_MUST\r\n    *Featuretype: DOC_PROPERTY\r\n"
        "    *DMOrder: 9997\r\n    *DdmMap: 265\r\n"
        "    *Option: Auto\r\n    {\r\n        *DdmMap: 7\r\n    }\r\n}\r\n";
    const std::map<std::string, std::string> cover = {{"PageLayout", "Booklet"},
                                                      {"BookletCover", "OuterSheets"},
                                                      {"BookletCoverTray", "Tray2"},
                                                      {"BodyTraySetting", "Second"},
                                                      {"BodyTray", "Auto"}};
    const struct {
        const char* name;
        std::map<std::string, std::string> defaults;
        int pages;
        bool collated, twoSided;
        size_t sides;
        short source = 258;  // the tray the application names
        bool coverFeatures = false;
    } cases[] = {
        {"page by page", {}, 3, false, false, 3},
        {"two collated copies", {}, 3, true, false, 6},
        {"reverse order", {{"ReverseOrder", "On"}}, 3, false, false, 3},
        {"reverse order, two-sided, odd count", {{"ReverseOrder", "On"}}, 3, false, true, 4},
        {"two-sided, odd count, collated copies", {}, 3, true, true, 6},
        {"booklet of three pages", {{"PageLayout", "Booklet"}}, 3, false, false, 2},
        {"booklet of one page, collated copies", {{"PageLayout", "Booklet"}}, 1, true, false, 4},
        {"booklet whose cover sheet comes from tray 258", cover, 3, false, false, 2, DMBIN_AUTO,
         true},
    };
    dddbuild::Files wide;
    {
        std::ifstream in(sourceDir() / "samples" / "qzsample" / "src" / "qzsample.ddds",
                         std::ios::binary);
        const std::string source{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
        ASSERT_FALSE(source.empty());
        wide = dddbuild::Build(dddbuild::ParseSource(source + kWideTrayRecord));
    }
    int variant = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string printer = u"QZ Tray 258 " + qz::ToUtf16(std::to_string(variant));
        InstallVariant(printer, "qztray258v" + std::to_string(variant++), c.defaults, {}, {},
                       c.coverFeatures ? coverFeatures : std::string());
        const std::u16string folder(qz::kDriverFolder);
        writeFile(folder + u"qzsample.ddd", wide.ddd);
        writeFile(folder + u"qzsample.cdd", wide.cdd);
        Document d = Pages(c.pages);
        d.resetBeforePage.push_back(0);
        d.resetDevmode = [&c](size_t, std::vector<BYTE>& application) {
            auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
            dm->dmPaperSize = DMPAPER_A4;
            dm->dmDefaultSource = c.source;
            dm->dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE;
        };
        const auto tweak = [&](CoreDevice& device) {
            if (c.twoSided) TwoSided(device);
            if (c.collated) {
                device.Devmode()->dmCopies = 2;
                device.Devmode()->dmCollate = DMCOLLATE_TRUE;
                device.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
            }
        };
        PrintRun run;
        const std::string spool = Print(d, printer, tweak, &run);
        for (HRESULT reset : run.resets) EXPECT_EQ(reset, S_OK);
        const std::vector<std::string> feeds = SideFeeds(spool);
        EXPECT_EQ(feeds.size(), c.sides);
        for (size_t i = 0; i < feeds.size(); ++i) {
            std::istringstream fields(feeds[i]);
            std::string rotation, paper, tray;
            std::getline(fields, rotation, '/');
            std::getline(fields, paper, '/');
            std::getline(fields, tray, '/');
            EXPECT_EQ(rotation + "/" + tray, "0/2") << "side " << i << ": " << feeds[i];
        }
    }
}

}  // namespace
}  // namespace qztest
