// The configuration plug-in bound as a core driver binds it for a printer
// (module put into the driver folder, core helper published), with the
// document DEVMODE an application starts from (the printer's current
// settings): what a job prints with, and what --caps and --ticket ask the
// plug-in about.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/oem_ui_host.h"
#include "tools/common/printer_document.h"

namespace qzprint {

struct ConfigSession {
    qztools::CoreDriver core;
    std::unique_ptr<qz::OemUIPlugIn> plugin;  // goes before the core's helper
    std::vector<BYTE> document;

    // False with `error` set when a step fails. `application`: an
    // application's own DEVMODE merged over the printer's current settings
    // (empty: none).
    bool Open(HANDLE printer, const std::u16string& printerName, bool postScript,
              std::string& error, std::span<const BYTE> application = {});
    DEVMODEW* Devmode() { return reinterpret_cast<DEVMODEW*>(document.data()); }
    BYTE* PrivatePart() { return document.data() + plugin->PrivateOffset(document); }
    ULONG PrivateSize() const {
        return static_cast<ULONG>(document.size() - plugin->PrivateOffset(document));
    }
};

}  // namespace qzprint
