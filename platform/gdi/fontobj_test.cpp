// The engine's glyph sets and resources, and the character-set table.
#include "platform/gdi/fontobj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FontObjects, GlyphSetOfACodePage) {
    FD_GLYPHSET* set = EngComputeGlyphSet(1252, 0, 256);
    ASSERT_NE(set, nullptr);
    // Every byte of page 1252 (its five unassigned bytes as the control
    // characters of the same value), in runs of consecutive wide characters
    // whose handles are the code bytes.
    EXPECT_EQ(set->cGlyphsSupported, 256u);
    ULONG glyphs = 0;
    for (ULONG i = 0; i < set->cRuns; ++i) glyphs += set->awcrun[i].cGlyphs;
    EXPECT_EQ(glyphs, set->cGlyphsSupported);
    EXPECT_EQ(set->awcrun[0].wcLow, 0);
    EXPECT_EQ(set->awcrun[0].phg[65], 65u);
    // The euro sign is byte 0x80 of page 1252.
    bool euro = false;
    for (ULONG i = 0; i < set->cRuns; ++i)
        if (set->awcrun[i].wcLow == 0x20AC) euro = set->awcrun[i].phg[0] == 0x80;
    EXPECT_TRUE(euro);
    EngFreeMem(set);
    EXPECT_EQ(EngComputeGlyphSet(1252, 0, 0), nullptr);
    EXPECT_EQ(EngComputeGlyphSet(1252, 200, 100), nullptr);
    EXPECT_EQ(EngComputeGlyphSet(99999, 0, 256), nullptr);
}

TEST(FontObjects, CharacterSetsAndCodePages) {
    const struct {
        UINT charset, codePage;
    } rows[] = {{0, 1252}, {128, 932}, {129, 949}, {134, 936}, {136, 950}, {238, 1250}};
    for (const auto& r : rows) {
        CHARSETINFO info{};
        ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{r.charset}), &info,
                                         TCI_SRCCHARSET))
            << r.charset;
        EXPECT_EQ(info.ciACP, r.codePage);
        ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{r.codePage}), &info,
                                         TCI_SRCCODEPAGE));
        EXPECT_EQ(info.ciCharset, r.charset);
    }
    CHARSETINFO info{};
    EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{2}), &info,
                                      TCI_SRCCHARSET));  // the symbol set has no page
    // The value 0 is the ANSI character set, not a missing argument.
    EXPECT_TRUE(TranslateCharsetInfo(nullptr, &info, TCI_SRCCHARSET));
    EXPECT_EQ(info.ciACP, 1252u);
    EXPECT_FALSE(TranslateCharsetInfo(nullptr, nullptr, TCI_SRCCHARSET));
    EXPECT_EQ(EngFindResource(nullptr, 6, 260, nullptr), nullptr);
}

}  // namespace
