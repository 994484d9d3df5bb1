// The Unidrv core's helper stand-in: IPrintCoreHelperUni over the features of a
// GPD file (read by gpd_reader) followed by the core's own '%' features, with the
// chosen options kept in the Unidrv core part of a DEVMODE (core_helper_base.h).
// The interface has no attribute calls on this core; the GPD's master units and
// paper geometry are reachable through the accessors below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/print_core_helpers.h"
#include "platform/unidrv/gpd_reader.h"

namespace qz::unidrv {

// The core's own features, appended after the GPD's: "%MetafileSpooling"
// ("True", "False"; default "True").
inline constexpr char kMetafileSpooling[] = "%MetafileSpooling";

// Makes a helper (one reference, released by the caller) over the GPD text.
// E_INVALIDARG with `error` set ("line N: message") when the text is not a GPD
// of the subset; E_POINTER for a null `helper`.
HRESULT CreateUnidrvCoreHelper(std::string_view gpdText, IPrintCoreHelperUni** helper,
                               std::string* error = nullptr);
// The same over a file (a Windows path on the machine, or a native one); a file
// that cannot be read gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
HRESULT CreateUnidrvCoreHelperFromFile(std::u16string_view gpdPath, IPrintCoreHelperUni** helper,
                                       std::string* error = nullptr);

// The GPD behind a helper made above; null for any other object.
const GpdFile* GetGpdFile(IPrintCoreHelperUni* helper);

// A DEVMODE with the spooler's public defaults and this helper's default core
// part (dmDriverExtra = its size), its print quality, y resolution and default
// source those of the default options; empty for a helper that is not ours.
std::vector<BYTE> BuildDefaultDevMode(IPrintCoreHelperUni* helper, std::u16string_view printerName);

}  // namespace qz::unidrv
