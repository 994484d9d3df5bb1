// The document settings of a printer as the tools show and change them: one
// set per printer and core driver, whichever tool changed it. Each run starts
// as a core driver starts an application's print dialog: the core's default
// DEVMODE, the configuration plug-in's private part by OEMDM_DEFAULT, then
// OEMDM_MERGE of the DEVMODE kept by an earlier run (or of the default
// itself), so the first-use defaults of the package (for example a
// pre-configured duplex) are the same in every tool. A change is kept by
// writing the whole DEVMODE back, as an application keeps a document's
// settings: <machine>/documents/<printer>.<core>.devmode.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/oem_ui_host.h"
#include "platform/com/print_core_helpers.h"

namespace qztools {

// The core driver a tool plays for a printer: its helper over the package's
// GPD (Unidrv) or PPD (PostScript) and its default DEVMODE (public and core
// part, no private part).
class CoreDriver {
  public:
    CoreDriver() = default;
    CoreDriver(const CoreDriver&) = delete;
    CoreDriver& operator=(const CoreDriver&) = delete;
    ~CoreDriver();

    bool Open(HANDLE printer, bool postScript, std::string& error);
    bool PostScript() const { return postScript_; }
    IPrintCoreHelper* Helper() const;
    IUnknown* Unknown() const;
    const std::vector<BYTE>& DefaultDevmode() const { return defaultDevmode_; }
    const qz::core::CorePartLayout& Layout() const;

    // The helper's own settings become those of the document's core part,
    // and the other way round (the helper works on the DEVMODE it shows).
    void TakeOptionsFrom(std::vector<BYTE>& document) { CopyOptions(document, true); }
    void WriteOptionsInto(std::vector<BYTE>& document) { CopyOptions(document, false); }
    // The public fields that mirror the document's core options (paper,
    // duplex, orientation) follow them, as a core does when its sheet closes
    // with OK; without it the next merge would take the old public fields.
    void SyncPublicFields(std::vector<BYTE>& document) const;

  private:
    void CopyOptions(std::vector<BYTE>& document, bool fromDocument);

    bool postScript_ = false;
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
    std::vector<BYTE> defaultDevmode_;
};

// Puts the configuration plug-in module into the machine's driver folder
// (`namedModule`, else the one built beside the tools; see plugin_module.h),
// loads it by name as the core does and publishes the core's helper.
bool LoadConfigPlugIn(qz::OemUIPlugIn& plugin, const CoreDriver& core,
                      const std::string& namedModule, std::string& error);

// The document a run starts from (see above).
bool OpenDocument(qz::OemUIPlugIn& plugin, HANDLE printer, std::u16string_view printerName,
                  CoreDriver& core, std::vector<BYTE>& document, std::string& error);

// Where the document of a printer and core is kept.
std::filesystem::path KeptDocumentPath(std::u16string_view printerName, bool postScript);
// The kept DEVMODE (empty when there is none, or it is not a DEVMODE's size).
std::vector<BYTE> ReadKeptDocument(std::u16string_view printerName, bool postScript);
// Writes it (whole or not at all); false with `error` set.
bool KeepDocument(std::u16string_view printerName, bool postScript,
                  const std::vector<BYTE>& document, std::string& error);

}  // namespace qztools
