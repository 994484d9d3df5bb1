// Scroll bars by style and the list box's items per column: all items in a
// list of one column, those that fit its height in a multi-column one, and
// nothing for a window that is no list box.
#include "platform/user/scroll_bars.h"

#include <gtest/gtest.h>

#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace {

class ScrollBarsTest : public qztest::UiTest {
  protected:
    // Makes a list box of five items in a popup 40 high, with the extra style bits the test asks
    // for. The caller destroys it.
    HWND List(DWORD style) {
        HWND list = CreateWindowExW(0, u"ListBox", u"", WS_POPUP | style, 0, 0, 100, 40, nullptr,
                                    nullptr, nullptr, nullptr);
        for (const char16_t* item : {u"a", u"b", u"c", u"d", u"e"})
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        return list;
    }
};

TEST_F(ScrollBarsTest, ItemsPerColumnAndScrollBarStyles) {
    HWND single = List(0);
    EXPECT_EQ(GetListBoxInfo(single), 5u);
    HWND columns = List(LBS_MULTICOLUMN);
    const LRESULT height = SendMessageW(columns, LB_GETITEMHEIGHT, 0, 0);
    // The expected value below divides by the height, so the test stops here if it is zero.
    ASSERT_GT(height, 0);
    RECT client{};
    GetClientRect(columns, &client);
    // Worked out from the list's own measures, so no font size is built in: items of 15 in a
    // client 40 high give 2, and 5 is the cap. At least one item must fit, since GetListBoxInfo
    // answers the full count for zero rows.
    EXPECT_EQ(GetListBoxInfo(columns),
              static_cast<DWORD>(std::min<LRESULT>(client.bottom / height, 5)));
    HWND button = CreateWindowExW(0, u"Button", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    EXPECT_EQ(GetListBoxInfo(button), 0u);
    EXPECT_EQ(GetListBoxInfo(nullptr), 0u);

    // From here each step starts from the style the one before it left.
    EXPECT_TRUE(ShowScrollBar(single, SB_VERT, TRUE));
    EXPECT_NE(GetWindowLongPtrW(single, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_EQ(GetWindowLongPtrW(single, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_TRUE(ShowScrollBar(single, SB_BOTH, TRUE));
    EXPECT_NE(GetWindowLongPtrW(single, GWL_STYLE) & WS_HSCROLL, 0);
    // Hiding one bar must leave the other's bit set.
    EXPECT_TRUE(ShowScrollBar(single, SB_VERT, FALSE));
    EXPECT_EQ(GetWindowLongPtrW(single, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_NE(GetWindowLongPtrW(single, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_FALSE(ShowScrollBar(single, 7, TRUE));
    EXPECT_FALSE(ShowScrollBar(nullptr, SB_VERT, TRUE));
    for (HWND w : {single, columns, button}) DestroyWindow(w);
}

}  // namespace
