// The DEVMODE a job of the printer starts from, made apart from the printing
// code: the settings pages' headers and the render side's do not mix in one
// source.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qzprint {

// The printer's current settings on the core (the PostScript one with
// `postScript`) as an application's print dialog starts from them, the
// application's own DEVMODE (`application`, empty: none) merged over them
// (tools/common/printer_document.h). Empty with `error` set when it cannot
// be made.
std::vector<BYTE> JobDocument(HANDLE printer, const std::u16string& name, bool postScript,
                              std::span<const BYTE> application, std::string& error);

}  // namespace qzprint
