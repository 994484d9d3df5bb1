// The document settings of a printer as the tools show and change them: the
// printer's current settings for the user, one set per printer and core
// driver, kept where Windows keeps them: the spooler's per-user DEVMODE of
// the core the printer runs on (GetPrinterW/SetPrinterW level 9; the
// printer's default DEVMODE until the user keeps one), with the stores the
// description names (printer data, the user's registry key, the document's
// settings file). Each run starts as an application's print dialog starts,
// from the DEVMODE DocumentPropertiesW gives (the core's default, the
// configuration plug-in's private part by OEMDM_DEFAULT, then OEMDM_MERGE of
// the printer's current DEVMODE, or of the default itself, so the first-use
// defaults of the package, such as a pre-configured duplex, are the same in
// every tool and every job). A change is kept as Printing Preferences keeps
// it: SetPrinterW level 9. A DEVMODE an earlier version of the tools kept in
// <machine>/documents/<printer>.<core>.devmode becomes the user's DEVMODE the
// first time the printer is opened on that core without one.
#pragma once

#include <filesystem>
#include <span>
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

// The printer's DCs, and the spooler's DEVMODEs of the user (levels 2 and 9),
// go with this core from now on in this process.
void UseCore(std::u16string_view printerName, bool postScript);

// The document a run starts from (see above), `application` (an
// application's own DEVMODE, empty: none) merged over the printer's current
// settings; the core's helper takes its options.
bool OpenDocument(qz::OemUIPlugIn& plugin, HANDLE printer, std::u16string_view printerName,
                  CoreDriver& core, std::vector<BYTE>& document, std::string& error,
                  std::span<const BYTE> application = {});

// Keeps `document` as the user's current settings of the printer on the
// core (SetPrinterW level 9); false with `error` set.
bool KeepDocument(HANDLE printer, std::u16string_view printerName, bool postScript,
                  const std::vector<BYTE>& document, std::string& error);

// Where an earlier version of the tools kept the document of a printer and core.
std::filesystem::path KeptDocumentPath(std::u16string_view printerName, bool postScript);

}  // namespace qztools
