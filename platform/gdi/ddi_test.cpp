/*
 * Checks the life of palette handles, the record of engine drawing calls and the sizes of the
 * copied structures. The drawing test works on recorder state shared by the process, so it clears
 * the record before and after its calls.
 */
#include "platform/gdi/ddi.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_seams.h"

namespace {

TEST(EnginePalettes, MadeAndDeletedOnce) {
    // Counts are compared with this value, so palettes alive before the test do not matter.
    const LONG before = EngLivePaletteCount();
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    ASSERT_NE(bgr, 0u);
    EXPECT_EQ(EngGetPaletteMode(bgr), PAL_BGR);
    ULONG colours[2] = {0x000000, 0xFFFFFF};
    HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
    ASSERT_NE(indexed, 0u);
    EXPECT_NE(indexed, bgr);
    EXPECT_EQ(EngLivePaletteCount(), before + 2);
    EXPECT_TRUE(EngDeletePalette(bgr));
    // A second deletion must fail, and must not lower the live count again.
    EXPECT_FALSE(EngDeletePalette(bgr));
    EXPECT_EQ(EngGetPaletteMode(bgr), 0u);
    EXPECT_TRUE(EngDeletePalette(indexed));
    EXPECT_EQ(EngLivePaletteCount(), before);
    // Reset so that the error read below can only come from the refused creations.
    SetLastError(0);
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(EngineDrawing, CallsAreRecordedWithTheSetResult) {
    qz::ClearEngineCallsForTest();
    EXPECT_TRUE(EngLineTo(nullptr, nullptr, nullptr, 0, 0, 1, 1, nullptr, 0));
    qz::SetEngineResultForTest(FALSE);
    EXPECT_FALSE(
        EngGradientFill(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0));
    EXPECT_FALSE(EngPlgBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0));
    EXPECT_EQ(qz::EngineCallsForTest(),
              (std::vector<std::string>{"EngLineTo", "EngGradientFill", "EngPlgBlt"}));
    qz::ClearEngineCallsForTest();
}

TEST(DdiLayouts, CopySizes) {
    // Pins the layout: a field added, removed or resized would show up here as a changed size or
    // offset.
    EXPECT_EQ(sizeof(GDIINFO), 304u);
    EXPECT_EQ(sizeof(DEVINFO), 300u);
    EXPECT_EQ(offsetof(GDIINFO, szlPhysSize), 96u);
}

}  // namespace
