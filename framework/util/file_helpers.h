// File queries and small file operations by Windows path name, and the user's
// temporary folder.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/kernel/fileapi.h"

namespace Qzpf {

// True when FindFirstFileW finds `path`; `findData` (when given) receives what it found.
bool FileExists(LPCWSTR path, WIN32_FIND_DATAW* findData);
bool PathExists(LPCWSTR path);
// Low 32 bits of the size FindFirstFileW reports; 0 when the path is not found.
DWORD GetFileSizeByFind(LPCWSTR path);
// Size of the file opened for reading; 0 when it cannot be opened or measured.
DWORD GetFileSizeByName(LPCWSTR path);
// Deletes the file. True when it is gone afterwards (deleted now, or not there
// at all); false when it still exists, such as when access is denied.
bool DeleteFileByName(LPCWSTR path);
// The first of "%TMP%\", "%TEMP%\", "%windir%\" that expands (within 260
// characters) for the current user; false when none does.
bool GetUserTempFolder(std::u16string& out);

}  // namespace Qzpf
