/*
 * Checks the scripted colour and font dialogs through their public calls. A test queues an answer,
 * calls the dialog with a filled structure, then compares the return value, the structure and the
 * record taken from the log. Taking the log empties it, so a loop can expect exactly one record
 * per pass. Further checks cover refused structures and the addresses exported by comdlg32.dll.
 */
#include "platform/user/common_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/modules/module.h"
#include "platform/user/file_dialog.h"
#include "testing/ui_fixture.h"

namespace {

class ColorFontDialogTest : public qztest::UiTest {
  protected:
    void TearDown() override {
        // Scripts and logs belong to the process, not to the fixture, so leftovers would reach the
        // next test.
        qz::ResetColorFontDialogs();
        qztest::UiTest::TearDown();
    }
};

TEST_F(ColorFontDialogTest, TheColourDialogAnswersByScriptAndLogsWhatItOffered) {
    COLORREF custom[16];
    for (COLORREF& c : custom) c = 0xFFFFFF;
    custom[0] = 0x0000FF;
    struct Case {
        std::optional<COLORREF> answer;
        BOOL result;
        COLORREF after;
    };
    for (const Case& c :
         {Case{0x00336699, TRUE, 0x00336699},
          // The top byte is no part of a colour the dialog returns.
          Case{0x7F010203, TRUE, 0x00010203}, Case{std::nullopt, FALSE, 0x0000FF}}) {
        qz::PushChooseColorAnswer({c.answer});
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof cc;
        // Serves both as the offered colour and as the value that Cancel must leave in place.
        cc.rgbResult = 0x0000FF;
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT;
        EXPECT_EQ(ChooseColorW(&cc), c.result);
        EXPECT_EQ(cc.rgbResult, c.after);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        const std::vector<qz::ChooseColorRecord> log = qz::TakeChooseColorLog();
        // Stops here on a wrong count, since log[0] is read next.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].initial, 0x0000FFu);
        EXPECT_EQ(log[0].custom.size(), 16u);
        EXPECT_EQ(log[0].custom[0], 0x0000FFu);
        EXPECT_EQ(log[0].custom[15], 0xFFFFFFu);
        EXPECT_EQ(log[0].result, c.answer ? std::optional<COLORREF>(c.after) : std::nullopt);
    }
    // No answer queued: Cancel. A wrong structure size: an error.
    CHOOSECOLORW cc{};
    // The loop has used up the answers it queued, so this call finds an empty queue.
    cc.lStructSize = sizeof cc;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // With 8-byte pointers the structure is larger than 36 bytes, so this size is refused.
    cc.lStructSize = 36;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(ColorFontDialogTest, TheFontDialogReturnsPixelHeightsWithinItsLimits) {
    // Zero-initialised, which also supplies the terminator that the copy of the face name leaves
    // out.
    LOGFONTW offered{};
    offered.lfHeight = -64;  // 48 points at 96 dpi
    offered.lfWeight = 400;
    std::u16string arial = u"Arial";
    std::copy(arial.begin(), arial.end(), offered.lfFaceName);
    struct Case {
        qz::ChooseFontAnswer answer;
        BOOL result;
        LONG height;
        std::u16string face;
        INT pointSize;
    };
    // After the answer come the return value and the height, face and iPointSize expected
    // afterwards. The rows that fail keep height -64 and size 0, as the dialog writes nothing
    // back.
    const std::vector<Case> cases = {
        // 12 points on the 96-dpi screen: 16 pixels high.
        {{u"Courier New", 12, std::nullopt, false}, TRUE, -16, u"Courier New", 120},
        // The offered font as it is.
        {{std::nullopt, 0, 700, false}, TRUE, -64, u"Arial", 480},
        // Beyond the limits (8 to 72 points): the dialog is not closed with it.
        {{u"Arial", 96, std::nullopt, false}, FALSE, -64, u"Arial", 0},
        {{std::nullopt, 0, std::nullopt, true}, FALSE, -64, u"Arial", 0},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, because an accepted answer overwrites it.
        LOGFONTW font = offered;
        qz::PushChooseFontAnswer(c.answer);
        CHOOSEFONTW cf{};
        cf.lStructSize = sizeof cf;
        cf.lpLogFont = &font;
        cf.rgbColors = 0xFF;
        cf.nSizeMin = 8;
        cf.nSizeMax = 72;
        cf.Flags =
            CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_TTONLY;
        EXPECT_EQ(cf.Flags, 0x42043u);
        EXPECT_EQ(ChooseFontW(&cf), c.result);
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_EQ(std::u16string(font.lfFaceName), c.face);
        EXPECT_EQ(cf.iPointSize, c.pointSize);
        const std::vector<qz::ChooseFontRecord> log = qz::TakeChooseFontLog();
        ASSERT_EQ(log.size(), 1u);
        // The record holds the font as offered, so it says -64 even where the dialog returned -16.
        EXPECT_EQ(log[0].offered.lfHeight, -64);
        EXPECT_EQ(log[0].color, 0xFFu);
        EXPECT_EQ(log[0].sizeMin, 8);
        EXPECT_EQ(log[0].sizeMax, 72);
        EXPECT_EQ(log[0].result.has_value(), c.result == TRUE);
    }
}

// The requests fail one check at a time, in the order the dialog makes them: size, missing font,
// then limits.
TEST_F(ColorFontDialogTest, TheFontDialogRefusesBadRequests) {
    LOGFONTW font{};
    CHOOSEFONTW cf{};
    cf.lStructSize = 60;
    cf.lpLogFont = &font;
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = nullptr;
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    // The font pointer is valid again, so the call gets as far as the limits, where 10 < 20 makes
    // the range empty.
    cf.lpLogFont = &font;
    cf.Flags = CF_LIMITSIZE;
    cf.nSizeMin = 20;
    cf.nSizeMax = 10;
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), CFERR_MAXLESSTHANMIN);
    // Refused calls return before a record is made.
    EXPECT_TRUE(qz::TakeChooseFontLog().empty());
}

TEST_F(ColorFontDialogTest, Comdlg32ExportsBothCalls) {
    HMODULE module = LoadLibraryW(u"comdlg32.dll");
    ASSERT_NE(module, nullptr);
    // The export must be the very function linked here, not a wrapper around it.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "ChooseColorW")),
              reinterpret_cast<void*>(&ChooseColorW));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "ChooseFontW")),
              reinterpret_cast<void*>(&ChooseFontW));
    // The file dialog's export must be found in the same module as the two calls above.
    EXPECT_NE(GetProcAddress(module, "GetOpenFileNameW"), nullptr);
    FreeLibrary(module);
}

}  // namespace
