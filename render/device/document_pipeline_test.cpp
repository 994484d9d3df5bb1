// Documents printed through the Unidrv core stand-in and the render plug-in
// into the spooler: what the spool files finally hold. Each run is compared
// with a golden spool file (render/testdata/spool/, written afresh with
// QZ_UPDATE_GOLDEN=1; `qzprint --list FILE` shows one readably) after the
// values that change from run to run are masked: the job header's date and
// time, and in every page start the output record's printer handle and
// resend file name. Beside the bytes, each case checks what its settings
// must make of the document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/storage/value_scrambling.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "render/pagedraw/escape_pictures.h"
#include "render/testing/picture_escape.h"
#include "render/testing/picture_files.h"
#include "render/testing/plugin_fixture.h"
#include "testing/pclxl_reader.h"

namespace qztest {
namespace {

using qz::unidrv::CoreDevice;
using qz::unidrv::Document;
using qz::unidrv::DocumentOp;
using qz::unidrv::PrintRun;

constexpr size_t kBlockA = 48;
constexpr size_t kOutputRecord = 540;
constexpr size_t kBlockB = 20;
constexpr char kUel[] = "\x1B%-12345X";

// The page starts of a spool file: "Ec" followed by the 48-byte page header
// (its size word first) and the 540-byte output record (likewise).
std::vector<size_t> PageStarts(const std::string& spool) {
    std::vector<size_t> at;
    const std::string head = std::string("Ec") + std::string("\x30\0\0\0", 4);
    for (size_t p = spool.find(head); p != std::string::npos; p = spool.find(head, p + 1)) {
        if (p + 2 + kBlockA + kOutputRecord + kBlockB > spool.size()) break;
        if (spool.compare(p + 2 + kBlockA, 4, std::string("\x1C\x02\0\0", 4)) == 0) at.push_back(p);
    }
    return at;
}

// The spool file with what changes from run to run masked.
std::string Masked(std::string spool) {
    spool = std::regex_replace(spool, std::regex("DATE=[0-9/]+"), "DATE=MM/DD/YYYY");
    spool = std::regex_replace(spool, std::regex("TIME=[0-9:]+"), "TIME=HH:MM:SS");
    for (size_t p : PageStarts(spool)) {
        const size_t record = p + 2 + kBlockA;
        std::memset(&spool[record + 4], 0, 4);                      // the printer handle
        std::memset(&spool[record + 268], 0, kOutputRecord - 268);  // the resend file
    }
    return spool;
}

// Blank page headers among the page starts (the page header's 16-bit blank flag).
std::vector<int> BlankFlags(const std::string& spool) {
    std::vector<int> flags;
    for (size_t p : PageStarts(spool)) {
        uint16_t blank = 0;
        std::memcpy(&blank, spool.data() + p + 2 + 30, 2);
        flags.push_back(blank);
    }
    return flags;
}

void ExpectGolden(const std::string& name, const std::string& spool) {
    const std::filesystem::path file =
        sourceDir() / "render" / "testdata" / "spool" / (name + ".spool");
    const std::string masked = Masked(spool);
    if (std::getenv("QZ_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << masked;
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file << " is missing (QZ_UPDATE_GOLDEN=1 writes it)";
    const std::string golden((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    if (golden == masked) return;
    size_t at = 0;
    while (at < golden.size() && at < masked.size() && golden[at] == masked[at]) ++at;
    ADD_FAILURE() << name << ": the spool file differs from " << file << " at byte " << at << " ("
                  << masked.size() << " bytes, golden " << golden.size() << ")";
}

class DocumentPipelineTest : public RenderPluginTest {
  protected:
    // A document of `pages` pages, each a filled rectangle and a line of text.
    static Document Pages(int pages) {
        Document d;
        d.name = u"pipeline";
        for (int i = 0; i < pages; ++i)
            d.pages.push_back({DocumentOp{DocumentOp::Fill, RECTL{100, 100, 900, 400}, {}},
                               DocumentOp{DocumentOp::Text, RECTL{100, 500, 900, 560}, u"Page"}});
        return d;
    }

    struct Printed {
        PrintRun run;
        std::string spool;              // the document's own job
        std::vector<std::string> jobs;  // every job of the machine's spooler, in order
    };

    // Prints on `printer`; `tweak` may change the device's DEVMODE first.
    Printed Print(const Document& document, const std::u16string& printer = kPrinter,
                  const std::function<void(CoreDevice&)>& tweak = {}) {
        Printed p;
        auto core = OpenCore(printer);
        EXPECT_EQ(core->EnableDriver(), S_OK);
        CoreDevice device;
        EXPECT_EQ(core->BuildDevmode(device.devmode), S_OK);
        if (tweak) tweak(device);
        EXPECT_EQ(core->EnablePDEV(device), S_OK);
        core->PrintDocument(device, document, &p.run);
        EXPECT_EQ(core->DisablePDEV(device), S_OK);
        p.spool = Read(p.run.jobId);
        for (DWORD id = 1; std::filesystem::exists(qz::JobDataPath(id)); ++id)
            p.jobs.push_back(Read(id));
        return p;
    }

    static std::string Read(DWORD jobId) {
        const std::vector<BYTE> bytes = qz::ReadJobData(jobId);
        return std::string(bytes.begin(), bytes.end());
    }

    // Every job holds its header first and its trailer last, around the
    // job start and end.
    static void ExpectWholeJob(const std::string& spool, const std::string& language) {
        ASSERT_FALSE(spool.empty());
        EXPECT_EQ(spool.rfind(std::string(kUel) + "@PJL ", 0), 0u);
        const std::string enter = "@PJL ENTER LANGUAGE=" + language + "\n";
        const size_t header = spool.find(enter);
        ASSERT_NE(header, std::string::npos) << spool.substr(0, 200);
        EXPECT_NE(spool.find("EA", header + enter.size()), std::string::npos);
        const std::string tail = std::string("EB") + kUel + "@PJL EOJ\n";
        ASSERT_GE(spool.size(), tail.size());
        EXPECT_EQ(spool.compare(spool.size() - tail.size(), tail.size(), tail), 0);
    }
};

TEST_F(DocumentPipelineTest, EachLanguageOfTheFamilyGetsHeaderPagesAndTrailer) {
    const struct {
        const char* kind;
        const char* language;  // as the header names it
        const char16_t* printer;
        const char* dqd;
    } kKinds[] = {{"RXPL", "RXPL", u"QZ Rxpl", "qzrxpl"},
                  {"ZLT", "ZLT", u"QZ Zlt", "qzzlt"},
                  {"PCL", "PCLXL", u"QZ Pcl", "qzpcl"}};
    for (const auto& k : kKinds) {
        SCOPED_TRACE(k.kind);
        InstallVariant(k.printer, k.dqd, {{"PDLKind", k.kind}});
        const Printed p = Print(Pages(2), k.printer);
        EXPECT_TRUE(p.run.startDoc);
        EXPECT_TRUE(p.run.endDoc);
        if (std::string(k.kind) == "PCL") {
            // PCL XL page data, the core's: none of the plug-in's own.
            const std::string enter = "@PJL ENTER LANGUAGE=PCLXL\n";
            const size_t header = p.spool.find(enter);
            ASSERT_NE(header, std::string::npos);
            const PclXlStream stream =
                ReadPclXl(std::string_view(p.spool).substr(header + enter.size()));
            ASSERT_TRUE(stream.ok) << stream.error;
            size_t begun = 0;
            for (const PclXlOperator& op : stream.operators) begun += op.code == 0x43;
            EXPECT_EQ(begun, 2u);
            EXPECT_TRUE(PageStarts(p.spool).empty());
            EXPECT_EQ(p.spool.substr(header + enter.size() + stream.end),
                      std::string(kUel) + "@PJL EOJ\n");
            ExpectGolden(std::string("two_pages_") + k.kind, p.spool);
            continue;
        }
        ExpectWholeJob(p.spool, k.language);
        const std::vector<size_t> pages = PageStarts(p.spool);
        ASSERT_EQ(pages.size(), 2u);
        // Each page: its start, the axis, then ShowPage and the page end.
        for (size_t at : pages) {
            const size_t body = at + 2 + kBlockA + kOutputRecord + kBlockB;
            EXPECT_EQ(p.spool.compare(body, 2, "Aa"), 0);
            EXPECT_NE(p.spool.find("FBED", body), std::string::npos);
        }
        ExpectGolden(std::string("two_pages_") + k.kind, p.spool);
    }
}

// A page of every kind of drawing the core hands over: fills, text, an
// ellipse, a dashed line, a hatch brush the plug-in realizes on demand, a
// stretched and a copied picture, and two fills under one complex clip.
TEST_F(DocumentPipelineTest, ADrawingRichPageReachesTheSpool) {
    using K = DocumentOp;
    Document d;
    d.name = u"drawing";
    d.pages.push_back(
        {K{K::Fill, RECTL{100, 100, 900, 400}, {}}, K{K::Text, RECTL{100, 500, 900, 560}, u"Drawn"},
         K{K::Ellipse, RECTL{100, 600, 500, 900}, {}}, K{K::Line, RECTL{600, 600, 900, 900}, {}},
         K{K::Hatch, RECTL{100, 1000, 500, 1300}, {}}, K{K::Blit, RECTL{600, 1000, 900, 1300}, {}},
         K{K::Blit, RECTL{1000, 1000, 1016, 1016}, {}},
         K{K::ClippedFill, RECTL{100, 1400, 500, 1700}, {}}});
    const Printed p = Print(d);
    ASSERT_EQ(p.run.drawing.size(), 8u);
    for (size_t i = 0; i < p.run.drawing.size(); ++i) EXPECT_TRUE(p.run.drawing[i]) << i;
    ExpectWholeJob(p.spool, "RXPL");
    // "AN" the hatch, "Cq" the two pictures, "AC" the clip path sent once.
    const auto count = [&](const std::string& code) {
        size_t n = 0;
        for (size_t at = p.spool.find(code); at != std::string::npos;
             at = p.spool.find(code, at + 1))
            ++n;
        return n;
    };
    EXPECT_GE(count("AN"), 1u);
    EXPECT_GE(count("Cq"), 2u);
    EXPECT_GE(count("AC"), 1u);
    ExpectGolden("drawing_rich_page", p.spool);
}

TEST_F(DocumentPipelineTest, CollatedCopiesRepeatTheDocumentInOneJob) {
    const Printed p = Print(Pages(2), kPrinter, [](CoreDevice& d) {
        d.Devmode()->dmCopies = 3;
        d.Devmode()->dmCollate = DMCOLLATE_TRUE;
        d.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
    });
    ExpectWholeJob(p.spool, "RXPL");
    EXPECT_EQ(PageStarts(p.spool).size(), 6u);
    EXPECT_EQ(p.jobs.size(), 1u);
    ExpectGolden("copies_3_collated", p.spool);
}

TEST_F(DocumentPipelineTest, ReverseOrderPutsTheBlankBackSideFirst) {
    // Three pages two-sided: the last sheet has a blank back side, which in
    // reverse order is the first side that leaves. Also on a paper the
    // device database gives no range of its own (Letter, Legal on the
    // sample): the job is two-sided all the same.
    const struct {
        const char* paper;
        const char16_t* printer;
        const char* dqd;
    } papers[] = {{"A4", u"QZ Reverse", "qzreverse"},
                  {"Letter", u"QZ Reverse Letter", "qzreverseletter"},
                  {"Legal", u"QZ Reverse Legal", "qzreverselegal"}};
    for (const auto& paper : papers) {
        SCOPED_TRACE(paper.paper);
        InstallVariant(paper.printer, paper.dqd,
                       {{"ReverseOrder", "On"}, {"PaperSize", paper.paper}});
        const Printed p = Print(Pages(3), paper.printer, [](CoreDevice& d) {
            d.Devmode()->dmDuplex = DMDUP_VERTICAL;
            d.Devmode()->dmFields |= DM_DUPLEX;
        });
        ExpectWholeJob(p.spool, "RXPL");
        EXPECT_EQ(BlankFlags(p.spool), (std::vector<int>{1, 0, 0, 0}));
        // The sides as the page headers number them: the blank back, then
        // the last sheet's front, then the first sheet's back and front.
        std::vector<int> sides;
        for (size_t at : PageStarts(p.spool)) {
            uint16_t side = 0;
            std::memcpy(&side, p.spool.data() + at + 2 + 34, 2);
            sides.push_back(side);
        }
        EXPECT_EQ(sides, (std::vector<int>{2, 1, 2, 1}));
        if (std::string(paper.paper) == "A4") ExpectGolden("reverse_order_duplex", p.spool);
    }
}

// Jobs printed one after another in one process, as a spooler prints
// them: each job leaves with the copies its own DEVMODE asks for, whatever
// the job before it asked for.
TEST_F(DocumentPipelineTest, EachJobOfAProcessTakesItsOwnSettings) {
    InstallVariant(u"QZ Jobs", "qzjobs", {});
    for (const short copies : {3, 1, 2}) {
        SCOPED_TRACE(std::to_string(copies) + " copies");
        const Printed p = Print(Pages(2), u"QZ Jobs", [copies](CoreDevice& d) {
            d.Devmode()->dmCopies = copies;
            d.Devmode()->dmCollate = DMCOLLATE_TRUE;
            d.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
        });
        EXPECT_TRUE(p.run.endDoc);
        ExpectWholeJob(p.spool, "RXPL");
        EXPECT_EQ(PageStarts(p.spool).size(), 2u * copies);
    }
}

TEST_F(DocumentPipelineTest, ManualDuplexCompletesTheLastSheetWithABlankSide) {
    InstallVariant(u"QZ Manual", "qzmanual",
                   {{"ManualDuplex", "On"}, {"pfsst_ManualDuplex", "True"}});
    const Printed p = Print(Pages(3), u"QZ Manual", [](CoreDevice& d) {
        d.Devmode()->dmDuplex = DMDUP_VERTICAL;
        d.Devmode()->dmFields |= DM_DUPLEX;
    });
    ExpectWholeJob(p.spool, "RXPL");
    EXPECT_EQ(BlankFlags(p.spool), (std::vector<int>{0, 0, 0, 1}));
    ExpectGolden("manual_duplex", p.spool);
}

TEST_F(DocumentPipelineTest, ABookletFoldsFourPagesOntoOneSheet) {
    InstallVariant(u"QZ Booklet", "qzbooklet", {{"PageLayout", "Booklet"}});
    const Printed p = Print(Pages(4), u"QZ Booklet");
    ExpectWholeJob(p.spool, "RXPL");
    // Two sides of one sheet, two pages on each.
    EXPECT_EQ(PageStarts(p.spool).size(), 2u);
    size_t axes = 0;
    for (size_t at = p.spool.find("Aa"); at != std::string::npos; at = p.spool.find("Aa", at + 2))
        ++axes;
    EXPECT_GE(axes, 4u);
    ExpectGolden("booklet_4_pages", p.spool);
}

TEST_F(DocumentPipelineTest, APosterTilesOnePageOverFourSheets) {
    InstallVariant(u"QZ Poster", "qzposter", {{"PageLayout", "Poster"}, {"PosterMode", "2x2"}});
    const Printed p = Print(Pages(1), u"QZ Poster");
    ExpectWholeJob(p.spool, "RXPL");
    EXPECT_EQ(PageStarts(p.spool).size(), 4u);
    ExpectGolden("poster_2x2", p.spool);
}

// The private job escapes a sender that knows the device sends before the
// first drawing: with the gate open, two pages per sheet asked for through
// the layout escape put both pages of the document on one sheet, as the
// description's own setting does; the same document without the escape
// leaves two sheets.
TEST_F(DocumentPipelineTest, ALayoutEscapeBeforeTheFirstDrawingReachesTheJob) {
    const auto le32 = [](std::initializer_list<uint32_t> words) {
        std::vector<BYTE> bytes;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(w >> (8 * i)));
        return bytes;
    };
    const auto escape = [](ULONG number, std::vector<BYTE> input) {
        DocumentOp op(DocumentOp::Escape);
        op.escape = number;
        op.input = std::move(input);
        return op;
    };
    const struct {
        const char* name;
        std::vector<DocumentOp> escapes;
        size_t sheets;
    } kCases[] = {
        {"none", {}, 2},
        {"gate only", {escape(0x1071, le32({8, 1}))}, 2},
        {"two per sheet",
         {escape(0x1071, le32({8, 1})), escape(0x1074, le32({8, 0x1304 | (2u << 16)}))},
         1},
        {"two per sheet, then withdrawn",
         {escape(0x1071, le32({8, 1})), escape(0x1074, le32({8, 0x1304 | (2u << 16)})),
          escape(0x1074, le32({8, 0x1304}))},
         2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Document d = Pages(2);
        d.pages[0].insert(d.pages[0].begin(), c.escapes.begin(), c.escapes.end());
        const Printed p = Print(d);
        EXPECT_TRUE(p.run.endDoc);
        ASSERT_EQ(p.run.drawing.size(), c.escapes.size() + 4);
        for (size_t i = 0; i < c.escapes.size(); ++i) EXPECT_TRUE(p.run.drawing[i]) << i;
        ExpectWholeJob(p.spool, "RXPL");
        EXPECT_EQ(PageStarts(p.spool).size(), c.sheets);
    }
}

// A fax job sends the document once per destination of its destination
// file, each as a job of its own with header and trailer.
TEST_F(DocumentPipelineTest, AFaxGoesOutOnceForEachDestination) {
    std::string destinations(1442 + 2 * 742, '\0');
    destinations[16] = 2;  // the destination count
    std::memcpy(&destinations[1442], "0123456", 7);
    std::memcpy(&destinations[1442 + 742], "7654321", 7);
    WriteOnDriveC("Users/User/Fax/numbers.qfx", destinations);
    InstallVariant(u"QZ Fax", "qzfax",
                   {{"JobType", "Fax"},
                    {"SaveFolder", "\"C:/Users/User/Fax\""},
                    {"FaxDestinationFile", "\"numbers.qfx\""}});
    const Printed p = Print(Pages(2), u"QZ Fax");
    EXPECT_TRUE(p.run.endDoc);
    ASSERT_EQ(p.jobs.size(), 2u);
    for (const std::string& job : p.jobs) {
        ExpectWholeJob(job, "RXPL");
        EXPECT_EQ(PageStarts(job).size(), 2u);
    }
    ExpectGolden("fax_destination_1", p.jobs[0]);
    ExpectGolden("fax_destination_2", p.jobs[1]);
}

// The texts of the device-font text commands ("Dd": x and y, a byte, the
// character count and one width each, then the text's length and bytes;
// numbers big-endian) of a spool file, and their character counts.
struct SetText {
    std::string bytes;
    uint16_t characters;
};
std::vector<SetText> SetTexts(const std::string& spool) {
    auto be16 = [&](size_t at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(spool[at]) << 8 |
                                     static_cast<uint8_t>(spool[at + 1]));
    };
    std::vector<SetText> texts;
    for (size_t at = spool.find("Dd"); at != std::string::npos; at = spool.find("Dd", at + 2)) {
        size_t p = at + 2 + 8;
        if (p + 3 > spool.size() || spool[p] != 2) continue;
        const uint16_t count = be16(p + 1);
        p += 3 + 4 * size_t{count};
        if (p + 2 > spool.size()) continue;
        const uint16_t length = be16(p);
        if (p + 2 + length > spool.size()) continue;
        texts.push_back({spool.substr(p + 2, length), count});
    }
    return texts;
}

// A fax with a cover sheet: each destination's job starts with a cover page
// that sets the cover's texts in the device's fonts, its own addressee on
// each, converted to the machine's ANSI code page as the device reads them.
TEST_F(DocumentPipelineTest, EachFaxDestinationGetsItsOwnCoverSheet) {
    auto wide = [](std::string& block, size_t at, std::u16string_view text) {
        std::memcpy(&block[at], text.data(), text.size() * 2);
    };
    std::string destinations(1442 + 2 * 742, '\0');
    destinations[16] = 2;
    wide(destinations, 18, u"Zentrale S\u00fcd");          // the sender
    wide(destinations, 100, u"\uff10\uff13\uff11\uff12");  // full-width digits
    const size_t first = 1442, second = 1442 + 742;
    destinations[first + 2] = 2;  // number kind 2: the sender's prefix of kind 2
    wide(destinations, first + 4, u"\u5c71\u7530 \u592a\u90ce");  // Yamada Taro
    wide(destinations, first + 134, u"Caf\u00e9 M\u00fcller");
    wide(destinations, first + 264, u"5550100");
    destinations[second] = 1;  // an address without a fax number
    wide(destinations, second + 4, u"Ren\u00e9e");
    wide(destinations, second + 264, u"5550200");
    WriteOnDriveC("Users/User/Fax/numbers.qfx", destinations);
    InstallVariant(u"QZ Fax Cover", "qzfaxcover",
                   {{"JobType", "Fax"},
                    {"SaveFolder", "\"C:/Users/User/Fax\""},
                    {"FaxDestinationFile", "\"numbers.qfx\""},
                    {"FaxCoverSheet", "On"},
                    {"FaxCoverTitle", "\"Offer\""},
                    {"FaxCoverPriority", "Urgent"},
                    {"FaxCoverNumberPrefix", "On"},
                    {"FaxPrefixKind2", "\"0\""},
                    {"FaxCoverNote1", "\"See the two pages\""}});
    auto texts = [](const std::string& job) {
        std::vector<std::string> out;
        for (const SetText& t : SetTexts(job)) out.push_back(t.bytes);
        return out;
    };
    using Strings = std::vector<std::string>;
    {
        // The ANSI code page 1252: what it has (e, u with accents) as its
        // bytes, what it lacks as "?"; full-width digits become their
        // narrow look-alikes (the best fit of the conversion).
        const Printed p = Print(Pages(2), u"QZ Fax Cover");
        EXPECT_TRUE(p.run.endDoc);
        ASSERT_EQ(p.jobs.size(), 2u);
        for (const std::string& job : p.jobs) {
            ExpectWholeJob(job, "RXPL");
            EXPECT_EQ(PageStarts(job).size(), 3u);  // the cover and the two pages
            // The database's resource file comes first on the cover.
            EXPECT_NE(job.find("AR"), std::string::npos);
        }
        EXPECT_EQ(
            texts(p.jobs[0]),
            (Strings{"FAX", "Offer", "To:", "?? ??", "URGENT", "Company:", "Caf\xe9 M\xfcller",
                     "Fax number:", "05550100", "Notes:", "See the two pages", "From:",
                     "Zentrale S\xfc"
                     "d",
                     "Sender fax:", "0312"}));
        EXPECT_EQ(texts(p.jobs[1]),
                  (Strings{"FAX", "Offer", "To:",
                           "Ren\xe9"
                           "e",
                           "URGENT", "Company:", "Notes:", "See the two pages", "From:",
                           "Zentrale S\xfc"
                           "d",
                           "Sender fax:", "0312"}));
        ExpectGolden("fax_cover_1", p.jobs[0]);
        ExpectGolden("fax_cover_2", p.jobs[1]);
    }
    {
        // The double-byte code page 932: the name in Shift-JIS, each
        // double-byte character one character with one width.
        // (The job's end deleted the destination file: it is written again.)
        WriteOnDriveC("Users/User/Fax/numbers.qfx", destinations);
        setAnsiCodePage(932);
        const Printed p = Print(Pages(1), u"QZ Fax Cover");
        setAnsiCodePage(1252);
        EXPECT_TRUE(p.run.endDoc);
        // The first destination's job is the document's own.
        const std::vector<SetText> set = SetTexts(p.spool);
        ASSERT_GE(set.size(), 4u);
        EXPECT_EQ(set[3].bytes, "\x8e\x52\x93\x63\x20\x91\xbe\x98\x59");
        EXPECT_EQ(set[3].characters, 5);
        // Full-width digits are double-byte characters of code page 932.
        EXPECT_EQ(set.back().bytes, "\x82\x4f\x82\x52\x82\x50\x82\x51");
        EXPECT_EQ(set.back().characters, 4);
    }
}

// The tops of the filled rectangles whose left edge is 100 and right edge
// 900, in the order they appear: "Cg" with four big-endian floats as the
// device library writes a rectangle, or "CG" with four big-endian 16-bit
// numbers as the encoder's byte form holds it (left, top, right, bottom).
std::vector<int> RectangleTops(const std::string& spool, bool byteForm) {
    const auto u8 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(spool[at]));
    };
    const auto be16 = [&](size_t at) { return static_cast<int>(u8(at) << 8 | u8(at + 1)); };
    const auto beFloat = [&](size_t at) {
        const uint32_t bits = u8(at) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    std::vector<int> tops;
    const char* letters = byteForm ? "CG" : "Cg";
    const size_t size = byteForm ? 10 : 18;
    for (size_t p = spool.find(letters); p != std::string::npos; p = spool.find(letters, p + 1)) {
        if (p + size > spool.size()) break;
        if (byteForm && be16(p + 2) == 100 && be16(p + 6) == 900) tops.push_back(be16(p + 4));
        if (!byteForm && beFloat(p + 2) == 100.0f && beFloat(p + 10) == 900.0f)
            tops.push_back(static_cast<int>(beFloat(p + 6)));
    }
    return tops;
}

// A job saved to a folder leaves as a file there; the printer is sent the
// form's job. The form is the document's first page: its drawing is in the
// file once, in the encoder's byte form, and the second page's is not.
TEST_F(DocumentPipelineTest, AJobSavedToAFolderBecomesAFileThere) {
    InstallVariant(u"QZ Save", "qzsave",
                   {{"SaveToFolder", "On"},
                    {"SaveFolder", "\"C:/Users/User/Saved\""},
                    {"SaveFileName", "\"report\""}});
    // Page k (from 0) fills a rectangle whose top is 100 + 20 k.
    Document document = Pages(3);
    for (size_t k = 0; k < document.pages.size(); ++k)
        document.pages[k][0].rect.top += static_cast<LONG>(20 * k);
    const Printed p = Print(document, u"QZ Save");
    EXPECT_TRUE(p.run.endDoc);
    const std::filesystem::path folder = qz::NativePath(u"C:\\Users\\User\\Saved");
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".qfd");
    std::ifstream in(files[0], std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file as the encoder writes it: the job start, the header, the
    // first page's start, the trailer and the job end.
    EXPECT_EQ(saved.rfind("EA", 0), 0u);
    EXPECT_NE(saved.find(std::string(kUel) + "@PJL COMMENT"), std::string::npos);
    EXPECT_EQ(PageStarts(saved).size(), 1u);
    const std::string tail = std::string(kUel) + "@PJL EOJ\nEB";
    ASSERT_GE(saved.size(), tail.size());
    EXPECT_EQ(saved.compare(saved.size() - tail.size(), tail.size(), tail), 0);
    // The form's drawing, after its page start and before the trailer.
    EXPECT_EQ(RectangleTops(saved, true), (std::vector<int>{100}));
    EXPECT_EQ(RectangleTops(saved, false), (std::vector<int>{}));
    const size_t drawing = saved.find(std::string("CG\0\x64\0\x64", 6));
    ASSERT_NE(drawing, std::string::npos);
    EXPECT_LT(PageStarts(saved)[0], drawing);
    EXPECT_LT(drawing, saved.size() - tail.size());
    ExpectGolden("saved_to_folder_file", saved);
    // The printer gets the form's job: its first page's start, no page shown;
    // the form drawn by the device library, and, as the file is written
    // while printing, its byte form as well.
    EXPECT_EQ(p.spool.rfind(std::string(kUel) + "@PJL COMMENT", 0), 0u);
    EXPECT_EQ(p.spool.find("FB"), std::string::npos);
    EXPECT_EQ(RectangleTops(p.spool, false), (std::vector<int>{100}));
    EXPECT_EQ(RectangleTops(p.spool, true), (std::vector<int>{100}));
    ExpectGolden("saved_to_folder_job", p.spool);
}

// A secure job whose passcode its DEVMODE keeps: the device gets the job held
// under the passcode in its protected form ("HOLDKEY"); neither the spool
// data nor the DEVMODE holds the passcode as typed.
TEST_F(DocumentPipelineTest, ASecureJobCarriesItsPasscodeOnlyProtected) {
    InstallVariant(u"QZ Secure", "qzsecure",
                   {{"JobType", "SecurePrint"},
                    {"SecurePrintUserID", "\"ann\""},
                    {"SecurePrintPasscode", "\"4711\""}});
    std::vector<BYTE> devmode;
    const Printed p =
        Print(Pages(1), u"QZ Secure", [&](CoreDevice& device) { devmode = device.devmode; });
    EXPECT_TRUE(p.run.endDoc);
    const std::string key = "@PJL SET HOLDKEY=\"" + Qzpf::EncodeProtectedValue("4711") + "\"";
    EXPECT_NE(p.spool.find(key), std::string::npos) << p.spool.substr(0, 600);
    for (const std::string& bytes : {p.spool, std::string(devmode.begin(), devmode.end())}) {
        EXPECT_EQ(bytes.find("4711"), std::string::npos);
        EXPECT_EQ(bytes.find(std::string("4\0"
                                         "7\0"
                                         "1\0"
                                         "1\0",
                                         8)),
                  std::string::npos);
    }
}

// The application resets its device context between the first and the
// second page (ResetDC): the document's job, store and drawer move to the new
// device context and the document goes on in the same job.
TEST_F(DocumentPipelineTest, AResetBetweenPagesKeepsTheJob) {
    Document d = Pages(3);
    d.resetBeforePage = {1, 2};
    const Printed p = Print(d);
    EXPECT_EQ(p.run.resets, (std::vector<HRESULT>{S_OK, S_OK}));
    EXPECT_TRUE(p.run.endDoc);
    ExpectWholeJob(p.spool, "RXPL");
    EXPECT_EQ(PageStarts(p.spool).size(), 3u);
    EXPECT_EQ(p.jobs.size(), 1u);
    ExpectGolden("reset_between_pages", p.spool);
}

// The spooler stops taking the job's bytes (a full disk) after its first
// pages: the end of the document fails and the job is withdrawn, instead of
// a job that looks printed and lacks its end.
TEST_F(DocumentPipelineTest, AJobTheSpoolerCannotTakeWholeFailsItsEnd) {
    size_t taken = 0;
    qz::SetWritePrinterFault([&taken](DWORD, DWORD count) -> int64_t {
        if (taken > 1500) return -1;
        taken += count;
        return count;
    });
    const Printed p = Print(Pages(4));
    qz::SetWritePrinterFault(nullptr);
    EXPECT_TRUE(p.run.startDoc);
    EXPECT_FALSE(p.run.endDoc);
    EXPECT_TRUE(p.spool.empty());
    EXPECT_TRUE(p.jobs.empty());
}

// A page the application draws nothing on still leaves as a sheet side.
TEST_F(DocumentPipelineTest, AnEmptyPageStillLeaves) {
    Document d = Pages(3);
    d.pages[1].clear();
    const Printed p = Print(d);
    EXPECT_EQ(p.run.sendPages, (std::vector<BOOL>{TRUE, TRUE, TRUE}));
    EXPECT_TRUE(p.run.endDoc);
    ExpectWholeJob(p.spool, "RXPL");
    EXPECT_EQ(PageStarts(p.spool).size(), 3u);
}

// The job header names the document when its name fits 260 characters.
TEST_F(DocumentPipelineTest, DocumentNamesUpTo260Characters) {
    for (size_t length : {size_t{260}, size_t{261}}) {
        Document d = Pages(1);
        d.name = std::u16string(length, u'd');
        const Printed p = Print(d);
        EXPECT_TRUE(p.run.endDoc);
        const bool named =
            p.spool.find("DNAME=" + std::string(length, 'd') + "\n") != std::string::npos;
        EXPECT_EQ(named, length == 260) << length;
    }
}

// A page of one 24-bit bitmap (8 x 2 pixels) blitted with SRCCOPY.
Document BlitPage(std::string* pixels) {
    qz::unidrv::DocumentOp blit(DocumentOp::Blit, RECTL{200, 200, 280, 220});
    blit.image.format = 5;  // BMF_24BPP
    blit.image.size = SIZEL{8, 2};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c : {x * 30, 90 + y * 40, 250 - x * 20})  // blue, green, red
                blit.image.rows.push_back(static_cast<BYTE>(c));
    pixels->assign(blit.image.rows.begin(), blit.image.rows.end());
    Document d;
    d.name = u"bitmap";
    d.pages.push_back({blit});
    return d;
}

// With the image-processing module switched on (setting item 291) and the
// package's module installed, the page's bands are queued, analysed and
// converted by the module (the recording fake turns every byte into 255
// minus itself) before they leave; without it the driver converts them.
TEST_F(DocumentPipelineTest, TheImageModuleConvertsThePagesBands) {
    const std::filesystem::path module = qz::NativePath(qz::kDriverFolder) / "qzkri.so";
    std::filesystem::create_directories(module.parent_path());
    std::filesystem::copy_file(std::filesystem::path(QZ_FAKES_DIR) / "kri" / "qzkrifake.so",
                               module);
    const std::filesystem::path log = root() / "kri.log";
    setenv("QZ_FAKE_KRI_LOG", log.c_str(), 1);
    std::string pixels;
    const Document d = BlitPage(&pixels);
    std::string inverted = pixels;
    for (char& c : inverted) c = static_cast<char>(255 - static_cast<uint8_t>(c));

    // (In colour: in grey the driver would turn the pixels into ink.)
    InstallVariant(u"QZ Plain", "qzplain", {{"OutputColor", "Color"}});
    const Printed plain = Print(d, u"QZ Plain");
    EXPECT_NE(plain.spool.find(pixels), std::string::npos);
    EXPECT_EQ(plain.spool.find(inverted), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(log));  // the module is not loaded

    InstallVariant(u"QZ Module", "qzmodule", {{"ImageProcessing", "On"}});
    const Printed converted = Print(d, u"QZ Module");
    unsetenv("QZ_FAKE_KRI_LOG");
    EXPECT_TRUE(converted.run.endDoc);
    EXPECT_EQ(converted.run.drawing, (std::vector<BOOL>{TRUE}));
    EXPECT_NE(converted.spool.find(inverted), std::string::npos);
    EXPECT_EQ(converted.spool.find(pixels), std::string::npos);
    std::ifstream in(log);
    const std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* call : {"LoadKRI32(", "CreateParam_Begin32(", "CreateParam32(8x2",
                             "CreateParam_End32 -> 0", "ColorConvert32(8x2"})
        EXPECT_NE(calls.find(call), std::string::npos) << call << "\n" << calls;
}

// The job's colour mode (the description's "OutputColor") decides how the
// page's bitmap and the application's pictures leave: in colour the bitmap's
// pixels go out as they are; in grey each pixel becomes one grey byte; and a
// picture escape is taken only where the page's colour is decided by
// detection ("Auto") or the page is already known monochrome, each picture
// then going out as its own file's bytes behind its image command.
TEST_F(DocumentPipelineTest, TheColourModeDecidesHowImagesAndPicturesLeave) {
    std::string pixels;
    Document d = BlitPage(&pixels);
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 12; ++i)
        for (int c : {40 * i, 255 - 20 * i, 128}) rgb.push_back(static_cast<uint8_t>(c));
    // In grey each pixel is one byte of ink: 255 less its luminance
    // (0.30 red, 0.59 green, 0.11 blue in 8-bit fractions).
    std::string ink;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        const auto b = static_cast<uint8_t>(pixels[i]), g = static_cast<uint8_t>(pixels[i + 1]),
                   r = static_cast<uint8_t>(pixels[i + 2]);
        ink.push_back(static_cast<char>(255 - ((77 * r + 151 * g + 28 * b) >> 8)));
    }
    const std::string png = picturetest::Png(6, 2, rgb), jpeg = picturetest::Jpeg(6, 2, rgb);
    for (const auto& [data, compression, y] :
         {std::tuple{png, BI_PNG, 2000}, std::tuple{jpeg, BI_JPEG, 2400}})
        for (const picturetest::PictureEscape& e : picturetest::PictureEscapes(
                 data, compression, 6, 2, 24, 300, static_cast<uint16_t>(y))) {
            DocumentOp op(DocumentOp::Escape);
            op.escape = e.escape;
            op.input = e.input;
            d.pages[0].push_back(op);
        }
    const struct {
        const char* option;
        const char16_t* printer;
        const char* renderMode;  // the job header's; none when null
        bool colourPixels;
        bool picturesTaken;
        char pageColour;
    } kCases[] = {
        {"Color", u"QZ Color", "COLOR", true, false, 2},
        {"Gray", u"QZ Gray", "GRAYSCALE", false, true, 1},
        {"Auto", u"QZ Auto", "COLOR", true, true, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.option);
        InstallVariant(c.printer, std::string("qzcolour") + c.option, {{"OutputColor", c.option}});
        const Printed p = Print(d, c.printer);
        EXPECT_TRUE(p.run.endDoc);
        ExpectWholeJob(p.spool, "RXPL");
        // The header's render mode (full colour is colour).
        EXPECT_EQ(p.spool.find("RENDERMODE=") == std::string::npos, !c.renderMode);
        if (c.renderMode)
            EXPECT_NE(p.spool.find(std::string("RENDERMODE=") + c.renderMode + "\n"),
                      std::string::npos);
        // The blit, then the gate and the picture twice: a picture answers
        // its transfer ID when taken, 0 when not.
        const BOOL taken = c.picturesTaken;
        EXPECT_EQ(p.run.drawing, (std::vector<BOOL>{TRUE, TRUE, taken, TRUE, taken}));
        EXPECT_EQ(p.spool.find(pixels) != std::string::npos, c.colourPixels);
        EXPECT_EQ(p.spool.find(ink) != std::string::npos, !c.colourPixels);
        // The page header's colour: 1 monochrome, 2 colour (the bitmap and
        // the pictures make the detected page a colour one).
        const std::vector<size_t> pages = PageStarts(p.spool);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(p.spool[pages[0] + 2 + kBlockA + kOutputRecord + 4], c.pageColour);
        EXPECT_EQ(p.spool.find(png) != std::string::npos, c.picturesTaken);
        EXPECT_EQ(p.spool.find(jpeg) != std::string::npos, c.picturesTaken);
        ExpectGolden(std::string("colour_mode_") + c.option, p.spool);
    }
}

TEST_F(DocumentPipelineTest, AnAbortedDocumentLeavesNoJob) {
    Document d = Pages(2);
    d.abort = true;
    const Printed p = Print(d);
    EXPECT_TRUE(p.run.startDoc);
    EXPECT_TRUE(p.spool.empty());
    EXPECT_TRUE(p.jobs.empty());
}

}  // namespace
}  // namespace qztest
