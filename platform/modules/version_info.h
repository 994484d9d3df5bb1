// The version information of a module file (Windows' version.dll): the
// VERSIONINFO resource 1 of the module's resource script, read into a block
// that VerQueryValueW answers from. The block's layout is the layer's own
// (a caller only sizes it, fills it and queries it): "QZVI", its size, the
// fixed file information, the translations, then the string values each as
// "<table>\<name>" and its text. The resource text is outside input:
// nonsense gives no block (ERROR_RESOURCE_DATA_NOT_FOUND), never a crash.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

// The block's size for the module file (a Windows path or a name the
// loader finds); 0 when the file has no version information. `lpdwHandle`,
// when given, is set to 0.
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// Fills `lpData` (dwLen bytes, at least the size above).
BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\" gives the VS_FIXEDFILEINFO (its size in puLen); "\VarFileInfo\Translation"
// the (language, code page) WORD pairs (their size in bytes);
// "\StringFileInfo\<lang><cp>\<name>" (hexadecimal, any case) a text and its
// length in characters with its terminator. The pointers point into the block.
BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

namespace qz {

// The block for a VERSIONINFO statement's text; empty when it cannot be read.
std::vector<BYTE> BuildVersionBlock(std::string_view statement);

}  // namespace qz
