/*
 * Opens libcups at run time and fills one table with the addresses of its functions. Cups runs
 * Load once and keeps the answer, so callers share one table or, after a failure, get null for
 * good.
 */
#include "platform/pscript/cups_library.h"

#include <dlfcn.h>

namespace qz::pscript {
namespace {

template <class F>
bool Bind(void* library, const char* name, F& function) {
    // dlsym gives an untyped address; the cast relies on the declaration in the CUPS headers for
    // the function's real type.
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const CupsLibrary* Load() {
    // Kept loaded for the life of the process, as a linked library would be.
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static CupsLibrary cups;
    // The chain stops at the first missing name, and a partly filled table is not handed out.
    const bool all = Bind(library, "ppdOpen2", cups.ppdOpen2) &&
                     Bind(library, "ppdClose", cups.ppdClose) &&
                     Bind(library, "ppdLastError", cups.ppdLastError) &&
                     Bind(library, "ppdErrorString", cups.ppdErrorString) &&
                     Bind(library, "ppdMarkDefaults", cups.ppdMarkDefaults) &&
                     Bind(library, "ppdFindAttr", cups.ppdFindAttr) &&
                     Bind(library, "ppdFindChoice", cups.ppdFindChoice) &&
                     Bind(library, "ppdPageSize", cups.ppdPageSize) &&
                     Bind(library, "cupsFileOpenFd", cups.cupsFileOpenFd) &&
                     Bind(library, "cupsFileClose", cups.cupsFileClose);
    return all ? &cups : nullptr;
}

}  // namespace

const CupsLibrary* Cups() {
    static const CupsLibrary* const cups = Load();
    return cups;
}

}  // namespace qz::pscript
