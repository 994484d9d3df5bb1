// Every byte of the render plug-in leaves the process through these thin
// wrappers over the file and spooler calls: data files (the page store's and
// temporary files), temporary file names, RAW print jobs opened beside the
// current job (one per fax destination) and the chunked WritePrinter that
// sends the encoder's buffer to the spooler. None raises; each answers a
// plain success value.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

// Characters of a temporary file name buffer, with the terminator.
constexpr DWORD kTempFileNameChars = 260;
// Bytes a single WritePrinter call is given at most.
constexpr DWORD kWritePrinterChunk = 1000000;

// Data files: no sharing, normal attributes. Mode bit 1 creates always
// (else opens always); mode bit 2 opens for reading only (else reading and
// writing). INVALID_HANDLE_VALUE for a null name or a failed open.
HANDLE OpenDataFile(const WCHAR* name, uint32_t mode);
// 1 when closed; 0 for INVALID_HANDLE_VALUE or a failed close.
int CloseDataFile(HANDLE file);
// 1 on success (a count of 0 succeeds without a call); 0 for an invalid
// handle, a null buffer with a count, or a failed call. *done is the bytes
// moved (0 on failure).
int ReadDataFile(HANDLE file, void* buffer, DWORD count, DWORD* done);
int WriteDataFile(HANDLE file, const void* buffer, DWORD count, DWORD* done);
// The new position from the start (or from the end), or -1.
int64_t SeekDataFile(HANDLE file, LONG offset);
int64_t SeekDataFileFromEnd(HANDLE file, LONG offset);
int DeleteDataFile(const WCHAR* name);

// A new temporary file (created empty) in the first of the temporary,
// Windows, system and current folders where one can be made, with the
// prefix ("QZP" when null); 1, or 0 when no folder works or `out` is null.
int CreateTempFileName(WCHAR* out /* kTempFileNameChars */, const WCHAR* prefix);
int CreateTempFileNameDefault(WCHAR* out /* kTempFileNameChars */);
// A new temporary file made and opened in one step (reading and writing,
// sharing nothing, with `attributes`), in the first of the same folders where
// one can be made, with the prefix ("QZP" when null): its handle, its name in
// `out`. No other process can open it between its making and its opening, so
// no sweep of left-over files takes it. INVALID_HANDLE_VALUE when no folder
// works or `out` is null.
HANDLE CreateTempFileOpen(WCHAR* out /* kTempFileNameChars */, const WCHAR* prefix,
                          DWORD attributes);
// Whether `path` is a file directly inside the temporary folder
// (GetTempPathW): the one folder whose recorded files the sweep may delete.
// The Windows, system and current folders that CreateTempFileName falls
// back to are not the driver's own and never count.
bool IsInTempFileFolder(const WCHAR* path);

// A second handle on the printer behind `printer` with a RAW document of
// that name (cut to 255 characters) and its page started; null when the
// printer cannot be opened or the document or its page cannot be started.
HANDLE OpenRawPrintJob(HANDLE printer, const WCHAR* document);
// Ends the page and the document and closes the handle, always all three;
// 1 when all succeed, 0 for a null handle or any failure.
int CloseRawPrintJob(HANDLE job);
// Withdraws a RAW job (AbortPrinter) and closes its handle; 1 when both succeed.
int AbortRawPrintJob(HANDLE job);

// WritePrinter in calls of at most kWritePrinterChunk bytes. 1 when every
// byte was taken; 0 when a call fails or takes less than it was given.
// *written is the bytes the spooler took, also after a failure.
int WritePrinterChunked(HANDLE printer, const void* buffer, DWORD count, DWORD* written);

int FreeGlobalBlock(void* block);
