/*
 * Plays stored pages through PlayStoredCommands against a recording fake library and compares the
 * result code, the log of calls and, where a copy file is written, its bytes. Hand-made byte runs
 * cover refusals and exact operand decoding, while the later tests draw a page directly, keep that
 * log as the reference, then store the same drawing and replay it. The fixture's store session
 * must be open before a page is stored, and the library log is reset just before each part that is
 * compared. The encoder's liveBlocks count is checked at the end of most tests to show that
 * operand arrays were released.
 */
#include "render/encoder/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/machine.h"
#include "render/encoder/encoder.h"
#include "render/encoder/rxlib.h"
#include "render/encoder/store.h"
#include "render/testing/fake_render_core.h"

namespace {

using qztest::RenderJobTest;

// Stores pages with the next free number and replays them run by run, so a test needs only the
// drawing and the expected outcome.
class PlayerTest : public RenderJobTest {
  protected:
    // The base class has to set up first, since the library start and the store session both work
    // on the encoder it provides.
    void SetUp() override {
        RenderJobTest::SetUp();
        StartLibrary();
        ASSERT_EQ(BeginStoreSession(encoder_, 1, 116, 4), 0);
    }

    // Stores a page drawn by `draw` (in mode 2) and returns its number.
    uint32_t StorePage(const std::function<void(PDL_ENCODER*)>& draw) {
        // Pages are numbered without gaps: the next number is the session's first page plus the
        // count stored so far. A session starting at 1 that holds two pages gives 3.
        const uint32_t page = encoder_->firstStoredPage + encoder_->storedPageCount;
        EXPECT_EQ(BeginPageStore(encoder_, page), 0);
        draw(encoder_);
        EXPECT_EQ(EndPageStore(encoder_), 0);
        return page;
    }
    // Writes the bytes without going through the Encode functions, so a run may hold commands that
    // are unknown, cut short or refused.
    uint32_t StoreBytes(const std::vector<uint8_t>& bytes) {
        return StorePage([&](PDL_ENCODER* e) {
            WriteEncoderBytes(e, static_cast<uint32_t>(bytes.size()), bytes.data());
        });
    }

    // Replays a page through the player, with the control entries between
    // its runs; returns the first non-zero player result (0 when none).
    int Play(uint32_t page, uint32_t bufferSize = 1024) {
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning int does not allow.
        EXPECT_EQ(BeginPageReplay(encoder_, page), 0);
        std::vector<uint8_t> buffer(bufferSize);
        // Each turn plays one run and then reads the control entry that ended it. The loop leaves
        // at the page end, at a player result other than 0, or at a control entry that cannot be
        // read.
        for (;;) {
            const int r = PlayStoredCommands(encoder_, bufferSize, buffer.data());
            if (r != 0) {
                // The player stopped before the page's end, so the read is ended explicitly before
                // the next page is stored or replayed.
                CursorEndRead(&encoder_->cursor);
                return r;
            }
            STORE_CONTROL_HEAD head{};
            const int c = ReadControlEntry(encoder_, &head);
            if (c == kStorePageEnd) return 0;
            // -100 is none of the player's own results (0, -1, -3, -4), so a bad control entry
            // cannot pass for an expected refusal.
            if (c != 0) return -100;
            std::vector<uint8_t> data(head.length);
            // The entry's data lies between its head and the next run; left unread, it would be
            // taken for commands.
            if (head.length) ReadStoreBytes(encoder_, head.length, data.data());
        }
    }
};

// One run given as raw bytes, with the player result and the exact library log it must give.
struct PlayCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    std::string log;
};

using qztest::FakeBytes;
const uint8_t kGrey[1] = {0x80};
// The page stores these coordinates high byte first (0, 1, 0, 2), while the library gets them in
// the machine's order, low byte first here.
const uint8_t kLinePoints[8] = {1, 0, 2, 0, 3, 0, 4, 0};  // 16-bit pairs as the library gets them

// Operands are stored high byte first: 0x01 0x2C is line width 300, and 0xFF 0xFF in a rectangle
// clip is -1. Several runs end in 'A','R', whose RX_InitClip call in the log proves that the
// command before it consumed exactly its own bytes.
TEST_F(PlayerTest, HandMadeRuns) {
    // In the clip beyond the integer range, the four floats are a NaN, about 1e20, about -1e20 and
    // -3. They reach the library as 0, 2147483647, -2147483648 and -3, so a NaN becomes zero and
    // values too large stop at the integer limits. The short font block claims a length of 4, less
    // than the 8 bytes up to the end of its length field, and gives -4. The raster pattern claims
    // 0xFFFFFFFF bytes that the run does not hold and gives -3.
    const std::vector<PlayCase> cases = {
        {"fillers only", {0, 0, 0}, 0, ""},
        {"unknown second letter", {0x41, 0x5A}, -3, ""},
        {"unknown first letter", {0x47, 0x41}, -3, ""},
        {"rejected command stops the run",
         {'A', 'C', 'F', 'a', 'A', 'C'},
         -4,
         "RX_ClipPath(81,2)\n"},
        {"rejected without texts", {'B', '0'}, -4, ""},
        {"colour kind 5", {'A', 'M', 0, 5, 1, 2, 3}, -4, ""},
        {"cut inside a command", {'A', 'L', 2, 0}, -3, ""},
        {"cut after the first letter", {'A'}, -3, ""},
        {"grey colour",
         {'A', 'M', 1, 3, 0x80},
         0,
         "RX_SetSolidColor(81,1,3," + FakeBytes(kGrey, 1) + ")\n"},
        {"line width", {'A', 'D', 0x01, 0x2C}, 0, "RX_SetLineWidth(81,300)\n"},
        {"rectangle clip signed",
         {'A', 'B', 0xFF, 0xFF, 0, 2, 0, 3, 0, 4},
         0,
         "RX_SetRectangleClip(81,1,-1,2,3,4)\n"},
        {"graphics mode flags",
         {'F', 'F', 5, 'F', 'F', 4},
         0,
         "RX_SetGraphicsMode(81,1,1)\nRX_SetGraphicsMode(81,1,0)\n"},
        {"spans draw nothing", {'C', ',', 0, 2, 0x01, 0x02, 0x03, 0x41, 0x00, 0x81, 0x01}, 0, ""},
        {"line with int points",
         {'C', 'A', 0, 1, 0, 1, 0, 2, 0, 3, 0, 4},
         0,
         "RX_DrawLine(81,1," + FakeBytes(kLinePoints, 8) + ")\n"},
        {"circle arc",
         {'C',  'b', 0x3F, 0x80, 0,    0, 0x3F, 0x80, 0,    0, 0x3F,
          0x80, 0,   0,    0x3F, 0x80, 0, 0,    0x3F, 0x80, 0, 0},
         0,
         "RX_DrawCircleArc(81,1,1,1,1,1)\n"},
        {"raster pattern claiming 4 GB",
         {'A', 'P', 0, 0, 0, 0, 0, 4, 8, 0, 1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         -3,
         ""},
        {"font block shorter than its head",
         {'D', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0},
         -4,
         ""},
        {"clip beyond the integer range",
         {'A', 'b', 0x7F, 0xC0, 0, 0, 0x60, 0xAD, 0x78, 0xEC, 0xE0, 0xAD, 0x78, 0xEC, 0xC0, 0x40, 0,
          0},
         0,
         "RX_SetRectangleClip(81,1,0,2147483647,-2147483648,-3)\n"},
        {"text block consumed",
         {'D', 'I', 0, 1, 0, 2, 0, 0, 0, 3, 'A', 'R'},
         0,
         "RX_InitClip(81)\n"},
        // A text block's head, its advances (n x 4 bytes), its characters (m
        // bytes), its colour (a grey byte for kind 3, else three bytes) and
        // its tail are skipped whole.
        {"DC text block consumed",
         {'D', 'C', 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9, 9, 9, 0, 2, 'h', 'i', 0, 0,   0,  0,
          0,   0,   3, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0, 'A', 'R'},
         0,
         "RX_InitClip(81)\n"},
        {"DD text block consumed",
         {'D', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 0, 0, 0, 0, 0, 0,   4,
          1,   2,   3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 'A', 'R'},
         0,
         "RX_InitClip(81)\n"},
        {"DC text block cut in its colour",
         {'D', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1},
         -3,
         ""},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t page = StoreBytes(c.bytes);
        // The log is cleared after storing, so it holds just what the replay of this case sends.
        library_->Reset();
        EXPECT_EQ(Play(page), c.result);
        // The log matters for the refusals too: after the refused 'F','a' the second clip command
        // must not show up.
        EXPECT_EQ(library_->Log(), c.log);
    }
    // Checked after all cases together, so the runs that were refused or cut short must have
    // released their arrays too.
    EXPECT_EQ(encoder_->liveBlocks, 0u);
}

// While a copy file is written during printing, each command the library
// took also goes into the file as it was stored; a command it refused, and
// what follows, do not. Control entries between runs are not commands.
TEST_F(PlayerTest, CopyWhilePrintingWritesWhatTheLibraryTook) {
    // Each command is four bytes with the counter as its width, so i = 1000 gives 0x03 0xE8. The
    // 1500 commands make 6000 bytes, and since each differs from the others, a lost or repeated
    // piece shows in the comparison.
    std::vector<uint8_t> many;
    for (int i = 0; i < 1500; ++i) {  // more than the encoder's buffer holds
        const uint8_t width[4] = {'A', 'D', static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        many.insert(many.end(), width, width + 4);
    }
    struct CopyCase {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        // Fillers count as kept even when a refused command follows: four bytes of line width and
        // two fillers give 6, and the refused 'F','a' adds nothing.
        size_t kept;  // the leading bytes the file holds
        // Library calls only; fillers and refused commands add none, so this can be lower than the
        // number of commands in the run.
        size_t calls;
    };
    const std::vector<CopyCase> cases = {
        {"whole run with a filler", {'A', 'D', 1, 0x2C, 0, 'F', 'F', 5}, 0, 8, 2},
        {"fillers at the run's end", {'A', 'D', 1, 0x2C, 0, 0, 0}, 0, 7, 1},
        {"fillers before a refused command", {'A', 'D', 1, 0x2C, 0, 0, 'F', 'a'}, -4, 6, 1},
        {"refused command", {'A', 'D', 1, 0x2C, 'F', 'a', 'A', 'C'}, -4, 4, 1},
        {"unknown command", {'A', 'D', 1, 0x2C, 'G', 'A', 'A', 'C'}, -3, 4, 1},
        {"command cut by the run's end", {'A', 'D', 1, 0x2C, 'A', 'L', 2, 0}, -3, 4, 1},
        {"longer than the buffer", many, 0, many.size(), 1500},
    };
    const std::u16string path = u"C:\\form.qfd";
    const auto read = [&] {
        std::ifstream in(qz::NativePath(path), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    };
    // The fake library ends each logged call with a newline, so counting newlines counts calls.
    const auto lines = [](const std::string& log) {
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t page = StoreBytes(c.bytes);
        library_->Reset();
        // Copying begins only after the page is stored, so the file receives the replay alone. The
        // same path serves every case, and each must find just its own bytes there.
        ASSERT_EQ(BeginCopyWhilePrinting(encoder_, path), 0);
        EXPECT_EQ(Play(page), c.result);
        // The copy has to be ended before the file is read back, otherwise bytes still buffered
        // could be absent.
        EXPECT_EQ(EndCopyWhilePrinting(encoder_), 0);
        EXPECT_EQ(read(), std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + c.kept));
        EXPECT_EQ(lines(library_->Log()), c.calls);
    }
    // Runs split by control entries: the commands of every run, in order.
    const uint32_t page = StorePage([](PDL_ENCODER* e) {
        EncodeSetLineWidth(e, 300);
        WriteStoreControl(e, 3, 4, "abcd");
        EncodeInitClip(e);
        WriteStoreControl(e, 1, 0, nullptr);
        EncodeSetLineCap(e, 1);
    });
    library_->Reset();
    ASSERT_EQ(BeginCopyWhilePrinting(encoder_, path), 0);
    EXPECT_EQ(Play(page), 0);
    EXPECT_EQ(EndCopyWhilePrinting(encoder_), 0);
    EXPECT_EQ(read(), (std::vector<uint8_t>{'A', 'D', 1, 0x2C, 'A', 'R', 'A', 'E', 1}));
    EXPECT_EQ(lines(library_->Log()), 3u);
    EXPECT_EQ(encoder_->liveBlocks, 0u);
}

// An image whose height is 0 or whose data does not divide into rows, and a
// mask-only image, replay exactly the bytes written behind them.
TEST_F(PlayerTest, ImagesReplayAsWritten) {
    // Seven bytes are the most that any of the records below asks for.
    const uint8_t data[7] = {9, 8, 7, 6, 5, 4, 3};
    struct ImageCase {
        const char* name;
        PDL_IMAGE_RECORD record;
    };
    PDL_IMAGE_RECORD flat;
    flat.height = 0;
    flat.width = 3;
    flat.tailFlag = 2;
    flat.colourFormat = 4;
    flat.dataLength = 7;
    PDL_IMAGE_RECORD odd = flat;
    // 7 / 3 leaves a remainder of 1, so a length rebuilt as rows times row size would lose a byte.
    odd.height = 3;  // 7 bytes in 3 rows
    // The only bytes here are the mask's: 8 x 2 pixels at one bit each make the 2 bytes in
    // prefixLength.
    PDL_IMAGE_RECORD maskOnly;
    maskOnly.width = 8;
    maskOnly.height = 2;
    maskOnly.prefixFlag = 2;
    maskOnly.prefixKind = 1;
    maskOnly.prefixLength = 2;
    maskOnly.tailFlag = 1;
    for (const ImageCase& c : {ImageCase{"height 0", flat}, ImageCase{"rows do not divide", odd},
                               ImageCase{"mask only", maskOnly}}) {
        SCOPED_TRACE(c.name);
        // The same count is used for direct drawing and for storing, so both send equal data
        // behind the record.
        const uint32_t bytes = ImageBytesExpected(c.record);
        library_->Reset();
        EXPECT_EQ(EncodeDrawImage(encoder_, c.record), 0);
        EXPECT_EQ(EncodeImageData(encoder_, data, bytes), 0);
        // A command right after the image shows whether the replay took too many or too few image
        // bytes, since it would then be misread.
        EXPECT_EQ(EncodeInitClip(encoder_), 0);
        const std::string direct = library_->Log();
        const uint32_t page = StorePage([&](PDL_ENCODER* e) {
            EncodeDrawImage(e, c.record);
            EncodeImageData(e, data, bytes);
            EncodeInitClip(e);
        });
        library_->Reset();
        EXPECT_EQ(Play(page), 0);
        EXPECT_EQ(library_->Log(), direct);
    }
}

// What a page sends to the library is the same whether it is drawn while
// printing or stored and replayed, in one run or split by control entries.
TEST_F(PlayerTest, StoredPagePlaysLikeDirectDrawing) {
    const float axis[6] = {0.5f, 0, 0, -0.5f, 100.25f, 7};
    const float rect[4] = {1.9f, 4.2f, 3.5f, 2.1f};
    const uint16_t dashes[3] = {4, 2, 1};
    const float fdashes[2] = {1.5f, 0.25f};
    const uint8_t mask[4] = {0xF0, 0x0F, 0xAA, 0x55};
    std::vector<uint8_t> pattern(300);
    // The values wrap at 256, so index 37 holds 259 - 256 = 3.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7);
    const int16_t line[6] = {1, 2, -3, 4, 5, -6};
    const int32_t fixed[12] = {16, 32, 8, 4, 1, 2, 3, 4, 5, 6, 7, 8};
    const float arc[6] = {1, 2, 3, 4, 5, 6};
    // Bytes 4 to 7 hold the block's own length, low byte first, and must agree with its 16 bytes.
    const uint8_t font[16] = {1, 2, 3, 4, 16, 0, 0, 0, 9, 9, 9, 9, 8, 8, 8, 8};
    const uint8_t palette[6] = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> pixels(5000);
    // Mixing in the higher index bits keeps neighbouring 256-byte stretches different: index 0
    // holds 0 and index 256 holds 1. A piece read from the wrong offset therefore changes the log.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i ^ (i >> 8));

    // With controls the page gets three entries, so it plays as four runs; the drawing calls are
    // the same either way.
    auto draw = [&](PDL_ENCODER* e, bool withControls) {
        EncodeStartJob(e, 0x85, 3, 4);
        EncodeStartPage(e);
        EncodeSetAxis(e, axis);
        EncodeSetRectangleClip(e, -5, 6, 700, 800);
        EncodeSetRectangleClipF(e, rect);
        EncodeSetLineWidth(e, 12);
        EncodeSetLineWidthF(e, 0.75f);
        EncodeSetLineCap(e, 1);
        EncodeSetLineJoin(e, 2);
        EncodeSetMiterLimit(e, 10);
        EncodeSetMiterLimitF(e, 2.5f);
        if (withControls) WriteStoreControl(e, 3, 4, "abcd");
        EncodeSetLineType(e, 6, 3, 3, dashes);
        // No dashes and a null array: the count of 0 must survive storing and replay.
        EncodeSetLineType(e, 2, 0, 0, nullptr);
        EncodeSetLineTypeF(e, 6, 0.5f, 2, fdashes);
        EncodeAdjustStroke(e, 1);
        EncodeSetFillMode(e, 1);
        EncodeSetDrawMode(e, 2);
        EncodeSetRopMode(e, 2, 0xCC0020);
        EncodeSetSolidColor(e, 0, 4, 0x123456);
        EncodeSetSolidColor(e, 1, 3, 0x7F);
        // The hatch and mask calls below pass no background themselves, though the library's
        // signatures for them take one, so it is set beforehand.
        SetBackgroundState(e, 1, 4, 1, 0xABCDEF);
        EncodeSetHatchPattern(e, 3, -4, 0, 4, 0x010203, 0x35);
        EncodeSetHatchPatternF(e, 3.75f, -4.5f, 1, 3, 0x44, 0x12);
        SetBackgroundState(e, 1, 3, 0, 0x20);
        EncodeSetMaskPattern(e, 1, 1, 0, 4, 0xFF0000, 12, 2, mask);
        EncodeSetMaskPatternF(e, 1.5f, 1.5f, 0, 3, 0x10, 8, 1, mask);
        // 300 bytes are 10 x 10 pixels of three bytes, and a length above 255 needs more than one
        // byte.
        EncodeSetRasterPattern(e, 7, 8, 0, 4, 8, 10, 10, 1, 300, pattern.data());
        if (withControls) WriteStoreControl(e, 1, 0, nullptr);
        EncodeInitPath(e);
        EncodeMovePoint(e, 10, -20);
        EncodeMovePointF(e, 10.5f, -20.25f);
        EncodeAddLinePath(e, 3, line);
        EncodeAddLinePathF(e, 2, fixed);
        EncodeAddBezierPath(e, 0, nullptr);
        EncodeAddBezierPath(e, 2, fixed);
        EncodeClosePath(e);
        EncodeDrawPath(e);
        EncodeClipPath(e);
        EncodeInitClip(e);
        EncodeDrawEllipseArc(e, arc);
        EncodeDrawRectangle(e, 1, 2, 3, 4);
        EncodeDrawRectangleF(e, 1.5f, 2.5f, 3.5f, 4.5f);
        PDL_MASK_RECORD m;
        m.x = 5;
        m.y = 6;
        m.width = 16;
        m.height = 2;
        m.flag = 7;
        m.transform[0] = 2;
        m.dataLength = 4;
        EncodeDrawImageMask(e, m);
        EncodeImageData(e, mask, 4);
        PDL_IMAGE_RECORD image;
        image.width = 50;
        image.height = 33;
        image.prefixFlag = 2;
        image.prefixKind = 1;
        image.prefixLength = 7;
        image.tailFlag = 2;
        image.colourFormat = 11;
        image.paletteKind = 1;
        image.paletteEntries = 2;
        image.paletteLength = 6;
        image.palette = palette;
        image.tailByte1 = 1;
        image.tailByte2 = 8;
        image.compression = 1;
        image.dataLength = 4000;
        EncodeDrawImage(e, image);
        EncodeImageData(e, pixels.data(), 3000);
        // The image needs its 7 prefix bytes and 4000 data bytes, 4007 in all. They arrive as 3000
        // and 1007, so the encoder has to join two deliveries into one library call.
        EncodeImageData(e, pixels.data() + 3000, 1007);
        PDL_IMAGE_RECORD jpeg = image;
        jpeg.prefixFlag = 0;
        jpeg.colourFormat = 5;
        jpeg.compression = 4;
        jpeg.dataLength = 999;
        EncodeDrawImage(e, jpeg);
        EncodeDrawImageTail(e, jpeg);
        EncodeImageData(e, pixels.data(), 999);
        if (withControls) WriteStoreControl(e, 2, 0, nullptr);
        EncodeDrawDataFont(e, 1.0f, 2.0f, 77, font, sizeof font);
        EncodeDrawDataFontAt(e, 3, 4, font, sizeof font);
        EncodeSetPatternResolution(e, 1, 600);
        EncodeSetGraphicsMode(e, 1, 0);
        EncodeEndPage(e);
        EncodeShowPage(e);
        EncodeEndJob(e);
    };

    library_->Reset();
    draw(encoder_, false);
    const std::string direct = library_->Log();
    // Two empty or broken logs would also compare equal, so the reference must first show that the
    // drawing really reached the library.
    EXPECT_GT(std::count(direct.begin(), direct.end(), '\n'), 45);
    // With an image call in the log, both searches give the same position just when the first such
    // call begins with this size and a prefix of 7 bytes.
    EXPECT_EQ(direct.find("RX_DrawImage(81,{0,0,0,0,0,0,0,0},50,33,1,1,[7:"),
              direct.find("RX_DrawImage("));

    for (bool controls : {false, true}) {
        SCOPED_TRACE(controls ? "with control entries" : "one run");
        const uint32_t page = StorePage([&](PDL_ENCODER* e) { draw(e, controls); });
        // The buffer size must not change the result. Seven bytes are fewer than the 24 of an axis
        // command's floats, and 600 lies between the 300-byte pattern and the image data.
        for (uint32_t bufferSize : {1024u, 7u, 600u}) {
            SCOPED_TRACE(bufferSize);
            library_->Reset();
            EXPECT_EQ(Play(page, bufferSize), 0);
            EXPECT_EQ(library_->Log(), direct);
        }
    }
    EXPECT_EQ(encoder_->liveBlocks, 0u);
}

// A page sends the library the same calls, and a copy file written while
// printing gets the same bytes, wherever the store's read blocks split its
// commands: the page start's blocks, text blocks shorter and longer than
// the player's buffer, and the commands between them cut at every few bytes.
TEST_F(PlayerTest, CommandsAcrossTheStoresReadBlocksPlayWhole) {
    std::vector<uint8_t> small(40), large(3000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 13 + 1);
    for (std::vector<uint8_t>* font : {&small, &large}) {
        // The length goes into bytes 4 to 7, low byte first: 3000 is 0x0BB8, stored as 0xB8, 0x0B,
        // 0, 0.
        const uint32_t n = static_cast<uint32_t>(font->size());
        (*font)[4] = static_cast<uint8_t>(n), (*font)[5] = static_cast<uint8_t>(n >> 8);
        (*font)[6] = (*font)[7] = 0;
    }
    // Each operand width of the commands a page mostly holds, so that a
    // block's end falls inside each kind of field.
    const float axis[6] = {1.5f, -2.25f, 3.0f, 0.125f, -1e6f, 7.0f};
    // One drawing serves for the direct reference and for every stored page, so any difference
    // comes from storing and replay.
    auto draw = [&](PDL_ENCODER* e) {
        EncodeStartPage(e);
        EncodeSetLineWidth(e, 7);
        EncodeDrawDataFont(e, 1.0f, 2.0f, 3, small.data(), static_cast<uint32_t>(small.size()));
        EncodeSetSolidColor(e, 0, 4, 0x102030);
        EncodeDrawDataFont(e, 4.0f, 5.0f, 6, large.data(), static_cast<uint32_t>(large.size()));
        EncodeDrawRectangle(e, 1, 2, 3, 4);
        EncodeSetAxis(e, axis);
        EncodeSetSolidColor(e, 1, 3, 0x5A5A5A);
        EncodeSetRopMode(e, 2, 0xA1B2C3D4);
        EncodeSetFillMode(e, 1);
        EncodeSetDrawMode(e, 2);
        EncodeAdjustStroke(e, 1);
        EncodeSetGraphicsMode(e, 1, 0);
        EncodeDrawRectangle(e, -5, 6, -7, 8);
        EncodeDrawDataFont(e, 7.0f, 8.0f, 9, small.data(), static_cast<uint32_t>(small.size()));
        EncodeInitClip(e);
        EncodeEndPage(e);
        EncodeShowPage(e);
    };
    const std::u16string path = u"C:\\blocks.qfd";
    const auto read = [&] {
        std::ifstream in(qz::NativePath(path), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    };
    library_->Reset();
    // Drawing directly with the copy on gives both references in one pass: the library log and the
    // bytes of the commands.
    ASSERT_EQ(BeginCopyWhilePrinting(encoder_, path), 0);
    draw(encoder_);
    ASSERT_EQ(EndCopyWhilePrinting(encoder_), 0);
    const std::string direct = library_->Log();
    const std::vector<uint8_t> directBytes = read();
    // The three text blocks alone bring 40 + 3000 + 40 = 3080 bytes, so a smaller file would mean
    // that one was dropped.
    ASSERT_GT(directBytes.size(), 3100u);
    size_t fonts = 0;
    for (size_t at = direct.find("RX_DrawDataFont("); at != std::string::npos;
         at = direct.find("RX_DrawDataFont(", at + 1))
        ++fonts;
    ASSERT_EQ(fonts, 3u);

    // Opens a new store session for the padded pages; the library stays started.
    ReleaseEncoderTables(encoder_);
    ASSERT_EQ(BeginStoreSession(encoder_, 1, 116, 4), 0);
    // Zero bytes are fillers to the player. They are stored as a page of their own that is never
    // replayed and serves just to move the next page's start.
    const std::vector<uint8_t> filler(kStoreReadBlockBytes, 0);
    // The step of 5 has no common factor with 2- and 4-byte fields, so block ends fall at varying
    // places inside them.
    for (uint32_t cut = 1; cut < directBytes.size(); cut += 5) {
        SCOPED_TRACE("block end " + std::to_string(cut) + " bytes into the page");
        // Fillers up to `cut` bytes before a block's end, then the page.
        const uint32_t size = static_cast<uint32_t>(GetStoreFileSize(&encoder_->store));
        // The padding makes size + pad + cut a multiple of the block size. With blocks of 1000, a
        // size of 300 and a cut of 1, it is (2000 - 300 - 1) % 1000 = 699, and 300 + 699 + 1 =
        // 1000. Starting from two blocks leaves room to subtract both the remainder and the cut in
        // unsigned arithmetic.
        const uint32_t pad =
            (2 * kStoreReadBlockBytes - size % kStoreReadBlockBytes - cut) % kStoreReadBlockBytes;
        StorePage([&](PDL_ENCODER* e) { WriteEncoderBytes(e, pad, filler.data()); });
        const uint32_t page = StorePage(draw);
        // The same stored page is played twice, first only to the library and then with the copy
        // file as well.
        for (bool copy : {false, true}) {
            SCOPED_TRACE(copy ? "copied while printing" : "printed");
            library_->Reset();
            if (copy) ASSERT_EQ(BeginCopyWhilePrinting(encoder_, path), 0);
            ASSERT_EQ(Play(page), 0);
            EXPECT_EQ(library_->Log(), direct);
            if (copy) {
                ASSERT_EQ(EndCopyWhilePrinting(encoder_), 0);
                EXPECT_EQ(read(), directBytes);
            }
        }
        // Stops at the first cut that fails, as hundreds of further positions would likely repeat
        // the same failure.
        if (HasFailure()) break;
    }
    EXPECT_EQ(encoder_->liveBlocks, 0u);
}

}  // namespace
