// The colour and font common dialogs. Nobody picks: each dialog takes its
// answer from a script (a colour or a font, or Cancel), writes it into the
// caller's structure as Windows would, and is logged with what it was
// offered. "comdlg32.dll" exports both calls for callers that bind them at
// run time.
#pragma once

#include <optional>
#include <vector>

#include "platform/gdi/logfont.h"
#include "platform/user/messages.h"

using LPCCHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPCFHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLORW {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;  // 16 colours
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
};
using LPCHOOSECOLORW = CHOOSECOLORW*;

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_SHOWHELP = 0x00000008;
constexpr DWORD CC_ENABLEHOOK = 0x00000010;
constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

struct CHOOSEFONTW {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LOGFONTW* lpLogFont;
    INT iPointSize;  // tenths of a point, set when the dialog closes with OK
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    HINSTANCE hInstance;
    LPWSTR lpszStyle;
    WORD nFontType;
    WORD ___MISSING_ALIGNMENT__;
    INT nSizeMin;  // points, with CF_LIMITSIZE
    INT nSizeMax;
};
using LPCHOOSEFONTW = CHOOSEFONTW*;

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_BOTH = CF_SCREENFONTS | CF_PRINTERFONTS;
constexpr DWORD CF_SHOWHELP = 0x00000004;
constexpr DWORD CF_ENABLEHOOK = 0x00000008;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_LIMITSIZE = 0x00002000;
constexpr DWORD CF_TTONLY = 0x00040000;

// TRUE with the chosen colour in rgbResult; FALSE for Cancel
// (CommDlgExtendedError 0) or a wrong structure (CDERR_STRUCTSIZE).
BOOL WINAPI ChooseColorW(LPCHOOSECOLORW lpcc);
// TRUE with the chosen font in *lpLogFont (its height in pixels of the
// screen, negative for a character height) and iPointSize; FALSE for Cancel
// or an error: CDERR_STRUCTSIZE, CDERR_INITIALIZATION without lpLogFont,
// CFERR_MAXLESSTHANMIN for a size range that is empty.
BOOL WINAPI ChooseFontW(LPCHOOSEFONTW lpcf);

constexpr DWORD CFERR_MAXLESSTHANMIN = 0x2002;

namespace qz {

// One answer of the colour dialog: the colour, or nullopt for Cancel.
struct ChooseColorAnswer {
    std::optional<COLORREF> color;
};
void PushChooseColorAnswer(ChooseColorAnswer answer);

struct ChooseColorRecord {
    HWND owner = nullptr;
    DWORD flags = 0;
    COLORREF initial = 0;
    std::vector<COLORREF> custom;  // the 16 custom colours offered
    std::optional<COLORREF> result;
};
std::vector<ChooseColorRecord> TakeChooseColorLog();

// One answer of the font dialog: the face name and the size in points that
// the user picks (the rest of the font as offered), or nullopt for Cancel.
// A size outside the dialog's limits is not accepted: the dialog is cancelled.
struct ChooseFontAnswer {
    std::optional<std::u16string> faceName;
    INT points = 0;  // 0 keeps the offered size
    std::optional<LONG> weight;
    bool cancel = false;
};
void PushChooseFontAnswer(ChooseFontAnswer answer);

struct ChooseFontRecord {
    HWND owner = nullptr;
    DWORD flags = 0;
    LOGFONTW offered{};
    COLORREF color = 0;
    INT sizeMin = 0;
    INT sizeMax = 0;
    std::optional<LOGFONTW> result;
};
std::vector<ChooseFontRecord> TakeChooseFontLog();

// Empties both scripts and logs.
void ResetColorFontDialogs();

}  // namespace qz
