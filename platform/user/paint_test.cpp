#include "platform/user/paint.h"

#include <gtest/gtest.h>

#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/user/controls.h"
#include "platform/user/user_seams.h"
#include "testing/temp_dir.h"
#include "testing/ui_fixture.h"
#include "testing/windows.h"

namespace {

using qztest::MessageRecorder;

class PaintTest : public qztest::UiTest {};

TEST_F(PaintTest, RenderingAWindowTreeDrawsEveryVisibleControl) {
    MessageRecorder recorder;
    HWND dlg = qztest::MakeWindow(u"#32770", u"Page", nullptr, 0, WS_VISIBLE);
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&MessageRecorder::DialogProc));
    MoveWindow(dlg, 0, 0, 120, 60, FALSE);
    HWND check = qztest::MakeWindow(u"Button", u"Duplex", dlg, 1, WS_VISIBLE | BS_AUTOCHECKBOX);
    MoveWindow(check, 10, 10, 100, 16, FALSE);
    HWND hidden = qztest::MakeWindow(u"Static", u"Hidden", dlg, 2, 0);
    MoveWindow(hidden, 10, 30, 100, 16, FALSE);

    auto boxPixel = [&](HBITMAP b) {
        int w = 0, h = 0;
        auto pixels = qz::BitmapPixels(b, &w, &h);
        // The middle of the check box's mark: 10 + 6, 10 + 8.
        return pixels.at(static_cast<size_t>(18) * static_cast<size_t>(w) + 16);
    };
    HBITMAP before = qz::RenderWindow(dlg);
    ASSERT_TRUE(before);
    // The system colour brushes are made on first use; counted from here on.
    const size_t objects = qz::GdiObjectCount();
    EXPECT_EQ(boxPixel(before), GetSysColor(COLOR_WINDOW));
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    HBITMAP after = qz::RenderWindow(dlg);
    EXPECT_EQ(boxPixel(after), GetSysColor(COLOR_WINDOWTEXT));
    // The dialog's background comes from its WM_CTLCOLORDLG answer; statics ask theirs.
    int w = 0, h = 0;
    auto pixels = qz::BitmapPixels(after, &w, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(pixels[static_cast<size_t>(50) * 120 + 110], GetSysColor(COLOR_BTNFACE));
    bool askedForCheckColour = false;
    for (const auto& s : recorder.seen())
        if (s.message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(s.lParam) == check)
            askedForCheckColour = true;
    EXPECT_TRUE(askedForCheckColour);

    qztest::TempDir dir;
    std::string error;
    EXPECT_TRUE(qz::WriteBitmapPng(after, dir.path() / "page.png", &error)) << error;
    DeleteObject(before);
    DeleteObject(after);
    EXPECT_EQ(qz::GdiObjectCount(), objects - 1);  // nothing left behind by painting
    ShowWindow(dlg, SW_HIDE);
    EXPECT_EQ(qz::RenderWindow(dlg), nullptr);
}

// A passcode box (ES_PASSWORD, or a mask set with EM_SETPASSWORDCHAR) is drawn
// as its mask characters: the picture of "1234" in it is the picture of
// "****" in a plain box, never that of the digits.
TEST_F(PaintTest, AMaskedEditIsDrawnAsItsMaskCharacters) {
    auto picture = [](const char16_t* text, DWORD style, WCHAR mask) {
        HWND dlg = qztest::MakeWindow(u"#32770", u"Page", nullptr, 0, WS_VISIBLE);
        MoveWindow(dlg, 0, 0, 80, 24, FALSE);
        HWND edit = qztest::MakeWindow(u"Edit", text, dlg, 1, WS_VISIBLE | style);
        MoveWindow(edit, 2, 2, 76, 20, FALSE);
        if (mask) SendMessageW(edit, EM_SETPASSWORDCHAR, mask, 0);
        const auto shownMask = static_cast<WCHAR>(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0));
        HBITMAP b = qz::RenderWindow(dlg);
        int w = 0, h = 0;
        auto pixels = qz::BitmapPixels(b, &w, &h);
        DeleteObject(b);
        DestroyWindow(dlg);
        return std::make_pair(shownMask, pixels);
    };
    const auto plainDigits = picture(u"1234", 0, 0);
    const auto plainStars = picture(u"****", 0, 0);
    const auto password = picture(u"1234", ES_PASSWORD, 0);
    const auto masked = picture(u"1234", 0, u'*');
    EXPECT_EQ(plainDigits.first, 0);
    EXPECT_EQ(password.first, u'*');
    EXPECT_NE(plainDigits.second, plainStars.second);
    EXPECT_EQ(password.second, plainStars.second);
    EXPECT_EQ(masked.second, plainStars.second);
    // EM_SETPASSWORDCHAR 0 shows the text again.
    HWND dlg = qztest::MakeWindow(u"#32770", u"Page", nullptr, 0, WS_VISIBLE);
    HWND edit = qztest::MakeWindow(u"Edit", u"1234", dlg, 1, WS_VISIBLE | ES_PASSWORD);
    SendMessageW(edit, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
    DestroyWindow(dlg);
}

// A multi-line edit shows its lines from the top, one under the other; a
// one-line edit shows the same text on one line.
TEST_F(PaintTest, AMultiLineEditShowsItsLinesOneUnderTheOther) {
    auto inkRows = [](DWORD style) {
        HWND dlg = qztest::MakeWindow(u"#32770", u"Page", nullptr, 0, WS_VISIBLE);
        MoveWindow(dlg, 0, 0, 120, 44, FALSE);
        HWND edit = qztest::MakeWindow(u"Edit", u"Standard\r\nAdjust", dlg, 1, WS_VISIBLE | style);
        MoveWindow(edit, 0, 0, 120, 44, FALSE);
        HBITMAP b = qz::RenderWindow(dlg);
        int w = 0, h = 0;
        auto pixels = qz::BitmapPixels(b, &w, &h);
        DeleteObject(b);
        DestroyWindow(dlg);
        // The first and last row (inside the frame) that holds text.
        int first = -1, last = -1;
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x)
                if (pixels[static_cast<size_t>(y * w + x)] == GetSysColor(COLOR_WINDOWTEXT)) {
                    if (first < 0) first = y;
                    last = y;
                }
        return std::make_pair(first, last);
    };
    const auto one = inkRows(0);
    const auto multi = inkRows(ES_MULTILINE);
    ASSERT_GE(one.first, 0);
    ASSERT_GE(multi.first, 0);
    // Two lines take more than twice the height of the one; they start at the top.
    EXPECT_GT(multi.second - multi.first, 2 * (one.second - one.first));
    EXPECT_LT(multi.first, one.first);
}

// A drop-down list's button lies inside its frame.
TEST_F(PaintTest, AComboBoxButtonLiesInsideItsFrame) {
    HWND dlg = qztest::MakeWindow(u"#32770", u"Page", nullptr, 0, WS_VISIBLE);
    MoveWindow(dlg, 0, 0, 100, 24, FALSE);
    HWND combo = qztest::MakeWindow(u"ComboBox", u"", dlg, 1, WS_VISIBLE | CBS_DROPDOWNLIST);
    MoveWindow(combo, 0, 0, 100, 24, FALSE);
    RECT client{};
    GetClientRect(combo, &client);
    HBITMAP b = qz::RenderWindow(dlg);
    int w = 0, h = 0;
    auto pixels = qz::BitmapPixels(b, &w, &h);
    DeleteObject(b);
    const int y = 6, right = client.right;
    EXPECT_EQ(pixels[static_cast<size_t>(y * w + right - 1)], GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(pixels[static_cast<size_t>(y * w + right - 3)], GetSysColor(COLOR_BTNFACE));
    DestroyWindow(dlg);
}

}  // namespace
