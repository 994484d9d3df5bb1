/*
 * Opens the core first because the plug-in is built on its layout, then loads the plug-in and
 * fills the document; the first failing step ends the sequence.
 */
#include "tools/qzprint/config_session.h"

namespace qzprint {

bool ConfigSession::Open(HANDLE printer, const std::u16string& printerName, bool postScript,
                         std::string& error, std::span<const BYTE> application) {
    if (!core.Open(printer, postScript, error)) return false;
    plugin = std::make_unique<qz::OemUIPlugIn>(core.Layout());
    return qztools::LoadConfigPlugIn(*plugin, core, "", error) &&
           qztools::OpenDocument(*plugin, printer, printerName, core, document, error, application);
}

}  // namespace qzprint
