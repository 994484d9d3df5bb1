#include "tools/qzprint/kept_document.h"

#include "tools/common/printer_document.h"

namespace qzprint {

std::vector<BYTE> KeptUnidrvDocument(const std::u16string& printer) {
    return qztools::ReadKeptDocument(printer, false);
}

std::vector<BYTE> KeptPostScriptDocument(const std::u16string& printer) {
    return qztools::ReadKeptDocument(printer, true);
}

}  // namespace qzprint
