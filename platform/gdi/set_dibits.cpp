/*
 * Copies a whole DIB into a bitmap by selecting the bitmap into a temporary memory DC and letting
 * StretchDIBits convert the pixels at their original size.
 */
#include "platform/base/lasterror.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                     const BITMAPINFO* lpbmi, UINT usage) {
    if (!hbm || !lpBits || !lpbmi || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LONG width = lpbmi->bmiHeader.biWidth;
    const LONG height =
        lpbmi->bmiHeader.biHeight < 0 ? -lpbmi->bmiHeader.biHeight : lpbmi->bmiHeader.biHeight;
    // Partial sets are refused: with a biHeight of -2, taken as 2, start must be 0 and cLines at
    // least 2.
    if (width <= 0 || height <= 0 || start != 0 || cLines < static_cast<UINT>(height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HDC memory = CreateCompatibleDC(hdc);
    if (!memory) return 0;
    HGDIOBJ previous = SelectObject(memory, hbm);
    const int lines = previous ? StretchDIBits(memory, 0, 0, width, height, 0, 0, width, height,
                                               lpBits, lpbmi, DIB_RGB_COLORS, SRCCOPY)
                               : GDI_ERROR;
    // Deselects the caller's bitmap before the temporary DC is deleted.
    if (previous) SelectObject(memory, previous);
    DeleteDC(memory);
    return lines == GDI_ERROR ? 0 : lines;
}
