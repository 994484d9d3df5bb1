// Resources of loaded modules (strings, string blocks, dialogs, bitmaps,
// icons, version blocks), read from the module's resource script.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/modules/module.h"

using HRSRC = struct QzResourceInfo*;

// Integer resource names and types travel in the pointer, as on Windows.
inline LPWSTR MAKEINTRESOURCEW(uintptr_t id) {
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline LPSTR MAKEINTRESOURCEA(uintptr_t id) {
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(const void* p) {
    return reinterpret_cast<uintptr_t>(p) < 0x10000;
}

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)

// Copies string `uID` into lpBuffer (at most cchBufferMax - 1 units and a
// NUL) and returns the units copied; 0 when the string is missing (or
// empty). With cchBufferMax 0, lpBuffer receives a read-only pointer to the
// text (not NUL-terminated), valid while the module stays loaded, and the
// result is its length.
int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// The same in the machine's ANSI code page; cchBufferMax counts bytes, and
// a character is never cut in half.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
// Finds a resource by name and type (strings or MAKEINTRESOURCEW ids; "#123"
// names id 123). Strings are found as RT_STRING blocks of 16: id / 16 + 1.
HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
// The resource's bytes, valid while the module stays loaded. Dialogs, menus
// and version blocks are the UTF-8 text of their statement in the script;
// bitmaps and icons the bytes of the file the script names.
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID WINAPI LockResource(HGLOBAL hResData);
BOOL WINAPI FreeResource(HGLOBAL hResData);
