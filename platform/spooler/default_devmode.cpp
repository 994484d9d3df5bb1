/*
 * Fills a public-only DEVMODEW and returns its raw bytes; only the device name and the paper size
 * differ between calls.
 */
#include "platform/spooler/default_devmode.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"

namespace qz::spool {

std::vector<BYTE> DefaultDevMode(std::u16string_view printerName) {
    DEVMODEW dm{};
    // Copying stops one short of the array, so the zero from the initializer still ends a name
    // that was cut.
    const size_t n = std::min<size_t>(printerName.size(), CCHDEVICENAME - 1);
    std::copy_n(printerName.begin(), n, dm.dmDeviceName);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_COLOR |
                  DM_DUPLEX | DM_COLLATE;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    // Any setting other than exactly "9", an empty one included, gives Letter.
    dm.dmPaperSize = GetMachineSettings().localePaperSize == u"9" ? DMPAPER_A4 : DMPAPER_LETTER;
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmDefaultSource = DMBIN_AUTO;
    dm.dmColor = DMCOLOR_MONOCHROME;
    dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dmCollate = DMCOLLATE_FALSE;
    std::vector<BYTE> bytes(sizeof dm);
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return bytes;
}

}  // namespace qz::spool
