// libcups, bound by name when the PostScript core stand-in first reads a PPD:
// a process that never reads one (most of them) neither loads libcups nor the
// many libraries libcups itself needs, which would otherwise make up most of
// its start-up time and memory.
#pragma once

#include <cups/file.h>
#include <cups/ppd.h>

namespace qz::pscript {

// libcups marks its PPD functions deprecated in favour of the IPP destination
// calls; the PPD file itself is what this stand-in reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct CupsLibrary {
    decltype(&::ppdOpen2) ppdOpen2;
    decltype(&::ppdClose) ppdClose;
    decltype(&::ppdLastError) ppdLastError;
    decltype(&::ppdErrorString) ppdErrorString;
    decltype(&::ppdMarkDefaults) ppdMarkDefaults;
    decltype(&::ppdFindAttr) ppdFindAttr;
    decltype(&::ppdFindChoice) ppdFindChoice;
    decltype(&::ppdPageSize) ppdPageSize;
    decltype(&::cupsFileOpenFd) cupsFileOpenFd;
    decltype(&::cupsFileClose) cupsFileClose;
};
#pragma GCC diagnostic pop

// The library's functions, loaded on the first call; null when libcups
// cannot be loaded or lacks one of them.
const CupsLibrary* Cups();

}  // namespace qz::pscript
