// Private-profile (INI) files with Windows' calls. Files are read as UTF-8
// (with or without a BOM), UTF-16LE with a BOM, or else in the ANSI code page,
// and written with "\r\n" line ends through an atomic replace: a new file (and
// one of plain ASCII) in the ANSI code page as Windows writes it, characters
// the page lacks becoming '?'; an existing file keeps its encoding. Section and key names compare
// without case; ';' starts a comment line. Paths are Windows paths on the machine.
#pragma once

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

// Section or key null: the names (sections, or keys of the section) as a
// double-NUL list. Truncation: the number of units copied, nSize - 1 for a
// value, nSize - 2 for a name list.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                      LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// "key=value" lines of one section as a double-NUL list; nSize - 2 when truncated.
DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                       LPCWSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                       LPCSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize,
                                            LPCWSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
// Leading decimal digits (optional sign); nDefault when the key is missing.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                  LPCWSTR lpFileName);
UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                  LPCSTR lpFileName);
// lpString null deletes the key; lpKeyName null deletes the section.
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                       LPCWSTR lpFileName);
BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                       LPCSTR lpFileName);
// Replaces a whole section with the "key=value" lines of a double-NUL list.
BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);
// Binary data as hexadecimal digits followed by a checksum byte; reading
// checks the size and the checksum.
BOOL WINAPI GetPrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                     UINT uSizeStruct, LPCWSTR szFile);
BOOL WINAPI WritePrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                       UINT uSizeStruct, LPCWSTR szFile);
