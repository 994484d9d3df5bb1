// The driver of a printer as the system binds it for a printer DC and for
// DocumentPropertiesW: the helper of the core the printer's DCs run on
// (GetPrinterCore) over the driver's GPD or PPD, the core's default DEVMODE,
// and the user-interface plug-in the driver's ".ini" file names
// ("[OEMFiles] OEMConfigFile1") bound to that helper. With it, the DEVMODE a
// document starts from: the driver's default, the printer's current DEVMODE
// for the user (the user's own, else the printer's default) merged over it
// when it is one of this core's (or the user's own), then the
// application's DEVMODE merged over both.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/oem_ui_host.h"
#include "platform/com/print_core_helpers.h"
#include "platform/gdi/print_front.h"

namespace qz {

class DriverBinding {
  public:
    DriverBinding() = default;
    DriverBinding(const DriverBinding&) = delete;
    DriverBinding& operator=(const DriverBinding&) = delete;
    ~DriverBinding();

    // Binds the driver of the printer open as `printer` (named `name`).
    // False when the driver has no core data file for its core or the
    // helper cannot be made; a plug-in that is not named or does not load
    // leaves Plugin() null.
    bool Bind(HANDLE printer, std::u16string_view name);

    PrinterCore Core() const { return core_; }
    IPrintCoreHelper* Helper() const { return helper_; }
    // Takes the helper over (one reference), for an owner that outlives the binding.
    IPrintCoreHelper* ReleaseHelper();
    OemUIPlugIn* Plugin() const { return plugin_.get(); }
    std::unique_ptr<OemUIPlugIn> TakePlugin() { return std::move(plugin_); }
    // The core's default DEVMODE (public and core part), its public fields
    // naming the core's default options.
    const std::vector<BYTE>& CoreDefault() const { return coreDefault_; }

    // The document's DEVMODE as above, `application` merged last (empty:
    // none). False when the plug-in gives no default or refuses a merge.
    bool DocumentDevmode(HANDLE printer, std::span<const BYTE> application,
                         std::vector<BYTE>& devmode);

  private:
    PrinterCore core_ = PrinterCore::Unidrv;
    IPrintCoreHelper* helper_ = nullptr;
    std::unique_ptr<OemUIPlugIn> plugin_;
    std::vector<BYTE> coreDefault_;
};

// The document's DEVMODE made with a core's `helper` (whose default DEVMODE is
// `coreDefault`) and its plug-in (null: none), as above, for a host that
// binds the driver itself.
bool MakeDocumentDevmode(HANDLE printer, IPrintCoreHelper* helper, OemUIPlugIn* plugin,
                         const std::vector<BYTE>& coreDefault, std::span<const BYTE> application,
                         std::vector<BYTE>& devmode);

// The printer's current DEVMODE for the user: the user's own (GetPrinterW
// level 9, `users` set), else the printer's default (level 8); empty when
// there is none.
std::vector<BYTE> PrinterCurrentDevmode(HANDLE printer, bool* users = nullptr);

}  // namespace qz
