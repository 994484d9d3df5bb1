// Test seams of the module loader: make an installed module or one export look missing, so
// that the "not installed" paths of the callers run.
#pragma once

#include <string_view>

namespace qz {

// A module name (file name, any folder) that no load finds, and one export that GetProcAddress
// does not find, until switched back.
void SetModuleMissing(std::u16string_view fileName, bool missing = true);
void SetExportMissing(std::u16string_view fileName, std::string_view exportName,
                      bool missing = true);
void ClearModuleTestSeams();

}  // namespace qz
