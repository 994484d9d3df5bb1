#include "platform/gdi/gdi.h"

#include <ft2build.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/bmp_reader.h"
#include "platform/gdi/dc_seams.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/gdi/glyphs.h"
#include "testing/temp_dir.h"
#include FT_FREETYPE_H

namespace {

// A memory DC with a colour bitmap of w x h selected; cleans up after itself.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Canvas(int w, int h, bool mono = false) {
        dc = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        bitmap = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Fill(COLORREF c) {
        RECT r{0, 0, 1000, 1000};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
};

TEST(GdiTest, RasterOperationsCombineSourceAndDestination) {
    struct Case {
        const char* name;
        DWORD rop;
        COLORREF expected;
    };
    const COLORREF src = RGB(0xF0, 0x0F, 0x33), dst = RGB(0xCC, 0xAA, 0x0F);
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, src},
        {"SRCPAINT", SRCPAINT, src | dst},
        {"SRCAND", SRCAND, src & dst},
        {"SRCINVERT", SRCINVERT, src ^ dst},
        {"NOTSRCCOPY", NOTSRCCOPY, ~src & 0xFFFFFF},
        {"MERGEPAINT", MERGEPAINT, (~src | dst) & 0xFFFFFF},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
        {"DSTINVERT", DSTINVERT, ~dst & 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas s(2, 2), d(2, 2);
        s.Fill(src);
        d.Fill(dst);
        EXPECT_TRUE(BitBlt(d.dc, 0, 0, 2, 2, s.dc, 0, 0, c.rop));
        EXPECT_EQ(GetPixel(d.dc, 1, 1), c.expected);
    }
}

TEST(GdiTest, ColourToMonochromeUsesTheSourceBackgroundAndBack) {
    Canvas colour(3, 1), mono(3, 1, true);
    SetPixel(colour.dc, 0, 0, RGB(255, 0, 255));  // the transparent colour
    SetPixel(colour.dc, 1, 0, RGB(10, 20, 30));
    SetPixel(colour.dc, 2, 0, RGB(255, 0, 255));
    SetBkColor(colour.dc, RGB(255, 0, 255));
    BitBlt(mono.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono.dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono.dc, 1, 0), 0u);
    // Monochrome to colour: black takes the text colour, white the background.
    Canvas back(3, 1);
    SetTextColor(back.dc, RGB(1, 2, 3));
    SetBkColor(back.dc, RGB(7, 8, 9));
    BitBlt(back.dc, 0, 0, 3, 1, mono.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(back.dc, 0, 0), RGB(7, 8, 9));
    EXPECT_EQ(GetPixel(back.dc, 1, 0), RGB(1, 2, 3));
    // The transparent-blit idiom: mask with SRCAND, image with SRCPAINT.
    Canvas screen(3, 1);
    screen.Fill(RGB(0, 128, 0));
    SetTextColor(screen.dc, 0);
    SetBkColor(screen.dc, RGB(255, 255, 255));
    BitBlt(screen.dc, 0, 0, 3, 1, mono.dc, 0, 0, SRCAND);
    EXPECT_EQ(GetPixel(screen.dc, 0, 0), RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(screen.dc, 1, 0), 0u);
}

TEST(GdiTest, StretchBltScalesAndMirrors) {
    Canvas s(2, 1), d(4, 2);
    SetPixel(s.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(s.dc, 1, 0, RGB(0, 0, 255));
    EXPECT_TRUE(StretchBlt(d.dc, 0, 0, 4, 2, s.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(d.dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 2, 0), RGB(0, 0, 255));
    EXPECT_TRUE(StretchBlt(d.dc, 4, 0, -4, 1, s.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(0, 0, 255));
    // Blits reaching past either bitmap only touch what is inside.
    EXPECT_TRUE(BitBlt(d.dc, -10, -10, 100, 100, s.dc, -5, -5, SRCCOPY));
}

TEST(GdiTest, PatternBrushTilesACopyOfItsBitmapFromTheOrigin) {
    HBRUSH brush = nullptr;
    {
        Canvas tile(2, 1);
        SetPixel(tile.dc, 0, 0, RGB(255, 0, 0));
        SetPixel(tile.dc, 1, 0, RGB(0, 0, 255));
        SelectObject(tile.dc, tile.old);
        brush = CreatePatternBrush(tile.bitmap);
        ASSERT_NE(brush, nullptr);
        // The bitmap goes with the canvas; the brush keeps its copy.
        SelectObject(tile.dc, tile.bitmap);
    }
    Canvas d(5, 2);
    const RECT area{1, 0, 5, 2};
    EXPECT_EQ(FillRect(d.dc, &area, brush), 1);
    // Tiled from (0, 0) of the surface, not from the rectangle's corner.
    EXPECT_EQ(GetPixel(d.dc, 0, 0), 0u);
    EXPECT_EQ(GetPixel(d.dc, 1, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(d.dc, 2, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 4, 1), RGB(255, 0, 0));
    // The selected brush paints its pattern through raster operations too.
    d.Fill(0);
    HGDIOBJ old = SelectObject(d.dc, brush);
    EXPECT_TRUE(PatBlt(d.dc, 0, 0, 5, 1, PATCOPY));
    EXPECT_EQ(GetPixel(d.dc, 3, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(d.dc, 3, 1), 0u);
    SelectObject(d.dc, old);
    DeleteObject(brush);
    // No bitmap, no brush.
    EXPECT_EQ(CreatePatternBrush(nullptr), nullptr);
}

TEST(GdiTest, FixedTextMetricsMeasureAndBreakText) {
    Canvas c(200, 100);
    LOGFONTW lf{};
    lf.lfHeight = -11;  // 8 points at 96 dpi
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(c.dc, font);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAveCharWidth, 5);
    SIZE size{};
    GetTextExtentPoint32W(c.dc, u"Duplex", 6, &size);
    EXPECT_EQ(size.cx, 30);
    struct Case {
        const char16_t* text;
        UINT format;
        LONG width;  // of the rectangle asked
        LONG right, bottom;
    };
    const Case cases[] = {
        {u"Two-sided printing", DT_CALCRECT | DT_SINGLELINE, 0, 90, 13},
        {u"&Copies", DT_CALCRECT | DT_SINGLELINE, 0, 30, 13},  // the prefix mark takes no room
        {u"&Copies", DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX, 0, 35, 13},
        {u"Print on both sides", DT_CALCRECT | DT_WORDBREAK, 50, 50,
         26},  // "Print on" / "both sides"
        {u"line\nbreak", DT_CALCRECT, 0, 25, 26},
        {u"A very long paper name", DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS, 50, 50, 13},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text)));
        RECT r{0, 0, k.width, 0};
        EXPECT_EQ(DrawTextW(c.dc, k.text, -1, &r, k.format), k.bottom);
        EXPECT_EQ(r.right, k.right);
        EXPECT_EQ(r.bottom, k.bottom);
    }
    // Drawn text leaves pixels of the text colour; the transparent mode keeps the background.
    c.Fill(RGB(255, 255, 255));
    SetTextColor(c.dc, RGB(0, 0, 255));
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 200, 20};
    DrawTextW(c.dc, u"X", 1, &r, DT_SINGLELINE);
    int ink = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Ink of the text colour over the white, at full or partial cover.
            const COLORREF p = GetPixel(c.dc, x, y);
            ink += p != RGB(255, 255, 255) && (p & 0xFF) == ((p >> 8) & 0xFF) && (p >> 16) == 255;
        }
    }
    EXPECT_GT(ink, 3);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(255, 255, 255));
    // The background of the text cell: filled with the background colour when
    // opaque, left alone when transparent.
    c.Fill(RGB(255, 255, 255));
    SetBkColor(c.dc, RGB(200, 0, 0));
    EXPECT_EQ(SetBkMode(c.dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetBkMode(c.dc, 7), 0);  // no such mode: refused, nothing changes
    EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
    TextOutW(c.dc, 0, 40, u"X", 1);
    EXPECT_EQ(GetPixel(c.dc, 0, 40), RGB(200, 0, 0));
    EXPECT_EQ(SetBkMode(c.dc, TRANSPARENT), OPAQUE);
    TextOutW(c.dc, 0, 60, u"X", 1);
    EXPECT_EQ(GetPixel(c.dc, 0, 60), RGB(255, 255, 255));
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// Text is drawn with the glyphs of a real font, each character in its own
// fixed-width cell: different letters leave different shapes, none of them a
// filled box, and the extents stay those of the fixed metrics.
TEST(GdiTest, TextIsDrawnWithRealGlyphs) {
    ASSERT_FALSE(qz::GlyphFontFile().empty()) << "no glyph font (scripts/setup installs one)";
    auto picture = [](const char16_t* text) {
        Canvas c(64, 32);
        c.Fill(RGB(255, 255, 255));
        SetBkMode(c.dc, TRANSPARENT);
        SetTextColor(c.dc, RGB(0, 0, 0));
        TextOutW(c.dc, 0, 0, text, 1);
        SIZE extent{};
        GetTextExtentPoint32W(c.dc, text, 1, &extent);
        std::string ink;
        for (int y = 0; y < extent.cy; ++y)
            for (int x = 0; x < extent.cx; ++x)
                ink += GetPixel(c.dc, x, y) == RGB(255, 255, 255) ? '.' : '#';
        // Nothing outside the character's cell.
        for (int y = 0; y < 32; ++y)
            for (int x = extent.cx; x < 64; ++x)
                EXPECT_EQ(GetPixel(c.dc, x, y), RGB(255, 255, 255)) << x << "," << y;
        return ink;
    };
    const std::string i = picture(u"I"), w = picture(u"W"), o = picture(u"o");
    // Boxes would be the same for every letter.
    EXPECT_NE(i, w);
    EXPECT_NE(w, o);
    EXPECT_NE(i, o);
    for (const std::string* p : {&i, &w, &o}) EXPECT_GT(std::count(p->begin(), p->end(), '#'), 3);
    // "W" is wider than "I" in its cell.
    auto columns = [](const std::string& ink, int width) {
        std::set<int> used;
        for (size_t k = 0; k < ink.size(); ++k)
            if (ink[k] == '#') used.insert(static_cast<int>(k) % width);
        return used.size();
    };
    Canvas c(8, 8);
    SIZE cell{};
    GetTextExtentPoint32W(c.dc, u"W", 1, &cell);
    EXPECT_GT(columns(w, cell.cx), columns(i, cell.cx));
}

TEST(GdiTest, AGlyphCellHoldsAllTheInkOfTheGlyphAndNoMore) {
    const std::string file = qz::GlyphFontFile();
    ASSERT_FALSE(file.empty()) << "no glyph font (scripts/setup installs one)";
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
    // A cell wide and tall enough that no glyph is narrowed or clipped: the
    // em square is nine tenths of the cell's height.
    const int width = 80, height = 40, ascent = 32;
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, height * 9 / 10), 0);
    for (char16_t ch : std::u16string(u"HIo.x#W")) {
        SCOPED_TRACE(static_cast<char>(ch));
        ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_DEFAULT | FT_LOAD_RENDER), 0);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        long expected = 0;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
                expected += bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column];
        qz::GlyphCell cell;
        ASSERT_TRUE(qz::GlyphPicture(ch, width, height, ascent, false, cell));
        long ink = 0;
        for (uint8_t c : cell.coverage) ink += c;
        EXPECT_GT(expected, 0);
        EXPECT_EQ(ink, expected);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(GdiTest, BitmapsMadeFromBitsShowThoseBits) {
    // Monochrome rows are WORD-aligned: 10 pixels take two bytes, and the
    // second row starts at the third byte.
    const BYTE mono[] = {0xA0, 0x40, 0x01, 0x80};
    HBITMAP m = CreateBitmap(10, 2, 1, 1, mono);
    ASSERT_NE(m, nullptr);
    // Colour rows are blue, green, red bytes per pixel.
    const BYTE colour24[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
                             0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    HBITMAP c24 = CreateBitmap(2, 2, 1, 24, colour24);
    const BYTE colour32[] = {1, 2, 3, 0, 4, 5, 6, 0};
    HBITMAP c32 = CreateBitmap(2, 1, 1, 32, colour32);
    ASSERT_NE(c24, nullptr);
    ASSERT_NE(c32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    const COLORREF white = RGB(255, 255, 255);
    HGDIOBJ old = SelectObject(dc, m);
    const struct {
        int x, y;
        COLORREF expected;
    } monoCases[] = {{0, 0, white}, {1, 0, 0},     {2, 0, white}, {3, 0, 0}, {9, 0, white},
                     {8, 0, 0},     {7, 1, white}, {8, 1, white}, {0, 1, 0}, {9, 1, 0}};
    for (const auto& c : monoCases)
        EXPECT_EQ(GetPixel(dc, c.x, c.y), c.expected) << c.x << "," << c.y;
    SelectObject(dc, c24);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0x60, 0x50, 0x40));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0x90, 0x80, 0x70));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0xC0, 0xB0, 0xA0));
    SelectObject(dc, c32);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(3, 2, 1));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(6, 5, 4));
    SelectObject(dc, old);
    DeleteDC(dc);
    for (HBITMAP b : {m, c24, c32}) DeleteObject(b);
}

TEST(GdiTest, ObjectsSelectedOrStockAreKeptSafe) {
    const size_t before = qz::GdiObjectCount();
    {
        Canvas c(4, 4);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(c.bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 4);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        EXPECT_FALSE(DeleteObject(c.bitmap));  // still selected
        HDC other = CreateCompatibleDC(nullptr);
        EXPECT_EQ(SelectObject(other, c.bitmap), nullptr);  // one DC at a time
        DeleteDC(other);
        EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // ignored, still there
        EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
        // A memory DC starts monochrome: its compatible bitmaps are too.
        HDC fresh = CreateCompatibleDC(nullptr);
        HBITMAP mono = CreateCompatibleBitmap(fresh, 2, 2);
        ASSERT_EQ(GetObjectW(mono, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmBitsPixel, 1);
        DeleteObject(mono);
        DeleteDC(fresh);
    }
    EXPECT_EQ(qz::GdiObjectCount(), before);
    EXPECT_EQ(CreateCompatibleBitmap(GetDC(nullptr), 1 << 20, 1 << 20),
              nullptr);  // refused, not allocated
}

TEST(GdiTest, DeviceCapsFollowTheScreenResolution) {
    qz::SetScreenDeviceCaps(LOGPIXELSX, 144);
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 144);
    ReleaseDC(nullptr, dc);
    qz::ResetScreenDeviceCaps();
    EXPECT_EQ(MulDiv(7, 3, 2), 11);  // rounds half away from zero
    EXPECT_EQ(MulDiv(-7, 3, 2), -11);
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
}

TEST(GdiTest, BitmapsAreWrittenAsPngAndBmpFilesAreReadBack) {
    qztest::TempDir dir;
    Canvas c(3, 2);
    c.Fill(RGB(10, 200, 30));
    SetPixel(c.dc, 2, 1, RGB(255, 0, 0));
    const auto file = dir.path() / "page.png";
    std::string error;
    ASSERT_TRUE(qz::WriteBitmapPng(c.bitmap, file, &error)) << error;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_FALSE(qz::WriteBitmapPng(nullptr, dir.path() / "none.png", &error));
    EXPECT_FALSE(qz::WriteBitmapPng(c.bitmap, dir.path() / "missing" / "x.png", &error));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing" / "x.png.part"));

    // A 2 x 2 24-bit bottom-up BMP: red, green / blue, white.
    const unsigned char bmp[] = {
        'B', 'M', 70, 0, 0,  0, 0,   0, 0, 0,   54,  0,   0, 0, 40, 0, 0,   0, 2,   0, 0, 0, 2, 0,
        0,   0,   1,  0, 24, 0, 0,   0, 0, 0,   16,  0,   0, 0, 0,  0, 0,   0, 0,   0, 0, 0, 0, 0,
        0,   0,   0,  0, 0,  0, 255, 0, 0, 255, 255, 255, 0, 0, 0,  0, 255, 0, 255, 0, 0, 0};
    auto decoded = qz::DecodeBmp(std::span<const BYTE>(bmp, sizeof bmp));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 255, 0),
                                                      RGB(0, 0, 255), RGB(255, 255, 255)}));
    // Cut short anywhere, the file is refused.
    for (size_t n = 0; n < sizeof bmp; ++n)
        EXPECT_FALSE(qz::DecodeBmp(std::span<const BYTE>(bmp, n))) << n;
}

}  // namespace
