// The fax cover sheet's page as it leaves for the render plug-in: the
// PostScript and PCL XL page header and trailer as golden bytes, the item's
// layout with every unused byte zeroed, and a whole cover page drawn from a
// fax dialog's record through the sample printer.
#include "config/printtime/fax_cover_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "config/printtime/doc_event.h"
#include "config/printtime/testing/packet_reader.h"
#include "config/testing/display_fixture.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/model/data_mgr.h"
#include "testing/ps_injection.h"

namespace qztest {
namespace fax_cover {
namespace {

std::string Bytes(std::string_view text) {
    return std::string(text);
}

TEST(FaxCoverBuffer, GrowsAsTheOutputSinkAndShipsOnlyZerosAfterItsData) {
    struct Case {
        std::vector<size_t> appends;
        DWORD capacity;
    };
    const Case cases[] = {
        {{}, 1024}, {{1023}, 1024}, {{1024}, 3072}, {{2048}, 4096}, {{1000, 30}, 2048},
    };
    for (const Case& c : cases) {
        Qzpf::CFaxCoverBuffer buffer;
        size_t total = 0;
        for (size_t n : c.appends) {
            buffer.Append(std::string(n, 'x'));
            total += n;
        }
        EXPECT_EQ(buffer.Capacity(), c.capacity) << total;
        const std::vector<BYTE> item = buffer.ToItem();
        ASSERT_EQ(item.size(), c.capacity + 12u);
        DWORD length, capacity;
        std::memcpy(&length, item.data(), 4);
        std::memcpy(&capacity, item.data() + 4, 4);
        EXPECT_EQ(length, total);
        EXPECT_EQ(capacity, c.capacity);
        EXPECT_TRUE(std::all_of(item.begin() + 8, item.begin() + 8 + static_cast<long>(total),
                                [](BYTE b) { return b == 'x'; }));
        EXPECT_TRUE(std::all_of(item.begin() + 8 + static_cast<long>(total), item.end(),
                                [](BYTE b) { return b == 0; }));
    }
}

// The destination list is given only where the fax dialog's record has one.
TEST(FaxCoverData, TheDestinationListOnlyWhereTheRecordHasOne) {
    std::vector<std::u16string> list;
    EXPECT_FALSE(Qzpf::FaxCoverSheetData().GetDestinationList(list));
    Qzpf::FaxCoverSheetRecord record{};
    record.coverSheet = 1;
    Qzpf::FaxCoverSheetData without;
    without.Take(&record);
    EXPECT_FALSE(without.GetDestinationList(list));
    static const WCHAR entries[] = u"0301234\0000305678\0";
    record.destinationList = entries;
    Qzpf::FaxCoverSheetData with;
    with.Take(&record);
    ASSERT_TRUE(with.GetDestinationList(list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"0301234", u"0305678"}));
}

TEST(FaxCoverInjection, PostScriptPageHeaderAndTrailer) {
    Qzpf::CDFaxCoverSheetInjection_PS ps;
    Qzpf::CFaxCoverBuffer text;
    ps.WriteHeader("A4", 210000, 297000, 600, 600, text);
    ps.WriteTrailer(text);
    EXPECT_EQ(Bytes(text.Data()),
              "%%DFax Cover Sheet\r\nsave\r\n<</PageSize [595 842]>>setpagedevice\r\n"
              "0 842 translate\r\n1.00 -1.00 scale\r\n0.12 0.12 scale\r\n"
              "showpage\r\nrestore\r\n");
    Qzpf::CFaxCoverBuffer letter;
    ps.WriteHeader("Letter", 215900, 279400, 300, 1200, letter);
    EXPECT_NE(Bytes(letter.Data()).find("<</PageSize [612 792]>>setpagedevice\r\n0 792 translate"),
              std::string::npos);
    EXPECT_NE(Bytes(letter.Data()).find("0.24 0.06 scale\r\n"), std::string::npos);
    // No resolution: no division by zero.
    Qzpf::CFaxCoverBuffer none;
    ps.WriteHeader("A4", 0, 0, 0, 0, none);
    EXPECT_NE(Bytes(none.Data()).find("1.00 1.00 scale\r\n"), std::string::npos);
}

TEST(FaxCoverInjection, PclXlPageHeaderAndTrailer) {
    Qzpf::CDFaxCoverSheetInjection_PCL pcl;
    struct Case {
        const char* paper;
        std::string bytes;
    };
    const Case cases[] = {
        {"Letter", std::string("\xC0\x00\xF8\x28\xC0\x00\xF8\x25\xC0\x01\xF8\x26\x43\x61", 14)},
        {"A4", std::string("\xC0\x00\xF8\x28\xC0\x02\xF8\x25\xC0\x01\xF8\x26\x43\x61", 14)},
        {"", std::string("\xC0\x00\xF8\x28", 4)},
    };
    for (const Case& c : cases) {
        Qzpf::CFaxCoverBuffer text;
        pcl.WriteHeader(c.paper, 215900, 279400, 600, 600, text);
        pcl.WriteTrailer(text);
        EXPECT_EQ(Bytes(text.Data()), c.bytes + "\x60\x44") << c.paper;
    }
    EXPECT_EQ(Qzpf::CoverPaperName(0), "A4");
    EXPECT_EQ(Qzpf::CoverPaperName(1), "Letter");
    EXPECT_EQ(Qzpf::CoverPaperName(2), "");
    EXPECT_EQ(Qzpf::MicrometresToPixels(210000, 96), 794);
    EXPECT_EQ(Qzpf::MicrometresToPixels(297000, 96), 1123);
}

class FaxCoverPages : public DisplayTest {
  protected:
    // A fax dialog's record: texts A to E, a destination list of three.
    Qzpf::FaxCoverSheetData Cover(BYTE firstBlock, BYTE destinationKind) {
        static const WCHAR list[] = u"0301234\0000305678\0000309999\0";
        Qzpf::FaxCoverSheetRecord record{};
        record.coverSheet = 1;
        record.paperKind = 0;
        record.destinationKind = destinationKind;
        record.firstBlock = firstBlock;
        record.destinationList = list;
        record.destinationText = u"Head office";
        record.comment = u"Please forward (urgent) \\ today";
        record.blocks[0] = u"Alice Example";
        record.blocks[1] = u"Example Ltd.";
        record.blocks[2] = u"0301111";
        record.blocks[3] = u"0302222";
        record.blocks[4] = u"Sales";
        Qzpf::FaxCoverSheetData data;
        data.Take(&record);
        return data;
    }
};

TEST_F(FaxCoverPages, ACoverPageIsWrappedInItsLanguagesHeaderAndTrailer) {
    Qzpf::CDataMgr& data = Bind();
    // The job's DEVMODE gives the drawing target's resolution.
    std::vector<BYTE> job = document_;
    reinterpret_cast<DEVMODEW*>(job.data())->dmPrintQuality = 600;
    reinterpret_cast<DEVMODEW*>(job.data())->dmYResolution = 600;
    const DEVMODEW* devmode = reinterpret_cast<const DEVMODEW*>(job.data());
    for (const char* pdl : {"PS", "PCL"}) {
        Set("PDLKind", pdl);
        Qzpf::CFaxCoverBuffer page;
        Qzpf::CFaxCoverSheetJobGenerator().Generate(page, &data, printer_, Cover(1, 1), devmode);
        const std::string text(page.Data());
        ASSERT_FALSE(text.empty()) << pdl;
        if (std::string(pdl) == "PS") {
            EXPECT_EQ(text.rfind("%%DFax Cover Sheet\r\nsave\r\n", 0), 0u);
            EXPECT_NE(text.find("<</PageSize [595 842]>>setpagedevice\r\n0 842 translate\r\n"
                                "1.00 -1.00 scale\r\n0.12 0.12 scale\r\n"),
                      std::string::npos)
                << text.substr(0, 200);
            EXPECT_EQ(text.substr(text.size() - 19), "showpage\r\nrestore\r\n");
            // The drawn blocks are filled paths between them.
            EXPECT_NE(text.find("fill"), std::string::npos) << text.substr(0, 400);
        } else {
            EXPECT_EQ(text.rfind(std::string("\xC0\x00\xF8\x28\xC0\x02\xF8\x25", 8), 0), 0u);
            EXPECT_EQ(text.substr(text.size() - 2), "\x60\x44");
            EXPECT_GT(text.size(), 16u);
        }
    }
    // A language without a cover page, or nothing to draw on: an empty page.
    Set("PDLKind", "RXPL");
    Qzpf::CFaxCoverBuffer none;
    Qzpf::CFaxCoverSheetJobGenerator().Generate(none, &data, printer_, Cover(1, 1), devmode);
    EXPECT_TRUE(none.Data().empty());
    Set("PDLKind", "PS");
    Qzpf::CFaxCoverSheetJobGenerator().Generate(none, &data, printer_, Cover(1, 1), nullptr);
    EXPECT_TRUE(none.Data().empty());
    EXPECT_EQ(none.ToItem().size(), 1036u);
}

// The PostScript cover page is a page of its own in front of the fax job:
// run alone through Ghostscript it interprets without an error and draws
// one page, also with texts that would end a PostScript string or comment
// (the texts go out as filled outlines, never as strings).
TEST_F(FaxCoverPages, APostScriptCoverPageRunsInGhostscript) {
    Qzpf::CDataMgr& data = Bind();
    Set("PDLKind", "PS");
    std::vector<BYTE> job = document_;
    reinterpret_cast<DEVMODEW*>(job.data())->dmPrintQuality = 600;
    reinterpret_cast<DEVMODEW*>(job.data())->dmYResolution = 600;
    static const WCHAR list[] = u"0301234)\0000305678 %%EOF\0";
    Qzpf::FaxCoverSheetRecord record{};
    record.coverSheet = 1;
    record.destinationKind = 1;
    record.firstBlock = 1;
    record.destinationList = list;
    record.destinationText = u"";
    record.comment = u"Line one) showpage (\r\n%!PS\r\n\\ (unbalanced";
    record.blocks[0] = u"Alice (Example";
    record.blocks[1] = u"Example Ltd.";
    record.blocks[2] = u"0301111";
    record.blocks[3] = u"0302222";
    record.blocks[4] = u"Sales";
    Qzpf::FaxCoverSheetData cover;
    cover.Take(&record);
    Qzpf::CFaxCoverBuffer page;
    Qzpf::CFaxCoverSheetJobGenerator().Generate(page, &data, printer_, cover,
                                                reinterpret_cast<const DEVMODEW*>(job.data()));
    const std::string text(page.Data());
    ASSERT_NE(text.find("fill"), std::string::npos);
    EXPECT_EQ(text.find("showpage ("), std::string::npos);
    ASSERT_TRUE(HaveGhostscript());
    const std::string whole = "%!PS-Adobe-3.0\r\n" + text;
    const GhostscriptRun parsed = RunGhostscript(whole, root() / "gs", "cover", 0);
    EXPECT_TRUE(parsed.Ok()) << parsed.output;
    const GhostscriptRun drawn = RunGhostscript(whole, root() / "gs", "cover", 20);
    EXPECT_TRUE(drawn.Ok()) << drawn.output;
    EXPECT_EQ(drawn.pngs.size(), 1u);
}

TEST_F(FaxCoverPages, OnlyTheBlocksTheRecordAsksForAreDrawn) {
    Qzpf::CDataMgr& data = Bind();
    Set("PDLKind", "PS");
    const DEVMODEW* devmode = reinterpret_cast<const DEVMODEW*>(document_.data());
    const auto page = [&](BYTE firstBlock, BYTE destinationKind, bool list, bool comment) {
        static const WCHAR entries[] = u"0301234\0000305678\0";
        Qzpf::FaxCoverSheetRecord record{};
        record.coverSheet = 1;
        record.destinationKind = destinationKind;
        record.firstBlock = firstBlock;
        record.destinationList = list ? entries : u"\0";
        record.destinationText = u"Head office";
        record.comment = comment ? u"Call back" : u"";
        record.blocks[0] = u"Alice Example";
        Qzpf::FaxCoverSheetData cover;
        cover.Take(&record);
        Qzpf::CFaxCoverBuffer out;
        Qzpf::CFaxCoverSheetJobGenerator().Generate(out, &data, printer_, cover, devmode);
        return std::string(out.Data());
    };
    // Nothing asked for: the page header and trailer alone.
    const std::string empty = page(0, 0, false, false);
    EXPECT_EQ(empty.find("fill"), std::string::npos) << empty;
    // A destination text counts only for kind 2, a list only for kind 1.
    EXPECT_EQ(page(0, 1, false, false), empty);
    EXPECT_NE(page(0, 2, false, false), empty);
    EXPECT_NE(page(0, 1, true, false), empty);
    EXPECT_EQ(page(0, 2, true, false), page(0, 2, false, false));
    // The first block only with its flag; the comment on its own.
    EXPECT_EQ(page(0, 0, false, false), page(0, 0, false, false));
    EXPECT_NE(page(1, 0, false, false), empty);
    EXPECT_NE(page(0, 0, false, true), empty);
    // A text of the first block that draws nothing (blanks only) ends the
    // page there: neither the destinations nor the comment follow.
    const auto blankFirst = [&](bool comment) {
        Qzpf::FaxCoverSheetRecord record{};
        record.coverSheet = 1;
        record.destinationKind = 2;
        record.firstBlock = 1;
        record.destinationList = u"\0";
        record.destinationText = u"Head office";
        record.comment = comment ? u"Call back" : u"";
        record.blocks[0] = u"   ";
        Qzpf::FaxCoverSheetData cover;
        cover.Take(&record);
        Qzpf::CFaxCoverBuffer out;
        Qzpf::CFaxCoverSheetJobGenerator().Generate(out, &data, printer_, cover, devmode);
        return std::string(out.Data());
    };
    EXPECT_NE(blankFirst(false), empty);
    EXPECT_EQ(blankFirst(true), blankFirst(false));
}

TEST_F(FaxCoverPages, TheEventObjectAddsTheItemOnlyWhenACoverSheetIsWanted) {
    Bind();
    Qzpf::CDocEventPCLZLT event(printer_);
    event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(document_.data()), document_.size(), false);
    event.ApplyToModel();
    Qzpf::CRenderSendData packet;
    EXPECT_EQ(event.AddFaxCoverSheetItem(packet), -1);
    Qzpf::FaxCoverSheetRecord record{};
    event.FaxCover().Take(&record);
    EXPECT_EQ(event.AddFaxCoverSheetItem(packet), -1);
    record.coverSheet = 1;
    event.FaxCover().Take(&record);
    ASSERT_EQ(event.AddFaxCoverSheetItem(packet), 1);
    DWORD size = 0;
    const BYTE* bytes = nullptr;
    packet.GetPacket(&size, &bytes);
    std::vector<PacketItem> items;
    ASSERT_TRUE(ReadPacket({bytes, size}, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, Qzpf::kItemFaxCoverSheet);
    // The sample's language has no cover page: an empty page of capacity 1024.
    ASSERT_EQ(items[0].data.size(), 1036u);
    EXPECT_TRUE(
        std::all_of(items[0].data.begin() + 8, items[0].data.end(), [](BYTE b) { return b == 0; }));
}

}  // namespace
}  // namespace fax_cover
}  // namespace qztest
