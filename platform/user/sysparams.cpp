// System colours, metrics and parameters of the headless desktop.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"
#include "platform/user/messages.h"

namespace {

// The colours of a default desktop theme.
COLORREF SysColor(int index) {
    // A fixed table: no call in this code changes a colour, so GetSysColor and the brushes cached
    // by GetSysColorBrush cannot drift apart.
    switch (index) {
        case COLOR_SCROLLBAR:
            return RGB(200, 200, 200);
        case COLOR_BACKGROUND:
            return RGB(0, 0, 0);
        case COLOR_ACTIVECAPTION:
            return RGB(153, 180, 209);
        case COLOR_INACTIVECAPTION:
            return RGB(191, 205, 219);
        case COLOR_MENU:
            return RGB(240, 240, 240);
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_WINDOWFRAME:
            return RGB(100, 100, 100);
        case COLOR_MENUTEXT:
            return RGB(0, 0, 0);
        case COLOR_WINDOWTEXT:
            return RGB(0, 0, 0);
        case COLOR_CAPTIONTEXT:
            return RGB(0, 0, 0);
        case COLOR_ACTIVEBORDER:
            return RGB(180, 180, 180);
        case COLOR_INACTIVEBORDER:
            return RGB(244, 247, 252);
        case COLOR_APPWORKSPACE:
            return RGB(171, 171, 171);
        case COLOR_HIGHLIGHT:
            return RGB(0, 120, 215);
        case COLOR_HIGHLIGHTTEXT:
            return RGB(255, 255, 255);
        case COLOR_BTNFACE:
            return RGB(240, 240, 240);
        case COLOR_BTNSHADOW:
            return RGB(160, 160, 160);
        case COLOR_GRAYTEXT:
            return RGB(109, 109, 109);
        case COLOR_BTNTEXT:
            return RGB(0, 0, 0);
        case COLOR_INACTIVECAPTIONTEXT:
            return RGB(0, 0, 0);
        case COLOR_BTNHIGHLIGHT:
            return RGB(255, 255, 255);
        case COLOR_3DDKSHADOW:
            return RGB(105, 105, 105);
        case COLOR_3DLIGHT:
            return RGB(227, 227, 227);
        case COLOR_INFOTEXT:
            return RGB(0, 0, 0);
        case COLOR_INFOBK:
            return RGB(255, 255, 225);
        // Indices 25 and 27 to 30 are written as plain numbers. The largest, 30, is also the upper
        // limit in GetSysColorBrush, so a colour added above it needs that limit raised too.
        case 25:
            return RGB(181, 181, 181);
        case COLOR_HOTLIGHT:
            return RGB(0, 102, 204);
        case 27:
            return RGB(185, 209, 234);
        case 28:
            return RGB(215, 228, 242);
        case 29:
            return RGB(51, 153, 255);
        case 30:
            return RGB(240, 240, 240);
        // An unknown index gives the same value as RGB(0, 0, 0), so a caller of GetSysColor cannot
        // tell it from black.
        default:
            return 0;
    }
}

// Asks the screen DC on each call, so sizes follow its present resolution. The DC is released
// before returning, and 96 stands in when the device reports no positive value, which keeps the
// scaling below from giving zero sizes.
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

LOGFONTW UiFont(int dpi, LONG weight = FW_NORMAL) {
    LOGFONTW lf{};
    // Turns 9 points into pixels, with 72 points to the inch: 12 at 96 dpi, 18 at 144. The minus
    // sign asks for that character height rather than a cell height.
    lf.lfHeight = -MulDiv(9, dpi, 72);
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    const std::u16string_view face = u"Segoe UI";
    // The copy brings no terminator with it; the zeroed structure supplies the one after the last
    // letter.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return lf;
}

}  // namespace

DWORD WINAPI GetSysColor(int nIndex) {
    return SysColor(nIndex);
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    // Refused here, because SysColor would answer 0 for such an index and a black brush would be
    // cached for it.
    if (nIndex < 0 || nIndex > 30) return nullptr;
    static std::mutex lock;
    // The map is allocated once and never deleted, so it can still be used while static objects
    // are destroyed at exit. The lock covers both the lookup and the insertion, so two threads
    // cannot each make a brush for one index.
    static auto* brushes = new std::map<int, HBRUSH>;
    std::lock_guard guard(lock);
    auto it = brushes->find(nIndex);
    // The cached handle is shared by all callers. If one of them has deleted it, it no longer
    // counts as a brush and a new one takes its place.
    if (it != brushes->end() && GetObjectType(it->second) == OBJ_BRUSH) return it->second;
    HBRUSH b = CreateSolidBrush(SysColor(nIndex));
    (*brushes)[nIndex] = b;
    return b;
}

int WINAPI GetSystemMetrics(int nIndex) {
    const int dpi = ScreenDpi();
    // Sizes are written for 96 dpi and rounded to the nearest pixel: 17 stays 17 at 96 dpi and
    // becomes 26 at 144, from 25.5.
    auto scaled = [dpi](int v) { return MulDiv(v, dpi, 96); };
    switch (nIndex) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN: {
            HDC s = GetDC(nullptr);
            int v = GetDeviceCaps(s, HORZRES);
            ReleaseDC(nullptr, s);
            return v;
        }
        case SM_CYSCREEN: {
            HDC s = GetDC(nullptr);
            int v = GetDeviceCaps(s, VERTRES);
            ReleaseDC(nullptr, s);
            return v;
        }
        case SM_CYFULLSCREEN:
            // The 63 equals the caption height of 23 plus the 40 that SPI_GETWORKAREA leaves out.
            // A screen 1080 high at 96 dpi gives 1017.
            return GetSystemMetrics(SM_CYSCREEN) - scaled(63);
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return scaled(17);
        case SM_CYCAPTION:
            return scaled(23);
        // Borders, dialog frames and edges keep their pixel width at every resolution; they do not
        // go through scaled.
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return scaled(32);
        case SM_CYMENU:
            return scaled(20);
        case SM_CXSMICON:
        case SM_CYSMICON:
            return scaled(16);
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return scaled(15);
        // An unknown metric gives 0 and leaves the last error as it was.
        default:
            return 0;
    }
}

BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT) {
    const int dpi = ScreenDpi();
    switch (uiAction) {
        case SPI_GETNONCLIENTMETRICS: {
            auto* m = static_cast<NONCLIENTMETRICSW*>(pvParam);
            // The caller's size says which form it has (with or without the last field).
            if (!m ||
                (m->cbSize != sizeof(NONCLIENTMETRICSW) &&
                 m->cbSize != offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth)) ||
                (uiParam != 0 && uiParam != m->cbSize)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            // The size is taken from the caller's structure before that structure is overwritten,
            // and it goes back in cbSize unchanged.
            const UINT size = m->cbSize;
            NONCLIENTMETRICSW v{};
            v.cbSize = size;
            v.iBorderWidth = 1;
            // At 96 dpi the scroll bar, caption and menu sizes are 17, 22 and 19; at 144 dpi they
            // are 26, 33 and 29.
            v.iScrollWidth = v.iScrollHeight = MulDiv(17, dpi, 96);
            v.iCaptionWidth = v.iCaptionHeight = MulDiv(22, dpi, 96);
            v.lfCaptionFont = UiFont(dpi);
            v.iSmCaptionWidth = v.iSmCaptionHeight = MulDiv(22, dpi, 96);
            v.lfSmCaptionFont = UiFont(dpi);
            v.iMenuWidth = v.iMenuHeight = MulDiv(19, dpi, 96);
            v.lfMenuFont = UiFont(dpi);
            v.lfStatusFont = UiFont(dpi);
            v.lfMessageFont = UiFont(dpi);
            // Copies only as many bytes as the caller declared. With the shorter form the copy
            // ends before iPaddedBorderWidth; a full copy would write past the caller's buffer.
            std::memcpy(m, &v, size);
            return TRUE;
        }
        case SPI_GETICONTITLELOGFONT: {
            // Here the size can only come from uiParam, since LOGFONTW has no size field; 0 means
            // the caller did not state one.
            if (!pvParam || (uiParam != 0 && uiParam != sizeof(LOGFONTW))) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            *static_cast<LOGFONTW*>(pvParam) = UiFont(dpi);
            return TRUE;
        }
        // The work area is the screen less a strip at the bottom, 40 high at 96 dpi and 60 at 144.
        // A screen of 1920 by 1080 at 96 dpi gives 0, 0, 1920, 1040.
        case SPI_GETWORKAREA: {
            if (!pvParam) return FALSE;
            *static_cast<RECT*>(pvParam) = {0, 0, GetSystemMetrics(SM_CXSCREEN),
                                            GetSystemMetrics(SM_CYSCREEN) - MulDiv(40, dpi, 96)};
            return TRUE;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}
