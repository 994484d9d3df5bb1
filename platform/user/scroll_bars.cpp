/*
 * Answers both calls from the window's present state: one rewrites the scroll bar bits in
 * GWL_STYLE, the other asks the list box for its count, item height and client size. Nothing is
 * kept between calls.
 */
#include "platform/user/scroll_bars.h"

#include <string>

#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
    if (!IsWindow(hWnd)) return FALSE;
    DWORD bits = 0;
    if (wBar == SB_VERT || wBar == SB_BOTH) bits |= WS_VSCROLL;
    if (wBar == SB_HORZ || wBar == SB_BOTH) bits |= WS_HSCROLL;
    // A wBar such as 7 sets no bit and is refused before the style is touched.
    if (bits == 0) return FALSE;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hWnd, GWL_STYLE));
    SetWindowLongPtrW(hWnd, GWL_STYLE,
                      static_cast<LONG_PTR>(bShow ? (style | bits) : (style & ~bits)));
    return TRUE;
}

DWORD WINAPI GetListBoxInfo(HWND hwnd) {
    if (!IsWindow(hwnd)) return 0;
    WCHAR name[32] = {};
    GetClassNameW(hwnd, name, 32);
    std::u16string cls(reinterpret_cast<const char16_t*>(name));
    for (char16_t& c : cls)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (cls != u"listbox") return 0;
    const LRESULT count = SendMessageW(hwnd, LB_GETCOUNT, 0, 0);
    if (count <= 0) return 0;
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & LBS_MULTICOLUMN)) return static_cast<DWORD>(count);
    RECT client{};
    GetClientRect(hwnd, &client);
    const LRESULT height = SendMessageW(hwnd, LB_GETITEMHEIGHT, 0, 0);
    if (height <= 0) return static_cast<DWORD>(count);
    // Only whole rows count: a client 40 high with items of 15 gives 2. With no whole row, or with
    // room for every item, the answer is count.
    const LRESULT rows = client.bottom / height;
    return static_cast<DWORD>(rows > 0 && rows < count ? rows : count);
}
