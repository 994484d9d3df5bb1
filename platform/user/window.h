// The headless window system: windows with a class, id, style, text,
// rectangle, parent, owner, children and the module that made them, reached
// through Windows' window calls. Nothing is drawn; the state is what the
// calls change, so tests can build a window tree and read it back.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

using HMENU = struct QzMenu*;
using ATOM = WORD;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
static_assert(sizeof(RECT) == 16);
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// GetWindow relations
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// GetAncestor
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// GetWindowLongW / GetWindowLongPtrW indexes
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_ID = -12;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

// A window with WS_CHILD gets hWndParent as its parent and hMenu as its id;
// any other window gets hWndParent as its owner (the owner's root window, as
// on Windows) and no id. The class name is kept as given; every class is
// accepted (controls that keep state come with the messages). CW_USEDEFAULT
// positions and sizes give 0. Fails with ERROR_INVALID_WINDOW_HANDLE for a
// parent that is not a window and ERROR_INVALID_PARAMETER for a child without
// a parent or without a class.
HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Destroys the window's owned windows, then its children, then the window.
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
// The parent of a child window; the owner of a WS_POPUP window; else null.
HWND WINAPI GetParent(HWND hWnd);
HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
// Copies at most nMaxCount - 1 units and a NUL; returns the units copied.
int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int WINAPI GetWindowTextLengthW(HWND hWnd);
BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
int WINAPI GetDlgCtrlID(HWND hWnd);
// The first child of hDlg with that id.
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
// In screen coordinates: a child's position (given at creation or by
// MoveWindow in its parent's client coordinates) plus its parents' origins.
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
// The path of the module whose instance handle made the window (0 when that
// module is no longer loaded).
UINT WINAPI GetWindowModuleFileNameW(HWND hwnd, LPWSTR pszFileName, UINT cchFileNameMax);

namespace qz {

// Everything a window starts with, for code (hosts, tests) that builds
// windows directly.
struct WindowSpec {
    std::u16string className;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    RECT rect{0, 0, 0, 0};
    HWND parent = nullptr;  // makes a child window (WS_CHILD is added)
    HWND owner = nullptr;   // for a top-level window
    HINSTANCE module = nullptr;
    LPVOID createParam = nullptr;  // CREATESTRUCTW::lpCreateParams
};

// Creates a window from `spec`; null (with GetLastError) as CreateWindowExW.
HWND CreateWindowFromSpec(const WindowSpec& spec);
// Destroys every window (between tests, at host shut-down).
void DestroyAllWindows();
// The number of live windows.
size_t WindowCount();

}  // namespace qz
