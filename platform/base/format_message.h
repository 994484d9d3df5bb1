// FormatMessageW over a message text the caller hands in
// (FORMAT_MESSAGE_FROM_STRING): how message templates of resource modules are
// filled with their inserts. Message tables of modules and of the system are
// not provided.
#pragma once

#include <cstdarg>

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// lpSource is the template. Escapes: %0 ends the text, %n a line break (CR LF),
// %r CR, %t tab, %% %. %! and "% " the character itself, any other character
// after % stands for itself; %1 to %99 are inserts, optionally followed by
// !s!, !ws! or !ls! (a UTF-16 text); other !format! specifiers are refused.
//
// Inserts come only as an array (FORMAT_MESSAGE_ARGUMENT_ARRAY; Arguments is
// the array cast to va_list*) of DWORD_PTR, each an LPCWSTR, that ENDS AT ITS
// FIRST 0 ENTRY:
// that is how the call knows how many inserts were given (Windows ignores the
// extra entry). A template naming an insert past the given ones, a
// va_list, a line-width limit, a bad specifier or a '%' at the end fails with
// ERROR_INVALID_PARAMETER before anything is written; the array is never read
// past its null entry. With FORMAT_MESSAGE_IGNORE_INSERTS, %1 to %99 (with
// their specifiers) pass through unchanged and Arguments is not read.
//
// Returns the units written without the NUL. Without
// FORMAT_MESSAGE_ALLOCATE_BUFFER the text and its NUL must fit in nSize units
// (ERROR_INSUFFICIENT_BUFFER otherwise); with it, lpBuffer is an LPWSTR* that
// receives a LocalAlloc block of at least nSize units.
DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);
