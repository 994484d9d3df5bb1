// The drawing targets: PostScript text and PCL XL bytes from known paths,
// colours and images, ASCII85 read back by a decoder, and the GDI target
// drawing on a real bitmap.
#include "framework/drawing/xdriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"

namespace Qzpf {
namespace {

// Builds expected output from integers, so zero bytes and values above 0x7F can be listed without
// string escapes.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Standard ASCII85 decoding (the text must end with "~>").
std::string DecodeAscii85(std::string_view text) {
    EXPECT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "~>");
    text.remove_suffix(2);
    std::string out;
    uint32_t group = 0;
    int n = 0;
    for (char c : text) {
        // 'z' is a group of its own and is accepted just between groups; inside one it would fall
        // through as a digit.
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        group = group * 85 + static_cast<uint32_t>(c - 33);
        if (++n == 5) {
            for (int k = 3; k >= 0; --k) out += static_cast<char>((group >> (8 * k)) & 0xFF);
            group = 0;
            n = 0;
        }
    }
    if (n > 0) {
        const int kept = n - 1;
        // A short group is filled up with the highest digit, 84, because the encoder dropped its
        // low digits. For "/c" (14, 66) this gives a top byte of 0x2E; filling with 0 would give
        // 0x2D.
        for (int k = n; k < 5; ++k) group = group * 85 + 84;
        for (int k = 0; k < kept; ++k) out += static_cast<char>((group >> (8 * (3 - k))) & 0xFF);
    }
    return out;
}

// The fixed cases pin the exact text: a whole zero group, a zero tail that must not become 'z',
// empty input, a full group, a one-byte tail and the largest group value. The second half checks
// longer data by decoding it again.
TEST(Ascii85Test, EncodesGroupsZerosAndTails) {
    const struct {
        std::string in, out;
    } cases[] = {
        {std::string(4, '\0'), "z~>"},
        {std::string(3, '\0'), "!!!!~>"},
        {"", "~>"},
        {"Man ", "9jqo^~>"},
        {"sure.", "F*2M7/c~>"},
        {std::string("\xFF\xFF\xFF\xFF", 4), "s8W-!~>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeAscii85(reinterpret_cast<const BYTE*>(c.in.data()), c.in.size()), c.out)
            << c.in;
    }
    std::string all;
    // 1031 bytes are 257 whole groups and a tail of 3, so the full length also ends in a partial
    // group.
    for (int i = 0; i < 1031; ++i) all += static_cast<char>((i * 37 + (i >> 3)) & 0xFF);
    // Offset 100 is a multiple of 4, so these zeros fill two whole groups and put 'z' in the
    // middle of the text.
    all.replace(100, 8, std::string(8, '\0'));
    // Lengths 1, 2 and 3 are bare tails of each possible size; 5 is one group and a tail.
    for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}, all.size()}) {
        const std::string part = all.substr(0, length);
        const std::string text =
            EncodeAscii85(reinterpret_cast<const BYTE*>(part.data()), part.size());
        EXPECT_EQ(text.find_first_of("\r\n "), std::string::npos);
        EXPECT_EQ(DecodeAscii85(text), part) << length;
    }
}

TEST(XDriverOutputTest, KeepsATerminatorAndEmptiesOnAttach) {
    XDriverOutput output;
    CXDriverPS target;
    // Written before the attach, so the checks below show that attaching discards what the record
    // held.
    output.Append("old", 3);
    ASSERT_TRUE(target.AttachOutput(&output));
    EXPECT_EQ(output.Length(), 0u);
    EXPECT_STREQ(output.CStr(), "");
    // Null with a count and a pointer with count 0 both write nothing, yet they report success.
    EXPECT_TRUE(target.WriteBytes(nullptr, 5));
    EXPECT_TRUE(target.WriteBytes("x", 0));
    EXPECT_TRUE(target.WriteString(""));
    EXPECT_EQ(output.Length(), 0u);
    // More than the first 1024 bytes of room, so this append has to grow the record and keep the
    // data whole.
    const std::string big(3000, 'a');
    target.WriteString(big);
    // The explicit count carries a zero byte in as data; the length, not the first 0 byte, marks
    // where the data ends.
    target.WriteBytes("b\0c", 3);
    EXPECT_EQ(output.Data(), big + std::string("b\0c", 3));
    EXPECT_EQ(output.CStr()[output.Length()], '\0');
}

// The room grows by the count rounded down to 1024 bytes, plus 1024, when the
// count does not fit in what is free; the room without data stays zero.
TEST(XDriverOutputTest, GrowsItsRoomByTheRule) {
    struct Case {
        size_t first, second, capacity;
    };
    // An append that would take up the free room exactly already grows it. 1024 bytes into an
    // empty record give 1024 + 1024 + 1024 = 3072; after 1000 bytes, 23 more stay within 1024,
    // while 24 more add 0 + 1024 and give 2048.
    for (const Case c : {Case{1024, 0, 3072},
                         {2048, 0, 4096},
                         {1023, 0, 1024},
                         {0, 0, 1024},
                         {1000, 23, 1024},
                         {1000, 24, 2048}}) {
        XDriverOutput output;
        const std::string a(c.first, 'a'), b(c.second, 'b');
        output.Append(a.data(), a.size());
        output.Append(b.data(), b.size());
        EXPECT_EQ(output.Capacity(), c.capacity) << c.first << "+" << c.second;
        EXPECT_EQ(output.Length(), c.first + c.second);
        EXPECT_EQ(output.CStr()[output.Length()], '\0');
        // Runs over the 4 bytes beyond the capacity too, so the whole block after the data is
        // checked.
        for (size_t i = output.Length(); i < output.Capacity() + 4; ++i)
            ASSERT_EQ(output.CStr()[i], '\0') << i;
    }
    XDriverOutput output;
    // A null source is ignored even when the count is not zero.
    output.Append(nullptr, 10);
    EXPECT_EQ(output.Length(), 0u);
    output.Append("abc", 3);
    output.Clear();
    EXPECT_EQ(output.CStr()[1], '\0');  // no old byte stays behind
}

// A record and a 600 dpi context for one driver. The driver and the context keep pointers into
// this object, so it must stay in place, uncopied, for as long as they are used.
struct Target {
    XDriverOutput output;
    DEVMODEW devmode{};
    XDriverContext context;
    explicit Target(IXDriver& driver) {
        driver.AttachOutput(&output);
        devmode.dmPrintQuality = 600;
        context.devmode = &devmode;
    }
};

// The close bit sits on the last line-to, so the path is closed without a point of its own.
const XPath kTriangle = {
    {10, 20, kXPointMove}, {30, 20, kXPointLine}, {20, 40, kXPointLine | kXPointClose}};

// Pins the whole text of a solid fill, so a change in the order of path, gsave, matrix and colour
// shows up here, as does a changed line end.
TEST(PostScriptTargetTest, FillWritesThePathThenTheColourInsideGsave) {
    CXDriverPS ps;
    Target t(ps);
    const XBrushRecord red{kXBrushSolid, RGB(255, 0, 0), -1};
    ASSERT_TRUE(ps.FillPath(&t.context, &kTriangle, &red));
    EXPECT_EQ(t.output.Data(),
              "newpath\r\n10 20 moveto 30 20 lineto 20 40 lineto closepath\r\n"
              "gsave\r\ninitmatrix\r\n\r\n[/DeviceRGB] setcolorspace\r\n"
              "255 255 div 0 255 div 0 255 div setcolor\r\nfill\r\ngrestore\r\n");
    XResolution r;
    ASSERT_TRUE(ps.GetResolution(&t.context, &r));
    EXPECT_EQ(r.x, 600);
    EXPECT_EQ(r.y, 600);
    // A context without a DEVMODE has no print quality to read, so the call must report failure.
    XDriverContext none;
    EXPECT_FALSE(ps.GetResolution(&none, &r));
    EXPECT_TRUE(ps.EndDrawing());
}

TEST(PostScriptTargetTest, StrokeSetsJoinColourAndWidth) {
    CXDriverPS ps;
    Target t(ps);
    const XBrushRecord blue{kXBrushSolid, RGB(0, 0, 255), -1};
    const XPenRecord pen{0, 7};
    // The three Bézier points make one curveto, and the close bit on the third of them ends the
    // figure.
    const XPath curve = {{0, 0, kXPointMove},
                         {1, 2, kXPointBezier},
                         {3, 4, kXPointBezier},
                         {5, 6, kXPointBezier | kXPointClose}};
    ASSERT_TRUE(ps.StrokePath(&t.context, &curve, &blue, &pen));
    EXPECT_EQ(t.output.Data(),
              "1 setlinejoin\r\n\r\n[/DeviceRGB] setcolorspace\r\n"
              "0 255 div 0 255 div 255 255 div setcolor\r\n7 setlinewidth\r\n"
              "newpath\r\n0 0 moveto 1 2 3 4 5 6 curveto closepath\r\nstroke\r\n");
    // Empty and null paths are refused by stroke and fill alike.
    const XPath empty;
    EXPECT_FALSE(ps.StrokePath(&t.context, &empty, &blue, &pen));
    EXPECT_FALSE(ps.FillPath(&t.context, &empty, &blue));
    EXPECT_FALSE(ps.FillPath(&t.context, nullptr, &blue));
}

TEST(PostScriptTargetTest, LongPathsBreakAfterEveryTwelfthSegment) {
    CXDriverPS ps;
    Target t(ps);
    XPath path = {{0, 0, kXPointMove}};
    // With the move-to these make 13 segments.
    for (int i = 1; i <= 12; ++i) path.push_back({i, i, kXPointLine});
    path.push_back({99, 99, 0x10});  // an unknown type writes nothing
    // A null fill is accepted: the path is still filled, with no colour text between initmatrix
    // and fill.
    ASSERT_TRUE(ps.FillPath(&t.context, &path, nullptr));
    std::string want = "newpath\r\n0 0 moveto ";
    for (int i = 1; i <= 12; ++i) {
        want += std::to_string(i) + " " + std::to_string(i) + " lineto ";
        // The move-to is segment 1, so the twelfth segment is the line-to of point 11, and the
        // break comes after it.
        if (i == 11) want += "\r\n";
    }
    want += "gsave\r\ninitmatrix\r\nfill\r\ngrestore\r\n";
    EXPECT_EQ(t.output.Data(), want);

    // A curve cut short writes nothing of itself.
    t.output.Clear();
    // The curve has just two of its three points. The move-to before it stays in the text, and the
    // call still succeeds.
    const XPath cut = {{0, 0, kXPointMove}, {1, 1, kXPointBezier}, {2, 2, kXPointBezier}};
    ASSERT_TRUE(ps.FillPath(&t.context, &cut, nullptr));
    EXPECT_EQ(t.output.Data(), "newpath\r\n0 0 moveto gsave\r\ninitmatrix\r\nfill\r\ngrestore\r\n");
}

// Styles 0, 1 and 2 have masks of their own; 5 stands for the other styles, which share the solid
// FF mask.
TEST(PostScriptTargetTest, HatchBrushesDefineTheirPattern) {
    const struct {
        LONG style;
        const char* mask;
    } cases[] = {{0, "11 88 11 88 11 88 11 88"},
                 {1, "AA 55 AA 55 AA 55 AA 55"},
                 {2, "EE 77 EE 77 EE 77 EE 77"},
                 {5, "FF FF FF FF FF FF FF FF"}};
    for (const auto& c : cases) {
        CXDriverPS ps;
        Target t(ps);
        const XBrushRecord hatch{kXBrushHatch, RGB(1, 2, 3), c.style};
        ASSERT_TRUE(ps.FillPath(&t.context, &kTriangle, &hatch));
        // The search text starts at initmatrix and ends at fill, so it also proves that the
        // pattern is defined between the two.
        const std::string want =
            std::string(
                "initmatrix\r\n/specialpattern {<</PatternType 1/PaintType 2/TilingType "
                "3/BBox [0 0 8 8] /XStep 8/YStep 8 /PaintProc{ pop 8 8 true [ 1 0 0 1 0 "
                "0] {< ") +
            c.mask +
            " >} imagemask}\r\n>>matrix makepattern} def\r\n[/Pattern /DeviceRGB] "
            "setcolorspace\r\n1 255 div 2 255 div 3 255 div specialpattern setcolor\r\nfill\r\n";
        EXPECT_NE(t.output.Data().find(want), std::string::npos) << c.style;
    }
    // Another brush kind writes no colour.
    CXDriverPS ps;
    Target t(ps);
    const XBrushRecord other{7, RGB(1, 2, 3), -1};
    ps.FillPath(&t.context, &kTriangle, &other);
    // This also rules out setcolorspace, which begins with the same letters.
    EXPECT_EQ(t.output.Data().find("setcolor"), std::string::npos);
}

// A 24-bit bottom-up DIB of `width` x `height` whose pixel (x, y from the
// top) has colour bytes {B, G, R} = {x, y, 0x80}; padding bytes are 0xEE.
struct Dib {
    BITMAPINFOHEADER header{};
    std::vector<BYTE> pixels;
    Dib(LONG width, LONG height) {
        header = {sizeof header, width, height, 1, 24, 0, 0, 0, 0, 0, 0};
        // Width 2 needs 6 bytes in a stride of 8 and width 3 needs 9 in 12, so both widths used
        // for whole images leave padding after each row.
        const size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
        // The filler differs from the colour bytes of the small images here, so padding that
        // slipped into the output would be noticed.
        pixels.assign(stride * static_cast<size_t>(height), 0xEE);
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) {
                // Rows are stored bottom-up: y = 0, the top of the picture, goes into the last
                // stored row.
                BYTE* p = pixels.data() + stride * static_cast<size_t>(height - 1 - y) +
                          static_cast<size_t>(x) * 3;
                p[0] = static_cast<BYTE>(x);
                p[1] = static_cast<BYTE>(y);
                p[2] = 0x80;
            }
    }
    // The result points into this object, so the Dib has to outlive it, and a later change to the
    // header is seen through it.
    XImage Image() const { return {&header, pixels.data(), pixels.size()}; }
};

TEST(PostScriptTargetTest, ImagesAreAnAscii85ProgramOfRowsRightToLeft) {
    // Rows of 6 and 9 bytes end in ASCII85 tails of 2 and 1 bytes, so neither width is made of
    // whole groups alone.
    for (LONG width : {2, 3}) {
        CXDriverPS ps;
        Target t(ps);
        const Dib dib(width, 2);
        const XImage image = dib.Image();
        // 200 wide and 50 high, with right and top at 300 and 200; these four numbers return in
        // the translate and scale text below.
        const RECT dest{100, 200, 300, 250};
        ASSERT_TRUE(ps.DrawImage(&t.context, &dest, &image, SRCCOPY));
        const std::string text(t.output.Data());
        const std::string head =
            "%%DrawWatermark\r\ngsave\r\n/wmstrarray 2 array def\r\n/loadimage { 0 1 2 1 sub { "
            "/imageline exch def\r\nwmstrarray imageline\r\ncurrentfile /ASCII85Decode filter " +
            std::to_string(3 * width) +
            "  string readstring pop put } for } bind def\r\nloadimage\r\n";
        // Stops the test on a mismatch, because the row offsets below are counted from the end of
        // this header.
        ASSERT_EQ(text.substr(0, head.size()), head);
        // Two rows, each its own ASCII85 text, top row first, pixels R G B right to left.
        const size_t firstEnd = text.find("~>", head.size()) + 2;
        // '~' is not an ASCII85 digit, so the search cannot stop inside a row; the + 2 steps over
        // the end mark.
        const size_t secondEnd = text.find("~>", firstEnd) + 2;
        for (int y = 0; y < 2; ++y) {
            const size_t from = y == 0 ? head.size() : firstEnd;
            const size_t to = y == 0 ? firstEnd : secondEnd;
            std::string want;
            // Pixels run from the right edge to the left as R, G, B. For width 2, row 1 is 80 01
            // 01 80 01 00.
            for (LONG x = width - 1; x >= 0; --x) want += Bytes({0x80, y, static_cast<int>(x)});
            EXPECT_EQ(DecodeAscii85(text.substr(from, to - from)), want) << width << " " << y;
        }
        const std::string tail =
            "\r\n/line 0 def /imagedata { line 2 lt { wmstrarray line get line 1 add /line exch "
            "def } { () } ifelse } bind def\r\n/DeviceRGB setcolorspace\r\n300 200 translate -200 "
            "50 scale\r\n/imageHeight 2 def\r\n/imageWidth " +
            std::to_string(width) +
            " def\r\n/WMBmpDict 12 dict def\r\nWMBmpDict begin\r\n/ImageType 1 def\r\n/Height "
            "imageHeight def\r\n/Width imageWidth def\r\n/ImageMatrix [Width 0 0 Height 0 0] "
            "def\r\n/MultipleDataSources false def\r\n/DataSource { imagedata } cvx def\r\n"
            "/BitsPerComponent 8 def\r\n/Decode [0 1 0 1 0 1] def\r\n/Interpolate false def\r\n"
            "end\r\nWMBmpDict image grestore\r\n";
        // Compares everything up to the end of the text, so extra output after the second row or
        // after grestore would fail too.
        EXPECT_EQ(text.substr(secondEnd), tail);
    }
}

TEST(PostScriptTargetTest, ImagesOtherThanWhole24BitDibsAreRefused) {
    CXDriverPS ps;
    Target t(ps);
    Dib dib(3, 2);
    const RECT dest{0, 0, 10, 10};
    XImage image = dib.Image();
    // Two rows of 12 bytes make 24, and 23 are offered.
    image.pixelBytes -= 1;  // the last row would be read past the pixels
    EXPECT_FALSE(ps.DrawImage(&t.context, &dest, &image, SRCCOPY));
    // At 32 bits a row of 3 pixels also takes 12 bytes, so the size still adds up and the refusal
    // rests on the bit depth alone.
    dib.header.biBitCount = 32;
    image = dib.Image();
    EXPECT_FALSE(ps.DrawImage(&t.context, &dest, &image, SRCCOPY));
    dib.header.biBitCount = 24;
    // Back to 24 bits, so that the zero width is what makes this image unusable.
    dib.header.biWidth = 0;
    image = dib.Image();
    EXPECT_FALSE(ps.DrawImage(&t.context, &dest, &image, SRCCOPY));
    EXPECT_FALSE(ps.DrawImage(&t.context, nullptr, &image, SRCCOPY));
    // None of the refused calls may leave a partial program behind.
    EXPECT_EQ(t.output.Length(), 0u);
}

// Covers each path point type, an explicit pen brush that differs from the fill, and the byte
// order of the 16-bit values.
TEST(PclXlTargetTest, StrokeAndFillWriteTheOperatorSequence) {
    CXDriverPCL pcl;
    Target t(pcl);
    const XBrushRecord green{kXBrushSolid, RGB(0, 200, 0), -1};
    const XBrushRecord fill{kXBrushSolid, RGB(1, 2, 3), -1};
    const XPenRecord pen{0, 300};
    // -1 must come out as FF FF, and 70000, which is 0x11170, as 70 11 after its upper bits are
    // lost. The curve carries its close bit on the third point.
    const XPath path = {{-1, 70000, kXPointMove},
                        {5, 6, kXPointLine},
                        {7, 8, kXPointBezier},
                        {9, 10, kXPointBezier},
                        {11, 12, kXPointBezier | kXPointClose}};
    ASSERT_TRUE(pcl.StrokeAndFillPath(&t.context, &path, &green, &pen, &fill));
    const std::string want =
        Bytes({0xC0, 0x02, 0xF8, 0x03, 0x6A,                          // SetColorSpace
               0xC1, 0x2C, 0x01, 0xF8, 0x4B, 0x7A,                    // pen width 300
               0xC8, 0xC0, 0x03, 0,    200,  0,    0xF8, 0x0B, 0x79,  // pen source
               0xC8, 0xC0, 0x03, 1,    2,    3,    0xF8, 0x0B, 0x63,  // brush source
               0x85,                                                  // NewPath
               0xD3, 0xFF, 0xFF, 0x70, 0x11, 0xF8, 0x4C, 0x6B,        // cut to 16 bits
               0xD3, 5,    0,    6,    0,    0xF8, 0x45, 0x9B,        // LinePath
               0xD3, 7,    0,    8,    0,    0xF8, 0x51, 0xD3, 9,
               0,    10,   0,    0xF8, 0x52,                          // control points
               0xD3, 11,   0,    12,   0,    0xF8, 0x45, 0x93, 0x84,  // BezierPath, close
               0x86});
    EXPECT_EQ(t.output.Data(), want);
}

TEST(PclXlTargetTest, ACurveCutShortWritesNothingOfItself) {
    CXDriverPCL pcl;
    Target t(pcl);
    const XPath cut = {{1, 2, kXPointMove}, {3, 4, kXPointBezier}, {5, 6, kXPointBezier}};
    ASSERT_TRUE(pcl.FillPath(&t.context, &cut, nullptr));
    // 0x85 does not occur in the pen and brush setup written for a null fill, so the first one
    // found is NewPath.
    const std::string path(t.output.Data().substr(t.output.Data().find('\x85')));
    // After the move-to comes PaintPath directly, without a control point or a close in between.
    EXPECT_EQ(path, Bytes({0x85, 0xD3, 1, 0, 2, 0, 0xF8, 0x4C, 0x6B, 0x86}));
}

TEST(PclXlTargetTest, FillsOutlineInTheFillColourAndStrokesHaveNoBrush) {
    CXDriverPCL pcl;
    Target t(pcl);
    const XBrushRecord fill{kXBrushSolid, RGB(9, 8, 7), -1};
    ASSERT_TRUE(pcl.FillPath(&t.context, &kTriangle, &fill));
    // 29 bytes are the colour space (5), the default pen width of 2 (6), and the pen and brush
    // sources (9 each), both in the fill's colour.
    EXPECT_EQ(t.output.Data().substr(0, 29),
              Bytes({0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC1, 0x02, 0x00, 0xF8, 0x4B,
                     0x7A, 0xC8, 0xC0, 0x03, 9,    8,    7,    0xF8, 0x0B, 0x79,
                     0xC8, 0xC0, 0x03, 9,    8,    7,    0xF8, 0x0B, 0x63}));

    // Empties the record so that the next comparison can start at offset 0 again.
    t.output.Clear();
    // Wider than 16 bits on purpose: the output keeps 0x2345, written low byte first as 45 23.
    const XPenRecord pen{0, 0x12345};
    // A stroke is written and reported as drawn.
    ASSERT_TRUE(pcl.StrokePath(&t.context, &kTriangle, nullptr, &pen));
    // Without a pen brush or a fill there is no colour to use, so both sources are the null ones.
    EXPECT_EQ(t.output.Data().substr(0, 21),
              Bytes({0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC1, 0x45, 0x23, 0xF8, 0x4B, 0x7A,
                     0xC0, 0x00, 0xF8, 0x05, 0x79, 0xC0, 0x00, 0xF8, 0x04, 0x63}));
    EXPECT_EQ(t.output.Data().back(), '\x86');

    // Cleared first, so the length check below counts just what the two refused calls wrote.
    t.output.Clear();
    const XPath empty;
    EXPECT_FALSE(pcl.FillPath(&t.context, &empty, &fill));
    const Dib dib(2, 2);
    const XImage image = dib.Image();
    const RECT dest{0, 0, 4, 4};
    EXPECT_FALSE(pcl.DrawImage(&t.context, &dest, &image, SRCCOPY));
    EXPECT_EQ(t.output.Length(), 0u);
    XResolution r;
    ASSERT_TRUE(pcl.GetResolution(&t.context, &r));
    EXPECT_EQ(r.x, 600);
}

// A memory DC with a white colour bitmap.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Canvas(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        // Made for the screen DC, because a new memory DC holds a 1 x 1 monochrome bitmap and one
        // made for it would be monochrome too.
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT r{0, 0, w, h};
        // A new bitmap has no defined contents; the white ground gives the pixel checks something
        // to compare with.
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap
        // that is still selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Runs the GDI target against a real memory DC and reads pixels back, which checks the result on
// the bitmap and not the calls that led to it.
TEST(GdiTargetTest, PathsAndImagesAreDrawnOnTheDc) {
    Canvas c(60, 60);
    CXDriverDisp disp;
    XDriverContext context{nullptr, nullptr, c.dc};
    XResolution r;
    ASSERT_TRUE(disp.GetResolution(&context, &r));
    HDC screen = GetDC(nullptr);
    // The expected value comes from a screen DC, so the test does not depend on the display's
    // scaling.
    EXPECT_EQ(r.x, GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);

    const XBrushRecord red{kXBrushSolid, RGB(255, 0, 0), -1};
    const XPath square = {{10, 10, kXPointMove},
                          {30, 10, kXPointLine},
                          {30, 30, kXPointLine},
                          {10, 30, kXPointLine | kXPointClose}};
    ASSERT_TRUE(disp.FillPath(&context, &square, &red));
    // One point well inside the square and one well outside it, away from the edges where rounding
    // could matter.
    EXPECT_EQ(GetPixel(c.dc, 20, 20), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 40, 20), RGB(255, 255, 255));

    const XBrushRecord blue{kXBrushSolid, RGB(0, 0, 255), -1};
    const XPenRecord pen{PS_SOLID, 3};
    const XPath line = {{5, 50, kXPointMove}, {55, 50, kXPointLine}};
    // The pen style and width come from the pen record and the colour from the brush record, so
    // the line must be blue.
    ASSERT_TRUE(disp.StrokePath(&context, &line, &blue, &pen));
    EXPECT_EQ(GetPixel(c.dc, 30, 50), RGB(0, 0, 255));
    // The DC's own objects are back.
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));

    // Here a missing brush is a failure, unlike in the PostScript and PCL XL targets, which accept
    // null for it.
    EXPECT_FALSE(disp.StrokePath(&context, &line, nullptr, &pen));
    EXPECT_FALSE(disp.FillPath(&context, &line, nullptr));
    // A default context has a null DC, and the fill must report that it drew nothing.
    XDriverContext noDc;
    EXPECT_FALSE(disp.FillPath(&noDc, &square, &red));

    const Dib dib(2, 2);
    const XImage image = dib.Image();
    // 2 x 2 pixels stretched to 4 x 4, so each source pixel covers a block of 2 x 2.
    const RECT dest{40, 0, 44, 4};
    ASSERT_TRUE(disp.DrawImage(&context, &dest, &image, SRCCOPY));
    EXPECT_EQ(GetPixel(c.dc, 40, 0), RGB(0x80, 0, 0));
    // Point (43, 3) lies in the block of source pixel (1, 1), whose bytes B, G, R are 1, 1, 0x80.
    // A picture drawn upside down or mirrored would give other low values.
    EXPECT_EQ(GetPixel(c.dc, 43, 3), RGB(0x80, 1, 1));
    XImage shortImage = image;
    // The two rows need 16 bytes, so 4 are not enough and the image must be refused.
    shortImage.pixelBytes = 4;
    EXPECT_FALSE(disp.DrawImage(&context, &dest, &shortImage, SRCCOPY));
}

}  // namespace
}  // namespace Qzpf
