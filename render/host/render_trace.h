// The render plug-in's trace log: every DDI call with its result and call
// time, and dumps of setting items and the DEVMODE's dmFields, written to
// "DEBUG_LOG\WIN2000\DDI_UM_TRACE_LOG.txt" in the user's own temporary folder
// ("%TMP%", else "%TEMP%") or to the debugger output. Switched per process by
// the "Log" value of section "LOG" in the driver's ".cfg" file; a trace that
// cannot be written is dropped and never changes a result. The state is
// shared by the device contexts of the process under one lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

struct RENDER_PDEV;

// Mask bits of the "Log" value.
constexpr DWORD kTraceOn = 0x1;
constexpr DWORD kTraceDdiCalls = 0x2;
constexpr DWORD kTraceItemsAll = 0x4;
constexpr DWORD kTraceDmFields = 0x8;
constexpr DWORD kTraceItemsLow = 0x10;
constexpr DWORD kTraceItemsHigh = 0x20;
constexpr DWORD kTraceDumpMasks = 0x1F0000;
constexpr DWORD kTraceOutputDevmode = 0x10000;  // the output DEVMODE at set-up
constexpr DWORD kTraceResetDevmodes = 0x20000;  // the old and new records at ResetPDEV
constexpr DWORD kTraceToDebugger = 0x80000000;

constexpr size_t kTraceMaxItems = 256;
constexpr size_t kTraceMaxLine = 513;

// "0x"/"0X" and hexadecimal digits, or decimal digits only, within 32 bits.
bool ParseTraceNumber(std::u16string_view text, DWORD* out);
// The mask of a "Log" value: 0 when it is empty, not a number, or longer than
// 8 characters after its first two.
DWORD ParseTraceMask(std::u16string_view value);
// The item numbers of the "LOGOUT.DDMID=" lines (any case) of a section's
// NUL-separated lines: at most 256 lines, each number once, in order.
std::vector<uint16_t> ParseTraceItemList(std::u16string_view section);

// Reads the mask and the item list of the printer's ".cfg" file (GetPrinterDriverW
// level 3: the first dependent file ending in ".cfg").
void LoadTraceSettings(HANDLE printer);
bool IsTraceOn();
DWORD GetTraceMask();
// The number of items in the dump list and the n-th (from 0).
size_t GetTraceItemCount();
uint16_t GetTraceItem(size_t n);

// Opens the trace file (or only raises the nesting count when it is open); 0
// when tracing is off, the mask is negative or the file cannot be opened.
int OpenTraceLog();
void CloseTraceLog();
// Writes one line (at most 513 characters, else nothing and 0).
int WriteTraceLine(std::u16string_view text);
// printf-style formatting into at most 513 characters; 0 when longer.
int TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The three DDI call lines ("IN <<" + text, "OUT>>" + text, "OUT>>" + name +
// " -> Calling Time is N nanoseconds."), written while the DDI switch is on.
void TraceIn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceTime(const char* name);
// The DDI switch: decided from mask bit 0x2 at the first DDI line of the process.
bool IsDdiTraceOn();

void DumpDmFields(const char* title, const DEVMODEW* devmode);
void DumpItem(uint16_t item, RENDER_PDEV* pdev);
void DumpRenderDevmode(DWORD dumpMask, const char* title, RENDER_PDEV* pdev);

// How DumpItem reads an item: its type (1-10) and value; a text item (type 6)
// fills `text`. The default reads a 32-bit value through the record's core
// services and answers type 1.
using TraceItemReader = bool (*)(RENDER_PDEV* pdev, uint16_t item, uint16_t* type, int32_t* value,
                                 std::u16string* text);
void SetTraceItemReader(TraceItemReader reader);
