// Questions about the running system for the framework and the
// configuration plug-in's user interface: version tests, the processor
// class, whether the process is a protected-mode browser process, and whether
// a settings sheet was opened as the printer's printing defaults (recognised
// from the window titles).
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/user/window.h"

namespace Qzpf {

// True when VerifyVersionInfoW confirms the system is at least major.minor.
bool IsSystemVersionAtLeast(DWORD major, DWORD minor);
// Each computed on the first call and kept for the process.
bool IsWindowsXPOrLater();
bool IsWindowsVistaOrLater();
bool IsWindows7OrLater();
bool IsWindows10OrLater();

// 0 unknown or too old, 1 Windows 2000, 2 XP, 3 Server 2003, 4 Vista to 8.1,
// 5 Windows 10 or later.
int GetWindowsVersionClass();
// 1 x86, 2 x64, 0 anything else (or when the answer cannot be had).
int GetProcessorClass();

// Storage kinds 1, 2 and 3.
bool IsSpecialPaperStorageKind(int storageKind);

// True when "ieframe.dll" is installed and reports a protected-mode process.
bool IsIEProtectedModeProcess();

// True when the topmost window of `window`'s parent and owner chain was made
// by the module "SHELL32".
bool IsShellOwnedWindow(HWND window);

// The word the system's printing-preferences dialog puts into its title for
// a printer's defaults, from the print UI's string module in the user's UI
// language. False when it cannot be found or does not fit `size` units with
// its NUL.
bool GetPrintUITitleWord(LPWSTR word, DWORD size);

// The title-word test: `word` is present in `title`; when `printerName`
// contains it too, `title` must hold it a second time after its first
// occurrence, so the printer name alone does not match. An empty word is
// never present.
bool IsTitleWordPresent(std::u16string_view title, std::u16string_view word,
                        std::u16string_view printerName);

// Looks at the title of the sheet's frame window (the window below the top
// of `window`'s parent and owner chain): kind 3 and false when it holds the
// print UI's defaults word; kind 2 and false when it holds "標準の設定" or
// "Printing Defaults"; else kind 1 and true.
bool DetectDefaultsSheet(HWND window, int* kind, LPCWSTR printerName);

// The sheet kind for a requested kind (see the sheet object): 0 -> 0;
// 1 -> 2 when DetectDefaultsSheet answers true, else 1; 2 -> 3; 3 -> 4;
// 4 -> 5; any other -> 10. Before Windows XP a sheet whose topmost window is
// not shell-owned is treated as requested kind 2, and a shell-owned one
// asked with 2 as kind 1.
void GetSheetKind(HWND window, LPCWSTR printerName, int requestedKind, int* kind);

// A language id written as 1 to 4 hexadecimal digits ("0411"); nullopt for
// any other text.
std::optional<unsigned> ParseHexLanguageId(std::u16string_view text);

}  // namespace Qzpf
