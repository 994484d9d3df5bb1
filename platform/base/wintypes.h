// Windows' fixed-width data types, result codes and error values, as the
// system's code uses them. Widths follow the 32-bit Windows data model: these
// types are stored in files and structures, so they never change with the host.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using CHAR = char;
using WCHAR = char16_t;  // UTF-16 unit; never wchar_t (32-bit on Linux)
using WORD = uint16_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORDLONG = uint64_t;
using HRESULT = int32_t;
using LSTATUS = int32_t;
using LPARAM = intptr_t;
using WPARAM = uintptr_t;
using LRESULT = intptr_t;
using SIZE_T = size_t;
using LPSTR = char*;
using LPCSTR = const char*;
using PCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;
using LPINT = INT*;
using PULONG = ULONG*;
using LPBOOL = BOOL*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using PZZWSTR = WCHAR*;
using PCZZWSTR = const WCHAR*;
using LPCCH = const CHAR*;
using LPCWCH = const WCHAR*;
using ULONG_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using LCID = DWORD;
using LANGID = WORD;
using LCTYPE = DWORD;
using REGSAM = DWORD;
using ATOM = WORD;

// Calling-convention markers: meaningful on 32-bit Windows only.
#ifndef WINAPI
#define WINAPI
#define APIENTRY
#define CALLBACK
// Unlike the empty markers above, this one has an effect: C linkage keeps the function's name
// unmangled, and the return type is part of the macro.
#define STDAPI extern "C" HRESULT
#endif

// 64-bit value with 32-bit halves, as the file and timer calls pass it.
union LARGE_INTEGER {
    // Overlays QuadPart, low half first, which matches a little-endian host: 0x100000002 reads as
    // LowPart 2 and HighPart 1.
    struct {
        DWORD LowPart;
        // Signed, because the sign of the whole value sits in the upper half: -1 gives LowPart
        // 0xFFFFFFFF and HighPart -1.
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
// The unsigned counterpart: the top bit of HighPart is part of the size and not a sign.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;
using PULARGE_INTEGER = ULARGE_INTEGER*;
static_assert(sizeof(LARGE_INTEGER) == 8);

#ifndef TRUE
// BOOL is a 32-bit integer in which any nonzero value means true, so test a result against zero
// and not against TRUE.
#define TRUE 1
#define FALSE 0
#endif

// Opaque handle. Where a stored 4-byte field holds a handle, the layer stores
// a handle-table index instead of a pointer.
using HANDLE = void*;
using HMODULE = struct QzModule*;
using HINSTANCE = HMODULE;
using HKEY = struct QzKey*;
using HWND = struct QzWindow*;
using HDC = struct QzDC*;
using PHKEY = HKEY*;
using HLOCAL = void*;
using HGLOBAL = void*;
using LPHANDLE = HANDLE*;
// All bits set, and so different from null: a null check does not catch it. It is a macro because
// reinterpret_cast is not allowed in a constant expression.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// A 64-bit tick count in two halves: 1970-01-01 is high 0x019DB1DE, low 0xD53E8000. The struct is
// aligned to 4 bytes, so join the halves by shifting instead of casting its address to a 64-bit
// pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);
using LPFILETIME = FILETIME*;
using PFILETIME = FILETIME*;

// wDayOfWeek stands between month and day, which matters for positional initializers. Months count
// from 1, weekdays from Sunday as 0.
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
using LPSYSTEMTIME = SYSTEMTIME*;

// The first three fields are numbers in host byte order, while Data4 is a plain run of bytes. On a
// little-endian host a Data1 of 0xF2A5AEC9 lies in memory as C9 AE A5 F2, so raw bytes do not
// follow the printed order.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// 4 + 2 + 2 + 8 bytes, with no padding.
static_assert(sizeof(GUID) == 16);
using UUID = GUID;
using IID = GUID;
using CLSID = GUID;
// UUID, IID and CLSID are aliases of GUID, so this one operator compares them all.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

struct POINTL {
    LONG x, y;
};
struct SIZEL {
    LONG cx, cy;
};
struct RECTL {
    LONG left, top, right, bottom;
};
// Holds because LONG is int32_t; the native long of 64-bit Linux would make it 32.
static_assert(sizeof(RECTL) == 16);

// HRESULT values
constexpr HRESULT S_OK = 0;
// A success code despite its name: SUCCEEDED(S_FALSE) is true, while a comparison with S_OK fails.
constexpr HRESULT S_FALSE = 1;
// The literal is unsigned and too large for a positive int32_t; the cast makes it negative, which
// is what FAILED tests for.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// This and the next two equal HRESULT_FROM_WIN32 of 14, 87 and 5.
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// Zero is handled apart, since adding the failure bits would turn success into 0x80070000.
// ERROR_FILE_NOT_FOUND (2) becomes 0x80070002. Pass Win32 codes and not an HRESULT: the upper 16
// bits are cut off, so 0x80004005 would come out as 0x80074005.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD e) {
    return e == 0 ? 0 : static_cast<HRESULT>((e & 0xFFFFu) | 0x80070000u);
}

// Win32 error values
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
// A different code from ERROR_NOT_ENOUGH_MEMORY (8); code that looks for lack of memory has to
// consider both.
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NOT_OWNER = 288;
// The list is not sorted by value, so search for the number before adding a name.
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
// CryptGetHashParam reports a short buffer with this code and not with ERROR_INSUFFICIENT_BUFFER.
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_CANNOT_MAKE = 82;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_CHILD_MUST_BE_VOLATILE = 1021;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;
constexpr DWORD ERROR_PRINT_CANCELLED = 63;

// Registry value types
constexpr DWORD REG_NONE = 0;
// These numbers are kept with the registry data itself, so they must not be renumbered to close
// the gaps.
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
// Several null-terminated strings in a row, ended by one more null.
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Code pages
constexpr UINT CP_ACP = 0;
// Names one fixed encoding, while CP_ACP stands for whichever ANSI code page the system uses.
constexpr UINT CP_UTF8 = 65001;

// Counts the terminating null, which leaves 259 characters for the path.
constexpr DWORD MAX_PATH = 260;
