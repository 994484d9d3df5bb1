// Records of the render plug-in's temporary files. Every temporary file the
// page store makes is recorded as a key of the machine registry (under the
// driver's base key, "TempFile\" and the file's path with its backslashes
// written as slashes), the key goes when the file goes, and each new page
// store first sweeps the files earlier jobs left behind.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

// The base key's room: 127 characters and the terminator.
constexpr size_t kTempFileBaseChars = 128;

// 0, or -1 for a null path or when the key or its time stamp cannot be written.
int RegisterTempFileRecord(const WCHAR* path);
// 0, or -1 for a null path or when the key cannot be deleted.
int UnregisterTempFileRecord(const WCHAR* path);
// Deletes the recorded files left by earlier jobs and their records: a file
// is deleted only when it lies directly in the temporary folder (not the
// Windows, system or current folder) and no one holds it open; a record whose file is missing, held
// by a running job or outside those folders is dropped and the file left alone. 0 when every record
// was looked at, -1 when the records cannot be opened or one cannot be dropped.
int CleanupStaleTempFiles();
// Replaces the process-wide base key (it must fit 127 characters); -1 for a
// null or too long text.
int SetTempFileRegistryBase(const WCHAR* text);
std::u16string GetTempFileRegistryBase();
// Every "\" of the text becomes "/".
void SlashPathSeparators(WCHAR* text);
// The time stamp of a record: "[%04d,%02d/%02d,%02d:%02d:%02d]" of the local time.
std::u16string FormatTempFileStamp(const SYSTEMTIME& time);
