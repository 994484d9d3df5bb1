// Test seam of the print-time trace: its level and the file's base name.
#pragma once

#include <string>

namespace Qzps::seams {

void SetTrace(int level, const std::u16string& baseName);

}  // namespace Qzps::seams
