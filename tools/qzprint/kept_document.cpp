/*
 * Reads kept documents through one shared reader, and builds the PostScript starting document by
 * chaining core, configuration plug-in and document opening.
 */
#include "tools/qzprint/kept_document.h"

#include "tools/common/printer_document.h"

namespace qzprint {

std::vector<BYTE> KeptUnidrvDocument(const std::u16string& printer) {
    return qztools::ReadKeptDocument(printer, false);
}

std::vector<BYTE> KeptPostScriptDocument(const std::u16string& printer) {
    return qztools::ReadKeptDocument(printer, true);
}

std::vector<BYTE> StartingPostScriptDocument(HANDLE printer, const std::u16string& name,
                                             std::string& error) {
    qztools::CoreDriver core;
    qz::OemUIPlugIn plugin(qz::core::kPostScriptCorePart);
    std::vector<BYTE> document;
    // The order matters: the plug-in is loaded for the opened core, and the document is opened
    // through both. The first failure stops the chain with its error.
    if (!core.Open(printer, true, error) || !qztools::LoadConfigPlugIn(plugin, core, "", error) ||
        !qztools::OpenDocument(plugin, printer, name, core, document, error))
        return {};
    return document;
}

}  // namespace qzprint
