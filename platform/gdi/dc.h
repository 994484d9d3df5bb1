// Device contexts, as far as the system needs them so far: screen DCs,
// memory DCs and printer information contexts, with their device
// capabilities (96 dpi unless a test sets another value).
#pragma once

#include "platform/base/wintypes.h"

struct DEVMODEW;

// GetDeviceCaps indexes
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// TECHNOLOGY values
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;

constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;

HWND WINAPI GetDesktopWindow();
// hWnd null or the desktop window: a DC of the whole screen (1920 x 1080).
HDC WINAPI GetDC(HWND hWnd);
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
// hdc null: a memory DC compatible with the screen.
HDC WINAPI CreateCompatibleDC(HDC hdc);
// An information context of an installed printer (pszDevice); "DISPLAY" as
// the driver gives a screen one. An unknown printer fails with
// ERROR_INVALID_PRINTER_NAME.
HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
HDC WINAPI CreateDCW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
BOOL WINAPI DeleteDC(HDC hdc);
// 0 for an unknown DC or index.
int WINAPI GetDeviceCaps(HDC hdc, int index);
// 0 (no change) when asked for GM_COMPATIBLE while the world transform is
// not the identity (paths.h).
int WINAPI SetGraphicsMode(HDC hdc, int iMode);
int WINAPI GetGraphicsMode(HDC hdc);
