// The document settings the tools keep for a printer (qzsheet's OK), read
// apart from the printing code: the settings pages' headers and the render
// side's do not mix in one source.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qzprint {

// The kept Unidrv DEVMODE of `printer`; empty when none is kept.
std::vector<BYTE> KeptUnidrvDocument(const std::u16string& printer);
// The kept PostScript DEVMODE of `printer`; empty when none is kept.
std::vector<BYTE> KeptPostScriptDocument(const std::u16string& printer);
// The PostScript DEVMODE a print dialog of `printer` (named `name`) starts
// from: the core's default merged by the configuration plug-in (and the kept
// document, if any). Empty with `error` set when it cannot be made.
std::vector<BYTE> StartingPostScriptDocument(HANDLE printer, const std::u16string& name,
                                             std::string& error);

}  // namespace qzprint
