// The render core's small routines: text conversion and line splitting for
// the cover sheet, text items, whole writes, form sizes and the integer
// hypotenuse.
#include "render/fonts/conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/heapapi.h"
#include "platform/kernel/machine.h"
#include "render/host/text_convert.h"
#include "render/testing/fake_render_core.h"

namespace qztest {
namespace {

TEST(Conversions, IntegerHypotenuse) {
    const struct {
        int64_t a, b, result;
    } cases[] = {{3, 4, 5},
                 {1, 1, 2},
                 {0, -7, 7},
                 {-7, 0, 7},
                 {0, 0, 0},
                 {5, 12, 13},
                 {2, 2, 3},
                 {-3, -4, 5},
                 {3000000000, 4000000000, 5000000000},
                 {46341, 46341, 65537},
                 {46340, 46340, 65535}};
    for (const auto& c : cases) EXPECT_EQ(IntegerHypot(c.a, c.b), c.result) << c.a << ", " << c.b;
    int32_t pair[2] = {7, 9};
    EXPECT_EQ(SetPairFirst(pair, 3), 0);
    EXPECT_EQ(pair[0], 3);
    EXPECT_EQ(pair[1], 0);
}

// The font-units transform: the em size times the font's transform, the
// second row turned over (y grows downwards on the device).
TEST(Conversions, FontUnitsTransform) {
    qz::EngineFontSpec spec;
    spec.unitsPerEm = 1000;
    spec.rotated = true;
    spec.xform = XFORML{0.01f, 0.02f, -0.03f, 0.04f, 5, 6};
    FONTOBJ* font = qz::CreateEngineFont(spec);
    XFORML out{9, 9, 9, 9, 9, 9};
    ASSERT_EQ(GetFontUnitsTransform(&out, font), 1);
    EXPECT_FLOAT_EQ(out.eM11, 10);
    EXPECT_FLOAT_EQ(out.eM12, 20);
    EXPECT_FLOAT_EQ(out.eM21, 30);
    EXPECT_FLOAT_EQ(out.eM22, -40);
    EXPECT_EQ(out.eDx, 0);
    EXPECT_EQ(out.eDy, 0);
    EXPECT_EQ(GetFontUnitsTransform(nullptr, font), 0);
    EXPECT_EQ(GetFontUnitsTransform(&out, nullptr), 0);
    qz::DeleteEngineFont(font);
}

// Glyph outlines as one path: counted first, then filled; each glyph is
// the same path its outline glyph record carries, and ends with its own end
// type. Arrays smaller than the counts are left alone.
TEST(Conversions, GlyphOutlinesBecomeOnePath) {
    qz::EngineFontSpec spec;
    FONTOBJ* font = qz::CreateEngineFont(spec);
    GLYPHPOS glyphs[2] = {};
    glyphs[0].hg = u'O';
    glyphs[1].hg = u'l';
    ULONG typeCount = 0, pointCount = 0;
    ASSERT_EQ(GlyphOutlinesToPath(font, &typeCount, nullptr, &pointCount, nullptr, 2, glyphs), 1);
    ASSERT_GT(typeCount, 4u);
    ASSERT_GT(pointCount, 4u);
    std::vector<BYTE> types(typeCount);
    std::vector<POINTFIX> points(pointCount);
    ASSERT_EQ(
        GlyphOutlinesToPath(font, &typeCount, types.data(), &pointCount, points.data(), 2, glyphs),
        1);
    EXPECT_EQ(typeCount, types.size());
    EXPECT_EQ(types.front(), GLYPH_MOVE);
    EXPECT_EQ(types.back(), GLYPH_END);
    EXPECT_EQ(std::count(types.begin(), types.end(), GLYPH_END), 2);
    // The first glyph alone, as its outline glyph record has it.
    ULONG oneTypes = 0, onePoints = 0;
    ASSERT_EQ(GlyphOutlinesToPath(font, &oneTypes, nullptr, &onePoints, nullptr, 1, glyphs), 1);
    HGLYPH hg = u'O';
    void* data = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, &data), 1u);
    const std::vector<uint8_t> record =
        BuildOutlineGlyphRecord(static_cast<GLYPHDATA*>(data)->gdf.ppo, 12.0f, 0, false);
    ASSERT_GE(record.size(), 16u);
    EXPECT_EQ(onePoints, ULONG{record[12]} | ULONG{record[13]} << 8);
    EXPECT_EQ(oneTypes, ULONG{record[14]} | ULONG{record[15]} << 8);
    EXPECT_EQ(types[oneTypes - 1], GLYPH_END);
    float x = 0;
    std::memcpy(&x, &record[16], 4);
    EXPECT_EQ(x, static_cast<float>(points[0].x) / 16.0f);

    // Too small an array: nothing written, no answer.
    std::vector<BYTE> few(typeCount - 1, 0xEE);
    ULONG fewTypes = typeCount - 1, fewPoints = pointCount;
    EXPECT_EQ(
        GlyphOutlinesToPath(font, &fewTypes, few.data(), &fewPoints, points.data(), 2, glyphs), 0);
    EXPECT_EQ(std::count(few.begin(), few.end(), 0xEE), static_cast<long>(few.size()));
    // No glyphs: an empty path; no font or counts: no answer.
    EXPECT_EQ(GlyphOutlinesToPath(font, &typeCount, nullptr, &pointCount, nullptr, 0, nullptr), 1);
    EXPECT_EQ(typeCount, 0u);
    EXPECT_EQ(GlyphOutlinesToPath(nullptr, &typeCount, nullptr, &pointCount, nullptr, 1, glyphs),
              0);
    EXPECT_EQ(GlyphOutlinesToPath(font, nullptr, nullptr, &pointCount, nullptr, 1, glyphs), 0);
    qz::DeleteEngineFont(font);
}

class ConversionsOnMachine : public RenderJobTest {};

TEST_F(ConversionsOnMachine, TextToAndFromTheAnsiPage) {
    char* ansi = nullptr;
    int length = 0;
    ASSERT_EQ(WideToAnsiAlloc(&ansi, u"Caf\u00E9", &length), 1);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(ansi), "Caf\xE9");
    WCHAR* wide = nullptr;
    ASSERT_EQ(AnsiToWideAlloc(ansi, &wide, &length), 1);
    EXPECT_EQ(length, 5);  // with the terminator
    EXPECT_EQ(std::u16string(wide), u"Caf\u00E9");
    GlobalFree(ansi);
    GlobalFree(wide);
    EXPECT_EQ(WideToAnsiAlloc(&ansi, nullptr, &length), 0);
}

TEST_F(ConversionsOnMachine, CoverTextsSplitIntoLines) {
    using Lines = std::vector<std::u16string>;
    const struct {
        const char16_t* text;
        int perLine, maxLines;
        Lines lines;
    } cases[] = {
        {u"Hi\r\nthere", 40, 5, {u"Hi", u"there"}},  // CR LF ends a line even when short
        {u"abcdefgh", 3, 5, {u"abc", u"def", u"gh"}},
        {u"abcdefgh", 3, 2, {u"abc", u"def"}},
        {u"", 3, 5, {}},
    };
    for (const auto& c : cases) {
        int count = -1;
        Lines lines;
        ASSERT_EQ(SplitTextIntoLines(&count, c.text, c.perLine, c.maxLines, &lines), 1);
        EXPECT_EQ(lines, c.lines) << qz::ToUtf8(c.text);
        EXPECT_EQ(count, static_cast<int>(c.lines.size()));
    }
    // A double-byte character at the limit moves whole to the next line.
    setAnsiCodePage(932);
    int count = 0;
    Lines lines;
    ASSERT_EQ(SplitTextIntoLines(&count, u"ab\u3042c", 3, 5, &lines), 1);
    EXPECT_EQ(lines, (Lines{u"ab", u"\u3042c"}));

    // One line appended from the first bytes of an ANSI text (here the
    // double-byte page's), the count following.
    Lines table{u"x"};
    int n = 1;
    ASSERT_EQ(AppendLineAsWide(&table, 4, &n,
                               "a\x82\xa0"
                               "bc"),
              1);
    ASSERT_EQ(AppendLineAsWide(&table, 0, &n, nullptr), 1);
    EXPECT_EQ(table, (Lines{u"x", u"a\u3042b", u""}));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(AppendLineAsWide(nullptr, 1, &n, "a"), 0);
    EXPECT_EQ(AppendLineAsWide(&table, 1, nullptr, "a"), 0);
    EXPECT_EQ(AppendLineAsWide(&table, -1, &n, "a"), 0);
    EXPECT_EQ(AppendLineAsWide(&table, 1, &n, nullptr), 0);
    EXPECT_EQ(n, 3);
}

TEST_F(ConversionsOnMachine, TextItemsOfALayoutRow) {
    TEXT_ITEM items[kTextItemRows] = {};
    int rows = 0;
    TEXT_LAYOUT_ROW row{1, 0, 3, 1, 2, 120, 1000, 500, 4, 3, 60};
    ASSERT_EQ(LayoutTextItem(row, u"abcdef", items, &rows), 1);
    ASSERT_EQ(rows, 2);
    // Right-aligned: 4 bytes at 12 points, half an em each: 4 x 6 pt = 8.47 mm.
    EXPECT_EQ(items[0].x, 915);
    // Bottom-aligned: raised by 0.86 of 12 points (3.64 mm), then one advance per line.
    EXPECT_EQ(items[0].y, 463);
    EXPECT_EQ(items[1].y, 523);
    EXPECT_EQ(items[0].size, 120);
    EXPECT_EQ(items[0].font, 3);
    EXPECT_EQ(std::u16string(items[1].text), u"ef");
    // A long number shrinks to fit 107 mm.
    rows = 0;
    TEXT_LAYOUT_ROW number{8, 0, 1, 0, 0, 120, 0, 0, 200, 1, 0};
    const std::u16string digits(60, u'9');
    ASSERT_EQ(LayoutTextItem(number, digits.c_str(), items, &rows), 1);
    EXPECT_EQ(items[0].size, static_cast<uint16_t>(10.0 * 2 * 107 / 60 / (25.4 / 72)));
    // Up to 51 bytes it keeps the row's size.
    for (const size_t length : {51u, 52u}) {
        rows = 0;
        const std::u16string text(length, u'9');
        ASSERT_EQ(LayoutTextItem(number, text.c_str(), items, &rows), 1);
        EXPECT_EQ(items[0].size,
                  length == 51 ? 120 : static_cast<uint16_t>(10.0 * 2 * 107 / 52 / (25.4 / 72)))
            << length;
    }
    // A right-aligned text wider than its x starts at the sheet's edge, not
    // (as an unsigned place) at the far side of the sheet.
    rows = 0;
    TEXT_LAYOUT_ROW right{1, 0, 1, 1, 0, 240, 100, 50, 0, 1, 0};
    ASSERT_EQ(LayoutTextItem(right, u"a wide line of text", items, &rows), 1);
    EXPECT_EQ(items[0].x, 0);
    EXPECT_EQ(items[0].y, 50);
}

TEST_F(ConversionsOnMachine, FormSizesAndWholeWrites) {
    FORM_TENTHS a4{};
    std::u16string name = u"A4";
    ASSERT_EQ(GetFormSizeInTenthMm(printer_, name.c_str(), 0, &a4), 1);
    EXPECT_EQ(a4.width, 2100);
    EXPECT_EQ(a4.height, 2970);
    EXPECT_EQ(std::u16string(a4.name), u"A4");
    FORM_TENTHS ninth{};
    ASSERT_EQ(GetFormSizeInTenthMm(printer_, nullptr, 9, &ninth), 1);
    EXPECT_EQ(std::u16string(ninth.name), u"A4");
    std::u16string unknown = u"No such form";
    EXPECT_EQ(GetFormSizeInTenthMm(printer_, unknown.c_str(), 0, &a4), 2);
    EXPECT_EQ(GetFormSizeInTenthMm(printer_, nullptr, 100000, &a4), 2);
    EXPECT_EQ(GetFormSizeInTenthMm(printer_, nullptr, 1, nullptr), 10);

    HANDLE file = CreateFileW(u"C:\\whole.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string bytes(100000, 'x');
    EXPECT_EQ(WriteAll(bytes.data(), file, static_cast<uint32_t>(bytes.size())), 100000);
    CloseHandle(file);
    EXPECT_EQ(readFile(u"C:\\whole.bin").size(), bytes.size());
    EXPECT_LT(WriteAll(bytes.data(), INVALID_HANDLE_VALUE, 10), 0);
}

}  // namespace
}  // namespace qztest
