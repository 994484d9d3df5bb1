/*
 * Builds job-information records, writes them out as text and compares the result with lines
 * spelled out by hand. The first tests fill a record directly through its setters, the
 * JobItemsTest ones fill it from a job state, and the last ones check the trailer that puts the
 * block between the UEL and the EOJ command. Whole and Pieces drive the writer, once with ample
 * room and once with little. Many tests write the same record several times, so they also depend
 * on the writer starting again at the first line after a finished block.
 */
#include "render/jobinfo/job_info_comment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "render/host/render_pdev.h"
#include "render/jobinfo/job_trailer.h"

namespace {

// Frees through the record's own function when a Record leaves scope, also when a failed ASSERT
// returns early.
struct Free {
    void operator()(JOB_INFO_COMMENT* r) const { FreeJobInfoComment(r); }
};
using Record = std::unique_ptr<JOB_INFO_COMMENT, Free>;

// The whole block in one unlimited write.
std::string Whole(JOB_INFO_COMMENT* r) {
    // One MiB is ample: the longest block here has 1700 page lines of roughly 75 bytes, about
    // 130000 in all.
    std::string buffer(1 << 20, '\0');
    int more = 1;
    const size_t n = WriteJobInfoComments(r, buffer.data(), buffer.size(), &more);
    // Lines left over would make the returned text incomplete and the comparisons built on it
    // misleading.
    EXPECT_EQ(more, 0);
    buffer.resize(n);
    return buffer;
}

// The block in pieces of at most `size` bytes.
std::vector<std::string> Pieces(JOB_INFO_COMMENT* r, size_t size) {
    // Empty pieces are kept rather than dropped, so that a caller can notice a write that made no
    // progress.
    std::vector<std::string> pieces;
    int more = 1;
    while (more) {
        std::string buffer(size, '\0');
        const size_t n = WriteJobInfoComments(r, buffer.data(), size, &more);
        buffer.resize(n);
        pieces.push_back(buffer);
        // Ends the loop if the writer never clears the flag, for instance because a line does not
        // fit the size; the test then fails instead of hanging.
        if (pieces.size() > 100000) break;
    }
    return pieces;
}

// The start of each line of the block, 23 characters with its closing space.
constexpr const char* P = "@PJL COMMENT QZJOBINFO ";

// Lines follow the slot order, and VERSION, BEGIN and END appear though no setter was called for
// them. Setting an item does not guarantee a line: a value its slot cannot express is left out.
// Without pages there is neither a PHYSICALPAGES line nor a PAGEINFO section. Hole code 1 reads
// TWO, and location 0 leaves out the LOCATION part.
TEST(JobInfoComment, JobWithoutPages) {
    Record r(CreateJobInfoComment());
    SetJobInfoPdl(r.get(), 4, "6.7.3");
    SetJobInfoItem(r.get(), kSlotJobType, 0);
    SetJobInfoItem(r.get(), kSlotJobCopies, 2);
    SetJobInfoItem(r.get(), kSlotPageCopies, 0);  // below 1: no line
    SetJobInfoBookletType(r.get(), 2, 0);         // threshold 0: no line
    SetJobInfoItem(r.get(), kSlotStapleEx, 13);   // outside the table: no line
    SetJobInfoPunch(r.get(), 1, 0);
    EXPECT_EQ(Whole(r.get()), std::string(P) + "VERSION=1.2.0\n" + P + "BEGIN\n" + P +
                                  "PDLTYPE=PDL[RXPL]:VERSION[6.7.3]\n" + P + "JOBTYPE=PRINT\n" + P +
                                  "JOBCOPIES=2\n" + P + "PUNCHEX=HOLES[TWO]\n" + P + "END\n");
}

// The page setters act on the page added last, so each AddJobInfoPage must come before its own
// settings. PHYSICALPAGES is 2 for three pages because the page of mode 3, EMPTY, is not counted,
// while the one of mode 9 is. The second page shows that a size is not carried over from the page
// before.
TEST(JobInfoComment, PagesAndTheirSubFields) {
    Record r(CreateJobInfoComment());
    AddJobInfoPage(r.get());
    SetJobInfoPageSize(r.get(), "210.0X297.0");
    SetJobInfoPageMode(r.get(), 1);
    SetJobInfoPageColors(r.get(), 5);
    SetJobInfoPageIntray(r.get(), 32768);
    SetJobInfoPageDuplex(r.get(), 2);
    AddJobInfoPage(r.get());  // no size text, empty page
    SetJobInfoPageMode(r.get(), 3);
    SetJobInfoPageIntray(r.get(), 1);
    SetJobInfoPageDuplex(r.get(), 0);
    AddJobInfoPage(r.get());  // mode outside the table: nothing, but counted
    SetJobInfoPageSize(r.get(), "");
    SetJobInfoPageMode(r.get(), 9);
    SetJobInfoPageIntray(r.get(), 2);
    SetJobInfoPageDuplex(r.get(), 1);
    EXPECT_EQ(
        Whole(r.get()),
        std::string(P) + "VERSION=1.2.0\n" + P + "BEGIN\n" + P + "PHYSICALPAGES=2\n" + P +
            "PAGEINFOBEGIN\n" + P +
            "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[5]:INTRAY[32768]:DUPLEX[TUMBLE]\n" + P +
            "PAGEINFO=MODE[EMPTY]:INTRAY[1]:DUPLEX[SIMPLEX]\n" + P +
            "PAGEINFO=:INTRAY[2]:DUPLEX[DUPLEX]\n" + P + "PAGEINFOEND\n" + P + "END\n");
}

TEST(JobInfoComment, PiecesEqualOneWriteAndEndOnWholeLines) {
    Record r(CreateJobInfoComment());
    SetJobInfoPdl(r.get(), 4, std::string(80, 'v'));  // cut to 64 characters
    for (int i = 0; i < 1700; ++i) {                  // past the first chunk of 1600 pages
        AddJobInfoPage(r.get());
        SetJobInfoPageSize(r.get(), "148.0X210.0");
        SetJobInfoPageMode(r.get(), i % 3 == 0 ? 3 : 2);
        SetJobInfoPageIntray(r.get(), static_cast<uint32_t>(i));
    }
    // A page entry takes 40 bytes, so a chunk of 64000 bytes holds 1600 and page 1601 opens the
    // second.
    EXPECT_EQ(r->pages.ChunkCount(), 2u);
    const std::string whole = Whole(r.get());
    // Mode 3 goes to each i divisible by 3, which is 567 of the 1700 pages; the other 1133 count
    // as physical.
    EXPECT_NE(whole.find("PHYSICALPAGES=1133\n"), std::string::npos);
    EXPECT_NE(whole.find("VERSION[" + std::string(64, 'v') + "]"), std::string::npos);
    // The tray equals the page number less one, so tray 1600 marks page 1601, the first in the
    // second chunk. The order check after it covers the step from one chunk to the next.
    EXPECT_NE(whole.find("INTRAY[1600]\n"), std::string::npos);
    EXPECT_LT(whole.find("INTRAY[1599]"), whole.find("INTRAY[1600]"));
    // Even 150 bytes hold the longest line, PDLTYPE: 23 for the prefix, 26 up to the version, 64
    // for the version and 2 to close it make 115.
    for (size_t size : {513u, 200u, 150u}) {
        SCOPED_TRACE(size);
        const std::vector<std::string> pieces = Pieces(r.get(), size);
        std::string joined;
        for (const std::string& p : pieces) {
            EXPECT_LE(p.size(), size);
            EXPECT_FALSE(p.empty());
            EXPECT_EQ(p.back(), '\n');
            // Searching back from position 0 can match only there, so this tests for a start with
            // the prefix. Together with the line feed at the end it shows that no line was split
            // between two pieces.
            EXPECT_EQ(p.rfind(P, 0), 0u);
            joined += p;
        }
        EXPECT_EQ(joined, whole);
    }
}

// The texts of the block pass the job header's guard: a version or a page's
// size text (a form name) cannot end its line, add a command or close a quote.
// Elements keep what was written into them while the list grows (its last
// chunk made larger, then new chunks), and new elements start zeroed.
TEST(ChunkList, ElementsSurviveGrowthAndStartZeroed) {
    struct Case {
        size_t capacity;  // made at first
        size_t count;
        size_t chunks;  // of at most 1600 elements each
    };
    // With 100 as first capacity and growth step, 101 elements still share one enlarged chunk,
    // 1601 need a second, and 3300 need three (1600 + 1600 + 100). Starting at 150, steps of 100
    // reach 1550 and the next would pass 1600, so the chunk limit has to hold off the step grid as
    // well. A first capacity of 1700 is already split when the list is created.
    for (const Case& c : {Case{100, 1, 1}, Case{100, 100, 1}, Case{100, 101, 1}, Case{100, 250, 1},
                          Case{100, 1600, 1}, Case{100, 1601, 2}, Case{100, 3300, 3},
                          Case{150, 1601, 2}, Case{1700, 1700, 2}}) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.count);
        CHUNK_LIST list;
        ASSERT_TRUE(list.Create(c.capacity, sizeof(JOB_INFO_PAGE), 100));
        for (size_t i = 1; i <= c.count; ++i) {
            ASSERT_EQ(list.Append(), i);
            ASSERT_EQ(list.CurrentIndex(), i);
            auto* page = static_cast<JOB_INFO_PAGE*>(list.Current());
            ASSERT_NE(page, nullptr);
            // Looks at all 40 bytes before anything is written, so leftover memory in an enlarged
            // chunk would show.
            for (uint8_t b : std::string_view(reinterpret_cast<const char*>(page), sizeof *page))
                ASSERT_EQ(b, 0) << "element " << i;
            // Only even elements are written, so a write that reached a neighbour would show up in
            // an odd one. The last reserved byte is the element's final byte, which catches a copy
            // that stops short; it keeps the low byte of the index, 44 for element 300.
            if (i % 2 == 0) {
                page->intray = static_cast<uint32_t>(i);
                page->reserved[7] = static_cast<uint8_t>(i);
            }
        }
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(list.ChunkCount(), c.chunks);
        // Reads back only after all growth is done, so contents lost when a chunk was enlarged are
        // found here.
        for (size_t i = 1; i <= c.count; ++i) {
            ASSERT_TRUE(list.Select(i));
            JOB_INFO_PAGE page{};
            ASSERT_TRUE(list.CopyCurrent(&page));
            EXPECT_EQ(page.intray, i % 2 == 0 ? i : 0u) << "element " << i;
            EXPECT_EQ(page.reserved[7], i % 2 == 0 ? static_cast<uint8_t>(i) : 0)
                << "element " << i;
        }
        // Indexes start at 1, so the count itself is the last valid one.
        EXPECT_FALSE(list.Select(c.count + 1));
    }
}

// The guard drops the carriage return, line feed and escape characters and turns a double quote
// into a single one; the rest stays, so an embedded command becomes plain text within its line.
// The size text shrinks to 11 characters, which fit the page's 16-byte field.
TEST(JobInfoComment, TextsCannotEndTheirLineOrAddACommand) {
    Record r(CreateJobInfoComment());
    SetJobInfoPdl(r.get(), 4, "6.7\r\n@PJL ENTER LANGUAGE=PCL\n\x1b%-12345X\"");
    AddJobInfoPage(r.get());
    SetJobInfoPageSize(r.get(), "A4\n@PJL EOJ\"");
    EXPECT_EQ(Whole(r.get()),
              std::string(P) + "VERSION=1.2.0\n" + P + "BEGIN\n" + P +
                  "PDLTYPE=PDL[RXPL]:VERSION[6.7@PJL ENTER LANGUAGE=PCL%-12345X']\n" + P +
                  "PHYSICALPAGES=1\n" + P + "PAGEINFOBEGIN\n" + P + "PAGEINFO=SIZE[A4@PJL EOJ']\n" +
                  P + "PAGEINFOEND\n" + P + "END\n");
}

// Each helper returns the number of characters written, without the terminator, or a negative
// code: -310 for a null pointer, -340 when the text cannot be stored as narrow characters in the
// space given.
TEST(JobInfoComment, TextHelpers) {
    char buf[32];
    EXPECT_EQ(WriteUEL(buf), 9);
    EXPECT_EQ(std::string(buf, 9), "\x1b%-12345X");
    EXPECT_EQ(WriteUEL(nullptr), -310);
    EXPECT_EQ(WriteLineFeed(nullptr), -310);
    EXPECT_EQ(CopyNarrowText("abc", buf), 3);
    EXPECT_EQ(CopyNarrowText(nullptr, buf), -310);
    // U+00E9 fits one byte and keeps its value, 0xE9; U+65E5 further down does not, and fails
    // instead of being replaced.
    EXPECT_EQ(CopyWideAsNarrow(u"h\u00e9", buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf), "h\xe9");
    EXPECT_EQ(CopyWideAsNarrow(u"\u65e5", buf, sizeof buf), -340);
    // The terminator needs its byte too.
    char three[3];
    EXPECT_EQ(CopyWideAsNarrow(u"abc", three, sizeof three), -340);
    char four[4];
    EXPECT_EQ(CopyWideAsNarrow(u"abc", four, sizeof four), 3);
    EXPECT_STREQ(four, "abc");
}

// ---- items from the job state ----

class JobItemsTest : public ::testing::Test {
  protected:
    // The test framework makes a new fixture for each test, so a record lasts for one test. Within
    // a test it stays while the cases reset only the job state.
    void SetUp() override { pdev_.jobInfo = CreateJobInfoComment(); }
    void TearDown() override { FreeJobInfoComment(pdev_.jobInfo); }
    std::string Block() { return Whole(pdev_.jobInfo); }
    // Matches a whole line, prefix and line feed included, so that JOBCOPIES=1 is not found in
    // JOBCOPIES=10. Each call writes the entire block anew.
    bool Has(const std::string& line) {
        return Block().find(std::string(P) + line + "\n") != std::string::npos;
    }
    RENDER_PDEV pdev_;
};

TEST_F(JobItemsTest, CopiesCollationAndSheets) {
    struct Case {
        bool collate;
        bool outside;
        int mode;
        const char* job;
        const char* page;
    };
    // Three collated copies repeat the job, uncollated ones repeat each page. Stored mode 2, a
    // proof job, counts them as job copies even when uncollated, and copies made outside leave
    // both counts at 1.
    for (const Case& c : {Case{true, false, 0, "JOBCOPIES=3", "PAGECOPIES=1"},
                          Case{false, false, 0, "JOBCOPIES=1", "PAGECOPIES=3"},
                          Case{false, false, 2, "JOBCOPIES=3", "PAGECOPIES=1"},
                          Case{true, true, 0, "JOBCOPIES=1", "PAGECOPIES=1"}}) {
        // Only the job state is reset; the record still holds the previous case's items, which the
        // next build has to replace.
        pdev_.job = RENDER_JOB_STATE{};
        pdev_.job.copies = 3;
        pdev_.job.collate = c.collate;
        pdev_.job.copiesMadeOutside = c.outside;
        pdev_.job.storedJobMode = c.mode;
        BuildJobInfoJobItems(&pdev_);
        EXPECT_TRUE(Has(c.job));
        EXPECT_TRUE(Has(c.page));
    }
    pdev_.job = RENDER_JOB_STATE{};
    pdev_.job.copies = 2;
    pdev_.job.booklet = true;
    pdev_.job.bookletPages = 10;
    pdev_.job.pdlVersion = 0x010203;
    BuildJobInfoJobItems(&pdev_);
    // Agrees with 10 booklet pages at four to a sheet, rounded up to 3 sheets, times 2 copies.
    EXPECT_TRUE(Has("ESTIMATEDSHEETS=6"));
    EXPECT_TRUE(Has("DUPLEXTYPE=TUMBLE"));
    EXPECT_TRUE(Has("BOOKLETTYPE=TYPE[NONEDIVIDE]"));
    // The version holds one part per byte: 0x010203 reads 1.2.3.
    EXPECT_TRUE(Has("PDLTYPE=PDL[RXPL]:VERSION[1.2.3]"));
}

TEST_F(JobItemsTest, StoredJobKinds) {
    // Mode 6 has no stored kind of its own and reads IMMEDIATE, but changes the job type to
    // DIRECTFAX; 9 shows the fallback for an unlisted mode.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "IMMEDIATE"},   {1, "SECURITY"},       {2, "PROOF"},
        {3, "PERSONALBOX"}, {4, "PRIVATEMAILBOX"}, {5, "PUBLICMAILBOX"},
        {6, "IMMEDIATE"},   {7, "DELAY"},          {9, "IMMEDIATE"}};
    for (const auto& [mode, text] : cases) {
        SCOPED_TRACE(mode);
        pdev_.job = RENDER_JOB_STATE{};
        pdev_.job.storedJobMode = mode;
        BuildJobInfoJobItems(&pdev_);
        EXPECT_TRUE(Has(std::string("STOREDJOBTYPE=") + text));
        EXPECT_TRUE(Has(mode == 6 ? "JOBTYPE=DIRECTFAX" : "JOBTYPE=PRINT"));
    }
}

TEST_F(JobItemsTest, JobKindsAndPageSettings) {
    RENDER_JOB_STATE& j = pdev_.job;
    j.faxJob = true;
    j.faxKind = 2;
    j.delayedSend = true;
    j.faxCoverSheet = true;
    j.physicalPages = 4;
    j.pageSettingsValid = true;
    j.landscape = true;
    j.rotationCode = 3;
    j.pagesPerSheet = 4;
    j.nupOrder = 5;
    j.stapleCode = 0x0102;
    j.punch = true;
    j.holeCode = 2;
    j.punchPosition = 0x0404;
    j.bindingSide = 1;
    j.mixedSizeMode = 2;
    j.logicalPagesValid = true;
    j.logicalPages = 7;
    BuildJobInfoJobItems(&pdev_);
    EXPECT_TRUE(Has("JOBTYPE=DIRECTFAX"));
    EXPECT_TRUE(Has("STOREDJOBTYPE=DELAY"));
    // Four physical pages and the fax cover sheet.
    EXPECT_TRUE(Has("ESTIMATEDSHEETS=5"));
    EXPECT_TRUE(Has("ORIENTATION=ROTATEDLANDSCAPE"));
    EXPECT_TRUE(Has("NUPEX=LEFTTHENDOWN"));
    // Searches for the bare item name, so a staple line with any value would fail; this staple
    // code must give no line at all.
    EXPECT_EQ(Block().find("STAPLEEX"), std::string::npos);
    EXPECT_TRUE(Has("PUNCHEX=HOLES[THREE]:LOCATION[RIGHT]"));
    EXPECT_TRUE(Has("BINDMARGIN=LEFT"));
    EXPECT_TRUE(Has("MIXEDSIZETYPE=TYPE1"));
    EXPECT_TRUE(Has("LOGICALPAGES=7"));
    EXPECT_TRUE(Has("CUD=OFF"));
}

TEST_F(JobItemsTest, PageItems) {
    RENDER_JOB_STATE& j = pdev_.job;
    // Sizes are in tenths of a millimetre, here with the long side as the width; the text puts the
    // shorter side first, 210.0X297.0.
    j.paperWidth = 2970;
    j.paperLength = 2100;
    j.pageContentKind = 2;
    j.pageColourResult = 2;
    j.countColours = true;
    j.pageColourCount = 4;
    j.paperSource = 999;
    // The job state numbers duplex differently from the page setter: 2 here gives DUPLEX, while
    // SetJobInfoPageDuplex takes 1 for that and 2 for TUMBLE.
    j.duplexMode = 2;
    ASSERT_EQ(AddJobInfoPageItems(&pdev_, 0), 0);
    // An empty page loses its COLORS part though counting is still on, and does not add to
    // PHYSICALPAGES.
    j.pageContentKind = 0;
    j.paperSource = 265;
    ASSERT_EQ(AddJobInfoPageItems(&pdev_, 1), 0);
    EXPECT_TRUE(
        Has("PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[4]:INTRAY[32768]:DUPLEX[DUPLEX]"));
    EXPECT_TRUE(Has("PAGEINFO=SIZE[*210.0X297.0]:MODE[EMPTY]:INTRAY[201]:DUPLEX[DUPLEX]"));
    EXPECT_TRUE(Has("PHYSICALPAGES=1"));
    // A form-registration job keeps only its first page.
    j.formRegistration = true;
    // Skipping the page is reported as success, and the count stays at 2; a device without a
    // record gives -1 instead.
    EXPECT_EQ(AddJobInfoPageItems(&pdev_, 0), 0);
    EXPECT_EQ(GetJobInfoPageCount(pdev_.jobInfo), 2u);
    RENDER_PDEV none;
    EXPECT_EQ(AddJobInfoPageItems(&none, 0), -1);
}

// Page after page, each page's size text follows its own paper, also when
// a page repeats the size of a page before it or takes one of the same
// length, a custom size or none, or when a size text was given by name in
// between (`text`, replacing its page's); read back from the block, one
// line a page.
TEST_F(JobItemsTest, EachPagesSizeFollowsItsOwnPaper) {
    // The record remembers the last size, so the row order matters. After the A5 row the same 1480
    // by 2100 paper must read 148.0X210.0 again, which fails if the remembered dimensions outlive
    // a text given by name. 65535 is the largest 16-bit length and reads 6553.5.
    const struct {
        uint16_t width, length;
        int custom;
        const char* size;
        const char* text = nullptr;
    } pages[] = {
        {2100, 2970, 0, "210.0X297.0"},
        {2100, 2970, 0, "210.0X297.0"},
        {1480, 2100, 0, "148.0X210.0"},
        {2970, 2100, 0, "210.0X297.0"},
        {2100, 2970, 1, "*210.0X297.0"},
        {2100, 2970, 0, "210.0X297.0"},
        {5, 65535, 0, "0.5X6553.5"},
        {0, 0, 0, "0.0X0.0"},
        {1001, 990, 1, "*99.0X100.1"},
        {1480, 2100, 0, "148.0X210.0"},
        {1480, 2100, 0, "A5", "A5"},
        {1480, 2100, 0, "148.0X210.0"},
        {1480, 2100, 0, "148.0X210.0", "148.0X210.0"},
        {1480, 2100, 0, "148.0X210.0"},
        {2970, 2100, 0, "210.0X297.0"},
        {2100, 3000, 0, "210.0X300.0"},
    };
    RENDER_JOB_STATE& j = pdev_.job;
    j.pageContentKind = 0;
    j.paperSource = 265;
    std::string expected;
    for (const auto& p : pages) {
        j.paperWidth = p.width;
        j.paperLength = p.length;
        ASSERT_EQ(AddJobInfoPageItems(&pdev_, p.custom), 0);
        // Must follow the page's items, since it replaces the size of the current page.
        if (p.text) SetJobInfoPageSize(pdev_.jobInfo, p.text);
        expected += std::string(P) + "PAGEINFO=SIZE[" + p.size +
                    "]:MODE[EMPTY]:INTRAY[201]:DUPLEX[SIMPLEX]\n";
    }
    const std::string block = Block();
    // One search for all the lines joined also proves their order and that nothing stands between
    // them.
    EXPECT_NE(block.find(expected), std::string::npos) << block;
}

TEST(StoreRecords, CopyTheirKindsSizeAndIgnoreMissingBuffers) {
    std::vector<uint8_t> source(6000, 0xAB), target(6000, 0);
    CopyStoreRecord(target.data(), source.data(), 1);
    // Checks the last byte copied and the first one left alone: kind 1 covers 1604 bytes, kind 2
    // covers 5880.
    EXPECT_EQ(target[1603], 0xAB);
    EXPECT_EQ(target[1604], 0);
    CopyStoreRecord(target.data(), source.data(), 2);
    EXPECT_EQ(target[5879], 0xAB);
    EXPECT_EQ(target[5880], 0);
    CopyStoreRecord(target.data(), nullptr, 1);
    CopyStoreRecord(nullptr, source.data(), 1);
}

TEST(PaperSourceTray, Table) {
    EXPECT_EQ(MapPaperSourceToTray(7), 0u);
    EXPECT_EQ(MapPaperSourceToTray(272), 1u);
    EXPECT_EQ(MapPaperSourceToTray(283), 6u);
    EXPECT_EQ(MapPaperSourceToTray(267), 203u);
    // An unlisted source maps to 0x8000, the 32768 seen in the INTRAY parts above.
    EXPECT_EQ(MapPaperSourceToTray(999), 0x8000u);
}

// ---- trailer ----

TEST(JobTrailer, WithoutTheBlockIsOnePieceOfEighteenBytes) {
    RENDER_PDEV pdev;
    std::vector<std::string> pieces;
    ASSERT_EQ(WriteJobTrailer(&pdev,
                              [&](const char* b, uint32_t n) {
                                  pieces.emplace_back(b, n);
                                  return 0;
                              }),
              0);
    // The UEL and the EOJ line take 9 bytes each and reach the sink in a single call.
    EXPECT_EQ(pieces, (std::vector<std::string>{std::string("\x1b%-12345X@PJL EOJ\n", 18)}));
    char buf[23];
    EXPECT_EQ(WriteTrailerWithUEL(&pdev, buf), 18);
    EXPECT_EQ(WriteTrailerEOJ(&pdev, buf), 9);
    EXPECT_EQ(std::string(buf, 9), "@PJL EOJ\n");
    // The reported buffer sizes are 5 bytes above the text lengths: 23 for 18, and 14 for 9.
    EXPECT_EQ(GetTrailerWithUELSize(), 23);
    EXPECT_EQ(GetUELBufferSize(), 14);
    EXPECT_EQ(GetEOJTrailerSize(), 14);
    EXPECT_EQ(GetStoreRecordSize(1), 1604u);
    EXPECT_EQ(GetStoreRecordSize(2), 5880u);
    EXPECT_EQ(GetMaxHeaderVersion(), 0x3010000u);
}

TEST(JobTrailer, WithTheBlockInPiecesOf513) {
    RENDER_PDEV pdev;
    pdev.jobInfo = CreateJobInfoComment();
    pdev.job.jobInfoComment = true;
    for (int i = 0; i < 20; ++i) {
        pdev.job.paperWidth = 2100;
        pdev.job.paperLength = 2970;
        pdev.job.pageContentKind = 1;
        AddJobInfoPageItems(&pdev, 0);
    }
    BuildJobInfoJobItems(&pdev);
    const std::string block = Whole(pdev.jobInfo);
    std::vector<std::string> pieces;
    ASSERT_EQ(WriteJobTrailer(&pdev,
                              [&](const char* b, uint32_t n) {
                                  pieces.emplace_back(b, n);
                                  return 0;
                              }),
              0);
    // At least four pieces means the block itself was split. Its 20 page lines need over 49 bytes
    // each, close to 1000 together, which cannot fit in 513.
    ASSERT_GE(pieces.size(), 4u);
    EXPECT_EQ(pieces.front(), "\x1b%-12345X");
    EXPECT_EQ(pieces.back(), "@PJL EOJ\n");
    std::string joined;
    // Leaves out the first and last piece, the UEL and the EOJ line, which are sent on their own
    // when there is a block.
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), 513u);
        joined += pieces[i];
    }
    EXPECT_EQ(joined, block);

    // A failed write ends the sequence.
    int writes = 0;
    // The second write is the block's first piece. Its error code is handed back unchanged and
    // nothing more is sent, not even the EOJ line.
    EXPECT_EQ(WriteJobTrailer(&pdev, [&](const char*, uint32_t) { return ++writes == 2 ? -1 : 0; }),
              -1);
    EXPECT_EQ(writes, 2);
    FreeJobInfoComment(pdev.jobInfo);
}

}  // namespace
