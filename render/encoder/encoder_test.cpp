/*
 * Drives a PDL_ENCODER through its public calls and compares what comes out: the byte form in a
 * copy file, the page in the store, the chunks and job data at the spooler, or the recorded
 * library calls. Command bytes are mostly checked by opening a copy file, drawing into it, closing
 * it so that the buffer is flushed, and reading the file back. The write prompt, write fault and
 * output sink are set without naming an encoder, so they outlast a test's local variables; tests
 * that set one clear it again before they end. Failure tests usually clear the fault before
 * closing, so that a failing close shows the encoder remembered the loss.
 */
#include "render/encoder/encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "render/encoder/encoder_seams.h"
#include "render/encoder/rxlib.h"
#include "render/testing/fake_render_core.h"
#include "testing/spooler_fixture.h"

namespace {

using qztest::RenderJobTest;

// Two upper-case digits per byte, high half first and no separators, so 0x4D gives "4D". The
// expected strings have to keep to the same case and spacing, since they are compared as text.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// A file that cannot be opened reads as an empty vector, because the stream iterators then start
// at their end. An expectation of no bytes therefore holds both for an empty file and for one that
// is not there.
std::vector<uint8_t> ReadNative(const std::u16string& winPath) {
    std::ifstream in(qz::NativePath(winPath), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Adds the copy-file round trip to the render job fixture, whose encoder starts in library mode.
// Tests that want the byte form must first open a destination that takes it.
class EncoderTest : public RenderJobTest {
  protected:
    // The byte form that `draw` writes into a copy file (mode 3), and its result.
    std::string Written(const std::function<int(PDL_ENCODER*)>& draw, int* result = nullptr) {
        // The path is the same for each call, and create = 1 replaces what an earlier call left,
        // so the returned text holds the bytes of this draw alone.
        const std::u16string path = u"C:\\copy.bin";
        EXPECT_EQ(OpenCopyFile(encoder_, path, nullptr, 1), 0);
        const int r = draw(encoder_);
        if (result) *result = r;
        // Closing comes before reading because short commands may still sit in the 2048-byte
        // buffer. It has to succeed even when the draw was refused: a refused command is not a
        // lost write and leaves the copy file usable.
        EXPECT_EQ(CloseCopyFile(encoder_, nullptr), 0);
        return Hex(ReadNative(path));
    }
};

// One command and its expected bytes. A command begins with two ASCII letters, which most case
// names repeat ("AM" is 41 4D), and its operands follow with the high byte first: a line width of
// 300 is 012C. Floats are written as their 32-bit patterns, 1.0 being 3F800000.
struct Golden {
    const char* name;
    std::function<int(PDL_ENCODER*)> draw;
    std::string hex;
};

const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
const uint16_t kDashes[2] = {3, 4};
const float kDashesF[1] = {2.0f};
// Mask rows are padded to whole bytes: at 9 pixels wide a row takes 2 bytes, so 2 rows need these
// 4.
const uint8_t kMask[4] = {0xAA, 0x80, 0x55, 0x00};
const uint8_t kPattern[3] = {1, 2, 3};
// In 28.4 fixed point 16 is 1.0 and 40 is 2.5, which the Bp case expects as 3F800000 and 40200000.
const int32_t kFixedLine[2] = {16, 40};
// One Bezier entry is three points, so six values; divided by 16 they give 1.0 to 6.0.
const int32_t kFixedCurve[6] = {16, 32, 48, 64, 80, 96};
const float kArc[6] = {1, 2, 3, 4, 0.5f, -1};
const float kRect[4] = {1, 4, 3, 2};  // left, bottom, right, top
const int16_t kLine[2] = {10, -10};
// Bytes 4 to 7 hold the block's total length, low byte first: 12, counting the 8 bytes of the head
// as well as the 4 of data.
const uint8_t kFont[12] = {0, 0, 0, 0, 12, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF};
const uint8_t kPalette[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};

// Builds a record whose variable parts are chosen by the caller. The prefix and palette fields are
// filled in regardless, so the golden cases also show when they are left out: no prefix bytes
// appear with prefixFlag 0, and no palette with formats 4 and 5, while format 11 writes it.
PDL_IMAGE_RECORD Image(uint8_t prefixFlag, uint8_t tailFlag, uint8_t format, uint8_t compression) {
    PDL_IMAGE_RECORD r;
    // The comparison gives 1.0 at indices 0 and 3 and 0.0 elsewhere, which is the placement
    // spelled out in kUnitImageHead.
    for (int i = 0; i < 8; ++i) r.placement[i] = static_cast<float>(i == 0 || i == 3);
    r.width = 2;
    r.height = 1;
    r.prefixFlag = prefixFlag;
    r.prefixKind = 1;
    r.prefixLength = 1;
    r.tailFlag = tailFlag;
    r.colourFormat = format;
    r.paletteKind = 1;
    r.paletteEntries = 2;
    r.paletteLength = 6;
    // The record holds just a pointer, which stays valid after the return by value because
    // kPalette lives as long as the program.
    r.palette = kPalette;
    r.tailByte1 = 1;
    r.tailByte2 = 8;
    r.compression = compression;
    // With prefixFlag 2 the image expects 1 + 6 = 7 bytes after the command, with prefixFlag 0
    // just these 6.
    r.dataLength = 6;
    return r;
}

// The head every image of Image() writes: unit placement, 2 x 1 pixels.
constexpr const char* kUnitImageHead =
    "4371"
    "3F800000"
    "00000000"
    "00000000"
    "3F800000"
    "00000000"
    "00000000"
    "00000000"
    "00000000"
    "0002"
    "0001";

// The table is built once, on the first call, and handed out by reference. Its functions capture
// nothing and take their operands from the constants above, so they can run on whichever encoder
// they are given.
const std::vector<Golden>& GoldenCases() {
    static const std::vector<Golden> cases = {
        {"AM rgb", [](PDL_ENCODER* e) { return EncodeSetSolidColor(e, 2, 4, 0x102030); },
         "414D020410"
         "2030"},
        {"AM grey", [](PDL_ENCODER* e) { return EncodeSetSolidColor(e, 1, 3, 0x80); },
         "414D010380"},
        {"Aa identity", [](PDL_ENCODER* e) { return EncodeSetAxis(e, kIdentity); },
         "4161"
         "3F800000"
         "00000000"
         "00000000"
         "3F800000"
         "00000000"
         "00000000"},
        {"AB low 16 bits",
         [](PDL_ENCODER* e) { return EncodeSetRectangleClip(e, 1, 2, -1, 0x12345); },
         "4142"
         "0001"
         "0002"
         "FFFF"
         "2345"},
        {"Ab reordered", [](PDL_ENCODER* e) { return EncodeSetRectangleClipF(e, kRect); },
         "4162"
         "3F800000"
         "40000000"
         "40400000"
         "40800000"},
        {"AC", [](PDL_ENCODER* e) { return EncodeClipPath(e); }, "4143"},
        {"AR", [](PDL_ENCODER* e) { return EncodeInitClip(e); }, "4152"},
        {"AD", [](PDL_ENCODER* e) { return EncodeSetLineWidth(e, 300); }, "4144012C"},
        {"Ad", [](PDL_ENCODER* e) { return EncodeSetLineWidthF(e, 0.5f); }, "41643F000000"},
        {"AE", [](PDL_ENCODER* e) { return EncodeSetLineCap(e, 2); }, "414502"},
        {"AF", [](PDL_ENCODER* e) { return EncodeSetLineJoin(e, 1); }, "414601"},
        {"AG", [](PDL_ENCODER* e) { return EncodeSetMiterLimit(e, 10); }, "41470A"},
        {"Ag", [](PDL_ENCODER* e) { return EncodeSetMiterLimitF(e, 1.0f); }, "41673F800000"},
        {"AH plain", [](PDL_ENCODER* e) { return EncodeSetLineType(e, 1, 9, 2, kDashes); },
         "414801"},
        {"AH dash", [](PDL_ENCODER* e) { return EncodeSetLineType(e, 6, 2, 2, kDashes); },
         "414806"
         "0002"
         "02"
         "0003"
         "0004"},
        {"Ah dash", [](PDL_ENCODER* e) { return EncodeSetLineTypeF(e, 6, 0.5f, 1, kDashesF); },
         "416806"
         "3F000000"
         "01"
         "40000000"},
        {"AI", [](PDL_ENCODER* e) { return EncodeAdjustStroke(e, 1); }, "414901"},
        {"AJ", [](PDL_ENCODER* e) { return EncodeSetFillMode(e, 2); }, "414A02"},
        {"AK", [](PDL_ENCODER* e) { return EncodeSetDrawMode(e, 3); }, "414B03"},
        {"AL", [](PDL_ENCODER* e) { return EncodeSetRopMode(e, 2, 0xCC); }, "414C02000000CC"},
        {"AN",
         [](PDL_ENCODER* e) {
             // The background has to be set first, as the hatch command ends with it: 02 for
             // opaque, 04 for the RGB kind, then three colour bytes. The tag 9 does not appear in
             // the bytes. The hatch's own colour is of kind 3 and so takes a single byte, 40.
             SetBackgroundState(e, 9, 4, 1, 0xFFFFFF);
             return EncodeSetHatchPattern(e, 5, -1, 0, 3, 0x40, 0x21);
         },
         "414E"
         "0005"
         "FFFF"
         "00"
         "03"
         "40"
         "21"
         "02"
         "04"
         "FFFFFF"},
        {"An",
         [](PDL_ENCODER* e) {
             // A transparent background is written as 01, and its grey colour as the one byte 7F.
             // The pattern colour before it is RGB and takes three bytes, so the two colours of
             // one command may differ in length.
             SetBackgroundState(e, 0, 3, 0, 0x7F);
             return EncodeSetHatchPatternF(e, 1.0f, 2.0f, 1, 4, 0x010203, 0x10);
         },
         "416E"
         "3F800000"
         "40000000"
         "01"
         "04"
         "010203"
         "10"
         "01"
         "03"
         "7F"},
        {"AO",
         [](PDL_ENCODER* e) {
             // The background goes behind the mask bytes. The 01 between the colour and the width
             // comes from none of the call's arguments; the encoder adds it.
             SetBackgroundState(e, 0, 3, 0, 0x7F);
             return EncodeSetMaskPattern(e, 0, 0, 1, 4, 0x010203, 9, 2, kMask);
         },
         "414F"
         "0000"
         "0000"
         "01"
         "04"
         "010203"
         "01"
         "0009"
         "0002"
         "AA805500"
         "01"
         "03"
         "7F"},
        {"AP",
         [](PDL_ENCODER* e) {
             // No background is needed here, unlike for the hatch and mask patterns. The data
             // length is written as a 32-bit number, 00000003, and decides how many bytes follow.
             return EncodeSetRasterPattern(e, 1, 2, 0, 4, 8, 2, 1, 0, 3, kPattern);
         },
         "4150"
         "0001"
         "0002"
         "00"
         "04"
         "08"
         "0002"
         "0001"
         "00"
         "00000003"
         "010203"},
        {"BA", [](PDL_ENCODER* e) { return EncodeInitPath(e); }, "4241"},
        {"BB", [](PDL_ENCODER* e) { return EncodeMovePoint(e, -2, 3); }, "4242FFFE0003"},
        {"Bb", [](PDL_ENCODER* e) { return EncodeMovePointF(e, 1.5f, 2.0f); },
         "42623FC0000040000000"},
        {"BC", [](PDL_ENCODER* e) { return EncodeClosePath(e); }, "4243"},
        {"BD", [](PDL_ENCODER* e) { return EncodeDrawPath(e); }, "4244"},
        {"BP", [](PDL_ENCODER* e) { return EncodeAddLinePath(e, 1, kLine); }, "42500001000AFFF6"},
        {"Bp fixed", [](PDL_ENCODER* e) { return EncodeAddLinePathF(e, 1, kFixedLine); },
         "4270"
         "0001"
         "3F800000"
         "40200000"},
        {"Bu empty", [](PDL_ENCODER* e) { return EncodeAddBezierPath(e, 0, nullptr); }, "42750000"},
        {"Bu one", [](PDL_ENCODER* e) { return EncodeAddBezierPath(e, 1, kFixedCurve); },
         "4275"
         "0001"
         "3F800000"
         "40000000"
         "40400000"
         "40800000"
         "40A00000"
         "40C00000"},
        {"Cc", [](PDL_ENCODER* e) { return EncodeDrawEllipseArc(e, kArc); },
         "4363"
         "3F800000"
         "40000000"
         "40400000"
         "40800000"
         "3F000000"
         "BF800000"},
        {"CG", [](PDL_ENCODER* e) { return EncodeDrawRectangle(e, 0, 1, 2, -3); },
         "4347000000010002FFFD"},
        {"Cg", [](PDL_ENCODER* e) { return EncodeDrawRectangleF(e, 0, 1, 2, 3); },
         "4367"
         "00000000"
         "3F800000"
         "40000000"
         "40400000"},
        {"Cp",
         [](PDL_ENCODER* e) {
             // Fields left alone stay 0 by the record's defaults, so y and five of the six
             // transform values appear as zero words. The command ends with the data length, and
             // the image bytes come straight after it through a separate call.
             PDL_MASK_RECORD m;
             m.x = 1;
             m.width = 8;
             m.height = 1;
             m.flag = 1;
             m.transform[0] = 1;
             m.dataLength = 1;
             const uint8_t bits = 0xF0;
             // Success is 0, so the || sends the image data only when the command went in. A -1
             // from either call becomes 1, which still fails the check for 0.
             return EncodeDrawImageMask(e, m) || EncodeImageData(e, &bits, 1);
         },
         "4370"
         "3F800000"
         "00000000"
         "0008"
         "0001"
         "01"
         "3F800000"
         "00000000"
         "00000000"
         "00000000"
         "00000000"
         "00000000"
         "00000001"
         "F0"},
        {"Cq rgb", [](PDL_ENCODER* e) { return EncodeDrawImage(e, Image(0, 2, 4, 1)); },
         std::string(kUnitImageHead) + "00"
                                       "02"
                                       "04"
                                       "01"
                                       "08"
                                       "01"
                                       "00000006"},
        {"Cq palette and prefix",
         [](PDL_ENCODER* e) { return EncodeDrawImage(e, Image(2, 2, 11, 1)); },
         std::string(kUnitImageHead) + "02"
                                       "01"
                                       "00000001"
                                       "02"
                                       "0B"
                                       "01"
                                       "0002"
                                       "0006"
                                       "000000FFFFFF"
                                       "01"
                                       "08"
                                       "01"
                                       "00000006"},
        {"Cq compressed: tail separately",
         [](PDL_ENCODER* e) {
             // With compression 4 the tail is left to a second call. The expected text holds the
             // tail group once, so it would show a tail written by both calls as well as one
             // written by neither.
             const PDL_IMAGE_RECORD r = Image(0, 2, 5, 4);
             return EncodeDrawImage(e, r) || EncodeDrawImageTail(e, r);
         },
         std::string(kUnitImageHead) + "00"
                                       "02"
                                       "05"
                                       "01"
                                       "08"
                                       "04"
                                       "00000006"},
        {"DE",
         [](PDL_ENCODER* e) { return EncodeDrawDataFont(e, 1.0f, 0.0f, 7, kFont, sizeof kFont); },
         "4445"
         "3F800000"
         "00000000"
         "00000007"
         "000000000C000000DEADBEEF"},
        {"DE, a block of its head alone",
         [](PDL_ENCODER* e) {
             // A stated length of 8 is the smallest that is accepted: the head with no data behind
             // it. The refused cases further down include a stated length of 4.
             static const uint8_t head[8] = {0, 0, 0, 0, 8, 0, 0, 0};
             return EncodeDrawDataFont(e, 0.0f, 0.0f, 0, head, sizeof head);
         },
         "4445"
         "00000000"
         "00000000"
         "00000000"
         "0000000008000000"},
        {"EA", [](PDL_ENCODER* e) { return EncodeStartJob(e, 0xC5, 1, 2); }, "4541C500010002"},
        {"EB", [](PDL_ENCODER* e) { return EncodeEndJob(e); }, "4542"},
        {"ED", [](PDL_ENCODER* e) { return EncodeEndPage(e); }, "4544"},
        {"FA", [](PDL_ENCODER* e) { return EncodeSetPatternResolution(e, 1, 600); }, "4641010258"},
        {"FB", [](PDL_ENCODER* e) { return EncodeShowPage(e); }, "4642"},
        {"FF 1,0", [](PDL_ENCODER* e) { return EncodeSetGraphicsMode(e, 1, 0); }, "464601"},
        {"FF 0,1", [](PDL_ENCODER* e) { return EncodeSetGraphicsMode(e, 0, 1); }, "464604"},
        {"FF 1,1", [](PDL_ENCODER* e) { return EncodeSetGraphicsMode(e, 1, 1); }, "464605"},
        {"raw operands",
         [](PDL_ENCODER* e) {
             // These writers add no command letters, so the four operands stand alone, high byte
             // first. The || stops at the first one that fails.
             return WriteEncoderU8(e, 0x7F) || WriteEncoderU16(e, 0x1234) ||
                    WriteEncoderU32(e, 0xA1B2C3D4) || WriteEncoderF32(e, 1.0f);
         },
         "7F1234A1B2C3D43F800000"},
    };
    return cases;
}

TEST_F(EncoderTest, GoldenByteForms) {
    for (const Golden& g : GoldenCases()) {
        SCOPED_TRACE(g.name);
        // -9 is a result that no encoder call gives, so a draw that did not run cannot pass for
        // success.
        int r = -9;
        EXPECT_EQ(Written(g.draw, &r), g.hex);
        EXPECT_EQ(r, 0);
    }
}

// Point lists of every length up to two vector widths and past the local and the
// output buffer's sizes, with values of every sign and size, at places in the
// buffer where they fit, end it, or cross it: the bytes each value's float
// gives, in order.
TEST_F(EncoderTest, FixedPointListsWhereverTheyLand) {
    // The extremes cannot be held exactly by a float, so they check the rounding as well as the
    // sign. INT32_MAX becomes 2147483648.0 and, divided by 16, 134217728.0.
    const int32_t samples[] = {16, -16, 1, -1, 7, 0, INT32_MAX, INT32_MIN, 123456789, -40};
    std::vector<uint8_t> filler(2048, 0x11);
    // The longest lists outgrow the buffer: 300 line points are 600 floats or 2400 bytes, and 300
    // Bezier entries are 7200.
    for (const uint16_t count : {0, 1, 2, 3, 4, 5, 9, 40, 300}) {
        // The command's head is 4 bytes. Behind 2000 bytes, five line points end at 2000 + 4 + 40
        // = 2044 and fit, while nine end at 2076 and cross the buffer's end. Behind 2047 the head
        // itself crosses it.
        for (const uint32_t before : {0u, 2u, 2000u, 2040u, 2047u}) {
            for (const bool bezier : {false, true}) {
                SCOPED_TRACE(std::to_string(count) + " after " + std::to_string(before) +
                             (bezier ? " bezier" : " line"));
                // The count is in points for a line but in groups of three points for a Bezier,
                // hence 2 or 6 values for each.
                const size_t values = (bezier ? 6u : 2u) * count;
                std::vector<int32_t> points(values);
                // The index divided by 10 is mixed in so that later rounds of the samples differ
                // from the first: value 0 is 16, value 10 is 16 ^ 1 = 17. Floats written twice or
                // out of order in a long list then change the bytes.
                for (size_t i = 0; i < values; ++i)
                    points[i] = samples[i % std::size(samples)] ^ static_cast<int32_t>(i / 10);
                std::vector<uint8_t> expected(filler.begin(), filler.begin() + before);
                expected.push_back(0x42);
                expected.push_back(bezier ? 0x75 : 0x70);
                expected.push_back(static_cast<uint8_t>(count >> 8));
                expected.push_back(static_cast<uint8_t>(count));
                for (int32_t v : points) {
                    // The expected float is worked out one value at a time, independent of how the
                    // encoder converts a list. Dividing by 16 only changes the exponent here, so
                    // the conversion from int32_t is the one step that can round.
                    const float f = static_cast<float>(v) / 16.0f;
                    uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    // Shifting from the top byte down gives the high byte first whatever the byte
                    // order of the machine running the test.
                    for (int shift = 24; shift >= 0; shift -= 8)
                        expected.push_back(static_cast<uint8_t>(bits >> shift));
                }
                int r = -9;
                EXPECT_EQ(Written(
                              [&](PDL_ENCODER* e) {
                                  // Success of this call is the count itself, not 0. With before =
                                  // 0 it must return 0 and leave the buffer empty.
                                  if (WriteEncoderBytes(e, before, filler.data()) != before)
                                      return -1;
                                  return bezier ? EncodeAddBezierPath(e, count, points.data())
                                                : EncodeAddLinePathF(e, count, points.data());
                              },
                              &r),
                          Hex(expected));
                EXPECT_EQ(r, 0);
            }
        }
    }
}

// Font commands of every size behind pending bytes that leave them room, end
// the buffer exactly, or leave too little: the command's bytes (the block's
// own length of it, not the size it is given in), and the writes they leave
// in: the pending bytes first and alone when the command does not fit behind
// them, the command then starting the next buffer, or going out on its own
// when it is larger than a buffer.
TEST_F(EncoderTest, FontCommandsWhereverTheyLand) {
    // One entry for each call of the sink, so the test sees where the output was cut into writes
    // and not just the joined bytes.
    std::vector<uint32_t> pieces;
    std::vector<uint8_t> sunk;
    SetEncoderOutputSink([&](const uint8_t* bytes, uint32_t count) {
        pieces.push_back(count);
        sunk.insert(sunk.end(), bytes, bytes + count);
        return true;
    });
    const std::vector<uint8_t> filler(2048, 0x11);
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", nullptr, 1), 0);
    // Block lengths whose commands (14 bytes more) are 22, 314, 2047, 2048,
    // 2049 and 5014 bytes.
    for (const uint32_t length : {8u, 300u, 2033u, 2034u, 2035u, 5000u}) {
        // 2026 is chosen for the shortest command: 2026 + 22 is exactly 2048, which must still
        // count as fitting. 2047 leaves one byte free, too little for any of them.
        for (const uint32_t before : {0u, 2u, 1700u, 2026u, 2047u}) {
            SCOPED_TRACE(std::to_string(length) + " after " + std::to_string(before));
            // Three spare bytes follow the stated length, and the size passed in counts them. They
            // must not appear in the output.
            std::vector<uint8_t> block(length + 3);
            // Bytes 4 to 7 are overwritten with the length just below, low byte first, so the fill
            // has to come before it. A length of 2034 is stored as F2 07 00 00.
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13 + 5);
            for (int shift = 0; shift < 32; shift += 8)
                block[4 + shift / 8] = static_cast<uint8_t>(length >> shift);
            const uint32_t size = 14 + length;
            std::vector<uint8_t> expected(filler.begin(), filler.begin() + before);
            // The letters DE, then -10.0 (C1200000), 75.0 (42960000) and the value 9: 2 + 3 * 4 =
            // 14 bytes before the block.
            for (const uint8_t b : {0x44, 0x45, 0xC1, 0x20, 0, 0, 0x42, 0x96, 0, 0, 0, 0, 0, 9})
                expected.push_back(b);
            expected.insert(expected.end(), block.begin(), block.begin() + length);
            std::vector<uint32_t> writes;
            if (before + size <= kEncoderBufferSize) {
                writes = {before + size};
            } else {
                // With nothing pending there must be no empty write in front. The command then
                // makes one piece whatever its size: 2048 bytes wait in the buffer for the flush,
                // 2049 go out whole at once.
                if (before) writes.push_back(before);
                writes.push_back(size);
            }
            pieces.clear();
            sunk.clear();
            ASSERT_EQ(WriteEncoderBytes(encoder_, before, filler.data()), before);
            EXPECT_EQ(EncodeDrawDataFont(encoder_, -10.0f, 75.0f, 9, block.data(),
                                         static_cast<uint32_t>(block.size())),
                      0);
            // Needed for commands that still wait in the buffer. For those that went out on their
            // own it has nothing to write, and must not add a piece of size 0.
            EXPECT_EQ(FlushEncoderOutput(encoder_), 0);
            EXPECT_EQ(Hex(sunk), Hex(expected));
            EXPECT_EQ(pieces, writes);
        }
    }
    // The sink refers to pieces and sunk, which end with this function, so it has to be removed
    // before then.
    SetEncoderOutputSink({});
    EXPECT_EQ(CloseCopyFile(encoder_, nullptr), 0);
}

// A command that cannot be written whole is not written at all.
TEST_F(EncoderTest, RefusedCommandsLeaveNoBytes) {
    // The two cases without a background depend on nobody having called SetBackgroundState on this
    // encoder before; its kind is then still 0, none set.
    const std::vector<std::pair<const char*, std::function<int(PDL_ENCODER*)>>> refused = {
        {"colour kind 5", [](PDL_ENCODER* e) { return EncodeSetSolidColor(e, 0, 5, 1); }},
        {"hatch without background",
         [](PDL_ENCODER* e) { return EncodeSetHatchPattern(e, 0, 0, 0, 4, 1, 0); }},
        {"mask without background",
         [](PDL_ENCODER* e) { return EncodeSetMaskPattern(e, 0, 0, 0, 4, 1, 8, 1, kMask); }},
        {"font block longer than given",
         [](PDL_ENCODER* e) { return EncodeDrawDataFont(e, 0, 0, 0, kFont, 11); }},
        {"font block shorter than its head",
         [](PDL_ENCODER* e) {
             // The block is as long as the size passed in, but states a length of 4, which is less
             // than its own 8-byte head.
             uint8_t bad[8] = {0, 0, 0, 0, 4, 0, 0, 0};
             return EncodeDrawDataFont(e, 0, 0, 0, bad, 8);
         }},
        {"dash array missing",
         [](PDL_ENCODER* e) { return EncodeSetLineType(e, 6, 0, 2, nullptr); }},
    };
    for (const auto& entry : refused) {
        const auto& draw = entry.second;
        SCOPED_TRACE(entry.first);
        int r = 0;
        // EncodeInitPath puts 4241 in first, so part of a refused command would show up behind it.
        EXPECT_EQ(Written([&](PDL_ENCODER* e) { return EncodeInitPath(e) || draw(e) || 0; }, &r),
                  "4241");
        // The || above turns -1 into 1, so the exact result is checked with a direct call. By then
        // Written has closed the copy file and the encoder is back in library mode.
        EXPECT_EQ(draw(encoder_), -1);
    }
}

// Raw bytes written in library mode go to the spooler, and the fake core notes the size of each
// chunk it receives. A write is buffered if it fits behind the pending bytes; if not, those go out
// first, and a write larger than the buffer bypasses it.
TEST_F(EncoderTest, BufferEdgesInPrintingMode) {
    std::vector<uint8_t> bytes(4096, 0x5A);
    struct Case {
        const char* name;
        std::vector<uint32_t> writes;
        // Both lists run from the start of the case, so afterFlush includes the chunks of
        // beforeFlush. For 2040 then 10, the second write would reach 2050, so 2040 goes out at
        // once and 10 waits for the flush.
        std::vector<DWORD> beforeFlush, afterFlush;
    };
    const std::vector<Case> cases = {
        {"2048 fits", {2048}, {}, {2048}},
        {"2049 goes direct", {2049}, {2049}, {2049}},
        {"2040 then 10", {2040, 10}, {2040}, {2040, 10}},
        {"small ones gather", {1000, 1000, 48}, {}, {2048}},
        {"empty write", {0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunk list starts afresh for each case, but the job goes on growing, which is why
        // the total at the end sums all the cases.
        core_.chunkSizes.clear();
        for (uint32_t n : c.writes) EXPECT_EQ(WriteEncoderBytes(encoder_, n, bytes.data()), n);
        EXPECT_EQ(core_.chunkSizes, c.beforeFlush);
        EXPECT_EQ(FlushEncoderOutput(encoder_), 0);
        EXPECT_EQ(core_.chunkSizes, c.afterFlush);
    }
    EXPECT_EQ(JobBytes().size(), 2048u + 2049u + 2050u + 2048u);
}

// The steps build on one another, each starting from the mode the last one left, so their order
// matters.
TEST_F(EncoderTest, ModeRules) {
    uint8_t b = 1;
    // 6 is one past the highest mode. It must be refused without touching the current mode or, as
    // the second attempt shows, the byte waiting in the buffer.
    EXPECT_EQ(SetEncoderMode(encoder_, 6), -1);
    EXPECT_EQ(encoder_->mode, kModeLibrary);
    EXPECT_EQ(WriteEncoderBytes(encoder_, 1, &b), 1);
    EXPECT_EQ(SetEncoderMode(encoder_, 6), -1);
    EXPECT_EQ(encoder_->buffered, 1u);  // unchanged
    EXPECT_EQ(WriteEncoderBytes(encoder_, 1, nullptr), -1);
    EXPECT_EQ(EndEncoderOutput(encoder_), 0);
    EXPECT_EQ(encoder_->mode, kModeClosed);
    // On a closed encoder even a write of 0 bytes fails, while on an open one it succeeds and
    // returns 0.
    EXPECT_EQ(WriteEncoderBytes(encoder_, 0, &b), -1);
    EXPECT_EQ(FlushEncoderOutput(encoder_), -1);
    EXPECT_EQ(EndEncoderOutput(encoder_), -1);
    EXPECT_EQ(SetEncoderMode(encoder_, kModeLibrary), -1);  // set all the same
    EXPECT_EQ(encoder_->mode, kModeLibrary);
    // Opening on a null handle does more than fail: it leaves the encoder closed, although the
    // mode was kModeLibrary just before.
    EXPECT_EQ(OpenEncoderOnHandle(encoder_, nullptr), -1);
    EXPECT_EQ(encoder_->mode, kModeClosed);
}

// A spooler write that fails is reported, and nothing written later can
// make the job look whole.
TEST_F(EncoderTest, LostSpoolerBytesFailTheRestOfTheJob) {
    std::vector<uint8_t> bytes(3000, 1);
    core_.failWriteAt = 1;
    // The 100 bytes just fill part of the buffer, so the write succeeds; the loss first shows at
    // the flush. Callers therefore cannot take a successful write as proof that its bytes arrived.
    EXPECT_EQ(WriteEncoderBytes(encoder_, 100, bytes.data()), 100);
    EXPECT_EQ(FlushEncoderOutput(encoder_), -1);
    EXPECT_EQ(WriteEncoderBytes(encoder_, 3000, bytes.data()), -1);
    EXPECT_EQ(WriteEncoderBytes(encoder_, 10, bytes.data()), -1);
    EXPECT_EQ(encoder_->buffered, 0u);  // not even buffered
    EXPECT_TRUE(JobBytes().empty());
    // A new output starts clean.
    EXPECT_EQ(OpenEncoderOnHandle(encoder_, printer_), 0);
    // Opening the output again has cleared the failure, and the job then holds these 3000 bytes
    // alone, without the 100 that were lost.
    EXPECT_EQ(WriteEncoderBytes(encoder_, 3000, bytes.data()), 3000);
    EXPECT_EQ(JobBytes().size(), 3000u);
}

TEST_F(EncoderTest, CopyFileWriteFailureIsAskedABoundedNumberOfTimes) {
    std::vector<std::u16string> asked;
    // The answer is a retry each time, so the limit kMaxWriteRetries is what ends the attempts.
    SetWriteFailurePrompt([&](std::u16string_view, std::u16string_view) {
        asked.emplace_back(u"?");
        return kAnswerRetry;
    });
    int calls = 0;
    SetFileWriteFault([&](HANDLE, DWORD count) -> int64_t {
        ++calls;
        return calls == 1 ? static_cast<int64_t>(count / 2) : -1;  // half, then nothing more
    });
    std::vector<uint8_t> bytes(4000, 7);
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", nullptr, 1), 0);
    // 4000 bytes are more than the buffer holds, so they go straight to the file and the failure
    // comes back from this call. Half of them, 2000, had already gone in and must be cut off
    // again.
    EXPECT_EQ(WriteEncoderBytes(encoder_, 4000, bytes.data()), -1);
    EXPECT_EQ(static_cast<int>(asked.size()), kMaxWriteRetries);
    SetFileWriteFault({});
    // Nothing of the failed write stays in the file, and nothing after it
    // goes in; the next copy file takes commands again.
    EXPECT_EQ(EncodeInitPath(encoder_), -1);
    // The close reports the earlier failure although the fault is gone by now. It still closes the
    // file, so the path can be opened again just below.
    EXPECT_EQ(CloseCopyFile(encoder_, nullptr), -1);
    EXPECT_EQ(Hex(ReadNative(u"C:\\copy.bin")), "");
    // Opened with create = 0, so leftovers of the failed write would still be in front of the next
    // command.
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", nullptr, 0), 0);
    EXPECT_EQ(EncodeInitPath(encoder_), 0);
    EXPECT_EQ(CloseCopyFile(encoder_, nullptr), 0);
    EXPECT_EQ(Hex(ReadNative(u"C:\\copy.bin")), "4241");
    SetWriteFailurePrompt({});
}

// The same when the file itself refuses the write, with no write fault set:
// here the copy file's handle is closed under the encoder.
TEST_F(EncoderTest, CopyFileTheFileRefusesIsAskedABoundedNumberOfTimes) {
    int asked = 0;
    SetWriteFailurePrompt([&](std::u16string_view, std::u16string_view) {
        ++asked;
        return kAnswerRetry;
    });
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", nullptr, 1), 0);
    // The encoder keeps the value of the closed handle, so its writes are refused by the file call
    // itself. This takes the failure path without the test seam.
    ASSERT_TRUE(CloseHandle(encoder_->copyFile));
    std::vector<uint8_t> bytes(3000, 9);
    EXPECT_EQ(WriteEncoderBytes(encoder_, 3000, bytes.data()), -1);
    EXPECT_EQ(asked, kMaxWriteRetries);
    EXPECT_EQ(EncodeInitPath(encoder_), -1);
    EXPECT_EQ(CloseCopyFile(encoder_, nullptr), -1);
    EXPECT_EQ(Hex(ReadNative(u"C:\\copy.bin")), "");
    SetWriteFailurePrompt({});
}

// An encoder made without the core's services cannot open a job of its own.
TEST(EncoderWithoutCore, OpensNoRawJob) {
    PDL_ENCODER* e = CreateEncoder(nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    // The handle is a made-up value that is not null, so a null printer cannot be the reason for
    // the refusal.
    EXPECT_EQ(OpenEncoderRawJob(e, reinterpret_cast<HANDLE>(1), u"job"), -1);
    EXPECT_EQ(IsEncoderOpen(e), 0);
    DestroyEncoder(e);
}

// The positions a copy file's open and close report are its size then, as
// the file system gives it: after creating or reopening one, after writes
// that went in, and after one that failed and was cut off again.
TEST_F(EncoderTest, CopyFilePositionsAreTheFileSizes) {
    struct Case {
        const char* name;
        size_t before;  // bytes in the file before it is opened
        int create;
        uint32_t write;  // bytes written while it is open
        bool fail;       // the write fails for good
    };
    const Case cases[] = {
        {"created", 0, 1, 0, false},
        {"created over an old file", 300, 1, 5000, false},
        {"reopened, nothing added", 300, 0, 0, false},
        {"reopened and added to", 300, 0, 2100, false},
        {"reopened, the write fails", 300, 0, 3000, true},
        {"opened where there was none", 0, 0, 17, false},
    };
    const std::u16string path = u"C:\\positions.bin";
    // The answer 0 is neither of the two defined ones. The fault below fails every attempt, so the
    // write is lost whichever way the answer is taken.
    SetWriteFailurePrompt([](std::u16string_view, std::u16string_view) { return 0; });
    for (const Case& c : cases) {
        // Each case begins without the file, and the next step creates it only where the case asks
        // for old content. Removing a file that is not there is not an error.
        std::filesystem::remove(qz::NativePath(path));
        if (c.before)
            std::ofstream(qz::NativePath(path), std::ios::binary) << std::string(c.before, 'x');
        // 99 is not among the sizes these cases expect, so a position that was not filled in fails
        // the comparison.
        uint32_t opened = 99, closed = 99;
        ASSERT_EQ(OpenCopyFile(encoder_, path, &opened, c.create), 0) << c.name;
        EXPECT_EQ(opened, c.create ? 0u : c.before) << c.name;
        if (c.fail) SetFileWriteFault([](HANDLE, DWORD) -> int64_t { return -1; });
        const std::vector<uint8_t> bytes(c.write, 0x41);
        // The failing write is 3000 bytes so that it bypasses the buffer and fails here. The 17
        // bytes of the last case stay buffered until the close.
        if (c.write) EXPECT_EQ(WriteEncoderBytes(encoder_, c.write, bytes.data()) < 0, c.fail);
        SetFileWriteFault({});
        // The position must be filled in even when the close returns -1: after the failed write it
        // is 300, the size before that write.
        EXPECT_EQ(CloseCopyFile(encoder_, &closed), c.fail ? -1 : 0) << c.name;
        const auto size = std::filesystem::file_size(qz::NativePath(path));
        EXPECT_EQ(closed, size) << c.name;
        // Old content counts only when the file was reopened, new bytes only when they went in:
        // 300 + 2100 = 2400 for the case that adds to a file.
        EXPECT_EQ(size, (c.create ? 0 : c.before) + (c.fail ? 0 : c.write)) << c.name;
    }
    SetWriteFailurePrompt({});
}

// Where the byte form of each writing mode lands: the page being stored or
// the copy file. Ends what `mode` began; false when that reports a failure.
class EncoderDestinationTest : public EncoderTest {
  protected:
    // Brings the encoder into the given mode with its destination ready. It returns nothing
    // because the ASSERT macros need a void function; one that fails ends Begin, not the test that
    // called it.
    void Begin(int mode) {
        if (mode == kModeStore) {
            // A page can be stored only inside a store session, so the session comes first. Landed
            // later asks for the same page number, 1.
            ASSERT_EQ(BeginStoreSession(encoder_, 1, 16, 2), 0);
            ASSERT_EQ(BeginPageStore(encoder_, 1), 0);
        } else if (mode == kModeCopy) {
            ASSERT_EQ(OpenCopyFile(encoder_, kCopy, nullptr, 1), 0);
        } else {
            ASSERT_EQ(BeginCopyWhilePrinting(encoder_, kCopy), 0);
        }
        ASSERT_EQ(encoder_->mode, mode);
    }
    // Takes the mode that Begin was given. Ending also writes out what is still buffered, so it
    // has to come before Landed.
    bool End(int mode) {
        if (mode == kModeStore) return EndPageStore(encoder_) == 0;
        if (mode == kModeCopy) return CloseCopyFile(encoder_, nullptr) == 0;
        return EndCopyWhilePrinting(encoder_) == 0;
    }
    // The bytes the stored page or the copy file holds.
    std::vector<uint8_t> Landed(int mode) {
        // A copy file is the destination's whole content, but the store file can hold more than
        // this page, so the page is cut out by the start and end in its index record.
        if (mode != kModeStore) return ReadNative(kCopy);
        PAGE_INDEX_RECORD index{};
        EXPECT_EQ(GetPageIndex(encoder_, 1, &index), 0);
        const std::vector<uint8_t> file = ReadNative(encoder_->store.name);
        // Keeps the iterators below inside the file when the index does not match it; the
        // comparison in the test then fails instead of reading out of bounds.
        if (index.end > file.size() || index.start > index.end) return {};
        return std::vector<uint8_t>(file.begin() + index.start, file.begin() + index.end);
    }
    static constexpr char16_t kCopy[] = u"C:\\copy.bin";
};

// A flush that fails stops the page (or copy file) there: the image data
// written next, which bypasses the buffer, must not land without the image
// record that was lost in the buffer, nor anything after it; and ending the
// page or closing the file reports it.
TEST_F(EncoderDestinationTest, AFailedFlushStopsThePageAtTheFirstFailure) {
    SetWriteFailurePrompt([](std::u16string_view, std::u16string_view) { return kAnswerStop; });
    const std::vector<uint8_t> record(100, 'r'), data(3000, 'd'), next(10, 'n');
    for (const int mode : {kModeStore, kModeCopy, kModeBoth}) {
        SCOPED_TRACE(mode);
        Begin(mode);
        // The buffered record's flush fails; every other write goes through.
        SetFileWriteFault([](HANDLE, DWORD count) -> int64_t {
            // The fault knows the record's flush by its size of 100 bytes. The writes of 3000 and
            // 10 would be let through, so their refusal has to come from the encoder itself.
            return count == 100 ? int64_t{-1} : int64_t{count};
        });
        EXPECT_EQ(WriteEncoderBytes(encoder_, 100, record.data()), 100);
        // 100 + 3000 does not fit the buffer, so the pending record is flushed first. When that
        // fails, the data must not be written either.
        EXPECT_EQ(WriteEncoderBytes(encoder_, 3000, data.data()), -1);
        EXPECT_EQ(WriteEncoderBytes(encoder_, 10, next.data()), -1);
        // Cleared before the end, so the failure that End reports is the remembered one and not a
        // new one.
        SetFileWriteFault({});
        EXPECT_FALSE(End(mode));
        EXPECT_EQ(Landed(mode), std::vector<uint8_t>{});
    }
    SetWriteFailurePrompt({});
    // A copy file opened again, and a page stored again, take commands.
    Begin(kModeCopy);
    EXPECT_EQ(EncodeSetLineCap(encoder_, 1), 0);
    EXPECT_TRUE(End(kModeCopy));
    EXPECT_EQ(Hex(Landed(kModeCopy)), "414501");
}

// A command that does not fit behind pending bytes whose flush fails is
// refused, in the modes that write bytes only and whether or not the next
// buffer would hold it: it must not land without the bytes before it.
TEST_F(EncoderDestinationTest, ACommandBehindAFailedFlushIsRefused) {
    SetWriteFailurePrompt([](std::u16string_view, std::u16string_view) { return kAnswerStop; });
    // 2000 pending bytes leave room for 48, and both commands are longer: 114 bytes would fit an
    // empty buffer, 3014 would not.
    const std::vector<uint8_t> pending(2000, 'p');
    for (const uint32_t length : {100u, 3000u}) {
        std::vector<uint8_t> block(length, 'b');
        // The stated length goes into bytes 4 to 7, low byte first: 3000 is B8 0B 00 00. It has to
        // match the size passed in, or the command would be refused for that instead.
        block[4] = static_cast<uint8_t>(length);
        block[5] = static_cast<uint8_t>(length >> 8);
        block[6] = block[7] = 0;
        for (const int mode : {kModeStore, kModeCopy}) {
            SCOPED_TRACE(std::to_string(length) + " in mode " + std::to_string(mode));
            Begin(mode);
            SetFileWriteFault([](HANDLE, DWORD count) -> int64_t {
                return count == 2000 ? int64_t{-1} : int64_t{count};
            });
            EXPECT_EQ(WriteEncoderBytes(encoder_, 2000, pending.data()), 2000);
            EXPECT_EQ(EncodeDrawDataFont(encoder_, 0, 0, 0, block.data(), length), -1);
            // This command is 26 bytes and would fit the buffer, so it shows that the failure
            // keeps holding for later commands.
            EXPECT_EQ(EncodeSetAxis(encoder_, kIdentity), -1);
            SetFileWriteFault({});
            EXPECT_FALSE(End(mode));
            EXPECT_EQ(Landed(mode), std::vector<uint8_t>{});
        }
    }
    SetWriteFailurePrompt({});
}

// The job header and trailer records in the writing modes: their data bytes
// land, and a write that fails is reported.
TEST_F(EncoderDestinationTest, JobDataIsWrittenOrFailsInTheWritingModes) {
    SetWriteFailurePrompt([](std::u16string_view, std::u16string_view) { return kAnswerStop; });
    for (const int mode : {kModeStore, kModeCopy}) {
        for (const uint32_t length : {5u, 3000u}) {
            for (const bool fail : {false, true}) {
                SCOPED_TRACE(testing::Message() << mode << " " << length << " " << fail);
                // The record is 8 bytes of head, its total size and then the data length, followed
                // by the data.
                std::vector<uint8_t> record(8 + length);
                for (uint32_t i = 0; i < length; ++i)
                    record[8 + i] = static_cast<uint8_t>('a' + i % 26);
                const uint32_t size = static_cast<uint32_t>(record.size());
                std::memcpy(record.data(), &size, 4);
                std::memcpy(record.data() + 4, &length, 4);
                // The fault is set after this, so opening the session, page or file is not what
                // fails.
                Begin(mode);
                if (fail) SetFileWriteFault([](HANDLE, DWORD) -> int64_t { return -1; });
                // A short record is buffered and fails when the page ends.
                const int result = EncodeJobData(encoder_, record.data(), size, 1);
                // The fault is still set here, because the 5-byte record is not written to the
                // file until the page or file ends.
                const bool ended = End(mode);
                SetFileWriteFault({});
                // 5 bytes are buffered and report success even under the fault, while 3000 exceed
                // the buffer, are written at once and fail here.
                EXPECT_EQ(result, fail && length > kEncoderBufferSize ? -1 : 0);
                EXPECT_EQ(ended, !fail);
                const std::vector<uint8_t> landed = Landed(mode);
                // What lands starts at byte 8: the record's head tells the encoder how much to
                // write and is not written itself.
                EXPECT_EQ(landed, fail ? std::vector<uint8_t>{}
                                       : std::vector<uint8_t>(record.begin() + 8, record.end()));
                // Gives up the session's tables, so that the next round can begin a store session
                // of its own.
                if (mode == kModeStore) ReleaseEncoderTables(encoder_);
            }
        }
    }
    SetWriteFailurePrompt({});
}

TEST_F(EncoderTest, CopyFileRetryAfterAShortWriteKeepsEveryByteOnce) {
    int calls = 0;
    // The first write takes 2995 of the 3000 bytes. No prompt is set, so the question is answered
    // with a retry, which must supply the last 5 without repeating the others.
    SetFileWriteFault(
        [&](HANDLE, DWORD count) -> int64_t { return ++calls == 1 ? count - 5 : count; });
    std::vector<uint8_t> bytes(3000);
    // Neighbouring bytes differ, so a piece that was lost or written twice changes the content and
    // not just the length.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", nullptr, 1), 0);
    EXPECT_EQ(WriteEncoderBytes(encoder_, 3000, bytes.data()), 3000);
    SetFileWriteFault({});
    uint32_t end = 0;
    EXPECT_EQ(CloseCopyFile(encoder_, &end), 0);
    EXPECT_EQ(end, 3000u);
    EXPECT_EQ(ReadNative(u"C:\\copy.bin"), bytes);
    EXPECT_EQ(encoder_->mode, kModeLibrary);
}

TEST_F(EncoderTest, AnOutputSinkTakesTheBytesOfEveryWritingMode) {
    std::vector<uint8_t> sunk;
    bool accept = true;
    // The bytes are noted before the answer is given, so sunk also grows when the sink refuses.
    SetEncoderOutputSink([&](const uint8_t* bytes, uint32_t count) {
        sunk.insert(sunk.end(), bytes, bytes + count);
        return accept;
    });
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    // Copy mode: what a copy file would have received, and no file bytes.
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", nullptr, 1), 0);
    EXPECT_EQ(EncodeInitPath(encoder_), 0);
    EXPECT_EQ(WriteEncoderBytes(encoder_, 3000, bytes.data()), 3000);
    EXPECT_EQ(CloseCopyFile(encoder_, nullptr), 0);
    // The two command bytes were still buffered when the 3000 arrived, which are too many to join
    // them. They must nevertheless reach the sink first.
    std::vector<uint8_t> expected{0x42, 0x41};
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(sunk, expected);
    EXPECT_TRUE(ReadNative(u"C:\\copy.bin").empty());
    // Library mode's raw writes (the spooler's bytes) too.
    sunk.clear();
    EXPECT_EQ(WriteEncoderBytes(encoder_, 10, bytes.data()), 10);
    EXPECT_EQ(FlushEncoderOutput(encoder_), 0);
    EXPECT_EQ(sunk, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
    EXPECT_TRUE(JobBytes().empty());
    // A sink that refuses fails the write.
    accept = false;
    // 3000 bytes skip the buffer, so the refusal comes back from this call.
    EXPECT_EQ(WriteEncoderBytes(encoder_, 3000, bytes.data()), -1);
    SetEncoderOutputSink({});
    // Without a sink the bytes reach their destination again.
    EXPECT_EQ(WriteEncoderBytes(encoder_, 10, bytes.data()), 10);
    // The refused write has left no lasting failure, unlike a lost spooler write: the next 10
    // bytes are taken and arrive.
    EXPECT_EQ(FlushEncoderOutput(encoder_), 0);
    EXPECT_EQ(JobBytes().size(), 10u);
}

// The write fault and the output sink each keep holding while the other is
// set or cleared; the writes pass them by only while neither is set.
TEST_F(EncoderTest, EachOutputSeamHoldsWhileTheOtherIsCleared) {
    std::vector<uint8_t> sunk;
    int faults = 0;
    // The count shows that the fault was really asked, so that the failed write below cannot have
    // another cause.
    const auto failAll = [&](HANDLE, DWORD) -> int64_t {
        ++faults;
        return -1;
    };
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 3);
    // Opens, writes and closes the same copy file in one go and returns both results, since a lost
    // write has to show in the close too.
    const auto writePage = [&] {
        EXPECT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", nullptr, 1), 0);
        const int64_t written = WriteEncoderBytes(encoder_, 3000, bytes.data());
        const int closed = CloseCopyFile(encoder_, nullptr);
        return std::make_pair(written, closed);
    };
    // A sink set behind a fault, then the fault cleared: the sink takes the bytes.
    SetFileWriteFault(failAll);
    // Set while the fault is still there. Clearing the fault afterwards must leave the sink in
    // place.
    SetEncoderOutputSink([&](const uint8_t* b, uint32_t n) {
        sunk.insert(sunk.end(), b, b + n);
        return true;
    });
    SetFileWriteFault({});
    EXPECT_EQ(writePage(), std::make_pair(int64_t{3000}, 0));
    EXPECT_EQ(sunk, bytes);
    EXPECT_TRUE(ReadNative(u"C:\\copy.bin").empty());
    // The fault set again, then the sink cleared: the fault meets the file's writes.
    SetFileWriteFault(failAll);
    SetEncoderOutputSink({});
    EXPECT_EQ(writePage(), std::make_pair(int64_t{-1}, -1));
    EXPECT_GT(faults, 0);
    EXPECT_TRUE(ReadNative(u"C:\\copy.bin").empty());
    // Neither set: the bytes reach the file.
    SetFileWriteFault({});
    EXPECT_EQ(writePage(), std::make_pair(int64_t{3000}, 0));
    EXPECT_EQ(ReadNative(u"C:\\copy.bin"), bytes);
    // The sink got nothing more after it was cleared, so its size is still that of the first
    // write.
    EXPECT_EQ(sunk.size(), bytes.size());
}

TEST_F(EncoderTest, CopyFileAppendsOrReplaces) {
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", nullptr, 1), 0);
    EncodeInitPath(encoder_);
    CloseCopyFile(encoder_, nullptr);
    uint32_t at = 0;
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", &at, 0), 0);
    // InitPath left 2 bytes in the file, and reopening with create = 0 starts behind them.
    EXPECT_EQ(at, 2u);
    EncodeClosePath(encoder_);
    CloseCopyFile(encoder_, nullptr);
    EXPECT_EQ(Hex(ReadNative(u"C:\\copy.bin")), "42414243");
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\copy.bin", &at, 1), 0);
    EXPECT_EQ(at, 0u);
    CloseCopyFile(encoder_, nullptr);
}

// Which of library call, byte form and spooler bytes each mode gives.
TEST_F(EncoderTest, ModesAgainstTheRecordingLibrary) {
    StartLibrary();
    struct Case {
        const char* name;
        int mode;
        bool libraryCall;
        bool copyBytes;
        bool spoolBytes;
    };
    // The order matters: the printing cases after a copy check that closing it brings the encoder
    // back to library mode, with no trace of the copy.
    const std::vector<Case> cases = {
        {"printing", kModeLibrary, true, false, false},
        {"copy", kModeCopy, false, true, false},
        {"printing after a copy file", kModeLibrary, true, false, false},
        {"both", kModeBoth, true, true, true},
        {"printing after copying while printing", kModeLibrary, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library_->Reset();
        // The job is not reset between cases, so spooler bytes are counted as growth from here.
        const size_t spoolBefore = JobBytes().size();
        if (c.mode == kModeCopy) ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\c.bin", nullptr, 1), 0);
        if (c.mode == kModeBoth) ASSERT_EQ(BeginCopyWhilePrinting(encoder_, u"C:\\c.bin"), 0);
        EXPECT_EQ(encoder_->mode, c.mode);
        EXPECT_EQ(EncodeSetLineCap(encoder_, 2), 0);
        // The copy has to be ended before its file is read, as the three command bytes may still
        // be buffered.
        if (c.mode == kModeCopy) CloseCopyFile(encoder_, nullptr);
        if (c.mode == kModeBoth) EndCopyWhilePrinting(encoder_);
        FlushEncoderOutput(encoder_);
        // Both sides are yes or no: the log must hold exactly this one call when a library call is
        // due, and something else, such as nothing, when it is not.
        EXPECT_EQ(library_->Log() == "RX_SetLineCap(81,2)\n", c.libraryCall) << library_->Log();
        EXPECT_EQ(Hex(ReadNative(u"C:\\c.bin")) == "414502", c.copyBytes);
        EXPECT_EQ(JobBytes().size() - spoolBefore == 3, c.spoolBytes);
        // Removed so that a following printing case finds no file and reads no bytes, instead of
        // those of this case.
        std::filesystem::remove(qz::NativePath(u"C:\\c.bin"));
    }
}

// A command follows the mode set last, however it was set.
TEST_F(EncoderTest, CommandsFollowTheModeSetLast) {
    StartLibrary();
    library_->Reset();
    ASSERT_EQ(OpenCopyFile(encoder_, u"C:\\c.bin", nullptr, 1), 0);
    // The copy file stays open while the mode is switched away and back, so the second command can
    // still land in it.
    ASSERT_EQ(SetEncoderMode(encoder_, kModeLibrary), 0);
    EXPECT_EQ(EncodeSetLineCap(encoder_, 2), 0);
    EXPECT_EQ(library_->Log(), "RX_SetLineCap(81,2)\n");
    ASSERT_EQ(SetEncoderMode(encoder_, kModeCopy), 0);
    EXPECT_EQ(EncodeSetLineCap(encoder_, 3), 0);
    EXPECT_EQ(CloseCopyFile(encoder_, nullptr), 0);
    EXPECT_EQ(library_->Log(), "RX_SetLineCap(81,2)\n");
    // Just the command given in copy mode is in the file; the one sent to the library, with cap 2,
    // left no bytes there.
    EXPECT_EQ(Hex(ReadNative(u"C:\\c.bin")), "414503");
    std::filesystem::remove(qz::NativePath(u"C:\\c.bin"));
}

// A library failure in mode 4 writes none of the command's bytes.
TEST_F(EncoderTest, LibraryFailureKeepsTheCommandOutOfTheByteForm) {
    StartLibrary();
    ASSERT_EQ(BeginCopyWhilePrinting(encoder_, u"C:\\c.bin"), 0);
    // Makes one call of this function fail. The second command shows that the library's refusal,
    // unlike a lost write, does not block what follows.
    library_->FailCall("RX_SetLineJoin", 1);
    EXPECT_EQ(EncodeSetLineJoin(encoder_, 1), -1);
    EXPECT_EQ(EncodeSetLineJoin(encoder_, 2), 0);
    EndCopyWhilePrinting(encoder_);
    EXPECT_EQ(Hex(ReadNative(u"C:\\c.bin")), "414602");
    // No library: mode 1 commands fail.
    EndRxJob(&pdev_);
    // With the library job ended, library mode has nothing to carry out the command, so it fails
    // and is not dropped in silence.
    EXPECT_EQ(EncodeSetLineJoin(encoder_, 1), -1);
}

// The line type goes to the library with its dashes; the library's answer is the command's.
TEST_F(EncoderTest, LineTypeAnswersAsTheLibraryDoes) {
    StartLibrary();
    const uint16_t dashes[2] = {3, 4};
    EXPECT_EQ(EncodeSetLineType(encoder_, 6, 1, 2, dashes), 0);
    // Type 1 is taken without a dash array, while type 6 with a count but no array is refused, as
    // tested above.
    EXPECT_EQ(EncodeSetLineType(encoder_, 1, 0, 0, nullptr), 0);
    EXPECT_NE(library_->Log().find("RX_SetLineType"), std::string::npos) << library_->Log();
    library_->FailCall("RX_SetLineType", 1);
    EXPECT_EQ(EncodeSetLineType(encoder_, 6, 1, 2, dashes), -1);
    EXPECT_EQ(EncodeSetLineType(encoder_, 1, 0, 0, nullptr), 0);
}

TEST_F(EncoderTest, RawJobOfItsOwn) {
    // The fixture's own output has to be ended first; the encoder then opens a RAW job of its own.
    ASSERT_EQ(EndEncoderOutput(encoder_), 0);
    ASSERT_EQ(OpenEncoderRawJob(encoder_, printer_, u"resend"), 0);
    EXPECT_NE(encoder_->output, printer_);
    const char text[] = "hello";
    // 5 leaves out the terminating zero of the text, so the job holds "hello" and nothing else.
    EXPECT_EQ(WriteEncoderBytes(encoder_, 5, text), 5);
    EXPECT_EQ(CloseEncoderRawJob(encoder_), 0);
    EXPECT_EQ(encoder_->mode, kModeClosed);
    const std::vector<DWORD> jobs = qztest::QueuedAndPrintedJobIds(kPrinter);
    // Two jobs: the fixture's and the one opened here, whose data is read as the second.
    ASSERT_EQ(jobs.size(), 2u);
    const std::vector<BYTE> data = qz::ReadJobData(jobs[1]);
    EXPECT_EQ(std::string(data.begin(), data.end()), "hello");
}

TEST_F(EncoderTest, ImageDataIsGatheredUntilComplete) {
    StartLibrary();
    PDL_IMAGE_RECORD r = Image(2, 2, 4, 1);  // 1 prefix byte and 6 data bytes
    ASSERT_EQ(EncodeDrawImage(encoder_, r), 0);
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    // 3 of the 7 bytes are not enough, so the call succeeds but the library must not see the image
    // yet.
    EXPECT_EQ(EncodeImageData(encoder_, data, 3), 0);
    EXPECT_EQ(library_->Log().find("RX_DrawImage"), std::string::npos);
    EXPECT_EQ(EncodeImageData(encoder_, data + 3, 4), 0);
    EXPECT_NE(library_->Log().find("RX_DrawImage"), std::string::npos);
    // The block in which the bytes were gathered has been freed by the time the image is drawn.
    EXPECT_EQ(encoder_->liveBlocks, 0u);
    // Data beyond what the image announced is refused.
    ASSERT_EQ(EncodeDrawImage(encoder_, r), 0);
    EXPECT_EQ(EncodeImageData(encoder_, data, 7), 0);
    // The image is complete after 7 bytes, so an eighth belongs to no image and fails.
    EXPECT_EQ(EncodeImageData(encoder_, data, 1), -1);
}

}  // namespace
